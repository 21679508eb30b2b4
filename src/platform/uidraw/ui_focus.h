// Menus without a pointer: a focus that the arrow keys, a gamepad's d-pad or its left stick move
// between the controls the player can reach on screen, Return or the gamepad's A to press the focused
// one, and Esc or B to press the screen's back control. Plain code on the laid-out interface and the
// input actions, so tests drive it headless exactly as the window does.
#pragma once
#include <vector>

#include "platform/base/handle.h"
#include "platform/uidraw/ui_layout.h"

namespace eng {

class InputMap;
class World;

class UiNavigator {
public:
    // A direction held down steps again after kRepeatDelay, then every kRepeatEvery (real seconds).
    static constexpr float kRepeatDelay = 0.45f;
    static constexpr float kRepeatEvery = 0.12f;
    // Sliders move by this part of their range per step (whole-number sliders by 1).
    static constexpr float kSliderStep = 0.05f;

    // One frame: reads the menu actions of `in` and moves, presses or goes back on the interface laid
    // out in `ui`, whose highlight it keeps up to date. `real_dt` is the frame's real time.
    void update(const InputMap& in, UiInput& ui, float real_dt);
    // The player took the mouse or a finger: the ring goes until a key or button is used again.
    void pointer_used(UiInput& ui);

    Object* focused() const { return focus_.get(); }

    // The controls the focus may land on now, in drawing order: usable buttons, sliders and input
    // fields whose centre is not covered by anything drawn over them, inside the open card that asks
    // for a choice when there is one.
    static std::vector<const UiBox*> reachable(const UiInput& ui);
    // True while a card asking for a choice is open (the keys then work the menu, not the car).
    static bool modal_open(const UiInput& ui);
    // Whether the keys work the menu this frame: no car is being driven, the game stands frozen (a
    // pause, win or lose panel) or a card asks for a choice. Otherwise they drive.
    static bool menu_in_front(const World& world, const UiInput& ui);

private:
    enum Dir { Up, Down, Left, Right };
    void step(Dir d, UiInput& ui);
    void press(UiInput& ui);
    bool back(UiInput& ui);

    Handle<Object> focus_;
    Handle<Button> held_; // pressed by the keyboard, released when the key comes up
    bool showing_ = false;
    int repeat_dir_ = -1;
    float repeat_in_ = 0;
};

} // namespace eng
