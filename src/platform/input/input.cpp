/*
 * Turns raw key, button, axis and tilt input into named actions and analogue driving values, using
 * bindings read from JSON over built-in defaults. A key or button name is looked up in its table,
 * the actions found are filtered by menu mode, and each one then gains or loses a source string in
 * held_by_. An action is held while at least one source remains, and pressed when its first source
 * arrives, until end_frame() clears that. Axis values are only stored as they come; throttle(),
 * brake(), steering() and tilt() combine them when read.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "platform/base/log.h"

namespace eng {
namespace {

// SDL numbers a joystick's axes with one byte.
constexpr std::int64_t kMaxWheelAxis = 255;
std::string lower(std::string s) {
    // std::tolower is undefined for negative values, hence the cast: a byte of a UTF-8 name may be
    // negative as a plain char.
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void read_table(const Json& doc, const char* key, std::map<std::string, std::vector<std::string>>& table,
                std::vector<std::string>& errors) {
    if (!doc.contains(key)) return;
    const Json& t = doc[key];
    std::string at = std::string("input.json: /") + key;
    if (!t.is_object()) {
        errors.push_back(at + ": expected an object of action: [names]");
        return;
    }
    for (auto& [action, names] : t.items()) {
        // A bad entry costs only itself: "horn": ["H", 5] binds H and reports one error. An empty
        // list is accepted and leaves the action with no names.
        std::vector<std::string> list;
        if (names.is_string())
            list.push_back(names.get<std::string>());
        else if (names.is_array()) {
            for (auto& n : names) {
                if (n.is_string())
                    list.push_back(n.get<std::string>());
                else
                    errors.push_back(at + "/" + action + ": expected names as text");
            }
        } else {
            errors.push_back(at + "/" + action + ": expected a name or a list of names");
            continue;
        }
        // The list replaces the earlier one instead of adding to it, so "accelerate": "I" drops Up
        // and W. Actions the document doesn't mention keep theirs.
        table[action] = list;
    }
}
} // namespace

bool action::is_menu_action(const std::string& name) {
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    return name.rfind("ui_", 0) == 0;
}

// Some names serve a driving action and a menu action on purpose, such as Space for hand_brake and
// ui_press; route() picks by menu mode. The three interface button tables stay empty here.
InputBindings default_bindings() {
    using namespace action;
    InputBindings b;
    b.keys = {{kAccelerate, {"Up", "W"}},
              {kBrake, {"Down", "S"}},
              {kSteerLeft, {"Left", "A"}},
              {kSteerRight, {"Right", "D"}},
              {kHandBrake, {"Space"}},
              {kLowBeam, {"L"}},
              {kHighBeam, {"K"}},
              {kIndicatorLeft, {"Q"}},
              {kIndicatorRight, {"E"}},
              {kHazard, {"X"}},
              {kHorn, {"H"}},
              {kBelt, {"B"}},
              {kEngine, {"R"}},
              {kPause, {"Escape", "P"}},
              {kCameraView, {"C"}},
              {kSkip, {"Return"}},
              {kFullscreen, {"F11"}},
              {kUiUp, {"Up"}},
              {kUiDown, {"Down"}},
              {kUiLeft, {"Left"}},
              {kUiRight, {"Right"}},
              {kUiPress, {"Return", "Keypad Enter", "Space"}},
              {kUiBack, {"Escape", "Backspace"}}};
    b.gamepad = {{kHandBrake, {"a"}},
                 {kHorn, {"b"}},
                 {kCameraView, {"y"}},
                 {kEngine, {"x"}},
                 {kPause, {"start"}},
                 {kSkip, {"back"}},
                 {kIndicatorLeft, {"leftshoulder"}},
                 {kIndicatorRight, {"rightshoulder"}},
                 {kLowBeam, {"dpup"}},
                 {kUiUp, {"dpup"}},
                 {kUiDown, {"dpdown"}},
                 {kUiLeft, {"dpleft"}},
                 {kUiRight, {"dpright"}},
                 {kUiPress, {"a"}},
                 {kUiBack, {"b"}}};
    return b;
}

// A problem doesn't stop the parse, so `out` may be partly changed when errors come back.
// load_bindings() keeps the good parts, while read_over() in key_bindings.cpp parses into a copy
// and drops it.
void parse_bindings(const Json& doc, InputBindings& out, std::vector<std::string>& errors) {
    if (!doc.is_object()) {
        errors.push_back("input.json: expected an object with keys, gamepad, buttons, wheel");
        return;
    }
    read_table(doc, "keys", out.keys, errors);
    read_table(doc, "gamepad", out.gamepad, errors);
    read_table(doc, "buttons", out.buttons, errors);
    read_table(doc, "hold_buttons", out.hold_buttons, errors);
    read_table(doc, "button_holds", out.button_holds, errors);
    if (doc.contains("wheel")) {
        const Json& w = doc["wheel"];
        // Only whole numbers a joystick can report (its axes are numbered 0 to 255) or -1 for none;
        // anything else is refused rather than narrowed into some other axis.
        auto axis = [&](const char* k, int& v) {
            if (!w.contains(k)) return;
            const Json& n = w[k];
            bool fits = false;
            // Unsigned values must be tested first: 18446744073709551615 read as a signed 64-bit
            // number would become -1 and pass for "none". A fraction such as 2.0 matches neither
            // branch and is refused.
            if (n.is_number_unsigned())
                fits = n.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxWheelAxis);
            else if (n.is_number_integer())
                fits = n.get<std::int64_t>() >= -1 && n.get<std::int64_t>() <= kMaxWheelAxis;
            if (fits) {
                v = static_cast<int>(n.get<std::int64_t>());
                return;
            }
            errors.push_back(std::string("input.json: /wheel/") + k + ": expected an axis number from -1 (none) to " +
                             std::to_string(kMaxWheelAxis) + ", got " +
                             (n.is_number() ? n.dump() : std::string("a ") + n.type_name()));
        };
        if (!w.is_object())
            errors.push_back("input.json: /wheel: expected an object");
        else {
            axis("steer_axis", out.wheel_steer_axis);
            axis("throttle_axis", out.wheel_throttle_axis);
            axis("brake_axis", out.wheel_brake_axis);
        }
    }
    if (doc.contains("menu_stick_threshold")) {
        const Json& d = doc["menu_stick_threshold"];
        // The threshold has to lie above the release point, or the gap that keeps a wavering stick
        // from stepping twice would vanish.
        if (d.is_number() && d.get<float>() > InputBindings::kMenuStickRelease && d.get<float>() <= 1)
            out.menu_stick_threshold = d.get<float>();
        else
            errors.push_back("input.json: /menu_stick_threshold: expected a number above 0.3 up to 1");
    }
    if (doc.contains("stick_dead_zone")) {
        const Json& d = doc["stick_dead_zone"];
        // 1 is excluded because dead() divides by 1 minus this value.
        if (d.is_number() && d.get<float>() >= 0 && d.get<float>() < 1)
            out.stick_dead_zone = d.get<float>();
        else
            errors.push_back("input.json: /stick_dead_zone: expected a number from 0 to below 1");
    }
}

InputBindings load_bindings(const std::string& path) {
    InputBindings b = default_bindings();
    std::ifstream in(path);
    // A file that can't be opened is no error: the defaults apply without a log line.
    if (!in) return b;
    in.close();
    std::string error;
    Json doc = read_json_file(path, error);
    std::vector<std::string> errors;
    if (doc.is_discarded())
        errors.push_back("input.json: " + error + "; using the default keys");
    else
        try {
            parse_bindings(doc, b, errors);
        } catch (const std::exception& e) {
            // A value of the wrong type or out of range: the whole file is set aside, not half of it.
            b = default_bindings();
            errors.push_back("input.json: " + std::string(e.what()) + "; using the default keys");
        }
    for (auto& e : errors)
        log_line("input: " + path + ": " + e);
    return b;
}

// Looks a name up backwards, from key to actions, so one name can give several: with the defaults
// "return" gives skip and ui_press.
std::vector<std::string> InputMap::actions_of(const std::map<std::string, std::vector<std::string>>& table,
                                              const std::string& name) const {
    std::vector<std::string> out;
    std::string n = lower(name);
    for (auto& [action, names] : table)
        for (auto& k : names)
            if (lower(k) == n) out.push_back(action);
    return out;
}

// Counts sources, not events. With Up and W both down, letting go of Up leaves accelerate held by
// W, and a repeated down from the same key adds no new press. Release leaves pressed_ alone, so a
// tap shorter than a frame is still seen.
void InputMap::source(const std::string& src, const std::string& action, bool down) {
    auto& holders = held_by_[action];
    if (down) {
        if (holders.empty()) pressed_.insert(action);
        holders.insert(src);
    } else {
        holders.erase(src);
    }
}

void InputMap::route(const std::vector<std::string>& actions, const std::string& src, bool down) {
    if (!down) {
        for (auto& a : actions)
            source(src, a, false);
        return;
    }
    // In menu mode Return works ui_press and not skip, while F11 has no menu meaning and still
    // works fullscreen.
    bool menu_key = std::any_of(actions.begin(), actions.end(), action::is_menu_action);
    for (auto& a : actions)
        // In a menu a key with a menu meaning has only that one; elsewhere it never has it.
        if (action::is_menu_action(a) ? menu_mode_ : !(menu_mode_ && menu_key)) source(src, a, true);
}

// Holds are dropped because a later release is looked up in the new table and could miss the
// action the key held under the old one. Sources from the stick, code and on-screen buttons don't
// depend on these tables and stay.
void InputMap::set_bindings(InputBindings b) {
    bindings_ = std::move(b);
    for (auto& [action, holders] : held_by_)
        std::erase_if(holders, [](const std::string& src) { return src.rfind("key:", 0) == 0 || src.rfind("pad:", 0) == 0; });
}

void InputMap::key(const std::string& key_name, bool down) {
    route(actions_of(bindings_.keys, key_name), "key:" + lower(key_name), down);
}

void InputMap::pad_button(const std::string& name, bool down) {
    route(actions_of(bindings_.gamepad, name), "pad:" + lower(name), down);
}

void InputMap::set_menu_mode(bool on) {
    if (on == menu_mode_) return;
    menu_mode_ = on;
    // Run at once, since the stick may send no new event: one already leaning steps the focus on
    // entering a menu, and leaving lets its directions go.
    menu_stick();
}

// The left stick as four menu directions, each held while the stick leans that way.
void InputMap::menu_stick() {
    const float x = pad_[int(PadAxis::LeftX)], y = pad_[int(PadAxis::LeftY)];
    // With the threshold at 0.55, a stick at 0.6 starts holding, at 0.4 still holds, at 0.29 lets
    // go, and at 0.5 doesn't start again. The source's presence in held_by_ is the only memory of
    // this.
    auto lean = [&](const char* act, float v) {
        const std::string src = std::string("stick:") + act;
        bool holding = held_by_[act].count(src) > 0;
        if (!menu_mode_)
            holding = false;
        else if (v >= bindings_.menu_stick_threshold)
            holding = true;
        else if (v < InputBindings::kMenuStickRelease)
            holding = false;
        source(src, act, holding);
    };
    lean(action::kUiRight, x);
    lean(action::kUiLeft, -x);
    lean(action::kUiDown, y); // the stick's y grows downwards
    lean(action::kUiUp, -y);
}

// Callers share the one source "code", so a release by one ends another's hold; set_action_from()
// keeps them apart.
void InputMap::set_action(const std::string& action, bool down) {
    source("code", action, down);
}

bool InputMap::held(const std::string& action) const {
    auto it = held_by_.find(action);
    return it != held_by_.end() && !it->second.empty();
}

void InputMap::pad_axis(PadAxis axis, float value) {
    pad_[int(axis)] = std::clamp(value, -1.0f, 1.0f);
    if (axis == PadAxis::LeftX || axis == PadAxis::LeftY) menu_stick();
}
void InputMap::wheel_axis(int axis, float value) {
    // An axis has no entry until it first reports. Were a silent pedal read as 0, throttle() would
    // turn it into half throttle.
    wheel_[axis] = std::clamp(value, -1.0f, 1.0f);
}

float InputMap::dead(float v) const {
    float dz = bindings_.stick_dead_zone;
    if (std::fabs(v) <= dz) return 0;
    // Rescales what lies beyond the dead zone so the value starts from 0 without a jump and still
    // reaches 1: with 0.12, an input of 0.56 gives 0.44 / 0.88 = 0.5.
    return std::copysign((std::fabs(v) - dz) / (1 - dz), v);
}

float InputMap::throttle() const {
    float t = dead(pad_[int(PadAxis::TriggerRight)]);
    // A pedal runs from -1 to 1, so -1 becomes 0 and 0 becomes 0.5. The stronger of trigger and
    // pedal wins; they aren't added.
    if (auto it = wheel_.find(bindings_.wheel_throttle_axis); it != wheel_.end())
        t = std::max(t, (it->second + 1) / 2);
    return clamp01(t);
}

float InputMap::brake() const {
    float t = dead(pad_[int(PadAxis::TriggerLeft)]);
    if (auto it = wheel_.find(bindings_.wheel_brake_axis); it != wheel_.end())
        t = std::max(t, (it->second + 1) / 2);
    return clamp01(t);
}

// The largest deflection wins, whatever its sign: stick 0.3, wheel -0.5 and mouse 0.4 give -0.5.
// Only the stick passes through the dead zone.
float InputMap::steering() const {
    float s = dead(pad_[int(PadAxis::LeftX)]);
    if (auto it = wheel_.find(bindings_.wheel_steer_axis);
        it != wheel_.end() && std::fabs(it->second) > std::fabs(s))
        s = it->second;
    if (mouse_steer_ && std::fabs(*mouse_steer_) > std::fabs(s)) s = *mouse_steer_;
    return std::clamp(s, -1.0f, 1.0f);
}

float InputMap::tilt() const {
    // After the first set_tilt() the stick no longer stands in, even when the tilt is 0.
    return has_tilt_ ? std::clamp(tilt_, -1.0f, 1.0f) : steering();
}

} // namespace eng
