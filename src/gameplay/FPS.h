// Optional frame-rate read-out with an exponentially smoothed frame time.
#pragma once
#include "platform/core/ui.h"

class FPS : public eng::Component {
public:
    eng::Handle<eng::Text> fpsText;
    float deltaTime = 0; // s, smoothed

    static constexpr float kSmoothing = 0.1f; // share of each new frame time taken in
    static constexpr double kMaxShownRate =
        1e15; // frames per second; larger rates leave the figure as it was

    void update() override;
    static void describe(eng::Describe<FPS>& d);
};
