// The final bay of a parking level: at least two wheels inside and the car standing fill the bar; a
// full bar wins the level. Anything entering or leaving the bay starts the bar again.
#pragma once
#include "course/parking_bay.h"

class win_player : public parking_bay {
public:
    static constexpr float kFindDelay = 0.8f; // s after start
    static constexpr int kWheelsNeeded = 2;
    static constexpr float kFillRate = 0.1f; // bar per second per wheel collider inside

    int counter = 0;
    bool check_speed = false;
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
};
