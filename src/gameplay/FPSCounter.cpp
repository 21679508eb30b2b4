/*
 * Each frame counts a timer down by the smoothed frame time, takes a new whole-number rate when it
 * runs out, and writes the pattern filled in with the latest rate to the text, if one is set.
 */
#include "gameplay/FPSCounter.h"

#include <cmath>
#include <cstdio>

#include "platform/core/world.h"

namespace {
std::string format_rate(const std::string& pattern, float rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", rate);
    std::string out = pattern;
    for (auto at = out.find("{0}"); at != std::string::npos; at = out.find("{0}", at + 1))
        out.replace(at, 3, buf);
    return out;
}
} // namespace

void FPSCounter::update() {
    const float smooth = world().time().smooth_delta;
    // The refill waits for the frame after the timer runs out, so the check below sees it at or
    // under 0 first.
    timer = timer <= 0 ? refresh : timer - smooth;
    // A frozen game's smoothed frame time decays towards 0; an unbounded rate keeps the last figure.
    if (timer <= 0 && smooth > 0 && std::isfinite(1.0f / smooth)) avgFramerate = std::trunc(1.0f / smooth);
    if (m_Text) m_Text->text = format_rate(display, avgFramerate);
}

void FPSCounter::describe(eng::Describe<FPSCounter>& d) {
    d.field("timer", &FPSCounter::timer)
        .field("refresh", &FPSCounter::refresh)
        .field("avgFramerate", &FPSCounter::avgFramerate)
        .field("display", &FPSCounter::display)
        .field("m_Text", &FPSCounter::m_Text);
}
