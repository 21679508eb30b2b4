#include <gtest/gtest.h>

#include <cmath>

#include "support/car_figures.h"
#include "support/physics_world.h"

namespace {

using eng::Vec3;
using eng::VehicleController;

struct Car : ::testing::Test {
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    VehicleController* vc = nullptr;
    void SetUp() override {
        tw.ground();
        car = tw.player_car({0, 0.6f, 0});
        ASSERT_NE(car, nullptr);
        vc = car->get_component<VehicleController>();
        tw->run_for(1.5f); // settle on the suspension, past the steadying second
    }
    eng::RigidBody* body() const { return car->get_component<eng::RigidBody>(); }
};

TEST_F(Car, FullThrottleReachesTopSpeedAndHoldsIt) {
    ASSERT_EQ(VehicleController::active(), vc);
    vc->accelerator.held = true;
    float best = 0;
    for (int s = 0; s < 60; ++s) {
        tw->run_for(1.0f);
        best = std::max(best, vc->speed);
    }
    EXPECT_NEAR(vc->speed, vc->topSpeed, 2.0f);
    EXPECT_LE(best, vc->topSpeed + 0.5f);
    tw->run_for(5.0f);
    EXPECT_NEAR(vc->speed, vc->topSpeed, 2.0f) << "holds the cap";
    EXPECT_GT(vc->gear(), 1) << "the gearbox shifted up";
}

TEST_F(Car, LoweringTopSpeedCapsAtOnce) {
    vc->accelerator.held = true;
    tw->run_for(15.0f);
    vc->topSpeed = 30;
    tw->run_for(3.0f);
    EXPECT_NEAR(vc->speed, 30, 2.0f);
}

TEST_F(Car, ReversingKeepsSpeedPositive) {
    VehicleController::input().brake = 1;
    float min_speed = 1e9f;
    for (int i = 0; i < 300; ++i) {
        tw->run_frames(1);
        min_speed = std::min(min_speed, vc->speed);
    }
    EXPECT_GE(min_speed, 0.0f);
    EXPECT_LT(vc->forward_speed(), -1.0f) << "the car moves backwards";
    EXPECT_GT(vc->speed, 3.0f);
    EXPECT_EQ(vc->gear(), -1);
}

struct NoDriveCase {
    const char* name;
    bool control;
    bool engine;
};

class CarNoDrive : public Car, public ::testing::WithParamInterface<NoDriveCase> {};

TEST_P(CarNoDrive, ThrottleDoesNothing) {
    vc->controlEnabled = GetParam().control;
    if (!GetParam().engine) vc->stopEngine();
    vc->accelerator.held = true;
    VehicleController::input().throttle = 1;
    tw->run_for(3.0f);
    EXPECT_LT(vc->speed, 2.0f) << "three seconds of drive would give tens of km/h";
}

INSTANTIATE_TEST_SUITE_P(Cases, CarNoDrive,
                         ::testing::Values(NoDriveCase{"control_off", false, true},
                                           NoDriveCase{"engine_off", true, false},
                                           NoDriveCase{"both_off", false, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Car, EngineStartsAgainAndDrives) {
    vc->toggleEngine();
    EXPECT_FALSE(vc->engine_running());
    vc->toggleEngine();
    EXPECT_TRUE(vc->engine_running());
    vc->accelerator.held = true;
    tw->run_for(3.0f);
    EXPECT_GT(vc->speed, 10.0f);
    EXPECT_GT(vc->forward_speed(), 0.0f);
}

TEST_F(Car, NeutralGearHoldsUntilAcceleratorPressed) {
    vc->neutralGear = true;
    tw->run_for(0.5f);
    EXPECT_EQ(vc->gear(), 0);
    vc->accelerator.held = true;
    tw->run_for(2.0f);
    EXPECT_FALSE(vc->neutralGear);
    EXPECT_GT(vc->speed, 5.0f);
}

TEST_F(Car, DigitalSteeringRampsAndStaysInRange) {
    VehicleController::input().steer_left = true;
    tw->run_frames(3);
    EXPECT_LT(vc->steeringInput, 0.0f);
    EXPECT_GT(vc->steeringInput, -0.5f) << "ramps, does not jump";
    tw->run_for(2.0f);
    EXPECT_FLOAT_EQ(vc->steeringInput, -1.0f);
    VehicleController::input() = {};
    tw->run_for(2.0f);
    EXPECT_FLOAT_EQ(vc->steeringInput, 0.0f);
}

TEST_F(Car, ControlSchemesPickTheirSteeringSource) {
    auto& in = VehicleController::input();
    in.tilt = 0.1f;
    in.steering_wheel = -0.5f;
    VehicleController::tiltSensitivity = 3;
    VehicleController::controlScheme = eng::ControlScheme::Gyro;
    tw->run_for(1.0f);
    EXPECT_NEAR(vc->steeringInput, 0.3f, 1e-4f);
    VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
    tw->run_for(1.0f);
    EXPECT_NEAR(vc->steeringInput, -0.5f, 1e-4f);
    VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
    tw->run_for(1.0f);
    EXPECT_NEAR(vc->steeringInput, 0.0f, 1e-4f);
}

TEST_F(Car, IndicatorLampsBlink) {
    vc->indicatorMode = eng::IndicatorMode::Left;
    int lit = 0, right = 0;
    for (int i = 0; i < 120; ++i) {
        tw->run_frames(1);
        lit += vc->left_lamp_lit();
        right += vc->right_lamp_lit();
    }
    EXPECT_GT(lit, 40);
    EXPECT_LT(lit, 80);
    EXPECT_EQ(right, 0);
}

TEST_F(Car, ResetMyCarKeepsHeadingAndLifts) {
    car->set_euler({10, 30, 5});
    Vec3 before = car->position();
    vc->reset_my_car();
    Vec3 e = car->euler();
    EXPECT_NEAR(e.y, 30, 1e-3f);
    EXPECT_NEAR(std::fmod(e.x + 180, 360) - 180, 0, 1e-3f);
    EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 1e-3f);
    EXPECT_NEAR(car->position().x, before.x + 0.6f, 1e-5f);
    EXPECT_NEAR(car->position().y, before.y + 0.4f, 1e-5f);
    EXPECT_NEAR(car->position().z, before.z, 1e-5f);
}

TEST(CarSlope, HeldHandBrakeKeepsTheCarOnASlope) {
    for (bool hand : {false, true}) {
        test::PhysicsTestWorld tw;
        tw.ground(-8); // rises towards +Z
        eng::Object* car = tw.player_car({0, 0.9f, 0});
        auto* vc = car->get_component<VehicleController>();
        vc->handBrake.held = hand;
        vc->brake.held = false;
        tw->run_for(2.5f); // past the steadying second: the car has tilted onto the slope
        Vec3 start = car->position();
        tw->run_for(4.0f);
        float moved = eng::distance(car->position(), start);
        if (hand)
            EXPECT_LT(moved, 0.15f);
        else
            EXPECT_GT(moved, 1.0f) << "without the hand brake it rolls";
    }
}

TEST(CarSteadying, RotationFrozenForTheFirstSecondOnly) {
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* car = tw.player_car({0, 1.5f, 0});
    auto* rb = car->get_component<eng::RigidBody>();
    tw->run_frames(2);
    EXPECT_EQ(rb->constraints, eng::FreezeRotation);
    rb->set_angular_velocity({2, 0, 2}); // a knock while dropping
    tw->run_for(0.5f);
    EXPECT_NEAR(angle_between(car->rotation(), eng::Quat::identity()), 0, 0.01f);
    tw->run_for(0.6f);
    EXPECT_EQ(rb->constraints, eng::FreezeNone);
    rb->set_angular_velocity({0, 1, 0});
    tw->run_for(0.3f);
    EXPECT_GT(angle_between(car->rotation(), eng::Quat::identity()), 2.0f);
}

// The same inputs at a fixed frame time give the same end pose, bit for bit.
std::uint64_t drive_run() {
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* car = tw.player_car({0, 0.6f, 0});
    eng::Object* box = tw->create_object("crate");
    box->set_position({1, 1, 30});
    box->add_component<eng::RigidBody>()->mass = 50;
    box->add_component<eng::BoxCollider>();
    auto* vc = car->get_component<VehicleController>();
    tw->run_for(1.0f);
    vc->accelerator.held = true;
    VehicleController::input().steer_right = true;
    tw->run_for(1.5f);
    VehicleController::input().steer_right = false;
    tw->run_for(4.0f);
    return tw.pose_hash();
}

TEST(CarDeterminism, ReplayGivesTheSameEndPose) {
    EXPECT_EQ(drive_run(), drive_run());
}

// The first step's tyre grip comes from the wheel loads of the step before, which the physics library
// leaves unset until it takes one: whatever was on the stack there (the low half of a heap address, as a
// float negative in some runs) turned the whole world to NaN in some launches of the same scene and seed.
TEST(CarFirstStep, WheelLoadsStartAtZeroBeforeAnyStep) {
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* car = tw.player_car({0, 0.6f, 0});
    auto* vc = car->get_component<VehicleController>();
    // A frame shorter than the physics step builds the vehicle without stepping it.
    tw->frame(tw->time().fixed_delta * 0.25f);
    ASSERT_EQ(tw.physics().step_count(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vc->wheel_load(i), 0.0f) << "wheel " << i;
    vc->accelerator.held = true;
    tw->run_for(1.0f); // dropped onto the ground and pulling away
    const Vec3 p = car->position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << ", " << p.y << ", " << p.z;
    EXPECT_TRUE(std::isfinite(vc->speed)) << vc->speed;
    EXPECT_GT(vc->wheel_load(0), 0.0f) << "the car stands on its wheels once stepped";
}

} // namespace

// The base car's road-test figures, measured in game time (see bench/README.md for every car and mode).
struct FigureCase {
    const char* mode;
    hand_break::Preset preset;
    float to100_min, to100_max; // s
};

class BaseCarFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(BaseCarFigures, FallInTheRangesOfASmallCar) {
    const FigureCase& c = GetParam();
    test::CarFigures f = test::measure_car(0, c.preset);
    EXPECT_GE(f.zero_to_100_s, c.to100_min);
    EXPECT_LE(f.zero_to_100_s, c.to100_max);
    EXPECT_GT(f.zero_to_60_s, 0.0f);
    EXPECT_LT(f.zero_to_60_s, f.zero_to_100_s);
    // About 1 g from the foot brake: 39 m from 100 km/h.
    EXPECT_GE(f.stop_100_m, 34.0f);
    EXPECT_LE(f.stop_100_m, 46.0f);
    EXPECT_GE(f.skidpad_g, 0.8f);
    EXPECT_LE(f.skidpad_g, 1.0f);
    EXPECT_GE(f.turning_circle_m, 9.0f);
    EXPECT_LE(f.turning_circle_m, 13.0f);
    // Engine braking and rolling resistance slow a coasting car noticeably, but it does not stop dead.
    EXPECT_GE(f.coast_loss_kmh, 5.0f);
    EXPECT_LE(f.coast_loss_kmh, 30.0f);
    // The hand brake locks the rear wheels: with a little steering the tail comes round.
    EXPECT_GE(f.hand_brake_slip_deg, 20.0f);
    EXPECT_GT(f.hand_brake_stop_m, 10.0f);
    EXPECT_LT(f.hand_brake_stop_m, 45.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, BaseCarFigures,
                         ::testing::Values(FigureCase{"start", hand_break::kStartTuning, 10, 18},
                                           FigureCase{"green", hand_break::kGreen, 5.5f, 11},
                                           FigureCase{"red", hand_break::kRed, 5.5f, 11}),
                         [](const auto& i) { return std::string(i.param.mode); });

TEST(CarModes, RedPullsAwayFromGreen) {
    // Red revs to 9000 where green shifts at 7500, so its engine makes more power: it must be the
    // quicker mode on the way to green's 100 km/h limit, not the same car with a higher cap.
    test::CarFigures green = test::measure_car(0, hand_break::kGreen);
    test::CarFigures red = test::measure_car(0, hand_break::kRed);
    EXPECT_LT(red.zero_to_100_s, green.zero_to_100_s - 0.4f);
    EXPECT_LE(red.zero_to_60_s, green.zero_to_60_s);
}

TEST(CarModels, TheEightCarsFollowTheirBars) {
    // Car 3 has the best brakes and the weakest engine, car 5 the least steering and a strong engine.
    test::CarFigures base = test::measure_car(0, hand_break::kStartTuning);
    test::CarFigures brakes = test::measure_car(3, hand_break::kStartTuning);
    test::CarFigures strong = test::measure_car(5, hand_break::kStartTuning);
    EXPECT_LT(brakes.stop_100_m, base.stop_100_m - 2);
    EXPECT_GT(brakes.zero_to_100_s, base.zero_to_100_s + 1);
    EXPECT_LT(strong.zero_to_100_s, base.zero_to_100_s - 1);
    EXPECT_GT(strong.turning_circle_m, base.turning_circle_m + 0.5f);
}

TEST_F(Car, BrakingToAStopNeverRollsBackwards) {
    vc->accelerator.held = true;
    tw->run_for(4.0f);
    vc->accelerator.held = false;
    VehicleController::input().brake = 1;
    tw->run_for(3.0f); // stopped well within this, then held as at a stop line
    EXPECT_GE(vc->gear(), 1) << "the press that stopped the car does not select reverse";
    VehicleController::input().brake = 0;
    tw->run_for(2.0f);
    EXPECT_GE(vc->gear(), 1);
    EXPECT_LT(vc->speed, 1.0f) << "released at rest it stays at rest";
}

TEST_F(Car, ReverseNeedsTheBrakeHeldAMomentAtAStandstill) {
    auto& in = VehicleController::input();
    in.brake = 1;
    tw->run_for(vc->reverseHoldSeconds * 0.5f);
    EXPECT_EQ(vc->gear(), 1) << "a short press only brakes";
    EXPECT_FALSE(vc->reverse_lamp_lit());
    in.brake = 0;
    tw->run_for(0.2f);
    in.brake = 1;
    tw->run_for(vc->reverseHoldSeconds + 0.1f);
    EXPECT_EQ(vc->gear(), -1);
    EXPECT_STREQ(vc->gear_letter(), "R");
    EXPECT_TRUE(vc->reverse_lamp_lit());
    tw->run_for(2.0f);
    EXPECT_LT(vc->forward_speed(), -1.0f) << "held on, the brake pedal drives backwards";
    in.brake = 0;
    in.throttle = 1; // the accelerator brakes the reversing car, then selects drive at rest
    tw->run_for(4.0f);
    EXPECT_EQ(vc->gear(), 1);
    EXPECT_GT(vc->forward_speed(), 1.0f);
}

TEST_F(Car, ReverseIsReachableFromNeutralRightAfterTheStart) {
    vc->neutralGear = true; // what the dashboard does just after the scene starts
    tw->run_frames(2);
    EXPECT_STREQ(vc->gear_letter(), "N");
    VehicleController::input().brake = 1;
    tw->run_for(vc->reverseHoldSeconds + 1.0f);
    EXPECT_EQ(vc->gear(), -1);
    EXPECT_FALSE(vc->neutralGear);
    EXPECT_LT(vc->forward_speed(), -0.5f);
}
