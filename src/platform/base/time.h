// The game clock. Scaled time drives the game (a time scale of 0 freezes it, as pause and the outcome
// panels do); unscaled time keeps running for real-time waits and the interface.
#pragma once
#include <cstdint>

namespace eng {

struct Time {
    static constexpr float kMaxFrame = 1.0f / 3.0f; // s: longest frame the game clock accepts
    static constexpr float kFixedStep = 0.02f;      // s of scaled time per physics step
    static constexpr int kMaxStepsPerFrame = 8;

    float time_scale = 1.0f;
    double time = 0;          // s of scaled time since start, as of this frame
    double real_time = 0;     // s of real time since start
    float delta = 0;          // s, scaled frame time (the fixed step inside physics steps)
    float unscaled_delta = 0; // s, real frame time
    float smooth_delta = 0;   // s, smoothed scaled frame time
    float fixed_delta = kFixedStep;
    std::uint64_t frame_count = 0;
    bool in_fixed_step = false;
    double fixed_accumulator = 0;
};

} // namespace eng
