// A car that has settled on its wheels must read as standing: the stop lines, parking bays and the belt
// praise all test the rounded speed against 0.
#include <gtest/gtest.h>

#include "platform/base/math.h"
#include "support/physics_world.h"

TEST(StandingCar, SettledOnItsWheelsReadsZeroSpeed) {
    test::PhysicsTestWorld tw;
    tw.ground();
    auto* car = tw.player_car({0, 0.6f, 0});
    auto* vc = car->get_component<eng::VehicleController>();
    tw->run_for(1.5f); // dropped from 0.6 m, the suspension settles within about a second
    for (int i = 0; i < 120; ++i) {
        tw->frame(1.0f / 60);
        ASSERT_EQ(eng::round_half_even(vc->speed), 0) << "speed " << vc->speed << " km/h at frame " << i;
    }
    EXPECT_LT(vc->speed, 0.1f);
}
