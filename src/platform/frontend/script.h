// A timed list of player actions, so a test or a reviewer can drive the windowed game without hands.
// One action a line; "#" starts a comment:
//   wait 1.5              let 1.5 s of real time pass
//   hold accelerate       hold an action (any action of input.json)
//   release accelerate
//   press pause           hold for one frame, then release
//   key Space             a key tap by its key name (goes through the key bindings)
//   steer -0.6            the gamepad stick's x (steering wheel / stick scheme)
//   tilt 0.3              device tilt
//   click Pause_Btn       a mouse click at the centre of the named interface object
//   touch Accelerator 2   a finger held on the named object for 2 s
//   quit                  end the run now
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace eng {

struct ScriptStep {
    enum Kind { Wait, Hold, Release, Press, Key, Steer, Tilt, Click, Touch, Quit } kind;
    std::string name;
    float value = 0;
    int line = 0;
};

// Null with "FILE:LINE: reason" in `error` for a line it cannot read.
std::optional<std::vector<ScriptStep>> parse_script(const std::string& text, const std::string& label, std::string& error);

// Steps through a script with the frame clock: every step that is due runs in order.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}
    // Advances `dt` seconds and returns the steps that became due.
    std::vector<ScriptStep> advance(float dt);
    bool finished() const { return next_ >= steps_.size(); }

private:
    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    float wait_left_ = 0;
};

} // namespace eng
