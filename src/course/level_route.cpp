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
        if (eng::Object* o = world().find_by_name(kGoalTextName))
            if (auto* t = o->get_component<eng::Text>()) goal_text = t->handle<eng::Text>();
    if (goal_text) goal_text->text = goal;
    eng::log_line("level_route: goal: " + goal);
}

eng::Object* level_route::next_goal() const {
    eng::MinimapMarker* marker = nullptr;
    return next_goal(marker);
}

eng::Object* level_route::next_goal(eng::MinimapMarker*& marker) const {
    if (markers_.size() != goals.size()) markers_.assign(goals.size(), {}), passed_ = 0;
    const eng::World& w = world();
    const std::uint64_t additions = w.additions();
    // Asked every frame, and the goals reached so far are the ones a walk from the start looks at for
    // nothing: they are passed by while nothing that could change what they are happened.
    bool still = additions == passed_additions_ && w.objects_gone() == passed_objects_gone_ &&
                 w.components_gone() == passed_components_gone_;
    for (std::size_t i = 0; i < passed_ && still; ++i)
        still = goals[i].raw() == markers_[i].passed_as;
    if (!still) {
        passed_ = 0, passed_last_ = nullptr, passed_last_marker_ = nullptr;
        passed_additions_ = additions, passed_objects_gone_ = w.objects_gone();
        passed_components_gone_ = w.components_gone();
    }
    eng::Object* last = passed_last_;
    marker = passed_last_marker_;
    for (std::size_t i = passed_; i < goals.size(); ++i) {
        // A goal before this one that was not the answer keeps the walk from counting this one passed.
        const bool in_line = i == passed_;
        eng::Object* o = goals[i].get();
        if (!o) {
            if (in_line) markers_[i].passed_as = goals[i].raw(), ++passed_;
            continue;
        }
        last = o;
        // Each goal's marker is looked up once, and again only if it goes away and something was added
        // to the world since (every reached goal is passed on the way to the next).
        Marker& k = markers_[i];
        eng::MinimapMarker* m = k.of == o ? k.marker.get() : nullptr;
        if (!m && !(k.of == o && k.none && k.none_at == additions)) {
            m = o->get_component<eng::MinimapMarker>();
            k = {o, m ? m->handle<eng::MinimapMarker>() : eng::Handle<eng::MinimapMarker>{}, additions, !m};
        }
        marker = m;
        if (m && !m->removed()) return o; // reached goals lose their marker
        if (in_line) k.passed_as = o, passed_last_ = o, passed_last_marker_ = m, ++passed_;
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
                        if (std::hypot(car->position().x - p.x, car->position().z - p.z) < 1.2f)
                            car->set_active(false);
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
