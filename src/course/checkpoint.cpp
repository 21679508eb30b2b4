/*
 * When the player enters, plays the sound, then moves the highlight from entry 0 to entry 1 on the
 * minimap and in the world.
 */
#include "course/checkpoint.h"

#include "gameplay/rules.h"
#include "platform/core/render.h"
#include "platform/minimap/minimap.h"

namespace {

// A short list or an unset handle gives null, so the last checkpoint can leave entry 1 out.
eng::Object* entry(const std::vector<eng::Handle<eng::Object>>& points, std::size_t i) {
    return i < points.size() ? points[i].get() : nullptr;
}

void show_sprite(eng::Object* marker, bool on) {
    if (!marker) return;
    std::vector<eng::MeshRenderer*> sprites;
    marker->get_components_in_children(sprites, true);
    // Only the first renderer found is switched; others below the marker keep their state.
    if (!sprites.empty()) sprites.front()->set_enabled(on);
}

} // namespace

void checkpoint::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    if (auto* s = checkPointSound.get()) s->play();
    eng::Object* here = entry(check_points, 0);
    eng::Object* next = entry(check_points, 1);
    if (here)
        if (auto* m = here->get_component<eng::MinimapMarker>()) m->remove_marker();
    // A marker that was already removed is not enabled again.
    if (next)
        if (auto* m = next->get_component<eng::MinimapMarker>(); m && !m->removed()) m->set_enabled(true);
    show_sprite(here, false);
    show_sprite(next, true);
}

void checkpoint::describe(eng::Describe<checkpoint>& d) {
    d.field("check_points", &checkpoint::check_points).field("checkPointSound", &checkpoint::checkPointSound);
}
