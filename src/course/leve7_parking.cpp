#include "course/leve7_parking.h"

#include "course/course_util.h"
#include "platform/minimap/minimap.h"
#include "vehicle/driving_rules.h"

void leve7_parking::start() {
    fill_value = 0;
    once = true;
    counter = 0;
    invoke("find_player", kFindDelay);
}

void leve7_parking::find_player() {
    if (auto* car = world().find_with_tag(course::kPlayerTag))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
}

void leve7_parking::update() {
    if (auto* car = player.get()) check_speed = driving_rules::standing(car->speed);
}

void leve7_parking::restart_bar(bool visible) {
    fill_value = 0;
    if (auto* f = fill_parking.get()) f->set_fill_amount(0);
    course::show(fill_parent, visible);
}

void leve7_parking::on_trigger_enter(eng::Object& other) {
    restart_bar(true);
    if (other.compare_tag("wheels")) ++counter;
}

void leve7_parking::on_trigger_exit(eng::Object& other) {
    restart_bar(false);
    if (other.compare_tag("wheels")) --counter;
}

void leve7_parking::on_trigger_stay(eng::Object& other) {
    if (!other.compare_tag("wheels") || counter < kWheelsNeeded || !check_speed || !once) return;
    fill_value += world().time().fixed_delta * kFillRate;
    auto* bar = fill_parking.get();
    if (bar) bar->set_fill_amount(fill_value);
    if ((bar ? bar->fill_amount() : fill_value) < 1.0f) return;
    course::show(show_panel, true);
    if (auto* marker = object().get_component_in_parent<eng::MinimapMarker>()) marker->remove_marker();
    invoke("removepanel", kHandOverDelay);
    once = false;
}

void leve7_parking::removepanel() {
    course::show(show_panel, false);
    course::show(Next_parkingPoint, true);
}

void leve7_parking::describe(eng::Describe<leve7_parking>& d) {
    d.field("counter", &leve7_parking::counter)
        .field("player", &leve7_parking::player)
        .field("check_speed", &leve7_parking::check_speed)
        .field("fill_parking", &leve7_parking::fill_parking)
        .field("fill_parent", &leve7_parking::fill_parent)
        .field("fill_value", &leve7_parking::fill_value)
        .field("once", &leve7_parking::once)
        .field("show_panel", &leve7_parking::show_panel)
        .field("Next_parkingPoint", &leve7_parking::Next_parkingPoint)
        .op("find_player", &leve7_parking::find_player)
        .op("removepanel", &leve7_parking::removepanel);
}
