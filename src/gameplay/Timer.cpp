#include "gameplay/Timer.h"

#include <cmath>
#include <string>

#include "platform/core/world.h"

float Timer::timeRemaining = 0;
bool Timer::timerIsRunning = false;

namespace {

struct ClockFace {
    long long minutes, secs;
};

ClockFace clock_face(float seconds) {
    // For a time that is not negative, rounding down is cutting off, and the seconds of the minute are
    // the whole seconds modulo 60, exactly what the remainder gives: the integer forms spare the calls
    // of floor and remainder every frame.
    if (seconds >= 0 && seconds < 1e9f)
        return {static_cast<long long>(seconds / 60.0f), static_cast<long long>(seconds) % 60};
    return {static_cast<long long>(std::floor(seconds / 60.0f)),
            static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)))};
}

// Each part at least two characters wide, padded with zeros ("%02lld"); a negative part's sign counts
// in its width. Built by hand: the formatted print costs far more than these few characters.
void append_part(std::string& out, long long v) {
    const std::string digits = std::to_string(v);
    if (digits.size() < 2) out += '0';
    out += digits;
}

std::string face_text(ClockFace f) {
    std::string out;
    out.reserve(8);
    append_part(out, f.minutes);
    out += ':';
    append_part(out, f.secs);
    return out;
}

} // namespace

std::string Timer::clock_text(float seconds) {
    return face_text(clock_face(seconds));
}

void Timer::start() {
    timeRemaining = 0;
}

void Timer::update() {
    if (!timerIsRunning) return;
    timeRemaining += world().time().delta;
    if (!timeText) return;
    // The text is built again only when the face it shows changes (once a second), or when something
    // else wrote over it since: every other frame the write would change nothing.
    const ClockFace face = clock_face(timeRemaining + kDisplayLead);
    if (shown_valid_ && face.minutes == shown_minutes_ && face.secs == shown_secs_ && timeText->text == shown_)
        return;
    shown_ = face_text(face);
    shown_minutes_ = face.minutes, shown_secs_ = face.secs, shown_valid_ = true;
    timeText->text = shown_;
}

void Timer::describe(eng::Describe<Timer>& d) {
    d.field("timeText", &Timer::timeText);
}
