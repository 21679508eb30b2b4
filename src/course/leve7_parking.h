// An intermediate bay of a multi-bay parking level: three wheels inside and the car standing fill the
// bar; a full bar shows a message and, 2 s later, switches on the next bay.
#pragma once
#include "platform/core/ui.h"
#include "platform/vehicle/vehicle_controller.h"

class leve7_parking : public eng::Component {
public:
    static constexpr float kFindDelay = 0.8f; // s after start
    static constexpr int kWheelsNeeded = 3;
    static constexpr float kFillRate = 0.06f * 0.9f; // bar per second per wheel collider inside
    static constexpr float kHandOverDelay = 2.0f;    // s

    int counter = 0;
    eng::Handle<eng::VehicleController> player;
    bool check_speed = false;
    eng::Handle<eng::Image> fill_parking;
    eng::Handle<eng::Object> fill_parent;
    float fill_value = 0;
    bool once = true;
    eng::Handle<eng::Object> show_panel;
    eng::Handle<eng::Object> Next_parkingPoint;

    void find_player();
    void removepanel();

    void start() override;
    void update() override;
    void on_trigger_enter(eng::Object& other) override;
    void on_trigger_stay(eng::Object& other) override;
    void on_trigger_exit(eng::Object& other) override;
    static void describe(eng::Describe<leve7_parking>& d);

private:
    void restart_bar(bool visible);
};
