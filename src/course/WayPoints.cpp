#include "course/WayPoints.h"

#include "gameplay/rules.h"
#include "platform/base/log.h"

void WayPoints::start() {
    if (auto* img = world().find_with_tag("img")) imge = img->handle();
    rules::show(hide_canvas, false);
    auto& prefs = world().prefs();
    prefs.set_int(keys::welcome_once, prefs.get_int(keys::welcome_once) + 1);
}

void WayPoints::update() {
    const int points = static_cast<int>(wayPointList.size());
    if (currentWayPoint >= points) return;
    if (!targetWayPoint) targetWayPoint = wayPointList[static_cast<std::size_t>(currentWayPoint)];
    eng::Object* target = targetWayPoint.get();
    if (!target) return;
    const eng::Vec3 goal = target->position();
    const eng::Vec3 here = object().position();
    const eng::Vec3 to_goal = goal - here;
    const float step = speed * world().time().delta;
    const float left = to_goal.length();
    const bool arrives = left <= step;
    object().set_position(arrives ? goal : here + to_goal * (step / left));
    // Decided by the move, not by reading the position back: under a turned or scaled parent the
    // world position comes back a rounding error off the point and would never match it exactly.
    if (arrives) {
        ++currentWayPoint;
        if (currentWayPoint < points)
            targetWayPoint = wayPointList[static_cast<std::size_t>(currentWayPoint)];
    }
    if (currentWayPoint >= kIntroEndsAt) {
        // Repeats every frame the fly-through still moves; the skip tolerates it.
        if (auto* gm = rules::manager()) gm->Skip_Btn();
        eng::log_line("Welcom");
    }
}

void WayPoints::describe(eng::Describe<WayPoints>& d) {
    d.field("wayPointList", &WayPoints::wayPointList)
        .field("currentWayPoint", &WayPoints::currentWayPoint)
        .field("targetWayPoint", &WayPoints::targetWayPoint)
        .field("speed", &WayPoints::speed)
        .field("hide_canvas", &WayPoints::hide_canvas)
        .field("imge", &WayPoints::imge);
}
