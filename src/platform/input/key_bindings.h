// The player's key and gamepad bindings for a run: the shipped ones (built in, then content/input.json)
// with the player's own file over them, changed in the game by catching the next key or button the
// player presses, and saved back into the player's config folder (never into the content).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace eng {

enum class BindDevice { Keyboard, Gamepad };

// One place where an action's binding is shown and changed: one of its keys, or one of its gamepad
// buttons, by position in its list.
struct BindSlot {
    std::string action;
    BindDevice device = BindDevice::Keyboard;
    int index = 0;
    friend bool operator==(const BindSlot&, const BindSlot&) = default;
};

// Another action that answers to one of `action`'s keys (or buttons) at the same time. A menu action
// and a driving action may share a key: the keys work either the menu or the car, never both at once.
struct Clash {
    std::string action; // the other action
    std::string name;   // the key or button they share
};
std::vector<Clash> clashes_of(const InputBindings& b, const std::string& action, BindDevice device);

class KeyBindings {
public:
    static constexpr float kCaptureTimeout = 8; // real seconds a slot waits for a key before giving up
    static constexpr const char* kFileName = "input.json";

    struct Places {
        std::string config_dir;  // read first, and where changes are saved
        std::string data_dir;    // where older versions kept the player's file
        std::string content_dir; // the shipped input.json
    };
    // Built-in bindings, content/input.json over them, then the player's file (config folder, else the
    // data folder) over those. A broken player file is named in one log line and set aside: the shipped
    // bindings are used, and the file stays as it is until the player changes a binding.
    static std::shared_ptr<KeyBindings> load(const Places& where);
    // Bindings that are not read from or saved to any file (tests, tools).
    explicit KeyBindings(InputBindings defaults);

    const InputBindings& current() const { return current_; }
    const InputBindings& defaults() const { return defaults_; }
    // Grows with every change, so the input map knows when to take the bindings again.
    int revision() const { return revision_; }

    // ---- rebinding ----
    // The slot waits for the next key (keyboard slot) or gamepad button (gamepad slot). Escape gives up
    // waiting, Delete empties a keyboard slot; a gamepad button gives up waiting for a key.
    void begin_capture(const BindSlot& slot);
    void cancel_capture();
    const std::optional<BindSlot>& waiting() const { return waiting_; }
    // The front end offers every key and gamepad button that goes down here first; true when the
    // waiting slot took it, and then it does nothing else.
    bool offer_key(const std::string& key_name);
    bool offer_pad_button(const std::string& button_name);
    // Real time passing: a slot nobody answers stops waiting after kCaptureTimeout.
    void tick(float real_dt);

    // Puts `name` into the slot (empty: takes the slot's binding away) and saves.
    void bind(const BindSlot& slot, const std::string& name);
    // Every binding back to the shipped one, saved.
    void reset();

    // What the last change or capture came to, for the screen to tell the player.
    struct Outcome {
        enum Kind { None, Waiting, Bound, Cleared, Cancelled, TimedOut, Reset } kind = None;
        BindSlot slot;
        std::string name;           // the key or button bound
        std::vector<Clash> clashes; // other actions that share it
        std::string save_error;     // non-empty when the change could not be saved
        int serial = 0;             // grows with every outcome
    };
    const Outcome& last() const { return last_; }

    // Where changes are written: <config folder>/input.json; empty when nothing is saved.
    const std::string& save_path() const { return save_path_; }

private:
    void changed(Outcome::Kind kind, const BindSlot& slot, const std::string& name);
    bool save(std::string& error);

    InputBindings defaults_, current_;
    std::optional<BindSlot> waiting_;
    float waited_ = 0;
    int revision_ = 0;
    Outcome last_;
    std::string save_path_;
    Json user_doc_ = Json::object(); // the player's file as read: what it holds besides keys stays
    std::string broken_path_;        // the player's file that could not be read, kept until a save
};

// A name fit for the screen: gamepad buttons as the pad prints them ("A", "LB", "D-pad up"), keys as
// they are.
std::string binding_caption(BindDevice device, const std::string& name);

} // namespace eng
