/*
 * Turns script text into a list of steps and hands them out against the frame clock. Parsing is
 * all or nothing, so playback starts from a list whose verbs and arguments were already checked.
 * Playback keeps one time balance: each frame draws it down, waits top it up, and other steps pass
 * through while it is zero or below.
 */
#include "platform/frontend/script.h"

#include <cstdlib>
#include <sstream>

namespace eng {

// Stops at the first bad line and drops the steps read so far. Text with only blanks and comments
// gives an empty list, not null.
std::optional<std::vector<ScriptStep>> parse_script(const std::string& text, const std::string& label, std::string& error) {
    std::vector<ScriptStep> out;
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    auto fail = [&](const std::string& why) {
        error = label + ":" + std::to_string(n) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++n;
        if (auto h = raw.find('#'); h != std::string::npos) raw.erase(h);
        std::istringstream ls(raw);
        std::string verb;
        if (!(ls >> verb)) continue;
        std::vector<std::string> args;
        for (std::string a; ls >> a;) args.push_back(a);
        // The whole word must be consumed, so "1.5s" is refused rather than read as 1.5.
        auto number = [&](const std::string& s, float& v) {
            char* end = nullptr;
            v = std::strtof(s.c_str(), &end);
            return end && !*end && end != s.c_str();
        };
        ScriptStep st{ScriptStep::Wait, "", 0, n};
        if (verb == "wait" || verb == "steer" || verb == "tilt") {
            st.kind = verb == "wait" ? ScriptStep::Wait : verb == "steer" ? ScriptStep::Steer : ScriptStep::Tilt;
            if (args.size() != 1 || !number(args[0], st.value)) return fail(verb + " needs one number");
            if (st.kind == ScriptStep::Wait && st.value < 0) return fail("wait needs a time of at least 0 s");
        } else if (verb == "hold" || verb == "release" || verb == "press" || verb == "key" || verb == "click") {
            st.kind = verb == "hold" ? ScriptStep::Hold : verb == "release" ? ScriptStep::Release
                    : verb == "press" ? ScriptStep::Press : verb == "key" ? ScriptStep::Key : ScriptStep::Click;
            if (args.empty()) return fail(verb + " needs a name");
            // Key names may have spaces ("Left Shift").
            for (std::size_t i = 0; i < args.size(); ++i) st.name += (i ? " " : "") + args[i];
        } else if (verb == "touch") {
            st.kind = ScriptStep::Touch;
            if (args.size() != 2 || !number(args[1], st.value) || st.value < 0)
                return fail("touch needs an object name and a time in seconds");
            st.name = args[0];
        } else if (verb == "quit") {
            st.kind = ScriptStep::Quit;
        } else {
            return fail("unknown action '" + verb + "'");
        }
        out.push_back(st);
    }
    return out;
}

std::vector<ScriptStep> ScriptPlayer::advance(float dt) {
    std::vector<ScriptStep> due;
    wait_left_ -= dt;
    while (next_ < steps_.size() && wait_left_ <= 0) {
        const ScriptStep& s = steps_[next_++];
        if (s.kind == ScriptStep::Wait) {
            // Adding, not assigning, carries a frame's overshoot into the next wait: at -0.2 a
            // wait of 1 leaves 0.8, so long scripts don't drift.
            wait_left_ += s.value;
            continue;
        }
        due.push_back(s);
    }
    // With no step left to charge, the overshoot is cleared instead of growing every frame.
    if (wait_left_ < 0 && next_ >= steps_.size()) wait_left_ = 0;
    return due;
}

} // namespace eng
