// The way through a level as the road shows it: the line along the lane that leads from the spawn past
// every checkpoint to the finish or the bay, and how the level ends (driving through, parking forward,
// backing in). The guide arrow and the minimap show its checkpoints; the reference driver follows the
// line itself. It also carries the level's one-line goal, shown when the level starts.
//
// It is also the level's guide: `goals` lists what the player has to reach, in driving order (each
// checkpoint's marker, each bay on the way, the finish). The first goal whose minimap marker is still
// there is the next one: its marker is switched on (a checkpoint switches on the next checkpoint's
// marker by itself, a bay on the way does not) and the guide target, the object the guide arrow turns
// to, stands on it.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

namespace eng {
class MinimapMarker;
}

class level_route : public eng::Component {
public:
    std::vector<eng::Vec3> path;      // m, world positions along the lane centre, in driving order
    int reverse_from = -1;            // index of the path point from which the car backs up; −1: never
    bool loop = false;                // the path closes on itself (free drives): drive it round and round
    float cruise_kmh = 45;            // a comfortable speed on the open road of this level
    std::string goal;                 // what the level asks, in one line
    eng::Handle<eng::Text> goal_text; // where the goal is shown; empty: the interface's goal line
    std::vector<eng::Handle<eng::Object>> goals; // each carries the goal's minimap marker
    eng::Handle<eng::Object> guide_target;       // tagged "parking_spot": what the guide arrow looks at
    // Middles of car-park bays the level needs free (its bay, the entrance): a car the place parked
    // there is taken away when the place is built.
    std::vector<eng::Vec3> keep_clear;

    // The next goal not yet reached (the finish once all else is done); null without goals.
    eng::Object* next_goal() const;

    static constexpr const char* kGoalTextName = "LevelGoal";

    void start() override;
    void update() override;
    static void describe(eng::Describe<level_route>& d);

private:
    // The same, with the goal's marker as looked up on it (null when it has none).
    eng::Object* next_goal(eng::MinimapMarker*& marker) const;
    bool cleared_ = false;
    struct Marker {
        const eng::Object* of = nullptr; // the goal it was looked up on
        eng::Handle<eng::MinimapMarker> marker;
        // The world's additions when the goal was found with no marker (a reached goal's went away);
        // while they are the same, none can have come.
        std::uint64_t none_at = 0;
        bool none = false;
        const void* passed_as = nullptr; // the goal's target when it was counted as passed
    };
    mutable std::vector<Marker> markers_; // by goal
    // The goals before `passed_` cannot be the next one while no object or component went, nothing was
    // added and their handles hold what they held: each is gone for good, has no marker (and none can
    // have come), or has its marker removed (which stays so). They are passed by without a look; the
    // last one alive among them, with its marker, is what the walk answers when none after them is left.
    mutable std::size_t passed_ = 0;
    mutable std::uint64_t passed_additions_ = 0, passed_objects_gone_ = 0, passed_components_gone_ = 0;
    mutable eng::Object* passed_last_ = nullptr;
    mutable eng::MinimapMarker* passed_last_marker_ = nullptr;
};
