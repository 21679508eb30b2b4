/*
 * Starts a lesson's scene when the player drives into the trigger. The current lesson number picks
 * which panel is shown and which actor's move_car is enabled. Two gates work together: the static
 * move_man flag and the enabled state of each move_car, and an actor stays put until both are
 * open. A static outlives the level, so start() lowers the flag again for the next attempt.
 */
#include "course/move_obj.h"

#include "course/move_car.h"
#include "gameplay/road_user.h"
#include "gameplay/rules.h"
#include "platform/base/log.h"

bool move_obj::move_man = false;

namespace {
void enable_mover(const eng::Handle<eng::Object>& actor) {
    // An empty handle, or an actor without a move_car, is passed over silently.
    if (auto* a = actor.get())
        if (auto* m = a->get_component<move_car>()) m->set_enabled(true);
}
} // namespace

void move_obj::start() {
    move_man = false;
    eng::log_line(std::to_string(rules::lesson()) + " learn level");
}

void move_obj::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    const int lesson = rules::lesson();
    if (lesson == kCarLesson) {
        move_man = true;
        rules::show(show_panel, true);
        enable_mover(car);
    }
    if (lesson == kPedestrianLesson) {
        move_man = true;
        rules::show(show_panel, true);
        enable_mover(man);
    }
    if (lesson == kCyclistLesson) {
        if (auto* c = cycle.get()) road_user::set_rider_halted(*c, true);
        move_man = true;
        rules::show(show_panel, true);
        enable_mover(cycle);
    }
    // No actor is enabled here, but the flag still goes up, so a move_car that is already enabled
    // starts to move.
    if (lesson == kHintOnlyLesson) {
        move_man = true;
        rules::show(show_panel_2, true);
    }
}

void move_obj::describe(eng::Describe<move_obj>& d) {
    d.field("show_panel", &move_obj::show_panel)
        .field("show_panel_2", &move_obj::show_panel_2)
        .field("man", &move_obj::man)
        .field("cycle", &move_obj::cycle)
        .field("car", &move_obj::car);
}
