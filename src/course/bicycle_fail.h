// The hazard detector: a cyclist or a scripted car getting into this zone loses the level 1 s later;
// only the first hit of an attempt counts.
#pragma once
#include "platform/core/describe.h"

class bicycle_fail : public eng::Component {
public:
    static constexpr float kLossDelay = 1.0f; // s

    bool once = true;
    eng::Handle<eng::Object> collusionObj;

    void calling_looseGame();

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<bicycle_fail>& d);
};
