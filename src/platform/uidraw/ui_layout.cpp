/*
 * Lays the canvases of the world out into one flat list of pixel boxes, and turns pointer and text
 * events on such a list into presses, drags and edits. Parents come before their children and
 * lower canvases before higher ones, so the list is the drawing order, and UiInput::hit reads it
 * backwards to find what is in front. A press leaves a grab under its pointer id, which later
 * moves and the release look up. The field being edited is kept apart from the grabs, so typing
 * goes on after the pointer is lifted.
 */
#include "platform/uidraw/ui_layout.h"

#include <algorithm>

#include "platform/core/world.h"

namespace eng {
namespace {

struct Area {
    float x0, y0, x1, y1; // canvas units, y up from the bottom-left
};

// An inactive object or a waiting panel drops its whole subtree. An object without a Rect takes
// its parent's area unchanged and still gets a box.
void lay(Object* o, Area parent, float scale, int height, std::vector<UiBox>& out) {
    if (!o->active_self()) return;
    if (auto* p = o->get_component<Panel>(); p && p->enabled() && p->waiting()) return;
    Area a = parent;
    if (auto* r = o->get_component<Rect>()) {
        float pw = parent.x1 - parent.x0, ph = parent.y1 - parent.y0;
        // The size adds to the span between the anchors. In a parent 400 wide with pivot 0.5,
        // anchors 0 and 1 with size -20 give a width of 380, from 10 to 390; both anchors at 0.5
        // with size 100 and position 10 give 160 to 260.
        float w = (r->anchor_max.x - r->anchor_min.x) * pw + r->size.x;
        float h = (r->anchor_max.y - r->anchor_min.y) * ph + r->size.y;
        float ax = parent.x0 + (r->anchor_min.x + (r->anchor_max.x - r->anchor_min.x) * r->pivot.x) * pw;
        float ay = parent.y0 + (r->anchor_min.y + (r->anchor_max.y - r->anchor_min.y) * r->pivot.y) * ph;
        float px = ax + r->position.x, py = ay + r->position.y;
        a = {px - r->pivot.x * w, py - r->pivot.y * h, px + (1 - r->pivot.x) * w, py + (1 - r->pivot.y) * h};
    }
    // Flips y, so the area's top edge becomes y0: at height 720 and scale 2, an area from 10 to 50
    // becomes 620 to 700.
    out.push_back(
        {o, a.x0 * scale, float(height) - a.y1 * scale, a.x1 * scale, float(height) - a.y0 * scale, scale});
    for (Object* c : o->children())
        lay(c, a, scale, height, out);
}

} // namespace

std::vector<UiBox> layout_ui(World& world, int width, int height) {
    std::vector<std::pair<Canvas*, Object*>> canvases;
    std::vector<Object*> stack = world.roots();
    // Canvases may sit anywhere in a tree (a world-space panel under the car is drawn on screen too).
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->active_in_hierarchy() || o->destroy_pending()) continue;
        if (auto* c = o->get_component<Canvas>(); c && c->enabled()) {
            canvases.push_back({c, o});
            continue; // a nested canvas is laid out with its parent
        }
        // Pushed in reverse so the first child is popped first; the stable sort then keeps sibling
        // canvases of equal order in tree order.
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(*it);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](auto& a, auto& b) { return a.first->sort_order < b.first->sort_order; });
    std::vector<UiBox> out;
    for (auto& [c, o] : canvases) {
        Vec2 ref = c->reference_resolution;
        // The smaller ratio lets the whole reference area fit, and the other direction gains
        // canvas units: a 1280 × 720 reference in a 1600 × 720 window gives scale 1 and an area
        // 1600 wide.
        float scale = std::min(float(width) / std::max(1.0f, ref.x), float(height) / std::max(1.0f, ref.y));
        if (scale <= 0) continue;
        Area all{0, 0, float(width) / scale, float(height) / scale};
        lay(o, all, scale, height, out);
    }
    return out;
}

const UiBox* UiInput::box_of(const Object* o) const {
    for (auto& b : boxes_)
        if (b.object == o) return &b;
    return nullptr;
}

