// A trace of the player's car for scripts, bots and bug reports: one device-log line every interval of
// game time with what a tester wants to see at a glance (where the car is, how it drives, what the
// rules have counted so far).
#pragma once
#include <string>

namespace eng {
class World;
}

class CarTrace {
public:
    // interval in seconds of game time; 0 stops the trace.
    void set_interval(float seconds);
    float interval() const { return interval_; }
    // Call once a frame; writes a line when an interval has passed.
    void tick(eng::World& world);
    // The line for the car as it is now, or empty when the scene has no player car.
    static std::string describe(eng::World& world);

private:
    float interval_ = 0; // s
    double next_ = 0;    // game time of the next line, s
};
