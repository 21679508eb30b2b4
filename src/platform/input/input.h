// The player's controls as named actions. Keys, gamepad buttons and axes, a steering wheel's joystick
// axes and device tilt are mapped to actions by content/input.json (rebindable); the front end feeds raw
// events in, the game and the driving input read actions out. No SDL here: key names are SDL's
// readable key names ("Up", "W", "Space", "Left Shift"), compared without case.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace eng {

// Actions the front end knows; input.json may add more (any name bound to a key becomes an action).
namespace action {
inline constexpr const char* kAccelerate = "accelerate";
inline constexpr const char* kBrake = "brake";
inline constexpr const char* kSteerLeft = "steer_left";
inline constexpr const char* kSteerRight = "steer_right";
inline constexpr const char* kHandBrake = "hand_brake";
inline constexpr const char* kLowBeam = "low_beam";
inline constexpr const char* kHighBeam = "high_beam";
inline constexpr const char* kIndicatorLeft = "indicator_left";
inline constexpr const char* kIndicatorRight = "indicator_right";
inline constexpr const char* kHazard = "hazard";
inline constexpr const char* kHorn = "horn";
inline constexpr const char* kBelt = "belt";
inline constexpr const char* kEngine = "engine";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kCameraView = "camera_view";
inline constexpr const char* kSkip = "skip";
inline constexpr const char* kFullscreen = "fullscreen";
// Moving between the controls of a menu without a pointer (see InputMap::set_menu_mode).
inline constexpr const char* kUiUp = "ui_up";
inline constexpr const char* kUiDown = "ui_down";
inline constexpr const char* kUiLeft = "ui_left";
inline constexpr const char* kUiRight = "ui_right";
inline constexpr const char* kUiPress = "ui_press";
inline constexpr const char* kUiBack = "ui_back";
// True for the menu actions above (names starting "ui_"), which input.json may extend.
bool is_menu_action(const std::string& name);
} // namespace action

struct InputBindings {
    std::map<std::string, std::vector<std::string>> keys; // action → key names
    std::map<std::string, std::vector<std::string>>
        gamepad; // action → controller button names ("a", "start")
    // Interface buttons an action presses, by object name (first active usable one wins): the keyboard
    // reaches every on-screen control the scene has for it.
    std::map<std::string, std::vector<std::string>> buttons;
    // Interface buttons that hold an action while a pointer holds them (on-screen steering).
    std::map<std::string, std::vector<std::string>> hold_buttons;
    // Interface buttons an action holds down while it is held (the horn, the high-beam flash): the key
    // does what a finger on the button does, press and release alike.
    std::map<std::string, std::vector<std::string>> button_holds;
    int wheel_steer_axis = 0;     // joystick axis of a steering wheel
    int wheel_throttle_axis = -1; // −1: none
    int wheel_brake_axis = -1;
    float stick_dead_zone = 0.12f; // fraction of full deflection ignored around the centre
    // A stick pushed past this fraction steps the menu focus; it must come back inside
    // kMenuStickRelease before it steps again.
    float menu_stick_threshold = 0.55f;
    static constexpr float kMenuStickRelease = 0.3f;
};

// The bindings shipped when input.json is missing or broken.
InputBindings default_bindings();
// Overrides `out` with what the document holds; problems are appended with their place.
void parse_bindings(const Json& doc, InputBindings& out, std::vector<std::string>& errors);
// Loads content/input.json over the defaults; one log line per problem. The player's own file over
// the shipped one, and changes made in the game: key_bindings.h.
InputBindings load_bindings(const std::string& path);

// Game-controller axes as SDL's game-controller layer names them.
enum class PadAxis { LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, TriggerLeft = 4, TriggerRight = 5 };

class InputMap {
public:
    explicit InputMap(InputBindings b = default_bindings()) : bindings_(std::move(b)) {}
    // New bindings let go of whatever the keys and gamepad buttons held under the old ones.
    void set_bindings(InputBindings b);

    // While a menu is in front (no car to drive, a frozen game, a card asking for a choice), a key or
    // gamepad button bound to a menu action ("ui_…") works only that action, and the left stick and
    // d-pad step the focus; otherwise those keys are the driving keys they also are (the arrows steer,
    // Return skips, Esc pauses) and no menu action happens. A release always lets go of everything
    // the key held, so a mode change while a key is down leaves nothing stuck.
    void set_menu_mode(bool on);
    bool menu_mode() const { return menu_mode_; }
    const InputBindings& bindings() const { return bindings_; }

    void key(const std::string& key_name, bool down);
    void pad_button(const std::string& button_name, bool down);
    void pad_axis(PadAxis axis, float value); // −1..1 sticks, 0..1 triggers
    void wheel_axis(int axis, float value);   // −1..1
    void set_tilt(float value) { tilt_ = value, has_tilt_ = true; }
    // The mouse standing in for a wheel or tilt while its right button is held: −1..1 across the
    // window; nullopt when released.
    void set_mouse_steer(std::optional<float> v) { mouse_steer_ = v; }
    // Held or released by name from code (scripts, on-screen controls).
    void set_action(const std::string& action, bool down);
    // Held or released on behalf of one named source (an on-screen button), alongside the others.
    void set_action_from(const std::string& source_name, const std::string& action, bool down) {
        source("src:" + source_name, action, down);
    }

    bool held(const std::string& action) const;
    // Went down since the last end_frame().
    bool pressed(const std::string& action) const { return pressed_.count(action) > 0; }
    const std::set<std::string>& pressed_actions() const { return pressed_; }
    void end_frame() { pressed_.clear(); }

    // Analogue driving values (0 when nothing analogue is in use).
    float throttle() const; // 0..1
    float brake() const;    // 0..1
    float steering() const; // −1..1, stick or wheel
    float tilt() const;     // −1..1, accelerometer, else the stick stands in
    bool has_tilt_sensor() const { return has_tilt_; }

private:
    std::vector<std::string> actions_of(const std::map<std::string, std::vector<std::string>>& table,
                                        const std::string& name) const;
    void source(const std::string& src, const std::string& action, bool down);
    void route(const std::vector<std::string>& actions, const std::string& src, bool down);
    float dead(float v) const;
    void menu_stick();

    InputBindings bindings_;
    std::map<std::string, std::set<std::string>> held_by_; // action → sources holding it
    std::set<std::string> pressed_;
    float pad_[6] = {};
    std::map<int, float> wheel_;
    float tilt_ = 0;
    bool has_tilt_ = false;
    std::optional<float> mouse_steer_;
    bool menu_mode_ = false;
};

} // namespace eng
