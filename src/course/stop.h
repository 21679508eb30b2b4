// A stop zone: the player must bring the car to a standstill inside it. Each entry counts at most one
// standstill; the stop judge at the end of the course reads the count.
#pragma once
#include "platform/core/describe.h"

class stop : public eng::Component {
public:
    static constexpr float kSignSeconds = 1.0f;

    bool check_stop = false;
    eng::Handle<eng::Object> show_stop;
    static int count; // standstills on this level attempt, shared by every stop zone

    void check_for_stop(); // hides the stop sign

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    void on_trigger_stay(eng::Object& other) override;
    static void describe(eng::Describe<stop>& d);
};
