// The final bay of a parking level: at least two wheels inside and the car standing fill the bar; a
// full bar wins the level. Anything entering or leaving the bay starts the bar again.
#pragma once
#include "platform/core/ui.h"
#include "platform/vehicle/vehicle_controller.h"

class win_player : public eng::Component {
public:
    static constexpr float kFindDelay = 0.8f; // s after start
    static constexpr int kWheelsNeeded = 2;
    static constexpr float kFillRate = 0.1f; // bar per second per wheel collider inside

    int counter = 0;
    eng::Handle<eng::VehicleController> player;
    bool check_speed = false;
    eng::Handle<eng::Image> fill_parking;
    eng::Handle<eng::Object> fill_parent;
    float fill_value = 0;
    bool once = true;
    eng::Handle<eng::Object> arrow;

    void find_player();

    void start() override;
    void update() override;
    void on_trigger_enter(eng::Object& other) override;
    void on_trigger_stay(eng::Object& other) override;
    void on_trigger_exit(eng::Object& other) override;
    static void describe(eng::Describe<win_player>& d);

private:
    void show_arrow(bool on);
    void restart_bar(bool visible);
};
