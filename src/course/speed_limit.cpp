/*
 * Charges a driver who is too fast in the zone. Entering arms check_speed, the first step at or
 * over the limit shows the panel and takes the penalty, and that step disarms the zone until the
 * next entry.
 */
#include "course/speed_limit.h"

#include "gameplay/rules.h"

void speed_limit::start() {
    check_speed = false;
}

void speed_limit::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    // Must be set before the call below, which returns at once while the zone is not armed.
    check_speed = true;
    // The step of the entry is already a step inside the zone.
    on_trigger_stay(other);
}

void speed_limit::on_trigger_stay(eng::Object& other) {
    if (!rules::is_player(other) || !check_speed) return;
    auto* car = other.get_component<eng::VehicleController>();
    // At 49.9 this returns and the zone stays armed for the next step; at exactly 50 the penalty
    // follows.
    if (!car || car->speed < kLimit) return;
    if (auto* gm = rules::manager()) rules::show(gm->speed_limit, true);
    rules::count_mistake();
    rules::take_credit(kPenalty, "speed_limit");
    rules::scold();
    check_speed = false;
    invoke("remove_panel", kPanelSeconds);
}

void speed_limit::remove_panel() {
    if (auto* gm = rules::manager()) rules::show(gm->speed_limit, false);
}

void speed_limit::describe(eng::Describe<speed_limit>& d) {
    d.field("check_speed", &speed_limit::check_speed).op("remove_panel", &speed_limit::remove_panel);
}
