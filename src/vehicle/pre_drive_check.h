// The moment a level's driving begins: the first time after the intro that the player's car moves off
// under its own power (a pedal driving it faster than 2 km/h), its bindings run once. The gameplay scene
// binds the cockpit's belt and head-light check (`hand_break.check_belt_car`) to it, so the belt is judged as
// the car sets off, not while it waits at the spawn.
#pragma once
#include <vector>

#include "platform/core/describe.h"
#include "platform/vehicle/vehicle_controller.h"

class pre_drive_check : public eng::Component {
public:
    static constexpr float kMovingKmh = 2; // whole km/h along the car above which it is moving off

    std::vector<eng::Binding> on_drive_off;
    bool fired = false;

    void update() override;
    static void describe(eng::Describe<pre_drive_check>& d);

private:
    eng::Handle<eng::VehicleController> own_car_; // the car this check rides in, found once
};
