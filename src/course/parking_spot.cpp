/*
 * Shows next_parking as soon as this component is enabled.
 */
#include "course/parking_spot.h"

#include "gameplay/rules.h"

void parking_spot::on_enable() {
    rules::show(next_parking, true);
}

void parking_spot::describe(eng::Describe<parking_spot>& d) {
    d.field("next_parking", &parking_spot::next_parking);
}
