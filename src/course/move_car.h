// A lesson actor (pedestrian, cyclist or car): once the lesson trigger gives the signal it moves
// straight ahead for the rest of the level.
#pragma once
#include "platform/core/describe.h"

class move_car : public eng::Component {
public:
    int _speed = 0; // scene units per second

    void update() override;
    static void describe(eng::Describe<move_car>& d);
};
