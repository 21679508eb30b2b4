// A scripted car on a designer-made path: it halts, wheels and all, while anything touches it.
#pragma once
#include "platform/core/describe.h"

class car_AI : public eng::Component {
public:
    void on_collision_enter(const eng::Collision& c) override;
    void on_collision_exit(const eng::Collision& c) override;
    static void describe(eng::Describe<car_AI>&) {}
};
