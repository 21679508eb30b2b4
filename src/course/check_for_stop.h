// The stop judge at the end of a stop-line course: exactly two standstills win, fewer lose, more leave
// the level waiting.
#pragma once
#include "platform/core/describe.h"

class check_for_stop : public eng::Component {
public:
    static constexpr int kRequiredStops = 2;

    bool _check = false;

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    void update() override;
    static void describe(eng::Describe<check_for_stop>& d);
};
