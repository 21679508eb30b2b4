// Interface building blocks of the menu templates, in canvas units of a 1280 × 720 reference, y up:
// rectangles, objects, texts, buttons and their bound calls, panels, canvases and the menu camera.
#pragma once
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace gen::menu_blocks {

using J = nlohmann::ordered_json;

// Both anchors are the same point, so the size does not depend on the parent. The pivot is the
// middle, so x and y place the centre: rect(0, 1, 80, -80, 120, 120) covers 20 to 140 units from
// the parent's left edge and the same from its top.
inline J rect(float ax, float ay, float x, float y, float w, float h) {
    return {{"anchor_min", {ax, ay}},
            {"anchor_max", {ax, ay}},
            {"pivot", {0.5, 0.5}},
            {"position", {x, y}},
            {"size", {w, h}}};
}
inline J centred(float x, float y, float w, float h) {
    return rect(0.5f, 0.5f, x, y, w, h);
}
// The anchors are opposite corners of the parent and the size is an addition to that span, so zero
// fills it exactly.
inline J stretch() {
    return {{"anchor_min", {0, 0}},
            {"anchor_max", {1, 1}},
            {"pivot", {0.5, 0.5}},
            {"position", {0, 0}},
            {"size", {0, 0}}};
}

// An empty component or child list is left out of the result, so code that later indexes
// "components" or "children" relies on at least one entry here.
inline J object(const std::string& name, J components, J children = J::array()) {
    J o{{"name", name}};
    if (!components.empty()) o["components"] = std::move(components);
    if (!children.empty()) o["children"] = std::move(children);
    return o;
}
// Rebuilds the object because ordered_json keeps insertion order and the id is to follow the name.
// An id already present is copied over the new one, so the first id given wins.
inline J with_id(J o, const std::string& id) {
    J out{{"name", o["name"]}, {"id", id}};
    for (auto& [k, v] : o.items())
        if (k != "name") out[k] = v;
    return out;
}
// Replaces whole top-level keys: a patch with "components" drops the base's components that it
// does not repeat.
inline J merged(J base, const J& patch) {
    base.update(patch);
    return base;
}
inline J inactive(J o) {
    o["active"] = false;
    return o;
}

inline J text_c(const std::string& s, float size, const std::string& color = "#ffffff", int align = 1) {
    return {{"text", s}, {"font_size", size}, {"color", color}, {"alignment", align}};
}
inline J label(const std::string& name, J r, const std::string& s, float size,
               const std::string& color = "#ffffff", int align = 1) {
    return object(name, {{"Rect", std::move(r)}, {"Text", text_c(s, size, color, align)}});
}
inline J call(const std::string& target, const std::string& component, const std::string& op) {
    return {{"target", target}, {"component", component}, {"op", op}};
}
// The argument keeps its type in the JSON: an int is written as a number, a string as a string.
template <class A>
J call(const std::string& target, const std::string& component, const std::string& op, A arg) {
    J b = call(target, component, op);
    b["arg"] = arg;
    return b;
}
inline J panel_show(const std::string& target) {
    return call(target, "Panel", "show");
}
inline J panel_hide(const std::string& target) {
    return call(target, "Panel", "hide");
}

// A button with the game's blue picture and a centred caption filling it.
inline J button(const std::string& name, J r, const std::string& caption, float size, J on_click,
                bool interactable = true, const std::string& sprite = "button_normal",
                const std::string& disabled = "button_disabled") {
    J b{{"interactable", interactable},
        {"on_click", std::move(on_click)},
        {"pressed_sprite", "button_pressed"},
        {"disabled_sprite", disabled}};
    J children = J::array();
    // Callers that recolour the caption reach it as children[0], so it has to stay the first
    // child.
    if (!caption.empty()) children.push_back(label("Label", stretch(), caption, size));
    return object(
        name, {{"Rect", std::move(r)}, {"Image", {{"sprite", sprite}, {"color", "#ffffff"}}}, {"Button", b}},
        children);
}
// The control Esc or a gamepad's B presses (close, back, not now).
inline J as_back(J button) {
    // Expects an object made with a Button component; on another one the indexing would add a
    // Button holding nothing but this flag.
    button["components"]["Button"]["back"] = true;
    return button;
}
// A card whose controls alone take the keyboard and gamepad focus while it is open.
inline J as_modal(J panel) {
    // Needs a Panel component in the same way, as panel_box() provides.
    panel["components"]["Panel"]["modal"] = true;
    return panel;
}
inline J panel_box(const std::string& name, J r, J children, const std::string& color = "#ffffff") {
    return object(name,
                  {{"Rect", std::move(r)},
                   {"Image", {{"sprite", "panel_background"}, {"color", color}}},
                   {"Panel", J::object()}},
                  std::move(children));
}
inline J backdrop(const std::string& color) {
    return object("Backdrop", {{"Rect", stretch()}, {"Image", {{"color", color}}}});
}
inline J canvas(const std::string& name, J children, int sort_order = 0) {
    return object(name, {{"Canvas", {{"reference_resolution", {1280, 720}}, {"sort_order", sort_order}}}},
                  std::move(children));
}
inline J loading_overlay(const std::string& id) {
    return with_id(
        inactive(object("LoadingScreen", {{"Rect", stretch()}, {"Image", {{"color", "#0b1622e6"}}}},
                        {object("LoadingLogo", {{"Rect", centred(0, 60, 160, 160)},
                                                {"Image", {{"sprite", "logo"}, {"color", "#ffffff"}}}}),
                         label("LoadingText", centred(0, -60, 400, 50), "Loading...", 34)})),
        id);
}
inline J camera(float x, float y, float z, float pitch) {
    return J{{"name", "MenuCamera"},
             {"position", {x, y, z}},
             {"rotation", {pitch, 0, 0}},
             {"components", {{"Camera", {{"field_of_view", 45}, {"depth", 1}}}}}};
}

} // namespace gen::menu_blocks
