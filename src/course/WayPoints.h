// The intro fly-through of a level: flies its object along a list of points and ends the intro once
// the second point is reached.
#pragma once
#include <vector>

#include "platform/core/describe.h"

class WayPoints : public eng::Component {
public:
    static constexpr int kIntroEndsAt = 2; // points reached

    std::vector<eng::Handle<eng::Object>> wayPointList;
    int currentWayPoint = 0;
    eng::Handle<eng::Object> targetWayPoint;
    float speed = 4; // scene units per second
    eng::Handle<eng::Object> hide_canvas;
    eng::Handle<eng::Object> imge;

    void start() override;
    void update() override;
    static void describe(eng::Describe<WayPoints>& d);
};
