// Scripted play: a plain-text list of timed actions that drives a headless run the way a player would.
// One action a line; '#' starts a comment; blank lines are skipped.
//
//     wait 2.5                      real seconds before the next action
//     press Canvas/Skip             click the interface button of that object (a name or a/b/c path)
//     hold accelerator              hold a pedal of the player's car: accelerator, brake or handbrake
//     release accelerator
//     steer -0.5                    steer, -1 (left) .. +1 (right), through the chosen control scheme: the
//                                   on-screen buttons are held (either side past 0.5, both let go nearer
//                                   the centre), the wheel axis set or the device tilted
//     trace 0.5                     log the player's car every 0.5 s of game time (0 stops)
//     call GameManager gameManager.IncreamentMistakes [arg]   a bindable operation of a component
//     set_int coins 100             write an integer to the preference store
//     type Garage/NameInput Ada     type text into an input field (a name or a/b/c path) and end the edit
//     quit                          end the run here (a windowed run writes its --screenshot first)
//     screenshot shots/a.png        write a PNG of this frame (needs a window)
//     close_ad                      Esc on the full-screen advert (a rewarded one left early earns nothing)
//     network off                   the device reports no network (on: reports one; device: asks again)
//     key Down                      press and release a key of the keyboard (its readable name, such
//                                   as Return, Escape, Up, Keypad Enter); needs a window
//
// Waits count real time, so a script goes on through a paused or frozen game.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class World;

struct ScriptAction {
    enum class Kind {
        Wait, Press, Hold, Release, Steer, Call, SetInt, Type, CloseAd, Network, Key, Quit, Trace, Screenshot
    };
    Kind kind = Kind::Wait;
    int line = 0;          // 1-based line in the script
    float value = 0;       // wait: s; steer: -1..+1
    int whole = 0;         // set_int: the value
    std::string target;    // press/call: object path; hold/release: pedal; set_int: key; network: on/off/device;
                           // screenshot: the file
    std::string component; // call: registered type name
    std::string op;        // call: operation name
    std::string arg;       // call: fixed argument as written, empty for none; type: the text
};

struct Script {
    std::string label; // file name for messages
    std::vector<ScriptAction> actions;
    std::vector<std::string> errors; // "label:line: message"
};

Script parse_script(std::string_view text, const std::string& label);
// Reads and parses a file; an unreadable file gives one error naming it.
Script load_script_file(const std::string& path);

// Plays a script against a world, one step per frame from the frame's input hook.
class ScriptPlayer {
public:
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}
    // Runs every action that is due at the world's real time; logs what it does.
    void tick(World& world);
    bool done() const { return next_ >= script_.actions.size(); }
    // Where `key` actions go: the window puts them into its event queue, so they take the player's
    // path; without one they are logged and skipped.
    std::function<void(const std::string& key_name)> on_key;
    // Where `trace` actions go (the runner's car trace); without one they are logged and skipped.
    std::function<void(float interval)> on_trace;
    // Where `screenshot` actions go (the window writes the frame); without one they are logged and skipped.
    std::function<void(const std::string& file)> on_screenshot;

private:
    void run(World& world, const ScriptAction& a);
    Script script_;
    std::size_t next_ = 0;
    double resume_at_ = -1; // real time when the current wait ends
};

} // namespace eng
