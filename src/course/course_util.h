// Helpers the course zones share: who entered, what to show, whom to tell.
#pragma once
#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"

namespace course {

inline constexpr const char* kPlayerTag = "my_Player";

inline bool is_player(const eng::Object& o) {
    return o.compare_tag(kPlayerTag);
}
inline void show(const eng::Handle<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->set_active(on);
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
    eng::world().prefs().set_int(keys::credit, before + amount);
    eng::log_line(std::string(cause) + ": credit " + std::to_string(before) + " -> " +
                  std::to_string(before + amount));
}
// Penalties only bite while there is a balance; a small balance may go below zero.
inline void take_credit(int amount, const char* cause) {
    if (credit() != 0) add_credit(-amount, cause);
}
inline int lesson() {
    return eng::world().prefs().get_int(keys::level_learn);
}

} // namespace course
