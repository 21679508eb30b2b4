#include "course/level_route.h"

#include "platform/base/log.h"
#include "platform/core/world.h"

void level_route::start() {
    if (goal.empty()) return;
    if (!goal_text)
        if (eng::Object* o = world().find_by_name(kGoalTextName)) if (auto* t = o->get_component<eng::Text>()) goal_text = t->handle<eng::Text>();
    if (goal_text) goal_text->text = goal;
    eng::log_line("level_route: goal: " + goal);
}

void level_route::describe(eng::Describe<level_route>& d) {
    d.field("path", &level_route::path)
        .field("reverse_from", &level_route::reverse_from)
        .field("loop", &level_route::loop)
        .field("cruise_kmh", &level_route::cruise_kmh)
        .field("goal", &level_route::goal)
        .field("goal_text", &level_route::goal_text);
}
