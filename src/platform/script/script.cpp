/*
 * Turns the text of a script into checked actions and plays them against a world. parse_script
 * does the syntax and range checks and keeps the script line with each action; ScriptPlayer::tick
 * later takes the actions in order, pausing at waits, and hands the others to run. Whether an
 * object, component or operation exists is known only at that point, so run looks it up afresh and
 * logs a miss instead of stopping the script. Car controls go through the shared VehicleController
 * input, while keys, traces and screenshots go to callbacks the owner may leave unset.
 */
#include "platform/script/script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>

#include "platform/ads/ads.h"
#include "platform/base/log.h"
#include "platform/core/describe.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"

#include "platform/vehicle/vehicle_controller.h"

namespace eng {

namespace {

// A digital control is held once the asked steering is past half way to either side.
constexpr float kDigitalSteerThreshold = 0.5f;

// Steers the way the player's chosen control scheme does, so a script drives every scheme alike.
// Returns what was done, for the log line.
std::string steer(DrivingInput& in, float value) {
    // The wheel and tilt cases also let go of both buttons, so one held under the touch scheme
    // does not go on steering after the scheme has changed.
    switch (VehicleController::controlScheme) {
    case ControlScheme::TouchScreen:
        // Both comparisons are strict: -0.6 holds the left button, while -0.5 and 0.5 hold
        // neither.
        in.steer_left = value < -kDigitalSteerThreshold;
        in.steer_right = value > kDigitalSteerThreshold;
        return in.steer_left ? " (left button held)" : in.steer_right ? " (right button held)" : " (buttons let go)";
    case ControlScheme::SteeringWheel:
        in.steer_left = in.steer_right = false;
        in.steering_wheel = value;
        return " (wheel)";
    case ControlScheme::Gyro: {
        in.steer_left = in.steer_right = false;
        const float sensitivity = VehicleController::tiltSensitivity;
        // The asked value is divided by the sensitivity, so 0.5 at a sensitivity of 2 becomes a
        // tilt of 0.25. A sensitivity of zero or less gives no tilt, which also avoids dividing by
        // zero.
        in.tilt = sensitivity > 0 ? value / sensitivity : 0;
        return " (tilt)";
    }
    }
    return {};
}

// Splits at any run of blanks or tabs, so the original spacing is lost to whoever joins the words
// again.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Only finite numbers: "nan", "inf" and anything that overflows a float are refused.
bool parse_float(const std::string& s, float& out) {
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success; an old ERANGE would
    // make a good number look refused.
    errno = 0;
    out = std::strtof(s.c_str(), &end);
    // The whole word must be used up: "2.5s" stops at the s and is refused. An empty word leaves
    // end at its start and is refused too.
    return end && *end == 0 && end != s.c_str() && errno != ERANGE && std::isfinite(out);
}

// Whole numbers within the int range; larger ones are refused, not wrapped.
bool parse_int(const std::string& s, int& out) {
    char* end = nullptr;
    errno = 0;
    // long long is wider than int here, so 2147483648 is read correctly and then turned down by
    // the range test below. Base 10 is fixed, which makes "010" ten and refuses "0x10".
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != 0 || end == s.c_str() || errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

// The parser lets only these three names through, and run relies on it: what is neither
// accelerator nor brake is taken as the handbrake there. A new pedal has to be added in both
// places.
bool known_pedal(const std::string& p) {
    return p == "accelerator" || p == "brake" || p == "handbrake";
}

// Only the first slash splits the path: "Canvas/Menu/Skip" finds Canvas by name and asks it for
// the child "Menu/Skip". Without a slash, substr gets npos and the whole text is the name.
Object* find_path(World& w, const std::string& path) {
    const auto slash = path.find('/');
    Object* root = w.find_by_name(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    return root->find_child(path.substr(slash + 1));
}

} // namespace

// A bad line adds one error and no action, and reading goes on, so one pass reports the trouble of
// every line. The good actions are returned beside the errors; the caller has to look at errors
// before playing them.
Script parse_script(std::string_view text, const std::string& label) {
    Script s;
    s.label = label;
    std::istringstream in{std::string(text)};
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // The cut is made before the words are split and knows no quoting, so no name, argument or
        // typed text can contain a '#'. Lines are counted before blank ones are skipped, which
        // keeps the numbers in messages equal to those in the file.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        auto w = words(line);
        if (w.empty()) continue;
        auto fail = [&](const std::string& msg) {
            s.errors.push_back(label + ":" + std::to_string(n) + ": " + msg);
        };
        ScriptAction a;
        a.line = n;
        const std::string& verb = w[0];
        if (verb == "wait" || verb == "steer" || verb == "trace") {
            a.kind = verb == "wait"    ? ScriptAction::Kind::Wait
                     : verb == "steer" ? ScriptAction::Kind::Steer
                                       : ScriptAction::Kind::Trace;
            if (w.size() != 2 || !parse_float(w[1], a.value)) {
                fail(verb + " needs one finite number");
                continue;
            }
            // Steering is left out because a negative value means left; its own range test follows
            // and accepts both ends.
            if (a.kind != ScriptAction::Kind::Steer && a.value < 0) {
                fail(verb + " must not be negative");
                continue;
            }
            if (a.kind == ScriptAction::Kind::Steer && (a.value < -1 || a.value > 1)) {
                fail("steer must lie in -1..1");
                continue;
            }
        } else if (verb == "press") {
            a.kind = ScriptAction::Kind::Press;
            if (w.size() != 2) {
                fail("press needs one object name or path");
                continue;
            }
            a.target = w[1];
        } else if (verb == "hold" || verb == "release") {
            a.kind = verb == "hold" ? ScriptAction::Kind::Hold : ScriptAction::Kind::Release;
            if (w.size() != 2 || !known_pedal(w[1])) {
                fail(verb + " needs a pedal: accelerator, brake or handbrake");
                continue;
            }
            a.target = w[1];
        } else if (verb == "call") {
            a.kind = ScriptAction::Kind::Call;
            // The third word is looked at only when it exists; a shorter line gets npos and fails
            // the test below.
            const auto dot = w.size() >= 3 ? w[2].find('.') : std::string::npos;
            // The dot needs text on both sides, so ".Op" and "Type." are refused. The split is at
            // the first dot, and later ones stay in the operation name.
            if (w.size() < 3 || w.size() > 4 || dot == std::string::npos || dot == 0 ||
                dot + 1 == w[2].size()) {
                fail("call needs an object, Type.operation and at most one argument");
                continue;
            }
            a.target = w[1];
            a.component = w[2].substr(0, dot);
            a.op = w[2].substr(dot + 1);
            if (w.size() == 4) a.arg = w[3];
        } else if (verb == "key") {
            a.kind = ScriptAction::Kind::Key;
            if (w.size() < 2) {
                fail("key needs a key name");
                continue;
            }
            a.target = w[1];
            for (std::size_t i = 2; i < w.size(); ++i)
                a.target += " " + w[i]; // names such as "Keypad Enter"
        } else if (verb == "screenshot") {
            a.kind = ScriptAction::Kind::Screenshot;
            if (w.size() != 2) {
                fail("screenshot needs one file name (no spaces)");
                continue;
            }
            a.target = w[1];
        } else if (verb == "quit") {
            a.kind = ScriptAction::Kind::Quit;
            if (w.size() != 1) {
                fail("quit takes nothing more");
                continue;
            }
        } else if (verb == "type") {
            a.kind = ScriptAction::Kind::Type;
            if (w.size() < 3) {
                fail("type needs an input field and the text to type");
                continue;
            }
            a.target = w[1];
            // Joins the words with single spaces, so two blanks between words in the script are
            // typed as one.
            for (std::size_t i = 2; i < w.size(); ++i)
                a.arg += (i > 2 ? " " : "") + w[i];
        } else if (verb == "set_int") {
            a.kind = ScriptAction::Kind::SetInt;
            int v = 0;
            if (w.size() != 3 || !parse_int(w[2], v)) {
                fail("set_int needs a key and a whole number from -2147483648 to 2147483647");
                continue;
            }
            a.target = w[1];
            a.whole = v;
        } else if (verb == "close_ad") {
            a.kind = ScriptAction::Kind::CloseAd;
            if (w.size() != 1) {
                fail("close_ad takes nothing more");
                continue;
            }
        } else if (verb == "network") {
            a.kind = ScriptAction::Kind::Network;
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off" && w[1] != "device")) {
                fail("network needs on, off or device");
                continue;
            }
            a.target = w[1];
        } else {
            fail("unknown action '" + verb + "'");
            continue;
        }
        // Reached only by a line that passed its checks, since each failing branch above continues
        // with the next line.
        s.actions.push_back(std::move(a));
    }
    return s;
}

// An unreadable file yields a script without actions, so a player given it is done at once; the
// error is the only sign of what happened.
Script load_script_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        Script s;
        s.label = path;
        s.errors.push_back(path + ": cannot read the script file");
        return s;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    return parse_script(buf.str(), path);
}

