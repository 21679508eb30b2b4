#include "course/level_route.h"

void level_route::start() {
    if (goal_text && !goal.empty()) goal_text->text = goal;
}

void level_route::describe(eng::Describe<level_route>& d) {
    d.field("path", &level_route::path)
        .field("reverse_from", &level_route::reverse_from)
        .field("loop", &level_route::loop)
        .field("cruise_kmh", &level_route::cruise_kmh)
        .field("goal", &level_route::goal)
        .field("goal_text", &level_route::goal_text);
}
