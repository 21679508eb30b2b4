// How a traffic car paces its looks ahead: the game's traffic and the plain-Bullet yardstick's lane cars
// share these, so the yardstick casts the rays the game would.
#pragma once
#include <algorithm>

namespace eng::traffic_look {

// Steps between two looks while nothing seen is near (at least one).
inline int steps_per_look(float look_every, float dt) {
    return look_every > dt ? int(look_every / dt + 0.5f) : 1;
}

// Steps to a car's first look after the one it takes at once: each car of a group keeps its own step.
inline int first_countdown(int phase, int steps) {
    return 1 + (phase % steps + steps) % steps;
}

// What the car needs to stop from `speed`, the gap it keeps, and what it drives until its next look:
// what it saw nearer than this gets a look every step.
inline float near_gap(float speed, float deceleration, float stop_distance, float until_next) {
    return speed * speed / (2 * std::max(deceleration, 0.1f)) + stop_distance + speed * until_next;
}

// As far as the car may have driven by its next look beyond its range, so what stands just out of range
// now is known when the car comes within range of it, as a look every step would have.
inline float ray_length(float look_ahead, float speed, float acceleration, float until_next) {
    return look_ahead + (speed + acceleration * until_next) * until_next;
}

} // namespace eng::traffic_look
