// A scripted cyclist on a designer-made path: the rider stops pedalling while anything touches it.
#pragma once
#include "platform/core/describe.h"

class bicycle_AI : public eng::Component {
public:
    void on_collision_enter(const eng::Collision& c) override;
    void on_collision_exit(const eng::Collision& c) override;
    static void describe(eng::Describe<bicycle_AI>&) {}
};