// Runs a burst of actions in one call until a wait is still pending or the script ends. The time
// is read once, so "wait 0" is over within the same tick. A wait counts from the tick that reaches
// it, not from the planned end of the one before: if a 1 s wait is noticed at 10.25, a following 1
// s wait ends at 11.25.
void ScriptPlayer::tick(World& world) {
    const double now = world.time().real_time;
    while (!done()) {
        // A negative value means no wait is running.
        if (resume_at_ >= 0) {
            if (now < resume_at_) return;
            resume_at_ = -1;
        }
        // The position moves on before the action runs, so each action gets one try, whether or
        // not its target was found.
        const ScriptAction& a = script_.actions[next_++];
        if (a.kind == ScriptAction::Kind::Wait) {
            resume_at_ = now + a.value;
            continue;
        }
        run(world, a);
    }
}

// A failed lookup logs its reason under the script's name and line and returns, and tick goes on
// with the next action. Successful actions are mostly logged before they act, so their line stands
// ahead of whatever the action itself logs.
void ScriptPlayer::run(World& world, const ScriptAction& a) {
    const std::string where = "script " + script_.label + ":" + std::to_string(a.line) + ": ";
    switch (a.kind) {
    // tick handles waits itself; this case only completes the switch.
    case ScriptAction::Kind::Wait:
        break;
    case ScriptAction::Kind::Press: {
        Object* o = find_path(world, a.target);
        Button* b = o ? o->get_component<Button>() : nullptr;
        // A missing object and an object without a Button give the same message; a button that
        // exists but cannot be used gets a warning instead.
        if (!b) return log_line(where + "no active button '" + a.target + "'");
        if (!b->usable()) return log_warning(where + "button '" + a.target + "' cannot be used now");
        log_line(where + "press " + a.target);
        b->press();
        break;
    }
    case ScriptAction::Kind::Hold:
    case ScriptAction::Kind::Release:
    case ScriptAction::Kind::Steer: {
        // A reference to the shared input, not a copy. Pedals are written once, here, and not
        // repeated on later ticks.
        auto& in = VehicleController::input();
        const bool held = a.kind == ScriptAction::Kind::Hold;
        if (a.kind == ScriptAction::Kind::Steer) {
            // The call to steer inside the message is what moves the controls; removing this log
            // line would remove the steering.
            log_line(where + "steer " + std::to_string(a.value) + steer(in, a.value));
        } else {
            if (a.target == "accelerator")
                in.throttle = held ? 1.0f : 0.0f;
            else if (a.target == "brake")
                in.brake = held ? 1.0f : 0.0f;
            else
                in.hand_brake = held;
            log_line(where + (held ? "hold " : "release ") + a.target);
        }
        break;
    }
    case ScriptAction::Kind::Trace:
        // The callback is tested first because calling an empty std::function throws. Screenshot
        // and key do the same below.
        if (!on_trace) return log_line(where + "trace: this run cannot trace the car");
        log_line(where + "trace " + std::to_string(a.value));
        on_trace(a.value);
        break;
    case ScriptAction::Kind::Call: {
        Object* o = find_path(world, a.target);
        if (!o) return log_line(where + "no active object '" + a.target + "'");
        Component* c = nullptr;
        // The loop does not stop at a match, so of two components of the same type the last one is
        // used.
        for (auto& comp : o->components())
            if (comp->type().name == a.component) c = comp.get();
        if (!c) return log_line(where + "'" + a.target + "' has no " + a.component);
        const OpInfo* op = c->type().find_op(a.op);
        if (!op) return log_line(where + a.component + " has no operation '" + a.op + "'");
        OpArg arg;
        float f = 0;
        int i = 0;
        // The operation's declared kind decides how the written argument is read, which is why the
        // parser keeps it as text. A missing argument is empty text: refused for a number, false
        // for a Bool, passed on as it is for a String. An operation that takes none ignores what
        // was written.
        switch (op->arg) {
        case ArgKind::None:
            break;
        case ArgKind::Int:
            if (!parse_int(a.arg, i)) return log_line(where + a.op + " needs a whole number");
            arg = i;
            break;
        case ArgKind::Float:
            if (!parse_float(a.arg, f)) return log_line(where + a.op + " needs a number");
            arg = f;
            break;
        case ArgKind::Bool:
            // Only the exact words "true" and "1" count as true; "True" or "yes" gives false
            // without a message.
            arg = a.arg == "true" || a.arg == "1";
            break;
        case ArgKind::String:
            arg = a.arg;
            break;
        }
        log_line(where + "call " + a.target + " " + a.component + "." + a.op +
                 (a.arg.empty() ? "" : " " + a.arg));
        op->call(*c, arg);
        break;
    }
    case ScriptAction::Kind::Quit:
        log_line(where + "quit");
        // Sets a flag and no more; the loop in tick does not test it.
        world.quit_requested = true;
        break;
    case ScriptAction::Kind::Type: {
        Object* o = find_path(world, a.target);
        InputField* f = o ? o->get_component<InputField>() : nullptr;
        // A disabled field is reported like a missing one, while an enabled field that is not
        // interactable gets the warning.
        if (!f || !f->is_active_and_enabled())
            return log_line(where + "no active input field '" + a.target + "'");
        if (!f->interactable) return log_warning(where + "input field '" + a.target + "' cannot be used now");
        log_line(where + "type " + a.target + " " + a.arg);
        // The text goes in before the edit ends, so ending the edit finds the new text in place.
        f->set_text(a.arg);
        f->end_edit();
        break;
    }
    case ScriptAction::Kind::CloseAd: {
        // The cast gives null when there is no advert network or it is of another type, so those
        // cases end in the same message as an empty screen.
        auto* house = dynamic_cast<HouseAds*>(world.ads_network.get());
        if (!house || !house->view().current) return log_line(where + "no advert on screen to close");
        log_line(where + "close_ad");
        house->dismiss_current();
        break;
    }
    case ScriptAction::Kind::Network:
        // An empty optional lifts the override, while true or false forces the answer. The parser
        // admits only three words, so what is neither "device" nor "on" here is "off".
        set_network_reachable_override(a.target == "device" ? std::nullopt
                                                            : std::optional<bool>(a.target == "on"));
        log_line(where + "network " + a.target);
        break;
    case ScriptAction::Kind::SetInt:
        world.prefs().set_int(a.target, a.whole);
        log_line(where + "set_int " + a.target + " " + std::to_string(a.whole));
        break;
    case ScriptAction::Kind::Screenshot:
        if (!on_screenshot) return log_line(where + "screenshot " + a.target + " skipped: it needs a window");
        log_line(where + "screenshot " + a.target);
        on_screenshot(a.target);
        break;
    case ScriptAction::Kind::Key:
        if (!on_key) return log_line(where + "key " + a.target + " skipped: keys need a window");
        log_line(where + "key " + a.target);
        on_key(a.target);
        break;
    }
}

} // namespace eng
