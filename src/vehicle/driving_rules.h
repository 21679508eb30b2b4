// Small judgements shared by the cockpit, the turn rules and the course zones.
#pragma once
#include <cmath>

#include "menus/level_manager.h"

namespace driving_rules {

// The speed the rules compare: to the nearest whole km/h, halves to even (0.5 stands, 0.6 moves).
inline int whole_speed(float kmh) {
    return static_cast<int>(std::nearbyint(kmh));
}
inline bool standing(float kmh) {
    return whole_speed(kmh) == 0;
}

// Free drive and race are driven without a driving instructor: nothing is judged.
inline bool judged_run() {
    return !(level_manager::free_mode || level_manager::check_racemode);
}

} // namespace driving_rules
