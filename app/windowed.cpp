#include <iostream>
#include <memory>

#include "app/app.h"
#include "app/read_ahead.h"
#include "app/registry.h"
#include "app/trace.h"
#include "data/keys.h"
#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/frontend/frontend.h"
#include "platform/prefs/prefs.h"

int run_windowed(const AppOptions& o) {
    // Before anything else, so the place is read while the world is made and the window opens.
    const auto ahead = read_first_places_ahead(o);
    // A player's terminal hears only about trouble; the log file keeps every line.
    eng::log_set_console(o.verbose ? eng::ConsoleLog::all : eng::ConsoleLog::warnings);
    eng::FrontendOptions f;
    f.scene = scene_for(o);
    std::string error;
    auto run = o.run.empty() ? std::nullopt : parse_run(o.run, error);
    f.prepare = [run, w = o.weather](eng::World& world) {
        // The stored graphics and shadow choices hold from the first frame, whichever scene opens;
        // the garage's settings apply them again when it opens.
        auto& prefs = world.prefs();
        const int graphics = prefs.get_int(keys::set_graphics);
        if (prefs.has_key(keys::set_graphics) && graphics >= 0 && graphics <= 3)
            world.quality().level = graphics;
        world.quality().shadows = prefs.get_int(keys::shadows) != 1;
        if (run) apply_run(*run, w, world.prefs());
    };
    auto driver = std::make_shared<Autopilot>();
    auto trace = std::make_shared<CarTrace>();
    trace->set_interval(o.trace);
    f.drive = [driver, trace, autopilot = o.autopilot](eng::World& world) {
        if (autopilot) driver->tick(world);
        trace->tick(world);
    };
    f.seconds = o.seconds;
    if (o.frame_time_given) f.frame_time = o.frame_time;
    f.script = o.script;
    f.screenshot = o.screenshot;
    f.content_dir = o.content_dir;
    f.data_dir = o.data_dir;
    f.seed = o.seed;
    f.fullscreen = o.fullscreen;
    f.width = o.width;
    f.height = o.height;
    f.game = eng::game_setup();
    auto r = eng::run_frontend(f);
    if (r.exit_code == 0 && r.frames > 0)
        std::cout << "drivingschool: " << r.frames << " frames, " << r.fps() << " fps\n";
    return r.exit_code;
}
