// An intermediate bay of a multi-bay parking level: three wheels inside and the car standing fill the
// bar; a full bar shows a message and, 2 s later, switches on the next bay.
#pragma once
#include "course/parking_bay.h"

class leve7_parking : public parking_bay {
public:
    static constexpr float kFindDelay = 0.8f; // s after start
    static constexpr int kWheelsNeeded = 3;
    static constexpr float kFillRate = 0.06f * 0.9f; // bar per second per wheel collider inside
    static constexpr float kHandOverDelay = 2.0f;    // s

    int counter = 0;
    bool check_speed = false;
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
};
