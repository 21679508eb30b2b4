#include "course/parking_spot.h"

#include "course/course_util.h"

void parking_spot::on_enable() {
    course::show(next_parking, true);
}

void parking_spot::describe(eng::Describe<parking_spot>& d) {
    d.field("next_parking", &parking_spot::next_parking);
}
