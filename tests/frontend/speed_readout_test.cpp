#include <gtest/gtest.h>

#include <limits>

#include "gameplay/rules.h"
#include "platform/frontend/dashboard_readout.h"

namespace {

struct SpeedCase {
    float kmh;
    const char* shown; // the heads-up text
    int whole;         // what the rules and the cockpit compare
};

// A car whose physics went wrong reports NaN or an endless speed; the readouts must not turn that into
// an int (undefined, and it showed -2147483648).
TEST(SpeedReadout, ShowsWholeKmhAndNothingForSpeedsWithNoValue) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const SpeedCase cases[] = {
        {0.0f, "0", 0},       {0.4f, "0", 0},     {0.6f, "1", 1},         {49.6f, "50", 50},
        {-3.2f, "-2", -3},    {nan, "-", 0},      {-nan, "-", 0},         {inf, "-", 0},
        {-inf, "-", 0},       {3e9f, "-", 0},     {-3e9f, "-", 0},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.kmh);
        EXPECT_EQ(eng::speed_readout(c.kmh), c.shown);
        EXPECT_EQ(rules::whole_speed(c.kmh), c.whole);
    }
}

} // namespace
