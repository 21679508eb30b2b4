// A speed-limit zone: driving through it at the limit or faster is a mistake and costs credit, once per
// entry.
#pragma once
#include "platform/core/describe.h"

class speed_limit : public eng::Component {
public:
    static constexpr float kLimit = 50.0f; // km/h; the limit itself is a breach
    static constexpr int kPenalty = 27;    // credit
    static constexpr float kPanelSeconds = 1.6f;

    bool check_speed = false;

    void remove_panel();

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    void on_trigger_stay(eng::Object& other) override;
    static void describe(eng::Describe<speed_limit>& d);
};
