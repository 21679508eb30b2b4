// Spins its object about chosen local axes: wheels of scripted road users, fans, signs.
#pragma once
#include "platform/core/describe.h"

class Rotator : public eng::Component {
public:
    static constexpr float kSpinning = 250; // degrees/s of a rolling road user's wheels
    static constexpr float kHalted = 0;

    float speed = 0; // degrees/s
    bool ForwardX = false, ForwardY = false, ForwardZ = false;
    bool ReverseX = false, ReverseY = false, ReverseZ = false;

    void update() override;
    static void describe(eng::Describe<Rotator>& d);

private:
    // The turns of the last step, each made when first needed: X, Y, Z forward, then X, Y, Z reverse.
    eng::Quat turns_[6];
    float turn_step_ = 0;
    unsigned turns_made_ = 0;
};

// A scripted road user's wheels are the first `wheels` children of its first child (the body); each
// spins with its Rotator. Missing children or spinners are skipped.
void set_wheel_speeds(eng::Object& road_user, int wheels, float speed);
