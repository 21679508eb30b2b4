/*
 * Counts trigger entries of objects tagged standing_cars and, in the praised lesson, shows a panel
 * for 1.3 s.
 */
#include "course/learn_car.h"

#include "gameplay/rules.h"

int learn_car::count_pass = 0;

void learn_car::start() {
    // The static count outlives the object, so each start clears it.
    count_pass = 0;
}

void learn_car::on_trigger_enter(eng::Object& other) {
    if (!other.compare_tag("standing_cars")) return;
    ++count_pass;
    if (rules::lesson() != kPraisedLesson) return;
    rules::show(good_panel, true);
    rules::praise();
    invoke("remove_display", kPanelSeconds);
}

void learn_car::remove_display() {
    rules::show(good_panel, false);
}

void learn_car::describe(eng::Describe<learn_car>& d) {
    d.field("good_panel", &learn_car::good_panel).op("remove_display", &learn_car::remove_display);
}
