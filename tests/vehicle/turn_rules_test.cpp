/*
 * Checks how remove_cruse judges the player's turns and collisions. TurnRules adds the component
 * to the course car, sets steering and speed directly, and reads the credit, mistakes, panels and
 * sounds some frames later. CollisionRules builds on it: it places a tagged body ahead and moves
 * the car up to it, so that the hit is reported by the physics. The indicator flags set by the
 * dashboard buttons decide whether a turn counts as signalled.
 */
#include "course/course_fixture.h"
#include "gameplay/Rotator.h"
#include "platform/pathmove/path_mover.h"
#include "vehicle/remove_cruse.h"

namespace {

using course_test::CourseWorld;
using course_test::RunChoice;

class TurnRules : public CourseWorld {
protected:
    remove_cruse* rules = nullptr;
    void start(const RunChoice& run = {}) {
        select(run);
        build(R"({"objects": [{"name": "LeftButton", "components": {"DashboardButton": {"kind": 1}}},
                              {"name": "RightButton", "components": {"DashboardButton": {"kind": 2}}}]})");
        rules = car->add_component<remove_cruse>();
        // One frame lets the new component start before a test sets the steering.
        tw->run_frames(1);
    }
    void steer(float input, float kmh) {
        vc->steeringInput = input;
        vc->speed = kmh;
    }
    void press(const char* button) { find(button)->get_component<eng::DashboardButton>()->press(); }
};

// A good turn pays 50 and clears the flag at once, while the indicator itself goes on for two
// seconds. The readings at 1.45 and 1.55 seconds enclose the panel's end at 1.5, those at 1.95 and
// 2.05 the switching off.
TEST_F(TurnRules, SignalledLeftTurnPaysAndSwitchesTheIndicatorsOffTwoSecondsLater) {
    start();
    set_credit(100);
    press("LeftButton");
    steer(-0.9f, 3);
    tw->run_frames(1);
    EXPECT_EQ(credit(), 150);
    EXPECT_TRUE(shown("good"));
    EXPECT_EQ(sounds("praise"), 1);
    EXPECT_FALSE(dashboard::is_LeftIndicator);
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Left);
    run(1.45f);
    EXPECT_TRUE(shown("good"));
    run(0.1f);
    EXPECT_FALSE(shown("good"));
    run(0.4f);
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Left);
    run(0.1f);
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Off);
    // The wheel was held over the whole time, so a credit still at 150 shows that one turn is paid
    // once and not on every frame.
    EXPECT_EQ(credit(), 150);
    EXPECT_EQ(mistakes(), 0);
}

TEST_F(TurnRules, SignalledRightTurnIsGoodToo) {
    start();
    press("RightButton");
    steer(1.0f, 20);
    tw->run_frames(1);
    EXPECT_EQ(credit(), 50);
    EXPECT_FALSE(dashboard::is_RightIndicator);
    EXPECT_EQ(mistakes(), 0);
}

TEST_F(TurnRules, UnsignalledTurnIsOneMistakeThenRestsForThreeSeconds) {
    start();
    set_credit(500);
    steer(-0.9f, 3);
    tw->run_frames(1);
    EXPECT_EQ(mistakes(), 1);
    EXPECT_EQ(credit(), 450);
    EXPECT_TRUE(shown("bad"));
    EXPECT_EQ(sounds("penalty"), 1);
    // The steering stays at -0.9, so the turn is judged again as soon as the rest is over: nothing
    // new at 2.9 seconds, a second mistake at 3.1, and the credit goes from 500 to 450 to 400.
    run(2.9f);
    EXPECT_EQ(mistakes(), 1);
    run(0.2f);
    EXPECT_EQ(mistakes(), 2);
    EXPECT_EQ(credit(), 400);
}

