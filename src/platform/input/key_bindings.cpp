/*
 * Keeps the shipped bindings beside the current ones, lets a waiting slot catch the next key or
 * button, and saves only what differs from the shipped set. begin_capture() arms a slot, and an
 * offered key or button, a cancel, a reset or the timeout in tick() ends the wait. A caught name
 * goes through bind() to changed(), which raises the revision, fills in the outcome and calls
 * save(). The screen learns of each result from the outcome's serial, so every path that ends a
 * wait or changes a binding has to raise it.
 */
#include "platform/input/key_bindings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/base/log.h"
#include "platform/os/paths.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool same_name(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

using Table = std::map<std::string, std::vector<std::string>>;

Table& table_of(InputBindings& b, BindDevice d) {
    return d == BindDevice::Keyboard ? b.keys : b.gamepad;
}
const Table& table_of(const InputBindings& b, BindDevice d) {
    return d == BindDevice::Keyboard ? b.keys : b.gamepad;
}

// The actions whose list differs from the shipped one: what the player's file has to hold.
Json changes(const Table& now, const Table& shipped) {
    Json out = Json::object();
    for (auto& [action, names] : now) {
        auto it = shipped.find(action);
        // Order counts but case doesn't: {"W", "Up"} differs from {"Up", "W"}, while {"up", "w"}
        // doesn't. An emptied list differs too and is written as [], which keeps the action
        // unbound after the next load.
        if (it != shipped.end() && it->second.size() == names.size() &&
            std::equal(names.begin(), names.end(), it->second.begin(), same_name))
            continue;
        out[action] = names;
    }
    return out;
}

// Reads one bindings file over `base`; false (with the reason) when the file cannot be used whole.
bool read_over(const std::string& path, InputBindings& base, Json& doc, std::string& why) {
    std::string error;
    doc = read_json_file(path, error);
    if (doc.is_discarded()) return why = error, false;
    std::vector<std::string> problems;
    // Parsed into a copy, because parse_bindings() may have changed some tables before it reports
    // a problem; `base` is replaced only when there are none.
    InputBindings b = base;
    try {
        parse_bindings(doc, b, problems);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    if (!problems.empty()) {
        // Three problems read as the first one followed by "(and 2 more)".
        why = problems.front();
        if (problems.size() > 1) why += " (and " + std::to_string(problems.size() - 1) + " more)";
        return false;
    }
    base = std::move(b);
    return true;
}

} // namespace

// Gives one entry per shared name, so two actions sharing two keys clash twice. Return on skip and
// ui_press is no clash, since only one of them is a menu action.
std::vector<Clash> clashes_of(const InputBindings& b, const std::string& action, BindDevice device) {
    std::vector<Clash> out;
    const Table& t = table_of(b, device);
    auto mine = t.find(action);
    if (mine == t.end()) return out;
    const bool menu = action::is_menu_action(action);
    for (auto& [other, names] : t) {
        if (other == action || action::is_menu_action(other) != menu) continue;
        for (auto& n : mine->second)
            if (std::any_of(names.begin(), names.end(), [&](const std::string& m) { return same_name(m, n); }))
                out.push_back({other, n});
    }
    return out;
}

// current_ copies defaults_, not the parameter, which has been moved from by then; this relies on
// defaults_ being declared first.
KeyBindings::KeyBindings(InputBindings defaults) : defaults_(std::move(defaults)), current_(defaults_) {}

