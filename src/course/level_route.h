// The way through a level as the road shows it: the line along the lane that leads from the spawn past
// every checkpoint to the finish or the bay, and how the level ends (driving through, parking forward,
// backing in). The guide arrow and the minimap show its checkpoints; the reference driver follows the
// line itself. It also carries the level's one-line goal, shown when the level starts.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

class level_route : public eng::Component {
public:
    std::vector<eng::Vec3> path; // m, world positions along the lane centre, in driving order
    int reverse_from = -1;       // index of the path point from which the car backs up; −1: never
    bool loop = false;           // the path closes on itself (free drives): drive it round and round
    float cruise_kmh = 45;       // a comfortable speed on the open road of this level
    std::string goal;            // what the level asks, in one line
    eng::Handle<eng::Text> goal_text; // where the goal is shown; empty: the interface's goal line

    static constexpr const char* kGoalTextName = "LevelGoal";

    void start() override;
    static void describe(eng::Describe<level_route>& d);
};
