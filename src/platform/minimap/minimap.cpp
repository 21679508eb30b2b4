/*
 * Keeps one process-wide list of switched-on markers and hands out the ones to be shown. on_enable
 * adds a marker, while on_disable, on_destroy and remove_marker take it out. live_markers filters
 * that list afresh at each call, and the raw pointers it returns own nothing.
 */
#include "platform/minimap/minimap.h"

#include <algorithm>

#include "platform/core/world.h"

namespace eng {

namespace {
// Markers in the order they were switched on; one process-wide list serves the one world.
std::vector<MinimapMarker*>& registered() {
    static std::vector<MinimapMarker*> list;
    return list;
}
void unregister(MinimapMarker* m) {
    std::erase(registered(), m);
}
} // namespace

// The flag is set before anything else, so a second call returns early and on_enable can no longer
// list the marker. Unregistering here takes it off the list without waiting for on_disable or
// on_destroy.
void MinimapMarker::remove_marker() {
    if (removed_) return;
    removed_ = true;
    unregister(this);
    world().destroy(this);
}

void MinimapMarker::on_enable() {
    if (removed_) return;
    if (std::find(registered().begin(), registered().end(), this) == registered().end())
        registered().push_back(this);
}
void MinimapMarker::on_disable() {
    unregister(this);
}
void MinimapMarker::on_destroy() {
    unregister(this);
}

void MinimapMarker::describe(Describe<MinimapMarker>& d) {
    d.field("sprite", &MinimapMarker::sprite)
        .field("color", &MinimapMarker::color)
        .field("size", &MinimapMarker::size);
    d.field("rotate_with_object", &MinimapMarker::rotate_with_object)
        .op("remove_marker", &MinimapMarker::remove_marker);
}

std::vector<MinimapMarker*> Minimap::live_markers() {
    std::vector<MinimapMarker*> out;
    for (MinimapMarker* m : registered())
        if (!m->removed() && m->is_active_and_enabled() && !m->object().destroy_pending()) out.push_back(m);
    return out;
}
std::size_t Minimap::live_count() {
    return live_markers().size();
}

void MinimapView::describe(Describe<MinimapView>& d) {
    d.field("follow", &MinimapView::follow).field("range", &MinimapView::range);
    d.field("rotate_with_follow", &MinimapView::rotate_with_follow);
}

} // namespace eng