// Searches from the front box back. A control that is enabled but not interactable still takes the
// hit, so the press does not fall through to what lies beneath.
const UiBox* UiInput::hit(float x, float y, bool touch) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        Object* o = it->object;
        if (!o->active_in_hierarchy()) continue;
        float grow = 0;
        if (touch) {
            float w = it->x1 - it->x0, h = it->y1 - it->y0;
            // A control whose short side is 20 px under the finger size grows by 10 on every side.
            grow = std::max(0.0f, (kFingerPixels - std::min(w, h)) / 2);
        }
        bool takes = false;
        if (auto* b = o->get_component<Button>(); b && b->enabled())
            takes = true;
        else if (auto* s = o->get_component<Slider>(); s && s->enabled())
            takes = true;
        else if (auto* f = o->get_component<InputField>(); f && f->enabled())
            takes = true;
        else if (auto* im = o->get_component<Image>(); im && im->enabled() && im->color.a > 0.01f) {
            takes = true;
            grow = 0; // pictures only block what is under them; they never catch a near miss
        }
        if (!takes || !it->contains(x, y, grow)) continue;
        // A picture or label on a button (its icon) hands the press to the control it belongs to.
        for (Object* p = o; p; p = p->parent()) {
            bool control = false;
            if (auto* b = p->get_component<Button>(); b && b->enabled())
                control = true;
            else if (auto* s = p->get_component<Slider>(); s && s->enabled())
                control = true;
            else if (auto* f = p->get_component<InputField>(); f && f->enabled())
                control = true;
            if (control) {
                if (const UiBox* owner = box_of(p)) return owner;
                break;
            }
        }
        return &*it;
    }
    return nullptr;
}

void UiInput::drag_slider(Slider& s, const UiBox& box, float x) {
    if (!s.interactable) return;
    // A drag past either end stays at that end. With whole numbers from 1 to 5 on a box from 100
    // to 300, x = 170 gives t = 0.35 and 2.4, rounded to 2.
    float t = clamp01((x - box.x0) / std::max(1.0f, box.x1 - box.x0));
    float v = s.min_value + (s.max_value - s.min_value) * t;
    if (s.whole_numbers) v = float(std::lround(v));
    s.set_value(v);
}

// Returns true when a box took the press, even a mere picture. A press anywhere else than on the
// field being edited ends the edit first, including one that hits nothing.
bool UiInput::pointer_down(int id, float x, float y, bool touch) {
    const UiBox* b = hit(x, y, touch);
    InputField* field = b ? b->object->get_component<InputField>() : nullptr;
    if (focus_ && focus_.get() != field) {
        InputField* f = focus_.get();
        focus_ = {};
        f->end_edit();
    }
    if (!b) return false;
    Grab g;
    g.touch = touch;
    if (auto* btn = b->object->get_component<Button>(); btn && btn->enabled()) {
        btn->pointer_down();
        g.button = btn->handle<Button>();
    } else if (auto* s = b->object->get_component<Slider>(); s && s->enabled()) {
        drag_slider(*s, *b, x);
        g.slider = s->handle<Slider>();
    } else if (field && field->interactable) {
        focus_ = field->handle<InputField>();
    }
    grabs_[id] = g;
    return true;
}

void UiInput::pointer_move(int id, float x, float) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    if (Slider* s = it->second.slider.get())
        if (const UiBox* b = box_of(&s->object())) drag_slider(*s, *b, x);
}

void UiInput::pointer_up(int id, float x, float y) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    Grab g = it->second;
    // Erased before the button is told, so whatever the click sets off finds this pointer already
    // free.
    grabs_.erase(it);
    if (Button* btn = g.button.get()) {
        const UiBox* b = box_of(&btn->object());
        float grow = 0;
        if (b && g.touch) grow = std::max(0.0f, (kFingerPixels - std::min(b->x1 - b->x0, b->y1 - b->y0)) / 2);
        // Counts as a click only if the button is still laid out and the pointer is over it, with
        // the same finger margin as in hit.
        btn->pointer_up(b && b->contains(x, y, grow));
    }
}

void UiInput::text_input(const std::string& utf8) {
    if (InputField* f = focus_.get(); f && f->interactable) f->set_text(f->text() + utf8);
}

void UiInput::backspace() {
    InputField* f = focus_.get();
    if (!f || f->text().empty()) return;
    std::string t = f->text();
    // Drop one whole UTF-8 character, not one byte.
    std::size_t n = t.size() - 1;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte: for "aé", bytes 61 C3 A9, n
    // goes from 2 to 1 and "a" remains.
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
        --n;
    t.erase(n);
    f->set_text(t);
}

void UiInput::begin_edit(InputField& field) {
    if (!field.interactable || focus_.get() == &field) return;
    if (InputField* f = focus_.get()) {
        // Cleared before end_edit, so anything that call sets off already sees no field in focus.
        focus_ = {};
        f->end_edit();
    }
    focus_ = field.handle<InputField>();
}

void UiInput::submit() {
    if (InputField* f = focus_.get()) {
        focus_ = {};
        f->end_edit();
    }
}

} // namespace eng
