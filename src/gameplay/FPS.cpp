#include "gameplay/FPS.h"

#include <cmath>

#include "platform/core/world.h"

void FPS::update() {
    deltaTime += (world().time().delta - deltaTime) * kSmoothing;
    if (!fpsText || deltaTime <= 0) return;
    // Behind a frozen panel the frame time is 0 and the smoothed one decays towards it, so the rate
    // grows without bound; past what a whole number holds the last figure stays.
    const double rate = std::ceil(1.0 / deltaTime);
    if (std::isfinite(rate) && rate <= kMaxShownRate)
        fpsText->text = std::to_string(static_cast<long long>(rate));
}

void FPS::describe(eng::Describe<FPS>& d) {
    d.field("fpsText", &FPS::fpsText).field("deltaTime", &FPS::deltaTime);
}
