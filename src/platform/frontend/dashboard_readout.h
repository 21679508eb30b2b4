// The heads-up read-out of the driven car: the speed text, the gear ("R", "N", "D") and the two
// indicator lamps, refreshed every frame from the active player vehicle.
#pragma once
#include "platform/core/describe.h"
#include "platform/core/ui.h"

namespace eng {

struct DashboardReadout : Component {
    Handle<Text> speed_text; // whole km/h
    Handle<Text> gear_text;
    Handle<Image> left_lamp, right_lamp;
    Color lamp_lit{0.18f, 0.8f, 0.25f, 1};
    Color lamp_dark{0.11f, 0.23f, 0.13f, 1};
    void update() override;
    static void describe(Describe<DashboardReadout>& d);
};

} // namespace eng
