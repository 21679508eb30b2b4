// Stands in for the level menu when the gameplay scene is started on its own (headless runs, demos,
// the level-validation bot): if no run was selected and the level menu never ran in this process, it
// selects the run its fields name; and it can
// skip the intro of such a run after a while, as the intro fly-through does when it reaches its second
// waypoint.
#pragma once
#include <string>

#include "platform/core/describe.h"

class demo_run : public eng::Component {
public:
    std::string mode = "career";      // career, race, free or learn
    std::string environment = "city"; // city, jungle or desert (not for learn)
    int level = 0;                    // career level or lesson index
    int weather = 0;                  // 0 sunny, 1 rainy, 2 night
    bool frontier = true;             // the level is the newest unlocked one
    float auto_skip_after = -1;       // s of game time; negative: never

    void awake() override;
    void start() override;
    static void describe(eng::Describe<demo_run>& d);

private:
    bool selected_ = false; // this run was chosen here, not by the level menu
};
