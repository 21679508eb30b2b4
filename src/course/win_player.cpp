/*
 * Wins the level when enough wheels are in the bay and the car stands still until the bar is full.
 * The enter and exit handlers keep the number of wheels inside, update() notes whether the car
 * stands, and the stay handler reads both. The car is looked up a moment after start, and until
 * then check_speed is not refreshed.
 */
#include "course/win_player.h"

#include "gameplay/rules.h"
#include "menus/level_manager.h"

void win_player::start() {
    fill_value = 0;
    once = true;
    counter = 0;
    invoke("find_player", kFindDelay);
}

void win_player::find_player() {
    find_player_car();
    if (auto* a = world().find_with_tag("guide_arrow")) arrow = a->handle();
}

void win_player::update() {
    if (auto* car = player.get()) check_speed = rules::standing(car->speed);
}

// The arrow guides the learner all the way, so learning mode leaves it alone.
void win_player::show_arrow(bool on) {
    if (!level_manager::learn_env) rules::show(arrow, on);
}

void win_player::on_trigger_enter(eng::Object& other) {
    show_arrow(false);
    restart_bar(true);
    if (other.compare_tag("wheels")) ++counter;
}

void win_player::on_trigger_exit(eng::Object& other) {
    show_arrow(true);
    restart_bar(false);
    if (other.compare_tag("wheels")) --counter;
}

void win_player::on_trigger_stay(eng::Object& other) {
    // This runs for each wheel collider inside, so two wheels fill 0.2 bar per second and need 5
    // s, while four need 2.5 s.
    if (!other.compare_tag("wheels") || counter < kWheelsNeeded || !check_speed || !once) return;
    const bool full = fill_bar(kFillRate);
    // An exit hides the bar and shows the arrow even when enough wheels remain inside, so both are
    // set again while the bar fills.
    rules::show(fill_parent, true);
    show_arrow(false);
    if (full) {
        rules::win();
        once = false;
    }
}

void win_player::describe(eng::Describe<win_player>& d) {
    d.field("counter", &win_player::counter)
        .field<eng::Handle<eng::VehicleController>>("player", &win_player::player)
        .field("check_speed", &win_player::check_speed)
        .field<eng::Handle<eng::Image>>("fill_parking", &win_player::fill_parking)
        .field<eng::Handle<eng::Object>>("fill_parent", &win_player::fill_parent)
        .field<float>("fill_value", &win_player::fill_value)
        .field("once", &win_player::once)
        .field("arrow", &win_player::arrow)
        .op("find_player", &win_player::find_player);
}
