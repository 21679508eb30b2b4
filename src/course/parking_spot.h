// A parking bay that switches on the bay after it whenever it is itself switched on.
#pragma once
#include "platform/core/describe.h"

class parking_spot : public eng::Component {
public:
    eng::Handle<eng::Object> next_parking;

    void on_enable() override;
    static void describe(eng::Describe<parking_spot>& d);
};
