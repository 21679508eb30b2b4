// Carried by the course scenes as a grouping point of their checkpoints; it does nothing itself.
#pragma once
#include "platform/core/describe.h"

class check_pointMnager : public eng::Component {
public:
    static void describe(eng::Describe<check_pointMnager>&) {}
};
