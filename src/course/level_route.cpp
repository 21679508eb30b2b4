#include "course/level_route.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/minimap/minimap.h"
#include "platform/roads/road_world.h"

void level_route::start() {
    update(); // the guide target stands on the first goal before the arrow first looks for it
    if (goal.empty()) return;
    if (!goal_text)
        if (eng::Object* o = world().find_by_name(kGoalTextName)) if (auto* t = o->get_component<eng::Text>()) goal_text = t->handle<eng::Text>();
    if (goal_text) goal_text->text = goal;
    eng::log_line("level_route: goal: " + goal);
}

eng::Object* level_route::next_goal() const {
    eng::MinimapMarker* marker = nullptr;
    return next_goal(marker);
}

eng::Object* level_route::next_goal(eng::MinimapMarker*& marker) const {
    if (markers_.size() != goals.size()) markers_.assign(goals.size(), {});
    eng::Object* last = nullptr;
    marker = nullptr;
    const std::uint64_t additions = world().additions();
    for (std::size_t i = 0; i < goals.size(); ++i) {
        eng::Object* o = goals[i].get();
        if (!o) continue;
        last = o;
        // Asked every frame: each goal's marker is looked up once, and again only if it goes away and
        // something was added to the world since (every reached goal is passed on the way to the next).
        Marker& k = markers_[i];
        eng::MinimapMarker* m = k.of == o ? k.marker.get() : nullptr;
        if (!m && !(k.of == o && k.none && k.none_at == additions)) {
            m = o->get_component<eng::MinimapMarker>();
            k = {o, m ? m->handle<eng::MinimapMarker>() : eng::Handle<eng::MinimapMarker>{}, additions, !m};
        }
        marker = m;
        if (m && !m->removed()) return o; // reached goals lose their marker
    }
    return last;
}

void level_route::update() {
    if (!cleared_ && !keep_clear.empty())
        for (eng::RoadWorld* place : world().find_components<eng::RoadWorld>()) {
            if (!place->loaded()) continue;
            cleared_ = true;
            for (auto& h : place->parked_cars())
                if (eng::Object* car = h.get())
                    for (eng::Vec3 p : keep_clear)
                        if (std::hypot(car->position().x - p.x, car->position().z - p.z) < 1.2f) car->set_active(false);
        }
    eng::MinimapMarker* m = nullptr;
    eng::Object* next = next_goal(m);
    if (!next) return;
    if (m && !m->removed() && !m->enabled()) m->set_enabled(true);
    if (auto* t = guide_target.get()) t->set_position(next->position());
}

void level_route::describe(eng::Describe<level_route>& d) {
    d.field("path", &level_route::path)
        .field("reverse_from", &level_route::reverse_from)
        .field("loop", &level_route::loop)
        .field("cruise_kmh", &level_route::cruise_kmh)
        .field("goal", &level_route::goal)
        .field("goal_text", &level_route::goal_text)
        .field("goals", &level_route::goals)
        .field("guide_target", &level_route::guide_target)
        .field("keep_clear", &level_route::keep_clear);
}