// The good turn uses up the indicator flag. When the three seconds of rest end with the wheel
// still at full lock, the same turn is judged afresh, now as one without a signal.
TEST_F(TurnRules, FullLockHeldAfterAGoodTurnIsABadTurnThreeSecondsLater) {
    start();
    press("LeftButton");
    steer(-1.0f, 10);
    run(2.9f);
    EXPECT_EQ(mistakes(), 0);
    run(0.2f);
    EXPECT_EQ(mistakes(), 1);
}

TEST_F(TurnRules, SidesRestIndependently) {
    start();
    steer(-0.95f, 10);
    tw->run_frames(1);
    // The right turn comes one frame after the left one, well inside the left side's rest, and
    // still counts.
    steer(0.95f, 10);
    tw->run_frames(1);
    EXPECT_EQ(mistakes(), 2);
}

TEST_F(TurnRules, NoJudgementBelowFullLockOrAtWalkingPace) {
    struct Case {
        float steer, kmh;
    };
    // Together with the other tests these cases narrow the limits down: an input of 0.88 is not
    // judged and 0.9 is, 2.4 km/h is not judged and 3 is. One value of each pair is always below
    // its limit.
    for (Case c : {Case{-0.88f, 3}, Case{0.88f, 30}, Case{-0.9f, 2}, Case{0.9f, 2.4f}, Case{-1.0f, 0}}) {
        SCOPED_TRACE(testing::Message() << c.steer << " at " << c.kmh);
        start();
        steer(c.steer, c.kmh);
        run(4);
        EXPECT_EQ(mistakes(), 0);
        EXPECT_FALSE(shown("bad"));
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(TurnRules, FreeDriveAndRaceSuppressEveryEffect) {
    for (RunChoice run_choice : {RunChoice{false, true}, RunChoice{false, false, true}}) {
        for (bool signalled : {true, false}) {
            SCOPED_TRACE(testing::Message() << "free " << run_choice.free << " signalled " << signalled);
            start(run_choice);
            set_credit(300);
            // Taken after start, so that only the sounds made by the turn are compared.
            const int praise = sounds("praise"), penalty = sounds("penalty");
            if (signalled) press("LeftButton");
            steer(-0.9f, 30);
            // Four seconds outlast both the three-second rest and the indicator's two seconds, so
            // late effects would show as well.
            run(4);
            EXPECT_EQ(credit(), 300);
            EXPECT_EQ(mistakes(), 0);
            EXPECT_FALSE(shown("good"));
            EXPECT_FALSE(shown("bad"));
            EXPECT_EQ(sounds("praise"), praise);
            EXPECT_EQ(sounds("penalty"), penalty);
            tw->load_scene_now("Sandbox");
        }
    }
}

// After the right button the indicator mode is Right, but the left flag is still set. The turn is
// judged by the flag of its own side, not by the mode.
TEST_F(TurnRules, LeftThenRightIndicatorStillMakesALeftTurnGood) {
    start();
    press("LeftButton");
    press("RightButton");
    steer(-0.9f, 3);
    tw->run_frames(1);
    EXPECT_EQ(mistakes(), 0);
    EXPECT_EQ(credit(), 50);
}

TEST_F(TurnRules, BadTurnCreditOnlyFromANonZeroBalance) {
    struct Case {
        int before, after;
    };
    // A balance of exactly 0 is left alone, while any other pays the full 50 even if that takes it
    // below zero: 30 - 50 = -20.
    for (Case c : {Case{0, 0}, Case{30, -20}}) {
        SCOPED_TRACE(c.before);
        start();
        set_credit(c.before);
        steer(0.9f, 3);
        tw->run_frames(1);
        EXPECT_EQ(credit(), c.after);
        tw->load_scene_now("Sandbox");
    }
}

// Collisions with the car pushed into a free-floating body by real contacts.
class CollisionRules : public TurnRules {
protected:
    // Builds a body whose name and tag are the same word, so find(tag) returns it. It has no
    // gravity and its mover does not play, so it waits where it was put. The four Rotators sit
    // under the first child, the path wheel_speed follows.
    eng::Object* road_user(const char* tag, eng::Vec3 at) {
        tw.load(
            std::string(R"({"objects": [{"name": ")") + tag + R"(", "tag": ")" + tag + R"(", "position": [)" +
            std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
            R"(], "components": {"RigidBody": {"mass": 1000, "use_gravity": false}, "BoxCollider": {"size": [2, 1.5, 4]},
                    "PathMover": {"play_on_start": false, "snap_to_start": false}},
                "children": [{"name": "body", "children": [
                  {"name": "w0", "components": {"Rotator": {"speed": 250, "ForwardX": true}}},
                  {"name": "w1", "components": {"Rotator": {"speed": 250, "ForwardX": true}}},
                  {"name": "w2", "components": {"Rotator": {"speed": 250, "ForwardX": true}}},
                  {"name": "w3", "components": {"Rotator": {"speed": 250, "ForwardX": true}}}]}]}]})");
        tw->run_frames(1);
        return find(tag);
    }
    // Slides the car forward until it touches whatever is ahead.
    void drive_into(eng::Vec3 target) {
        // The car is set down 3.5 short of the target, gets two frames there and is then moved 1
        // closer. No frame runs after that, so the test itself can wait for the hit and time it.
        place_car(target - eng::Vec3{0, 0, 3.5f});
        tw->run_frames(2);
        place_car(target - eng::Vec3{0, 0, 2.5f});
    }
    float wheel_speed(eng::Object* user, int i) {
        return user->children()[0]->children()[static_cast<std::size_t>(i)]->get_component<Rotator>()->speed;
    }
};

