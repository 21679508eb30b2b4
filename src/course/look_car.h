// Keeps its object turned towards a target (a sign or a figure watching the player's car).
#pragma once
#include "platform/core/describe.h"

class look_car : public eng::Component {
public:
    eng::Handle<eng::Object> car;

    void update() override;
    static void describe(eng::Describe<look_car>& d);
};
