// What the parking bays have in common: the player's car they judge, and the bar that fills while the
// car stands in the bay and starts again whenever the bay's occupants change.
#pragma once
#include "platform/core/ui.h"
#include "platform/vehicle/vehicle_controller.h"

class parking_bay : public eng::Component {
public:
    eng::Handle<eng::VehicleController> player;
    eng::Handle<eng::Image> fill_parking;
    eng::Handle<eng::Object> fill_parent;
    float fill_value = 0;

protected:
    // The vehicle controller on the object with the player's tag.
    void find_player_car();
    // Empties the bar and shows or hides it.
    void restart_bar(bool visible);
    // Fills the bar by one physics step at `rate` (bar per second); true once it is full.
    bool fill_bar(float rate);
};
