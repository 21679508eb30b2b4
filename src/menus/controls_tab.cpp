/*
 * Draws the bindings held by the world's KeyBindings into the rows' buttons and hands the player's
 * clicks back to it as captures. No binding is kept here: choose turns a slot text into a capture,
 * update drives the KeyBindings each frame, and refresh redraws all rows and the message from its
 * current state. Two counters remember what was last drawn, so update redraws only when one of
 * them has moved. Rows are tied to actions by object name alone.
 */
#include "menus/controls_tab.h"

#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/input/key_bindings.h"

namespace {

using eng::BindDevice;
using eng::BindSlot;

constexpr const char* kRowPrefix = "Bind_";
constexpr const char* kNone = "-";
// Longer captions get smaller fonts so they stay inside their buttons ("Keypad Enter +1").
constexpr std::size_t kLongCaption = 8, kVeryLongCaption = 12;
constexpr float kCaptionSize = 15, kLongCaptionSize = 12, kVeryLongCaptionSize = 10;

// Null when the world holds no key bindings; callers test for that before use.
eng::KeyBindings* bindings() {
    return eng::world().key_bindings.get();
}

struct SlotButton {
    const char* child;
    BindDevice device;
    int index;
};
// The slots on screen: two keys and one gamepad button per action. The shown counts in refresh (2
// and 1) must match this table.
constexpr SlotButton kSlots[] = {
    {"Key1", BindDevice::Keyboard, 0}, {"Key2", BindDevice::Keyboard, 1}, {"Pad", BindDevice::Gamepad, 0}};

// Splits at the first and the last colon: "horn:key:1" gives action "horn", keyboard, index 1.
// With no colon or just one it fails, and an extra colon lands in the device part, which then
// matches neither word. The index is a single digit. On failure out may already be partly written,
// so use it only after true.
bool parse_slot(const std::string& text, BindSlot& out) {
    const auto a = text.find(':'), b = text.rfind(':');
    if (a == std::string::npos || a == b) return false;
    const std::string device = text.substr(a + 1, b - a - 1), index = text.substr(b + 1);
    if (device != "key" && device != "pad") return false;
    if (index.size() != 1 || index[0] < '0' || index[0] > '9') return false;
    out.action = text.substr(0, a);
    out.device = device == "key" ? BindDevice::Keyboard : BindDevice::Gamepad;
    out.index = index[0] - '0';
    return !out.action.empty();
}

// Returns a reference, hence the static empty list for an action missing from the table. Otherwise
// the reference points into b and lives no longer than that entry.
const std::vector<std::string>& names_of(const eng::InputBindings& b, const BindSlot& s) {
    static const std::vector<std::string> none;
    const auto& table = s.device == BindDevice::Keyboard ? b.keys : b.gamepad;
    auto it = table.find(s.action);
    return it == table.end() ? none : it->second;
}

} // namespace

void controls_tab::start() {
    refresh();
}

// The current world is tested before bindings(), which goes through eng::world(), so being
// disabled with no world does nothing.
void controls_tab::on_disable() {
    // Closing the tab or the settings leaves nothing waiting for a key the player no longer expects.
    if (eng::KeyBindings* kb = eng::World::current() ? bindings() : nullptr) kb->cancel_capture();
}

void controls_tab::update() {
    eng::KeyBindings* kb = bindings();
    if (!kb) return;
    // Unscaled time, so slowing or stopping the game's clock does not stretch the time given to
    // the bindings.
    kb->tick(eng::world().time().unscaled_delta);
    // Both counters are compared because refresh draws from both sources: the captions from the
    // bindings, the message from the last outcome.
    if (kb->revision() != shown_revision_ || kb->last().serial != shown_serial_) refresh();
}

// Takes the wording from the row's own "Name" text, so messages match what the player reads in the
// list. An action with no such row or text is shown under its raw name.
std::string controls_tab::label_of(const std::string& action) const {
    for (auto& row : rows)
        if (row && row->name() == kRowPrefix + action)
            if (eng::Object* n = row->find_child("Name"))
                if (auto* t = n->get_component<eng::Text>()) return t->text;
    return action;
}

// A malformed slot text, or a world without bindings, is logged and changes nothing; a capture
// already waiting goes on.
void controls_tab::choose(std::string slot) {
    eng::KeyBindings* kb = bindings();
    BindSlot s;
    if (!kb || !parse_slot(slot, s)) {
        eng::log_line("controls: no binding '" + slot + "' to change");
        return;
    }
    kb->begin_capture(s);
    refresh();
}

void controls_tab::reset_keys() {
    if (eng::KeyBindings* kb = bindings()) {
        kb->reset();
        refresh();
    }
}

void controls_tab::show_tab() {
    if (tab) tab->sprite = tab_green;
    for (auto& t : other_tabs)
        if (t) t->sprite = tab_white;
}

void controls_tab::leave_tab() {
    if (tab) tab->sprite = tab_white;
}

