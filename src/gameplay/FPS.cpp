#include "gameplay/FPS.h"

#include <cmath>

#include "platform/core/world.h"

void FPS::update() {
    deltaTime += (world().time().delta - deltaTime) * kSmoothing;
    if (fpsText && deltaTime > 0) fpsText->text = std::to_string(static_cast<long long>(std::ceil(1.0f / deltaTime)));
}

void FPS::describe(eng::Describe<FPS>& d) {
    d.field("fpsText", &FPS::fpsText).field("deltaTime", &FPS::deltaTime);
}
