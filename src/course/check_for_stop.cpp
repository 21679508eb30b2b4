/*
 * Entering the zone arms a check that update settles by comparing the shared stop count with 2,
 * disarming after a win or loss. Above 2 it stays armed and keeps comparing each frame.
 */
#include "course/check_for_stop.h"

#include "course/stop.h"
#include "gameplay/rules.h"

void check_for_stop::start() {
    _check = false;
}

void check_for_stop::on_trigger_enter(eng::Object& other) {
    if (rules::is_player(other)) _check = true;
}

void check_for_stop::update() {
    if (!_check) return;
    if (stop::count < kRequiredStops) {
        rules::lose();
        _check = false;
    } else if (stop::count == kRequiredStops) {
        rules::win();
        _check = false;
    }
}

void check_for_stop::describe(eng::Describe<check_for_stop>& d) {
    d.field("_check", &check_for_stop::_check);
}
