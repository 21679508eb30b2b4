// A bonus checkpoint: pays a little credit on the first entry and disappears.
#pragma once
#include "platform/core/describe.h"

class CheckPoint1 : public eng::Component {
public:
    static constexpr int kBonus = 10;        // credit
    static constexpr float kOffDelay = 1.0f; // s until the whole object goes

    eng::Handle<eng::Object> render;

    void OffObject();

    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<CheckPoint1>& d);

private:
    bool spent_ = false; // reports of the same step still arrive after the collider is off
};
