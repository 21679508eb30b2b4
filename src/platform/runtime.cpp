/*
 * Settles the folders of a run and assembles a World with its services. make_world fixes the data,
 * log and config folders before anything opens a file in them, then creates the world and attaches
 * preferences, audio, adverts, analytics, physics and key bindings to it. Adverts and the watchdog
 * go on working after it returns, through hooks that run each frame. opening_scene later reads the
 * finished world's config to choose where to start.
 */
#include "build_paths.h"
#include "platform/runtime.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ads/ads.h"
#include "platform/analytics/analytics.h"
#include "platform/audio/audio_out.h"
#include "platform/base/log.h"
#include "platform/bridge/bridge.h"
#include "platform/input/key_bindings.h"
#include "platform/net/http.h"
#include "platform/os/paths.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"

namespace eng {

std::string default_content_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* c = std::getenv("DRIVINGSCHOOL_CONTENT"); c && *c) return c;
    return std::string(DS_SOURCE_DIR) + "/content";
}

std::string default_data_dir() {
    return xdg_data_dir();
}

std::string opening_scene(const World& world) {
    if (!world.build_list().empty()) {
        const std::string& first = world.build_list().front();
        // With no fallback named, the first scene is returned even when its file is missing; with
        // an empty build list the fallback is returned, which may itself be empty.
        if (std::filesystem::exists(world.scene_path(first)) || world.config().fallback_scene.empty())
            return first;
    }
    return world.config().fallback_scene;
}

std::unique_ptr<World> make_world(const RuntimeOptions& o) {
    // Before any service starts a worker that could make the first request.
    http_global_init();
    if (o.game.register_types) o.game.register_types(registry());
    WorldConfig cfg{o.content_dir.empty() ? default_content_dir() : o.content_dir,
                    o.data_dir.empty() ? default_data_dir() : o.data_dir,
                    o.headless,
                    o.seed,
                    o.game.player_tag,
                    o.game.fallback_scene};
    // Tests the option and not cfg.data_dir, which is filled in by now either way. An explicit
    // log_dir or config_dir still wins over the shared folder.
    const bool own_folder = !o.data_dir.empty();
    cfg.log_dir = !o.log_dir.empty() ? o.log_dir : own_folder ? cfg.data_dir : xdg_state_dir();
    cfg.config_dir = !o.config_dir.empty() ? o.config_dir : own_folder ? cfg.data_dir : xdg_config_dir();
    std::error_code ec;
    std::filesystem::create_directories(cfg.data_dir, ec);
    // The error code overload does not throw, so a folder that cannot be made costs a warning and
    // the run goes on.
    if (ec) log_warning("data: cannot create data directory " + cfg.data_dir + ": " + ec.message());
    std::filesystem::create_directories(cfg.log_dir, ec);
    log_open_file(cfg.log_dir + "/drivingschool.log");
    auto world = std::make_unique<World>(cfg);
    world->set_build_list(o.game.build_list);
    world->set_prefs(o.in_memory_prefs ? PrefStore::in_memory()
                                       : PrefStore::open(cfg.data_dir + "/prefs.sqlite"));
    // The windowed front end replaces the recorder with the sound device when it opens.
    world->set_audio(std::make_unique<AudioRecorder>());

    std::shared_ptr<HouseAds> house = make_house_ads(cfg.data_dir, cfg.config_dir);
    // Nobody presses close in a headless run; its ads go away by themselves when they have run.
    house->set_close_when_finished(o.headless);
    world->ads_network = house;
    world->review = make_desktop_review();
    world->analytics = make_local_analytics(cfg.data_dir, cfg.config_dir);
    // The hook holds its own shared pointer, so the adverts stay alive for it even if
    // world->ads_network is replaced.
    world->add_frame_hook([house](float real_dt) { house->tick(real_dt); });
    register_desktop_bridge({cfg.data_dir});
    world->add_frame_hook([](float) { watchdog_tick(); });
    world->set_physics(make_physics_world());
    world->key_bindings = KeyBindings::load({cfg.config_dir, cfg.data_dir, cfg.content_dir});
    return world;
}

} // namespace eng
