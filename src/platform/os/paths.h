// Where the game's files live on a desktop: the content it ships and the player's own folders
// (progress, log, settings), following the XDG base-directory rules so a user finds them where every
// other program keeps its own.
#pragma once
#include <string>
#include <vector>

namespace eng {

// The places a content folder is looked for, in order. An explicit choice (the flag, then the
// environment variable) is the only place looked at when it is given, so a typo is reported rather than
// quietly replaced by another copy of the content.
struct ContentLookup {
    std::string flag;        // --content, empty when not given
    std::string environment; // $DRIVINGSCHOOL_CONTENT, empty when not set
    std::string executable;  // path of the running executable (its prefix holds share/drivingschool)
    std::string source_tree; // the content folder of the source tree this build came from
};

struct ContentFound {
    std::string dir;                // empty when no folder held the content
    std::vector<std::string> tried; // every folder looked at, in order
    std::string error;              // names the folders tried when nothing was found
};

// A folder holds the content when it has the scene files.
bool holds_content(const std::string& dir);
ContentFound find_content_dir(const ContentLookup& where);
// The lookup the game makes: the flag given, the environment, /proc/self/exe and the compiled-in source tree.
ContentFound find_game_content(const std::string& flag);

// $XDG_DATA_HOME/drivingschool (else ~/.local/share/drivingschool): progress, analytics, caches.
std::string xdg_data_dir();
// $XDG_STATE_HOME/drivingschool (else ~/.local/state/drivingschool): the log.
std::string xdg_state_dir();
// $XDG_CONFIG_HOME/drivingschool (else ~/.config/drivingschool): settings files the player may edit.
std::string xdg_config_dir();

// A user settings file (key bindings, ads or analytics configuration) is read from the first place that
// has it: the config folder, then the data folder (where older versions kept it), then the content
// defaults. Returns the path to read, or empty when none exists.
std::string find_settings_file(const std::string& name, const std::string& config_dir, const std::string& data_dir,
                               const std::string& content_dir);

} // namespace eng