std::shared_ptr<KeyBindings> KeyBindings::load(const Places& where) {
    InputBindings shipped = default_bindings();
    if (!where.content_dir.empty()) {
        const std::string path = where.content_dir + "/" + kFileName;
        if (fs::exists(path)) shipped = load_bindings(path);
    }
    auto kb = std::make_shared<KeyBindings>(shipped);
    // Set before the player's file is looked for, so the first change can create one. With no
    // config folder it stays empty and changed() skips saving.
    if (!where.config_dir.empty()) kb->save_path_ = where.config_dir + "/" + kFileName;
    const std::string mine = find_settings_file(kFileName, where.config_dir, where.data_dir, "");
    if (mine.empty()) return kb;
    std::string why;
    Json doc;
    InputBindings b = shipped;
    if (read_over(mine, b, doc, why)) {
        kb->current_ = std::move(b);
        // Kept whole so that save() can write back the settings this class doesn't edit, such as
        // the wheel axes.
        kb->user_doc_ = std::move(doc);
        log_line("input: key bindings from " + mine);
    } else {
        kb->broken_path_ = mine;
        log_warning("input: " + mine + " cannot be used (" + why +
                    "); playing with the shipped key bindings, and the file is left as it is until a binding "
                    "is changed in the game");
    }
    return kb;
}

// Replaces a slot that is already waiting without reporting it as cancelled, and gives the new one
// the full timeout.
void KeyBindings::begin_capture(const BindSlot& slot) {
    waiting_ = slot;
    waited_ = 0;
    last_.kind = Outcome::Waiting;
    last_.slot = slot;
    last_.name.clear();
    last_.clashes.clear();
    last_.save_error.clear();
    ++last_.serial;
}

void KeyBindings::cancel_capture() {
    if (!waiting_) return;
    last_.kind = Outcome::Cancelled;
    last_.slot = *waiting_;
    ++last_.serial;
    waiting_.reset();
}

bool KeyBindings::offer_key(const std::string& key_name) {
    if (!waiting_) return false;
    // Tested before the device, so Escape ends the wait for a gamepad slot too and can't itself be
    // caught as a binding.
    if (same_name(key_name, "Escape")) {
        cancel_capture();
        return true;
    }
    if (waiting_->device != BindDevice::Keyboard) return true; // a gamepad slot waits for a button
    // Copied because the reset destroys the slot inside waiting_, and bind() takes it by
    // reference.
    BindSlot slot = *waiting_;
    waiting_.reset();
    bind(slot, same_name(key_name, "Delete") ? "" : key_name);
    return true;
}

bool KeyBindings::offer_pad_button(const std::string& button_name) {
    if (!waiting_) return false;
    // The button is used up by ending the wait, so it doesn't act in the game as well.
    if (waiting_->device != BindDevice::Gamepad) {
        cancel_capture();
        return true;
    }
    BindSlot slot = *waiting_;
    waiting_.reset();
    bind(slot, button_name);
    return true;
}

void KeyBindings::tick(float real_dt) {
    if (!waiting_) return;
    waited_ += real_dt;
    if (waited_ < kCaptureTimeout) return;
    last_.kind = Outcome::TimedOut;
    last_.slot = *waiting_;
    ++last_.serial;
    waiting_.reset();
}

void KeyBindings::bind(const BindSlot& slot, const std::string& name) {
    // Creates an empty list for an action that has none yet, so it can be bound as well.
    std::vector<std::string>& list = table_of(current_, slot.device)[slot.action];
    const std::size_t at = std::size_t(std::max(0, slot.index));
    if (name.empty()) {
        // An index past the end removes nothing, yet the call still reports Cleared and saves.
        if (at < list.size()) list.erase(list.begin() + long(at));
        return changed(Outcome::Cleared, slot, name);
    }
    // An index past the end appends: slot 5 of a two-name list becomes position 2, leaving no
    // gaps.
    std::size_t placed = at < list.size() ? at : list.size();
    if (placed < list.size())
        list[placed] = name;
    else
        list.push_back(name);
    // The same key twice in one action's list would only take a slot.
    for (std::size_t i = list.size(); i-- > 0;)
        if (i != placed && same_name(list[i], name)) {
            // Binding Up to slot 1 of {"Up", "W"} gives {"Up", "Up"}; the copy at 0 goes, `placed`
            // drops to 0 and {"Up"} remains. Walking from the back keeps the positions still to be
            // checked unmoved.
            list.erase(list.begin() + long(i));
            if (i < placed) --placed;
        }
    changed(Outcome::Bound, slot, name);
}

