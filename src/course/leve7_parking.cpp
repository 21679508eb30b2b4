/*
 * Fills a bar while enough wheels are in the bay and the car stands, then hands over to the next
 * bay. Trigger entries and exits keep the wheel count, and update() refreshes the standing flag;
 * on_trigger_stay() reads both. Clearing once makes the hand-over happen a single time per
 * start().
 */
#include "course/leve7_parking.h"

#include "gameplay/rules.h"
#include "platform/minimap/minimap.h"

void leve7_parking::start() {
    fill_value = 0;
    once = true;
    counter = 0;
    invoke("find_player", kFindDelay);
}

void leve7_parking::find_player() {
    find_player_car();
}

void leve7_parking::update() {
    // While player does not resolve, check_speed keeps its last value.
    if (auto* car = player.get()) check_speed = rules::standing(car->speed);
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
    // Runs separately for each wheel collider, so the rate adds up: three wheels fill 3 × 0.054 =
    // 0.162 per second, four 0.216.
    if (!other.compare_tag("wheels") || counter < kWheelsNeeded || !check_speed || !once) return;
    if (!fill_bar(kFillRate)) return;
    rules::show(show_panel, true);
    if (auto* marker = object().get_component_in_parent<eng::MinimapMarker>()) marker->remove_marker();
    invoke("removepanel", kHandOverDelay);
    once = false;
}

void leve7_parking::removepanel() {
    rules::show(show_panel, false);
    rules::show(Next_parkingPoint, true);
}

void leve7_parking::describe(eng::Describe<leve7_parking>& d) {
    d.field("counter", &leve7_parking::counter)
        .field<eng::Handle<eng::VehicleController>>("player", &leve7_parking::player)
        .field("check_speed", &leve7_parking::check_speed)
        .field<eng::Handle<eng::Image>>("fill_parking", &leve7_parking::fill_parking)
        .field<eng::Handle<eng::Object>>("fill_parent", &leve7_parking::fill_parent)
        .field<float>("fill_value", &leve7_parking::fill_value)
        .field("once", &leve7_parking::once)
        .field("show_panel", &leve7_parking::show_panel)
        .field("Next_parkingPoint", &leve7_parking::Next_parkingPoint)
        .op("find_player", &leve7_parking::find_player)
        .op("removepanel", &leve7_parking::removepanel);
}
