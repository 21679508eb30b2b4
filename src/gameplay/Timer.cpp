#include "gameplay/Timer.h"

#include <cmath>
#include <cstdio>

#include "platform/core/world.h"

float Timer::timeRemaining = 0;
bool Timer::timerIsRunning = false;

std::string Timer::clock_text(float seconds) {
    const long long minutes = static_cast<long long>(std::floor(seconds / 60.0f));
    const long long secs = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", minutes, secs);
    return buf;
}

void Timer::start() {
    timeRemaining = 0;
}

void Timer::update() {
    if (!timerIsRunning) return;
    timeRemaining += world().time().delta;
    eng::Text* text = timeText.get();
    if (!text) return;
    const float shown = timeRemaining + kDisplayLead;
    const auto second = static_cast<long long>(std::floor(shown));
    if (second == shown_second_ && text == shown_on_) return;
    shown_second_ = second, shown_on_ = text;
    text->text = clock_text(shown);
}

void Timer::describe(eng::Describe<Timer>& d) {
    d.field("timeText", &Timer::timeText);
}
