/*
 * Moves the object along its own forward axis by speed times frame time, while move_obj::move_man
 * is set and the component is enabled.
 */
#include "course/move_car.h"

#include "course/move_obj.h"
#include "platform/core/world.h"

void move_car::update() {
    if (!move_obj::move_man || !enabled()) return;
    object().translate(object().forward() * (static_cast<float>(_speed) * world().time().delta));
}

void move_car::describe(eng::Describe<move_car>& d) {
    d.field("_speed", &move_car::_speed);
}
