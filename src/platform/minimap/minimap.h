// Markers of world objects on the minimap. The game switches a marker component on (show the next
// checkpoint) or removes a marker at once (a passed checkpoint, a finished parking bay); the minimap
// reads the live markers each frame and the front end draws them.
#pragma once
#include <vector>

#include "platform/core/describe.h"

namespace eng {

struct MinimapMarker : Component {
    SpriteRef sprite;
    Color color = Color::white();
    float size = 24; // minimap pixels
    bool rotate_with_object = false;

    // Takes the marker off the minimap now (not at the end of the frame) and destroys this component.
    // Removing a marker that is already gone does nothing.
    void remove_marker();
    bool removed() const { return removed_; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(Describe<MinimapMarker>& d);

private:
    bool removed_ = false;
};

// What the minimap shows.
struct Minimap {
    // Markers that are enabled, on active objects and not removed, in the order they were switched on.
    static std::vector<MinimapMarker*> live_markers();
    static std::size_t live_count();
};

// A minimap view (the front end draws it): centred on `follow`, `range` metres across.
struct MinimapView : Component {
    Handle<Object> follow;
    float range = 200; // m
    bool rotate_with_follow = true;
    static void describe(Describe<MinimapView>& d);
};

} // namespace eng
