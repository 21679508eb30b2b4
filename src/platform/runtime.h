// The composition root of the engine side: builds a world with the real backends for a run of the
// game (preference store on disk, audio device or recorder, physics) so the app, the tools and the
// tests that want the whole engine start it the same way.
#pragma once
#include <memory>
#include <string>

#include "platform/core/world.h"

namespace eng {

struct RuntimeOptions {
    std::string content_dir; // empty: the shipped content
    std::string data_dir;    // empty: $XDG_DATA_HOME/drivingschool (or ~/.local/share/drivingschool)
    bool headless = true;    // headless: audio recorder, no window
    bool in_memory_prefs = false;
    std::uint64_t seed = 12345;
};

std::string default_content_dir();
std::string default_data_dir();

// The scenes of the game in build-list order: the first screen, the garage, the level menu, the gameplay.
const std::vector<std::string>& game_build_list();

// The scene a run opens on when none is named: the first scene of the build list. Until the menu scenes
// are part of the content, the game opens on the test course so a player can drive at once.
std::string opening_scene(const World& world);

// Callers register the component types first (register_all_types(), which lives with the game).
std::unique_ptr<World> make_world(const RuntimeOptions& options);

} // namespace eng
