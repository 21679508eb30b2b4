// A reverse-parking bay: only the car's rear fills the bar; the front entering only warns.
#pragma once
#include "course/parking_bay.h"

class reverse_parking : public parking_bay {
public:
    static constexpr float kArrowDelay = 1.0f;      // s after start
    static constexpr float kFillRate = 0.3f * 0.9f; // bar per second
    static constexpr float kWarningSeconds = 3.0f;

    eng::Handle<eng::Object> Warning_panel;
    bool once = false;
    eng::Handle<eng::Object> minus_reverse;
    eng::Handle<eng::Object> arrow;

    void find_arrow();
    void remove_panel();

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    void on_trigger_stay(eng::Object& other) override;
    void on_trigger_exit(eng::Object& other) override;
    static void describe(eng::Describe<reverse_parking>& d);

private:
    eng::Routine warning();
};
