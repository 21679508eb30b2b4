/*
 * Each update turns the object to face the target's current position, as long as the handle finds
 * one.
 */
#include "course/look_car.h"

void look_car::update() {
    if (auto* target = car.get()) object().look_at(target->position());
}

void look_car::describe(eng::Describe<look_car>& d) {
    d.field("car", &look_car::car);
}