TEST_F(CollisionRules, StandingCarLosesOneSecondLaterAndHalts) {
    start();
    auto* standing = road_user("standing_cars", {0, 0, 10});
    drive_into({0, 0, 10});
    // For this tag, once turning false marks the moment of the hit; the loss follows later, and
    // its delay is measured from here.
    run_until([&] { return !rules->once; }, 1);
    ASSERT_FALSE(rules->once);
    const float hit = now();
    EXPECT_TRUE(standing->get_component<eng::PathMover>()->paused());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel_speed(standing, i), 0);
    run_until([&] { return lost(); }, 2);
    EXPECT_NEAR(now() - hit, remove_cruse::kStandingCarLossDelay, 0.05f);
    EXPECT_FALSE(standing->active_self());
}

// Without a delay there is no halted state to look at between hit and loss, so only the outcome is
// checked: lost, hidden and no longer armed.
TEST_F(CollisionRules, SecondStandingCarLosesAtOnceAndDisappears) {
    start();
    auto* standing = road_user("standing_cars2", {0, 0, 10});
    drive_into({0, 0, 10});
    run_until([&] { return lost(); }, 1);
    EXPECT_TRUE(lost());
    EXPECT_FALSE(standing->active_self());
    EXPECT_FALSE(rules->once);
}

TEST_F(CollisionRules, PedestrianLosesAfterThreeTenthsOfASecondAndStaysArmed) {
    start();
    auto* man = road_user("walking_man", {0, 0, 10});
    drive_into({0, 0, 10});
    const float t0 = now();
    // once stays true for a pedestrian, so the hit is recognised by the paused mover instead.
    run_until([&] { return man->get_component<eng::PathMover>()->paused(); }, 1);
    const float hit = now();
    ASSERT_LT(hit - t0, 1);
    EXPECT_TRUE(rules->once);
    run_until([&] { return lost(); }, 1);
    EXPECT_NEAR(now() - hit, remove_cruse::kPedestrianLossDelay, 0.05f);
    EXPECT_FALSE(man->active_self());
}

TEST_F(CollisionRules, OtherTagsAreIgnored) {
    start();
    road_user("car", {0, 0, 10});
    drive_into({0, 0, 10});
    // Two seconds are longer than either loss delay, so a collision that had counted would have
    // ended the run by now.
    run(2);
    EXPECT_TRUE(rules->once);
    EXPECT_FALSE(lost());
}

} // namespace