// Records the counters before drawing, so update stays quiet until something changes again.
void controls_tab::refresh() {
    eng::KeyBindings* kb = bindings();
    if (!kb) return;
    shown_revision_ = kb->revision();
    shown_serial_ = kb->last().serial;
    const eng::InputBindings& b = kb->current();
    const auto& waiting = kb->waiting();

    for (auto& row : rows) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. "Bind_horn" then leaves "horn" as the action.
        if (!row || row->name().rfind(kRowPrefix, 0) != 0) continue;
        const std::string action = row->name().substr(std::string(kRowPrefix).size());
        for (const SlotButton& sb : kSlots) {
            eng::Object* button = row->find_child(sb.child);
            if (!button) continue;
            const BindSlot slot{action, sb.device, sb.index};
            const auto& names = names_of(b, slot);
            const bool has = std::size_t(sb.index) < names.size();
            std::string caption = has ? eng::binding_caption(sb.device, names[std::size_t(sb.index)]) : kNone;
            // The last slot shown stands for the keys beyond it too.
            const std::size_t shown = sb.device == BindDevice::Keyboard ? 2 : 1;
            // With four keys bound, Key2 (index 1) is the last one shown and gets " +2"; Key1
            // never gets a suffix. With exactly two keys nothing is added.
            if (has && std::size_t(sb.index) + 1 == shown && names.size() > shown)
                caption += " +" + std::to_string(names.size() - shown);
            // The clash must be on the name in this very slot, so an action's other, unshared key
            // keeps its normal colour.
            bool clash = false;
            if (has)
                for (auto& c : eng::clashes_of(b, action, sb.device))
                    clash = clash || c.name == names[std::size_t(sb.index)];
            const bool is_waiting = waiting && *waiting == slot;
            if (is_waiting) caption = sb.device == BindDevice::Keyboard ? "press a key" : "press now";
            if (auto* img = button->get_component<eng::Image>()) {
                // Waiting wins over a clash: the tint is held back until the capture ends.
                img->sprite = is_waiting ? slot_waiting : slot_normal;
                img->color = clash && !is_waiting ? clash_tint : eng::Color::white();
            }
            if (eng::Object* l = button->find_child("Label"))
                if (auto* t = l->get_component<eng::Text>()) {
                    t->text = caption;
                    // Measured on the final caption, suffix included: "Keypad Enter +1" has 15
                    // characters and gets size 10, "press a key" has 11 and gets 12.
                    t->font_size = caption.size() > kVeryLongCaption ? kVeryLongCaptionSize
                                   : caption.size() > kLongCaption   ? kLongCaptionSize
                                                                     : kCaptionSize;
                }
        }
    }

    // The message text is optional; the rows are already up to date by now.
    if (!message) return;
    const auto& o = kb->last();
    const std::string who = label_of(o.slot.action);
    const bool key = o.slot.device == BindDevice::Keyboard;
    std::string text;
    switch (o.kind) {
    case eng::KeyBindings::Outcome::None:
        text = "Click a key or button, then press the new one.";
        break;
    case eng::KeyBindings::Outcome::Waiting:
        text = key ? "Press the new key for " + who + ". Esc keeps the old one, Delete leaves none."
                   : "Press the new gamepad button for " + who + ". Esc keeps the old one.";
        break;
    case eng::KeyBindings::Outcome::Bound:
        if (o.clashes.empty())
            text = who + ": " + eng::binding_caption(o.slot.device, o.name) + ".";
        else {
            // The first clash opens the sentence and the loop joins the rest from index 1, so
            // three actions on one key read as "is also A and B".
            text = eng::binding_caption(o.slot.device, o.name) + " is also " + label_of(o.clashes.front().action);
            for (std::size_t i = 1; i < o.clashes.size(); ++i)
                text += " and " + label_of(o.clashes[i].action);
            text += ": both happen on it. Give one of them another " + std::string(key ? "key." : "button.");
        }
        break;
    case eng::KeyBindings::Outcome::Cleared:
        text = who + " has one " + std::string(key ? "key" : "button") + " fewer.";
        break;
    case eng::KeyBindings::Outcome::Cancelled:
        text = who + " keeps its " + std::string(key ? "key." : "button.");
        break;
    case eng::KeyBindings::Outcome::TimedOut:
        text = "Nothing was pressed: " + who + " keeps its " + std::string(key ? "key." : "button.");
        break;
    case eng::KeyBindings::Outcome::Reset:
        text = "Every key and button is back to the shipped one.";
        break;
    }
    // Added after the outcome's own sentence, so the player learns both what changed and that it
    // was not stored.
    if (!o.save_error.empty()) text += " Not saved: " + o.save_error;
    message->text = text;
}

void controls_tab::describe(eng::Describe<controls_tab>& d) {
    using C = controls_tab;
    d.field("rows", &C::rows)
        .field("message", &C::message)
        .field("slot_normal", &C::slot_normal)
        .field("slot_waiting", &C::slot_waiting)
        .field("clash_tint", &C::clash_tint)
        .field("tab", &C::tab)
        .field("other_tabs", &C::other_tabs)
        .field("tab_green", &C::tab_green)
        .field("tab_white", &C::tab_white)
        .op("choose", &C::choose)
        .op("reset_keys", &C::reset_keys)
        .op("show_tab", &C::show_tab)
        .op("leave_tab", &C::leave_tab);
}
