/*
 * Counts standstills of the player's car in stop zones. Entering arms check_stop, and the first
 * step with the car standing adds one to the shared count and disarms the zone. Each zone's
 * start() zeroes that count, so the zones have to start before driving begins.
 */
#include "course/stop.h"

#include "gameplay/rules.h"

int stop::count = 0;

void stop::start() {
    check_stop = false;
    count = 0;
}

void stop::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    check_stop = true;
    invoke("check_for_stop", kSignSeconds);
    rules::show(show_stop, true);
    // A car already standing as it enters counts at once, which needs check_stop set beforehand.
    on_trigger_stay(other);
}

void stop::on_trigger_stay(eng::Object& other) {
    if (!rules::is_player(other) || !check_stop) return;
    auto* car = other.get_component<eng::VehicleController>();
    if (!car || !rules::standing(car->speed)) return;
    ++count;
    check_stop = false;
}

void stop::check_for_stop() {
    rules::show(show_stop, false);
}

void stop::describe(eng::Describe<stop>& d) {
    d.field("check_stop", &stop::check_stop)
        .field("show_stop", &stop::show_stop)
        .op("check_for_stop", &stop::check_for_stop);
}
