// Halting and releasing a scripted road user: its path mover, its wheels and, for a cyclist, the
// rider's "cycle" animation flag (true shows the rider halted).
#pragma once
#include "platform/core/object.h"

namespace road_user {

inline constexpr int kCarWheels = 4;
inline constexpr int kCycleWheels = 2;

void halt(eng::Object& user, int wheels, bool rider);
void release(eng::Object& user, int wheels, bool rider);
void set_rider_halted(eng::Object& user, bool halted);

} // namespace road_user
