// Keeps its object alive across scene loads.
#pragma once
#include "platform/core/describe.h"

struct dont : eng::Component {
    void awake() override;
    static void describe(eng::Describe<dont>&) {}
};
