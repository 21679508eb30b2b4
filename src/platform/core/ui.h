// Interface element state. The elements hold what the player sees and what the game set; the front end
// lays them out by their rectangles, draws them and feeds clicks, drags and typing back. Tests read and
// drive them directly. A panel is shown or hidden through its object's active flag.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace eng {

// A rectangle anchored to the parent's rectangle (or to the canvas). Anchors are fractions of the parent
// (0,0 bottom-left .. 1,1 top-right); position is the pivot's offset from the anchor point in canvas
// units; size adds to the anchors' span (equal anchors: the size itself).
struct Rect : Component {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{};
    Vec2 size{100, 30};
    static void describe(Describe<Rect>& d);
};

// Root of an interface tree. Canvas units are scaled so the reference resolution fits the window.
struct Canvas : Component {
    Vec2 reference_resolution{1280, 720};
    int sort_order = 0;
    static void describe(Describe<Canvas>& d);
};

struct Text : Component {
    std::string text;
    float font_size = 24; // canvas units
    Color color = Color::black();
    int alignment = 1; // 0 left, 1 centre, 2 right
    // A plate drawn just around the lines (transparent: none), for a text that stands over the world.
    Color backing{0, 0, 0, 0};
    static constexpr float kBackingPad = 0.5f; // the plate's margin, in font sizes
    static void describe(Describe<Text>& d);
};

struct Picture;

struct Image : Component {
    SpriteRef sprite;
    // A picture made while the game runs (a downloaded banner); shown instead of the sprite when set.
    std::shared_ptr<const Picture> picture;
    Color color = Color::white();
    bool filled = false; // draws only fill_amount of the sprite, left to right
    float fill_amount() const { return fill_amount_; }
    void set_fill_amount(float v) { fill_amount_ = clamp01(v); }
    static void describe(Describe<Image>& d);

private:
    float fill_amount_ = 1.0f;
};

struct Button : Component {
    bool interactable = true;
    std::vector<Binding> on_click;
    std::vector<Binding> on_down; // pointer pressed on the button (a horn, a flash): held actions
    std::vector<Binding> on_up;   // pointer released, inside or not
    SpriteRef pressed_sprite;     // swapped in while held
    SpriteRef disabled_sprite;    // swapped in while not interactable
    // The control that Esc or a gamepad's B presses while it can be reached (close, back, resume).
    bool back = false;
    // Code-side listeners (dashboard buttons, tests).
    std::vector<std::function<void()>> listeners;
    std::vector<std::function<void(bool)>> hold_listeners; // pointer down (true) and up (false)
    bool held() const { return held_; }

    // A click from the player or from code: runs the bindings in order when the button can be used.
    void press();
    // Pointer down/up; a release over the button counts as a click.
    void pointer_down();
    void pointer_up(bool inside = true);
    bool usable() const { return interactable && is_active_and_enabled(); }
    static void describe(Describe<Button>& d);

private:
    bool held_ = false;
};

struct Slider : Component {
    float min_value = 0;
    float max_value = 1;
    bool whole_numbers = false;
    bool interactable = true;
    std::vector<Binding> on_value_changed; // float operations without a fixed argument get the value
    std::vector<std::function<void(float)>> listeners;
    float value() const { return value_; }
    // Clamped into range; the bindings run when the value changed.
    void set_value(float v);
    void set_value_without_notify(float v);
    static void describe(Describe<Slider>& d);

private:
    float value_ = 0;
};

struct InputField : Component {
    std::string placeholder;
    int character_limit = 0; // 0 = none
    bool interactable = true;
    std::vector<Binding> on_value_changed; // string operations without a fixed argument get the text
    std::vector<Binding> on_end_edit;
    const std::string& text() const { return text_; }
    void set_text(std::string t); // as typed: limited, then notifies
    void end_edit();
    static void describe(Describe<InputField>& d);

private:
    std::string text_;
};

// A panel the interface opens and closes from its own buttons (the pause panel, a message with an OK
// button). Open means its object is active. With `hide_after` set it closes by itself that long after it
// was opened, whoever opened it.
struct Panel : Component {
    float hide_after = 0; // s of game time; 0 keeps it open until hidden
    // A card that asks for a choice: while it is open the keyboard and gamepad move between its own
    // controls (and no longer drive), as in any menu.
    bool modal = false;
    // Cards that take their turn first: while any of these is open this one waits, laid out and drawn
    // only once they are all closed, so two cards opened together are read one after the other.
    std::vector<Handle<Object>> wait_for;
    bool waiting() const;
    void show();
    void hide();
    void toggle();
    void on_enable() override;
    void on_disable() override;
    static void describe(Describe<Panel>& d);
};

// A button that switches something on and off and tells which by its picture: while `image` shows
// `on_sprite` a click runs `when_on` (to switch it off), otherwise `when_off` (to switch it on). The
// state is read from the picture the game set, so a switch-on the game turned down leaves the next
// click a switch-on again.
struct ToggleButton : Component {
    Handle<Image> image; // its own object's Image when empty
    SpriteRef on_sprite;
    std::vector<Binding> when_on, when_off;
    bool is_on() const;
    void press();
    void start() override; // a click of the object's Button presses it
    static void describe(Describe<ToggleButton>& d);
};

} // namespace eng
