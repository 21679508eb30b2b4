// The composition root of the engine side: builds a world with the real backends for a run of the
// game (preference store on disk, audio device or recorder, physics) so the app, the tools and the
// tests that want the whole engine start it the same way.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace eng {

// What the game hands the engine when a run starts. The engine knows no component type, scene or tag
// of the game's by itself; the composition root (app/) fills this in.
struct GameSetup {
    std::function<void(Registry&)> register_types; // adds every component type the scene files name
    std::vector<std::string> build_list;           // position 0 the first screen, then garage, menus, play
    std::string fallback_scene;                    // opened while the first scene has no file yet
    std::string player_tag;                        // the object the camera and the overlays follow
};

struct RuntimeOptions {
    std::string content_dir; // empty: the shipped content
    std::string data_dir;    // empty: $XDG_DATA_HOME/drivingschool (or ~/.local/share/drivingschool)
    // Empty: the XDG state and config folders, or data_dir when data_dir was given, so a run with its
    // own data folder (a test, a second profile) keeps everything of its own in one place.
    std::string log_dir;
    std::string config_dir;
    bool headless = true;    // headless: audio recorder, no window
    bool in_memory_prefs = false;
    std::uint64_t seed = 12345;
    GameSetup game;
};

std::string default_content_dir();
std::string default_data_dir();

// The scene a run opens on when none is named: the first scene of the build list, or the game's
// fallback scene while that one has no file.
std::string opening_scene(const World& world);

// Registers the game's component types (options.game.register_types) before the world is built.
std::unique_ptr<World> make_world(const RuntimeOptions& options);

} // namespace eng
