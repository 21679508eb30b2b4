// The final check of a lesson: exactly two standing cars passed wins, any other count loses.
#pragma once
#include "platform/core/describe.h"

class learn_checkPlayer : public eng::Component {
public:
    static constexpr int kRequiredPasses = 2;

    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<learn_checkPlayer>&) {}
};