void KeyBindings::reset() {
    // A slot still waiting is dropped, or the next key would change the bindings just restored.
    waiting_.reset();
    current_ = defaults_;
    changed(Outcome::Reset, {}, "");
}

// The common end of bind() and reset(), called once current_ holds the new state, because both the
// clashes and the saved file are worked out from it. A failed save doesn't undo the change: it
// stays in force for this run and the reason goes into the outcome.
void KeyBindings::changed(Outcome::Kind kind, const BindSlot& slot, const std::string& name) {
    ++revision_;
    last_.kind = kind;
    last_.slot = slot;
    last_.name = name;
    last_.clashes = kind == Outcome::Bound ? clashes_of(current_, slot.action, slot.device) : std::vector<Clash>{};
    // Only the clashes over the key just bound are news; older ones stay marked on the screen.
    std::erase_if(last_.clashes, [&](const Clash& c) { return !same_name(c.name, name); });
    last_.save_error.clear();
    ++last_.serial;
    std::string error;
    if (!save_path_.empty() && !save(error)) {
        last_.save_error = error;
        log_warning("input: the key bindings could not be saved to " + save_path_ + ": " + error);
    }
}

bool KeyBindings::save(std::string& error) {
    // Starts from the player's document and rebuilds only the two binding tables. Actions equal to
    // the shipped ones are left out, so they follow the shipped file if that changes.
    Json doc = user_doc_.is_object() ? user_doc_ : Json::object();
    doc.erase("keys");
    doc.erase("gamepad");
    Json keys = changes(current_.keys, defaults_.keys), pad = changes(current_.gamepad, defaults_.gamepad);
    if (!keys.empty()) doc["keys"] = std::move(keys);
    if (!pad.empty()) doc["gamepad"] = std::move(pad);

    std::error_code ec;
    const fs::path path(save_path_);
    fs::create_directories(path.parent_path(), ec);
    if (ec) return error = "cannot create " + path.parent_path().string() + ": " + ec.message(), false;
    // The file that could not be read is kept beside the new one, so nothing the player wrote is lost.
    if (!broken_path_.empty() && fs::equivalent(broken_path_, path, ec)) {
        const std::string aside = save_path_ + ".broken";
        fs::rename(path, aside, ec);
        if (ec) return error = "cannot keep the unreadable file as " + aside + ": " + ec.message(), false;
        log_line("input: the unreadable " + save_path_ + " is kept as " + aside);
    }
    // Forgotten once dealt with, or the next save would move the good file written below aside as
    // broken.
    broken_path_.clear();
    // Written beside and then renamed over, so a crash mid-write leaves the old file whole.
    const std::string tmp = save_path_ + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        // Closed before the test because buffered text may only reach the disk here; the test then
        // covers a failed open, write or close.
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return error = "cannot write " + tmp, false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return error = "cannot replace " + save_path_ + ": " + ec.message(), false;
    }
    // Updated only after the rename succeeded, so it matches what is on disk.
    user_doc_ = std::move(doc);
    log_line("input: key bindings saved to " + save_path_);
    return true;
}

std::string binding_caption(BindDevice device, const std::string& name) {
    if (device == BindDevice::Keyboard) return name;
    static const std::map<std::string, std::string> pad = {
        {"a", "A"},          {"b", "B"},          {"x", "X"},          {"y", "Y"},
        {"back", "Back"},    {"guide", "Guide"},  {"start", "Start"},  {"leftstick", "L3"},
        {"rightstick", "R3"}, {"leftshoulder", "LB"}, {"rightshoulder", "RB"}, {"dpup", "D-pad up"},
        {"dpdown", "D-pad down"}, {"dpleft", "D-pad left"}, {"dpright", "D-pad right"}, {"misc1", "Share"},
        {"paddle1", "P1"},   {"paddle2", "P2"},   {"paddle3", "P3"},   {"paddle4", "P4"},
        {"touchpad", "Touchpad"}};
    // Names without an entry are shown as they are, so an unfamiliar button still gets a caption.
    auto it = pad.find(lower(name));
    return it != pad.end() ? it->second : name;
}

} // namespace eng
