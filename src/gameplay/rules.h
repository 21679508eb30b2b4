// The small helpers every rule of the game uses, whether it sits in the car (cockpit, turns, collisions)
// or on the course (zones, hazards, checkpoints): who the player is, showing and hiding a panel, counting
// a mistake, praise and scold sounds, credit changes with their cause, and the speed and run questions
// the rules judge by. Halting a road user is in gameplay/road_user.h.
#pragma once
#include <cmath>
#include <string>

#include "data/keys.h"
#include "data/scenes.h"
#include "platform/base/math.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"

namespace rules {

inline bool is_player(const eng::Object& o) {
    return o.compare_tag(scenes::player_tag);
}

inline void show(const eng::Handle<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->set_active(on);
}
inline void show_panel(const eng::Handle<eng::Object>& panel) {
    show(panel, true);
}
inline void hide_panel(const eng::Handle<eng::Object>& panel) {
    show(panel, false);
}

inline gameManager* manager() {
    return gameManager::instance.get();
}
inline void count_mistake() {
    if (auto* gm = manager()) gm->IncreamentMistakes();
}
inline void win() {
    if (auto* gm = manager()) gm->win_game();
}
inline void lose() {
    if (auto* gm = manager()) gm->loose_game();
}

inline void praise() {
    if (auto* s = Sound_manager::instance.get()) s->play_increaseSound();
}
inline void scold() {
    if (auto* s = Sound_manager::instance.get()) s->play_decreaseSound();
}

inline int credit() {
    return eng::world().prefs().get_int(keys::credit);
}
// Every change of the balance by a rule is logged with its cause, so a headless run can be audited.
inline void add_credit(int amount, const char* cause) {
    const int before = credit();
    const int after = eng::saturating_add(before, amount);
    eng::world().prefs().set_int(keys::credit, after);
    eng::log_line(std::string(cause) + ": credit " + std::to_string(before) + " -> " + std::to_string(after));
}
// Penalties only bite while there is a balance; a small balance may go below zero.
inline void take_credit(int amount, const char* cause) {
    if (credit() != 0) add_credit(-amount, cause);
}

inline int lesson() {
    return eng::world().prefs().get_int(keys::level_learn);
}

// The speed the rules compare: to the nearest whole km/h, halves to even (0.5 stands, 0.6 moves).
// A speed with no whole value (not a number, or past int's range) counts as 0: converting it is undefined.
inline int whole_speed(float kmh) {
    if (!(std::fabs(kmh) < 1e6f)) return 0;
    return static_cast<int>(std::nearbyint(kmh));
}
inline bool standing(float kmh) {
    return whole_speed(kmh) == 0;
}

// Free drive and race are driven without a driving instructor: nothing is judged.
inline bool judged_run() {
    return !(level_manager::free_mode || level_manager::check_racemode);
}

} // namespace rules
