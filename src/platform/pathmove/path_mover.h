// Carries a scripted road user (a car, a cyclist, a pedestrian) along a path of points laid out in the
// scene, at a speed, once or looping, facing along the path. The game pauses it until further notice
// (a collision) and resumes it where it stopped.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/describe.h"

namespace eng {

struct PathMover : Component {
    // The points in order: either listed, or the children of `path_root` in their order.
    std::vector<Handle<Object>> points;
    Handle<Object> path_root;
    float speed = 5;        // m/s along the path
    bool loop = true;       // after the last point go on to the first; else stop at the last
    bool face_path = true;  // turn the object to look along its direction of travel
    float turn_speed = 360; // degrees/s when facing the path
    bool play_on_start = true;
    bool snap_to_start = true; // put the object on the first point when it starts

    void pause();
    void resume();
    bool paused() const { return paused_; }
    bool finished() const { return finished_; }
    int target_index() const { return target_; }

    void start() override;
    void update() override;
    void on_enable() override;
    static void describe(Describe<PathMover>& d);
    // Grows each time a path mover is switched on anywhere: what keeps a list of them looks again then.
    static std::uint64_t comings() { return comings_; }

private:
    std::vector<Vec3> positions() const;
    bool paused_ = false;
    bool finished_ = false;
    int target_ = 0;
    static inline std::uint64_t comings_ = 0;
};

} // namespace eng
