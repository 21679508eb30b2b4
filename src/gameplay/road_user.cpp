/*
 * Stops and restarts a scripted road user by pausing or resuming its path mover, switching the
 * rider's flag and setting the wheel speeds; a missing mover or animator is skipped.
 */
#include "gameplay/road_user.h"

#include "gameplay/Rotator.h"
#include "platform/core/render.h"
#include "platform/pathmove/path_mover.h"

namespace road_user {

void set_rider_halted(eng::Object& user, bool halted) {
    if (auto* a = user.get_component_in_children<eng::Animator>(true)) a->set_bool("cycle", halted);
}

void halt(eng::Object& user, int wheels, bool rider) {
    if (auto* m = user.get_component<eng::PathMover>()) m->pause();
    // A car passes false here, so an animator among its children keeps its state.
    if (rider) set_rider_halted(user, true);
    set_wheel_speeds(user, wheels, Rotator::kHalted);
}

void release(eng::Object& user, int wheels, bool rider) {
    if (auto* m = user.get_component<eng::PathMover>()) m->resume();
    if (rider) set_rider_halted(user, false);
    set_wheel_speeds(user, wheels, Rotator::kSpinning);
}

} // namespace road_user
