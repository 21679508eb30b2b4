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
    if (timeText) timeText->text = clock_text(timeRemaining + kDisplayLead);
}

void Timer::describe(eng::Describe<Timer>& d) {
    d.field("timeText", &Timer::timeText);
}
