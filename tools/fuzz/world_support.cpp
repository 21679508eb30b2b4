/*
 * Builds a new world on every call, owned by the caller, while the type registration and the data
 * folder under scratch() are set up by static initialisers on the first call and shared by all
 * later worlds.
 */
#include "world_support.h"

#include "fuzz_support.h"

#include "app/registry.h"
#include "data/scenes.h"
#include "platform/prefs/prefs.h"

#include <filesystem>

namespace fuzz {

std::unique_ptr<eng::World> make_world(const std::string& content_dir) {
    static const bool registered = [] {
        eng::register_all_types();
        return true;
    }();
    (void)registered;
    static const std::string data_dir = [] {
        const std::string d = scratch() + "/data";
        std::filesystem::create_directories(d);
        return d;
    }();
    auto world = std::make_unique<eng::World>(
        eng::WorldConfig{content_dir, data_dir, true, 12345, scenes::player_tag, scenes::fallback});
    world->set_prefs(eng::PrefStore::in_memory());
    return world;
}

} // namespace fuzz
