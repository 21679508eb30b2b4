#include "course/reverse_parking.h"

#include "course/course_util.h"
#include "vehicle/driving_rules.h"

void reverse_parking::start() {
    once = false;
    if (auto* car = world().find_with_tag(course::kPlayerTag))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
    invoke("find_arrow", kArrowDelay);
}

void reverse_parking::find_arrow() {
    if (auto* a = world().find_with_tag("guide_arrow")) arrow = a->handle();
}

void reverse_parking::restart_bar(bool visible) {
    fill_value = 0;
    if (auto* f = fill_parking.get()) f->set_fill_amount(0);
    course::show(fill_parent, visible);
}

void reverse_parking::on_trigger_enter(eng::Object& other) {
    if (other.compare_tag("Player_back")) {
        once = true;
        restart_bar(true);
        course::show(arrow, false);
    }
    if (other.compare_tag("Player_front")) start_routine(warning());
}

eng::Routine reverse_parking::warning() {
    course::show(minus_reverse, true);
    co_await eng::wait(kWarningSeconds);
    course::show(minus_reverse, false);
    course::show(Warning_panel, false);
}

void reverse_parking::on_trigger_stay(eng::Object& other) {
    if (!other.compare_tag("Player_back") || !once) return;
    auto* car = player.get();
    if (!car || !driving_rules::standing(car->speed)) return;
    fill_value += world().time().fixed_delta * kFillRate;
    auto* bar = fill_parking.get();
    if (bar) bar->set_fill_amount(fill_value);
    if ((bar ? bar->fill_amount() : fill_value) >= 1.0f) {
        course::win();
        once = false;
    }
}

void reverse_parking::on_trigger_exit(eng::Object& other) {
    if (!other.compare_tag("Player_back")) return;
    restart_bar(false);
    course::show(arrow, true);
}

void reverse_parking::remove_panel() {
    course::show(Warning_panel, false);
}

void reverse_parking::describe(eng::Describe<reverse_parking>& d) {
    d.field("player", &reverse_parking::player)
        .field("Warning_panel", &reverse_parking::Warning_panel)
        .field("once", &reverse_parking::once)
        .field("minus_reverse", &reverse_parking::minus_reverse)
        .field("fill_value", &reverse_parking::fill_value)
        .field("fill_parent", &reverse_parking::fill_parent)
        .field("fill_parking", &reverse_parking::fill_parking)
        .field("arrow", &reverse_parking::arrow)
        .op("find_arrow", &reverse_parking::find_arrow)
        .op("remove_panel", &reverse_parking::remove_panel);
}
