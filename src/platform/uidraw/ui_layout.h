// Lays the interface elements of the scene out on the window and feeds pointer and typing input back
// to them. Layout follows each Rect's anchors inside its parent; a Canvas scales its reference
// resolution to fit the window, so the interface grows and shrinks with it. Pointers are the mouse and
// every finger on a touch screen: each holds its own button, so a pedal and a steering button can be
// held at once. Plain code on the runtime's state: no window or graphics needed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/core/object.h"
#include "platform/core/ui.h"

namespace eng {

class World;

// One laid-out element, in window pixels with y growing downwards.
struct UiBox {
    Object* object = nullptr;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float scale = 1; // window pixels per canvas unit
    bool contains(float x, float y, float grow = 0) const {
        return x >= x0 - grow && x <= x1 + grow && y >= y0 - grow && y <= y1 + grow;
    }
};

// Every active object under every active Canvas, in drawing order (canvases by sort order, then the
// tree, parents before children).
std::vector<UiBox> layout_ui(World& world, int width, int height);

// Pointer ids: the mouse is kMousePointer; fingers use their own ids.
constexpr int kMousePointer = -1;

class UiInput {
public:
    // Smallest side of a touch target, in window pixels (about 9 mm on a phone): small buttons get a
    // larger catch area under a finger.
    static constexpr float kFingerPixels = 48;

    void set_layout(std::vector<UiBox> boxes) { boxes_ = std::move(boxes); }
    const std::vector<UiBox>& layout() const { return boxes_; }
    // True when the pointer landed on an interface element (the game should not also treat it as a
    // tap on the world).
    bool pointer_down(int id, float x, float y, bool touch = false);
    void pointer_move(int id, float x, float y);
    void pointer_up(int id, float x, float y);
    void text_input(const std::string& utf8);
    void backspace();
    void submit(); // return key: ends the edit of the focused field
    InputField* focused() const { return focus_.get(); }
    // Starts typing into a field as a click on it would (the keyboard's way in).
    void begin_edit(InputField& field);
    // The control the keyboard or gamepad focus is on, drawn with a ring; null when none is shown.
    Object* highlight() const { return highlight_.get(); }
    void set_highlight(Object* o) { highlight_ = o ? o->handle() : Handle<Object>{}; }
    // The topmost element under the point that takes pointers (button, slider, input field, image).
    const UiBox* hit(float x, float y, bool touch) const;
    // The box of an object, or null.
    const UiBox* box_of(const Object* o) const;

private:
    struct Grab {
        Handle<Button> button;
        Handle<Slider> slider;
        bool touch = false;
    };
    void drag_slider(Slider& s, const UiBox& box, float x);
    std::vector<UiBox> boxes_;
    std::map<int, Grab> grabs_;
    Handle<InputField> focus_;
    Handle<Object> highlight_;
};

} // namespace eng
