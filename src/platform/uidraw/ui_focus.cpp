#include "platform/uidraw/ui_focus.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace eng {
namespace {

constexpr float kRowTolerance = 8;  // px: controls whose tops differ less than this share a reading row
constexpr float kOffAxisWeight = 2; // a step prefers what lies straight ahead over what is nearer aside

bool usable_control(Object* o) {
    if (auto* b = o->get_component<Button>(); b && b->enabled()) return b->usable();
    if (auto* s = o->get_component<Slider>(); s && s->enabled()) return s->interactable;
    if (auto* f = o->get_component<InputField>(); f && f->enabled()) return f->interactable;
    return false;
}

bool inside(const Object* o, const Object* scope) {
    for (; o; o = o->parent())
        if (o == scope) return true;
    return false;
}

const Object* modal_scope(const UiInput& ui) {
    const Object* scope = nullptr;
    for (auto& b : ui.layout()) // the last drawn open card is the one in front
        if (auto* p = b.object->get_component<Panel>();
            p && p->modal && p->enabled() && b.object->active_in_hierarchy())
            scope = b.object;
    return scope;
}

float cx(const UiBox& b) {
    return (b.x0 + b.x1) / 2;
}
float cy(const UiBox& b) {
    return (b.y0 + b.y1) / 2;
}

// The first control in reading order: top row first, then from the left.
const UiBox* first_of(const std::vector<const UiBox*>& boxes) {
    const UiBox* best = nullptr;
    for (const UiBox* b : boxes)
        if (!best || b->y0 < best->y0 - kRowTolerance ||
            (std::fabs(b->y0 - best->y0) <= kRowTolerance && b->x0 < best->x0))
            best = b;
    return best;
}

} // namespace

std::vector<const UiBox*> UiNavigator::reachable(const UiInput& ui) {
    const Object* scope = modal_scope(ui);
    std::vector<const UiBox*> out;
    for (auto& b : ui.layout()) {
        Object* o = b.object;
        if (!o->active_in_hierarchy() || o->destroy_pending() || !usable_control(o)) continue;
        if (b.x1 - b.x0 < 1 || b.y1 - b.y0 < 1) continue;
        if (scope && !inside(o, scope)) continue;
        // Covered by a card or backdrop drawn over it, it is not on offer.
        const UiBox* top = ui.hit(cx(b), cy(b), false);
        if (!top || top->object != o) continue;
        out.push_back(&b);
    }
    return out;
}

bool UiNavigator::modal_open(const UiInput& ui) {
    return modal_scope(ui) != nullptr;
}

bool UiNavigator::menu_in_front(const World& world, const UiInput& ui) {
    return !VehicleController::active() || world.time().time_scale == 0 || modal_open(ui);
}

void UiNavigator::step(Dir d, UiInput& ui) {
    auto boxes = reachable(ui);
    const UiBox* cur = nullptr;
    for (const UiBox* b : boxes)
        if (b->object == focus_.get()) cur = b;
    if (!cur) {
        const UiBox* first = first_of(boxes);
        focus_ = first ? first->object->handle() : Handle<Object>{};
        return;
    }
    if (auto* s = cur->object->get_component<Slider>(); s && s->enabled() && (d == Left || d == Right)) {
        float by = s->whole_numbers ? 1.0f : (s->max_value - s->min_value) * kSliderStep;
        s->set_value(s->value() + (d == Right ? by : -by));
        return;
    }
    const UiBox* best = nullptr;
    float best_score = 0;
    for (const UiBox* b : boxes) {
        if (b == cur) continue;
        float dx = cx(*b) - cx(*cur), dy = cy(*b) - cy(*cur);
        bool across = d == Left || d == Right;
        float ahead = d == Right ? dx : d == Left ? -dx : d == Down ? dy : -dy;
        if (ahead < 1) continue;
        // Side by side in the same row (or column) counts as straight ahead.
        bool lined_up = across ? (b->y0 < cur->y1 && b->y1 > cur->y0) : (b->x0 < cur->x1 && b->x1 > cur->x0);
        float aside = lined_up ? 0 : std::fabs(across ? dy : dx);
        float score = ahead + kOffAxisWeight * aside;
        if (!best || score < best_score) best = b, best_score = score;
    }
    if (best) focus_ = best->object->handle();
}

void UiNavigator::press(UiInput& ui) {
    auto boxes = reachable(ui);
    auto it =
        std::find_if(boxes.begin(), boxes.end(), [&](const UiBox* b) { return b->object == focus_.get(); });
    if (it == boxes.end()) {
        // The first press shows where the focus is rather than pressing something unseen.
        const UiBox* first = first_of(boxes);
        focus_ = first ? first->object->handle() : Handle<Object>{};
        return;
    }
    Object* o = (*it)->object;
    if (auto* b = o->get_component<Button>(); b && b->enabled()) {
        if (Button* prev = held_.get()) prev->pointer_up(false);
        b->pointer_down();
        held_ = b->handle<Button>();
    } else if (auto* f = o->get_component<InputField>(); f && f->enabled()) {
        ui.begin_edit(*f);
    }
}

bool UiNavigator::back(UiInput& ui) {
    auto boxes = reachable(ui);
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (auto* b = (*it)->object->get_component<Button>(); b && b->enabled() && b->back) {
            b->press();
            return true;
        }
    return false;
}

void UiNavigator::update(const InputMap& in, UiInput& ui, float real_dt) {
    if (!in.menu_mode()) {
        // Driving: no ring over the cockpit, and no key holds an on-screen button any more.
        if (Button* b = held_.get()) b->pointer_up(false);
        held_ = {};
        showing_ = false;
        repeat_dir_ = -1;
        ui.set_highlight(nullptr);
        return;
    }
    if (in.pressed(action::kUiPress)) {
        showing_ = true;
        press(ui);
    }
    static constexpr const char* kDirs[] = {action::kUiUp, action::kUiDown, action::kUiLeft,
                                            action::kUiRight};
    for (int d = 0; d < 4; ++d) {
        if (in.pressed(kDirs[d])) {
            showing_ = true;
            step(Dir(d), ui);
            repeat_dir_ = d;
            repeat_in_ = kRepeatDelay;
        } else if (repeat_dir_ == d) {
            if (!in.held(kDirs[d])) {
                repeat_dir_ = -1;
            } else if ((repeat_in_ -= real_dt) <= 0) {
                step(Dir(d), ui);
                repeat_in_ += kRepeatEvery;
            }
        }
    }
    bool acted = false; // a click or a back this frame: the screen may be about to change
    if (in.pressed(action::kUiBack)) {
        showing_ = true;
        acted = back(ui);
    }
    // Let go of the button the key holds once the key is up (a press and release in one frame clicks).
    if (Button* b = held_.get(); b && !in.held(action::kUiPress)) {
        held_ = {};
        b->pointer_up(true);
        acted = true;
    } else if (!b) {
        held_ = {};
    }
    if (showing_) {
        // A focus whose control went away (its card closed) moves to the first one still on offer,
        // from the next frame on, once the screen that follows a click is known.
        auto boxes = reachable(ui);
        if (std::none_of(boxes.begin(), boxes.end(),
                         [&](const UiBox* b) { return b->object == focus_.get(); })) {
            if (acted) return ui.set_highlight(nullptr);
            const UiBox* first = first_of(boxes);
            focus_ = first ? first->object->handle() : Handle<Object>{};
        }
    }
    ui.set_highlight(showing_ ? focus_.get() : nullptr);
}

void UiNavigator::pointer_used(UiInput& ui) {
    showing_ = false;
    ui.set_highlight(nullptr);
}

} // namespace eng
