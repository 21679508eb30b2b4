#include "course/stop.h"

#include "course/course_util.h"
#include "vehicle/driving_rules.h"

int stop::count = 0;

void stop::start() {
    check_stop = false;
    count = 0;
}

void stop::on_trigger_enter(eng::Object& other) {
    if (!course::is_player(other)) return;
    check_stop = true;
    invoke("check_for_stop", kSignSeconds);
    course::show(show_stop, true);
    on_trigger_stay(other);
}

void stop::on_trigger_stay(eng::Object& other) {
    if (!course::is_player(other) || !check_stop) return;
    auto* car = other.get_component<eng::VehicleController>();
    if (!car || !driving_rules::standing(car->speed)) return;
    ++count;
    check_stop = false;
}

void stop::check_for_stop() {
    course::show(show_stop, false);
}

void stop::describe(eng::Describe<stop>& d) {
    d.field("check_stop", &stop::check_stop)
        .field("show_stop", &stop::show_stop)
        .op("check_for_stop", &stop::check_for_stop);
}
