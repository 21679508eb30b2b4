#include "course/win_player.h"

#include "course/course_util.h"
#include "menus/level_manager.h"
#include "vehicle/driving_rules.h"

void win_player::start() {
    fill_value = 0;
    once = true;
    counter = 0;
    invoke("find_player", kFindDelay);
}

void win_player::find_player() {
    if (auto* car = world().find_with_tag(course::kPlayerTag))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
    if (auto* a = world().find_with_tag("guide_arrow")) arrow = a->handle();
}

void win_player::update() {
    if (auto* car = player.get()) check_speed = driving_rules::standing(car->speed);
}

// The arrow guides the learner all the way, so learning mode leaves it alone.
void win_player::show_arrow(bool on) {
    if (!level_manager::learn_env) course::show(arrow, on);
}

void win_player::restart_bar(bool visible) {
    fill_value = 0;
    if (auto* f = fill_parking.get()) f->set_fill_amount(0);
    course::show(fill_parent, visible);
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
    if (!other.compare_tag("wheels") || counter < kWheelsNeeded || !check_speed || !once) return;
    fill_value += world().time().fixed_delta * kFillRate;
    auto* bar = fill_parking.get();
    if (bar) bar->set_fill_amount(fill_value);
    course::show(fill_parent, true);
    show_arrow(false);
    if ((bar ? bar->fill_amount() : fill_value) >= 1.0f) {
        course::win();
        once = false;
    }
}

void win_player::describe(eng::Describe<win_player>& d) {
    d.field("counter", &win_player::counter)
        .field("player", &win_player::player)
        .field("check_speed", &win_player::check_speed)
        .field("fill_parking", &win_player::fill_parking)
        .field("fill_parent", &win_player::fill_parent)
        .field("fill_value", &win_player::fill_value)
        .field("once", &win_player::once)
        .field("arrow", &win_player::arrow)
        .op("find_player", &win_player::find_player);
}
