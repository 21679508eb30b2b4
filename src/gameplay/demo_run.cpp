/*
 * Chooses a run when nothing else has, so that the gameplay scene can start by itself. `awake`
 * turns the mode, environment and level fields into `level_manager` flags and stored level
 * numbers, the same state gameManager::start works from. `start` then acts only on a run chosen
 * that way and plans one press of the skip button.
 */
#include "gameplay/demo_run.h"

#include "data/keys.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

namespace {
bool run_selected() {
    return level_manager::carrier_mode || level_manager::learn_env || level_manager::check_racemode ||
           level_manager::free_mode;
}
} // namespace

void demo_run::awake() {
    // Leaves selected_ false as well, so `start` plans no skip for a run chosen elsewhere.
    if (run_selected() || level_manager::menu_started) return;
    selected_ = true;
    auto& prefs = world().prefs();
    // A name that is neither jungle nor desert counts as city.
    const int env = environment == "jungle" ? 1 : environment == "desert" ? 2 : 0;
    if (mode == "learn") {
        level_manager::learn_env = true;
        prefs.set_int(keys::level_learn, level);
    } else if (mode == "race") {
        level_manager::check_racemode = true;
        (env == 0   ? level_manager::city_race
         : env == 1 ? level_manager::jungle_race
                    : level_manager::desert_race) = 1;
    } else if (mode == "free") {
        level_manager::free_mode = true;
        (env == 0   ? level_manager::city_free
         : env == 1 ? level_manager::jungle_free
                    : level_manager::desert_free) = 1;
    } else {
        // A mode that matches none of the names above is played as career.
        level_manager::carrier_mode = true;
        (env == 0 ? level_manager::city : env == 1 ? level_manager::jungle : level_manager::desert) = 1;
        // Each environment keeps its own level number: desert with level 3 writes 3 under
        // level_update_desert and leaves the others alone.
        prefs.set_int(env == 0   ? keys::level_update_city
                      : env == 1 ? keys::level_update_jungle
                                 : keys::level_update_desert,
                      level);
    }
    level_manager::set_weather = weather;
    level_manager::check_old = frontier;
    eng::log_line("demo_run: no run was selected; playing " + mode + " " + environment + " level " +
                  std::to_string(level));
}

void demo_run::start() {
    if (!selected_ || auto_skip_after < 0) return;
    // The button is looked up when the call fires, so an intro already skipped by hand, which
    // hides the button, is not skipped twice. A delay of 0 is accepted.
    invoke("auto_skip", auto_skip_after, [] {
        auto* gm = gameManager::instance.get();
        if (gm && gm->_skipBtn && gm->_skipBtn->active_self()) gm->Skip_Btn();
    });
}

void demo_run::describe(eng::Describe<demo_run>& d) {
    d.field("mode", &demo_run::mode)
        .field("environment", &demo_run::environment)
        .field("level", &demo_run::level)
        .field("weather", &demo_run::weather)
        .field("frontier", &demo_run::frontier)
        .field("auto_skip_after", &demo_run::auto_skip_after);
}
