// A script's steer drives the car through whatever control scheme the player chose, so a demo or bot
// script behaves the same under the on-screen buttons, a steering wheel and tilt.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/script/script.h"
#include "support/physics_world.h"

namespace {

using eng::ControlScheme;
using eng::VehicleController;

struct Turn {
    float degrees = 0;    // heading change while steered
    std::string log_line; // what the script said it did
};

Turn drive_right_turn(ControlScheme scheme) {
    VehicleController::input() = {};
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* car = tw.player_car({0, 0.6f, 0});
    tw->run_for(1.5f); // settle on the suspension
    // After the car's start, which applies the stored choice of scheme.
    VehicleController::controlScheme = scheme;
    Turn t;
    eng::log_set_sink([&](std::string_view l) {
        if (t.log_line.empty() && l.find("steer") != std::string_view::npos) t.log_line = std::string(l);
    });
    eng::log_set_quiet(true);
    eng::ScriptPlayer player(eng::parse_script("hold accelerator\nwait 2\nsteer 1\nwait 3\nsteer 0\n", "turn.txt"));
    eng::World* w = tw.world.get();
    w->on_input = [&] { player.tick(*w); };
    tw->run_for(2.0f);
    const eng::Vec3 before = car->forward();
    tw->run_for(2.5f);
    const eng::Vec3 after = car->forward();
    eng::log_set_sink(nullptr);
    eng::log_set_quiet(false);
    const float a0 = std::atan2(before.x, before.z), a1 = std::atan2(after.x, after.z);
    float d = (a1 - a0) * 57.29578f;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    t.degrees = d;
    VehicleController::input() = {};
    VehicleController::controlScheme = ControlScheme::TouchScreen;
    return t;
}

TEST(ScriptSteer, TurnsTheCarAlikeUnderEveryControlScheme) {
    struct Case {
        ControlScheme scheme;
        const char* says;
    } cases[] = {{ControlScheme::TouchScreen, "(right button held)"},
                 {ControlScheme::SteeringWheel, "(wheel)"},
                 {ControlScheme::Gyro, "(tilt)"}};
    float reference = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Turn t = drive_right_turn(c.scheme);
        EXPECT_NE(t.log_line.find(c.says), std::string::npos) << "[" << t.log_line << "] turned " << t.degrees;
        EXPECT_GT(std::fabs(t.degrees), 20.0f) << "a full right lock for 2.5 s turns the car well round";
        if (reference == 0) reference = t.degrees;
        // The same direction, and within a third of each other (an analogue wheel follows a little slower).
        EXPECT_GT(t.degrees * reference, 0.0f);
        EXPECT_NEAR(t.degrees, reference, std::fabs(reference) / 3);
    }
}

TEST(ScriptSteer, TraceTakesAnIntervalAndRefusesANegativeOne) {
    auto s = eng::parse_script("trace 0.5\ntrace 0\n", "t.txt");
    ASSERT_TRUE(s.errors.empty());
    EXPECT_EQ(s.actions[0].kind, eng::ScriptAction::Kind::Trace);
    EXPECT_EQ(eng::parse_script("trace -1\n", "t.txt").errors.at(0), "t.txt:1: trace must not be negative");
}

} // namespace
