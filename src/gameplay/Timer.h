// The level clock: counts the elapsed time of a level attempt in scaled game time (so a frozen game
// holds it) and shows it one second ahead, so the display starts at 00:01.
#pragma once
#include <string>

#include "platform/core/ui.h"

class Timer : public eng::Component {
public:
    static float timeRemaining; // s, elapsed time of the attempt; counts upward despite its name
    static bool timerIsRunning;

    eng::Handle<eng::Text> timeText;

    // Shift of the live display over the elapsed time.
    static constexpr float kDisplayLead = 1.0f; // s

    // "mm:ss" from whole minutes and the whole seconds modulo 60, each at least two digits.
    static std::string clock_text(float seconds);

    void start() override;
    void update() override;
    static void describe(eng::Describe<Timer>& d);

private:
    std::string shown_; // what update() last wrote into timeText, and the face it came from
    long long shown_minutes_ = 0, shown_secs_ = 0;
    bool shown_valid_ = false;
};
