/*
 * Moves an object along straight legs between points, spending a distance budget each update.
 * start can place the object and pick the first target; update walks from the object's current
 * position towards target_. Points are read afresh each time, so they may move. Pausing keeps
 * target_, so resuming heads for the same point.
 */
#include "platform/pathmove/path_mover.h"

#include "platform/core/world.h"

namespace eng {

std::vector<Vec3> PathMover::positions() const {
    std::vector<Vec3> out;
    if (!points.empty()) {
        // Empty handles are skipped, so target_ indexes the remaining points, not slots in the
        // list.
        for (auto& h : points)
            if (h) out.push_back(h->position());
    } else if (path_root) {
        for (Object* c : path_root->children())
            out.push_back(c->position());
    }
    return out;
}

void PathMover::pause() {
    paused_ = true;
}
void PathMover::resume() {
    paused_ = false;
}

void PathMover::on_enable() {
    ++comings_;
}

void PathMover::start() {
    auto pts = positions();
    if (pts.empty()) return;
    if (snap_to_start) {
        object().set_position(pts[0]);
        target_ = pts.size() > 1 ? 1 : 0;
        if (face_path && pts.size() > 1 && (pts[1] - pts[0]).length_sq() > 1e-8f)
            object().set_rotation(Quat::look_rotation(pts[1] - pts[0]));
    }
    if (!play_on_start) paused_ = true;
}

void PathMover::update() {
    if (paused_ || finished_) return;
    auto pts = positions();
    if (pts.empty()) return;
    // Points can have gone since the last update, leaving the index past the end.
    if (target_ >= int(pts.size())) target_ = 0;
    // Distance to travel this frame may pass several points.
    float budget = speed * world().time().delta;
    Vec3 pos = object().position();
    Vec3 heading{};
    // With speed 5 and a 0.1 s step the budget is 0.5: a point 0.2 away is reached and 0.3 goes
    // into the next leg. The guard ends the loop when coinciding points use up no budget.
    for (int guard = 0; budget > 0 && guard < int(pts.size()) + 1; ++guard) {
        Vec3 to = pts[target_] - pos;
        float d = to.length();
        if (d > 1e-6f) heading = to / d;
        if (d > budget) {
            pos = pos + to * (budget / d);
            budget = 0;
            break;
        }
        pos = pts[target_];
        budget -= d;
        if (target_ + 1 < int(pts.size()))
            ++target_;
        else if (loop)
            target_ = 0;
        else {
            finished_ = true;
            break;
        }
    }
    object().set_position(pos);
    if (face_path && heading.length_sq() > 0) {
        Quat want = Quat::look_rotation(heading);
        float angle = angle_between(object().rotation(), want);
        float step = turn_speed * world().time().delta;
        // A 90 degree turn with a step of 36 slerps by 0.4; a tiny angle snaps, avoiding division
        // by almost zero.
        object().set_rotation(
            angle <= step || angle < 1e-3f ? want : slerp(object().rotation(), want, step / angle));
    }
}

void PathMover::describe(Describe<PathMover>& d) {
    d.field("points", &PathMover::points)
        .field("path_root", &PathMover::path_root)
        .field("speed", &PathMover::speed);
    d.field("loop", &PathMover::loop)
        .field("face_path", &PathMover::face_path)
        .field("turn_speed", &PathMover::turn_speed);
    d.field("play_on_start", &PathMover::play_on_start).field("snap_to_start", &PathMover::snap_to_start);
    d.op("pause", &PathMover::pause).op("resume", &PathMover::resume);
}

} // namespace eng
