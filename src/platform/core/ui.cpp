/*
 * Registers the fields and operations of interface elements by name, and turns clicks, drags and
 * typing into state changes and handler calls. An element stores its new state first, then runs
 * the bindings and after them any code listeners. The lists are copied beforehand, so a handler
 * may change them and the change counts from the next event. Panels work through their object's
 * active flag, with hooks that start and cancel the hide timer.
 */
#include "platform/core/ui.h"

#include <cmath>

namespace eng {

void Rect::describe(Describe<Rect>& d) {
    d.field("anchor_min", &Rect::anchor_min)
        .field("anchor_max", &Rect::anchor_max)
        .field("pivot", &Rect::pivot);
    d.field("position", &Rect::position).field("size", &Rect::size);
}

void Canvas::describe(Describe<Canvas>& d) {
    d.field("reference_resolution", &Canvas::reference_resolution).field("sort_order", &Canvas::sort_order);
}

void Text::describe(Describe<Text>& d) {
    d.field("text", &Text::text).field("font_size", &Text::font_size).field("color", &Text::color);
    d.field("alignment", &Text::alignment).field("backing", &Text::backing);
}

void Image::describe(Describe<Image>& d) {
    d.field("sprite", &Image::sprite).field("color", &Image::color).field("filled", &Image::filled);
    d.field("fill_amount", &Image::fill_amount_);
}

void Button::describe(Describe<Button>& d) {
    d.field("interactable", &Button::interactable).field("on_click", &Button::on_click);
    d.field("on_down", &Button::on_down).field("on_up", &Button::on_up);
    d.field("pressed_sprite", &Button::pressed_sprite).field("disabled_sprite", &Button::disabled_sprite);
    d.field("back", &Button::back);
    d.op("press", &Button::press);
}

void Button::press() {
    if (!usable()) return;
    // Copies: a binding may load a scene or change this button's listeners.
    auto bindings = on_click;
    auto fns = listeners;
    for (auto& b : bindings)
        call_binding(b);
    for (auto& f : fns)
        f();
}

void Button::pointer_down() {
    if (!usable()) return;
    held_ = true;
    auto bindings = on_down;
    auto fns = hold_listeners;
    for (auto& b : bindings)
        call_binding(b);
    for (auto& f : fns)
        f(true);
}

void Button::pointer_up(bool inside) {
    // Tests held_, not usable(): a button disabled while held still reports its release, but
    // press() below then refuses the click.
    if (!held_) return;
    held_ = false;
    auto bindings = on_up;
    auto fns = hold_listeners;
    for (auto& b : bindings)
        call_binding(b);
    for (auto& f : fns)
        f(false);
    if (inside) press();
}

void Slider::describe(Describe<Slider>& d) {
    d.field("min_value", &Slider::min_value).field("max_value", &Slider::max_value);
    d.field("whole_numbers", &Slider::whole_numbers).field("interactable", &Slider::interactable);
    d.field("value", &Slider::value_).field("on_value_changed", &Slider::on_value_changed);
}

void Slider::set_value_without_notify(float v) {
    if (v < min_value) v = min_value;
    if (v > max_value) v = max_value;
    // With a range of 0 to 10 and whole numbers, 12.3 becomes 10 and 3.5 becomes 4; halves round
    // away from zero.
    if (whole_numbers) v = std::round(v);
    value_ = v;
}

void Slider::set_value(float v) {
    float before = value_;
    set_value_without_notify(v);
    // Compares the stored results: at 3 with whole numbers, setting 3.2 rounds back to 3 and
    // notifies nobody.
    if (value_ == before) return;
    auto bindings = on_value_changed;
    auto fns = listeners;
    for (auto& b : bindings)
        call_binding(b, value_);
    for (auto& f : fns)
        f(value_);
}

void InputField::describe(Describe<InputField>& d) {
    d.field("placeholder", &InputField::placeholder).field("character_limit", &InputField::character_limit);
    d.field("interactable", &InputField::interactable).field("text", &InputField::text_);
    d.field("on_value_changed", &InputField::on_value_changed).field("on_end_edit", &InputField::on_end_edit);
}

void InputField::set_text(std::string t) {
    if (character_limit > 0 && int(t.size()) > character_limit) t.resize(character_limit);
    // Checked after the cut: with a limit of 5 and the text abcde, typing abcdef changes nothing
    // and notifies nobody.
    if (t == text_) return;
    text_ = std::move(t);
    auto bindings = on_value_changed;
    for (auto& b : bindings)
        call_binding(b, text_);
}

void InputField::end_edit() {
    auto bindings = on_end_edit;
    for (auto& b : bindings)
        call_binding(b, text_);
}

void Panel::describe(Describe<Panel>& d) {
    d.field("hide_after", &Panel::hide_after).field("modal", &Panel::modal);
    d.field("wait_for", &Panel::wait_for);
    d.op("show", &Panel::show).op("hide", &Panel::hide).op("toggle", &Panel::toggle);
}

bool Panel::waiting() const {
    // Empty handles, the panel's own object and cards under an inactive parent do not hold it
    // back.
    for (auto& h : wait_for)
        if (const Object* o = h.get(); o && o != &object() && o->active_in_hierarchy()) return true;
    return false;
}

void Panel::show() {
    object().set_active(true);
}
void Panel::hide() {
    object().set_active(false);
}
void Panel::toggle() {
    // Reads the object's own flag, so under an inactive parent a panel set to open is still
    // switched off.
    object().set_active(!object().active_self());
}

void Panel::on_enable() {
    if (hide_after > 0) invoke("hide", hide_after);
}

// Opened again before the time is up, it counts from the new opening.
void Panel::on_disable() {
    // With hide_after 3, a panel opened at 0, closed at 2 and reopened at 2.5 would otherwise hide
    // at 3 instead of 5.5.
    cancel_invoke("hide");
}

void ToggleButton::describe(Describe<ToggleButton>& d) {
    d.field("image", &ToggleButton::image).field("on_sprite", &ToggleButton::on_sprite);
    d.field("when_on", &ToggleButton::when_on).field("when_off", &ToggleButton::when_off);
    d.op("press", &ToggleButton::press);
}

bool ToggleButton::is_on() const {
    const Image* img = image ? image.get() : object().get_component<Image>();
    // Without an image or an on_sprite it counts as off; sprites are compared by name only.
    return img && !on_sprite.empty() && img->sprite.name == on_sprite.name;
}

void ToggleButton::press() {
    // The side is chosen once, before a binding can change the picture.
    auto bindings = is_on() ? when_on : when_off;
    for (auto& b : bindings)
        call_binding(b);
}

void ToggleButton::start() {
    // The listener holds a handle rather than this, as the button keeps it even if this component
    // goes first.
    if (Button* b = object().get_component<Button>())
        b->listeners.push_back([h = handle<ToggleButton>()] {
            if (h) h->press();
        });
}

} // namespace eng
