/*
 * Checks the speed-limit zone and the pair of zones that count standstills and judge them. The car
 * is teleported into a trigger box at a set speed, frames are run, and the mistakes, credit,
 * panels and win or loss flags are read back. The stop zone and its judge are linked by the static
 * stop::count, which some tests set directly to reach a verdict without driving through the stop
 * zone.
 */
#include "course/check_for_stop.h"
#include "course/speed_limit.h"
#include "course/stop.h"
#include "course_fixture.h"

namespace {

using course_test::CourseWorld;

// A trigger zone 10 m square at the origin carrying `component` with `fields`.
std::string zone(const std::string& name, const std::string& component, const std::string& fields = "{}",
                 float x = 0) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
           R"(, 0, 0], "components": {"BoxCollider": {"is_trigger": true, "size": [10, 4, 10]}, ")" +
           component + R"(": )" + fields + "}}";
}
std::string scene(std::initializer_list<std::string> objects) {
    std::string s = R"({"objects": [)";
    bool first = true;
    for (auto& o : objects)
        s += (first ? "" : ",") + o, first = false;
    return s + "]}";
}

class SpeedLimit : public CourseWorld {
protected:
    // Sets the speed before the move, so the first physics step inside already sees it. No frame
    // is run here; the caller has to do that.
    void enter_at(float kmh) {
        build(scene({zone("Limit", "speed_limit")}));
        vc->speed = kmh;
        place_car({0, 0, 0});
    }
};

TEST_F(SpeedLimit, TheLimitItselfIsABreachInTheFirstStepInside) {
    enter_at(50.0f);
    const int before = mistakes();
    // One frame holds the first physics step with the car inside.
    tw->run_frames(1);
    EXPECT_EQ(mistakes(), before + 1);
    EXPECT_TRUE(shown("speedPanel"));
}

TEST_F(SpeedLimit, JustBelowTheLimitNothingHappens) {
    enter_at(49.9f);
    // A balance above zero is needed for this check, because an empty one would not show a
    // penalty. It is set before the first frame runs.
    set_credit(100);
    run(2);
    EXPECT_EQ(mistakes(), 0);
    EXPECT_EQ(credit(), 100);
    EXPECT_FALSE(shown("speedPanel"));
}

TEST_F(SpeedLimit, StayingFastCostsOneMistakeAndThePanelGoesAfterOnePointSixSeconds) {
    build(scene({zone("Limit", "speed_limit")}));
    set_credit(500);
    vc->speed = 80;
    place_car({0, 0, 0});
    run_until([&] { return mistakes() > 0; }, 1);
    const float breach = now();
    EXPECT_TRUE(shown("speedPanel"));
    run_until([&] { return !shown("speedPanel"); }, 3);
    EXPECT_NEAR(now() - breach, speed_limit::kPanelSeconds, 0.05f);
    // The car is still inside at 80 after the panel has gone, so a repeated charge would show in
    // both counts below.
    run(3);
    EXPECT_EQ(mistakes(), 1);
    EXPECT_EQ(credit(), 500 - speed_limit::kPenalty);
    EXPECT_GE(sounds("penalty"), 1);
}

TEST_F(SpeedLimit, CreditPenaltyOnlyFromANonZeroBalance) {
    struct Case {
        int before, after;
    };
    // The penalty is 27: a balance of 10 is not protected and drops to 10 - 27 = -17, while 0 is
    // left alone.
    for (Case c : {Case{0, 0}, Case{10, -17}}) {
        SCOPED_TRACE(c.before);
        build(scene({zone("Limit", "speed_limit")}));
        set_credit(c.before);
        vc->speed = 80;
        place_car({0, 0, 0});
        run(0.5f);
        EXPECT_EQ(credit(), c.after);
        // Leave and come back on the next case from a new scene.
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(SpeedLimit, EveryEntryArmsAgain) {
    build(scene({zone("Limit", "speed_limit")}));
    vc->speed = 80;
    place_car({0, 0, 0});
    run(0.5f);
    // Leaving has to be given time to register, otherwise the second placing would not be a new
    // entry.
    place_car({0, 0, -50});
    run(0.5f);
    place_car({0, 0, 0});
    run(0.5f);
    EXPECT_EQ(mistakes(), 2);
}

TEST_F(SpeedLimit, OnlyThePlayersCarIsJudged) {
    build(scene({zone("Limit", "speed_limit")}));
    // Changing the tag is enough to exempt the same car at the same speed.
    car->set_tag("car");
    vc->speed = 80;
    place_car({0, 0, 0});
    run(1);
    EXPECT_EQ(mistakes(), 0);
}

class StopZone : public CourseWorld {
protected:
    // The judge stands 100 m from the stop zone and both boxes are 10 m wide, so the car is never
    // in the two at once.
    void SetUp() override {
        CourseWorld::SetUp();
        build(scene({zone("Stop", "stop", R"({"show_stop": "@sign"})", 0),
                     R"({"name": "sign", "id": "sign", "active": false})",
                     zone("Judge", "check_for_stop", "{}", 100)}));
    }
    // Drives into the stop zone at `kmh`, waits, and leaves it.
    void pass_stop(float kmh) {
        vc->speed = kmh;
        place_car({0, 0, 0});
        run(0.5f);
        place_car({0, 0, -50});
        run(0.1f);
    }
};

TEST_F(StopZone, StandingMeansHalfAKilometrePerHourOrLess) {
    struct Case {
        float kmh;
        int counted;
    };
    for (Case c : {Case{0.6f, 0}, Case{0.5f, 1}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.kmh);
        // The cases share one scene, so the count of the case before has to be cleared by hand.
        stop::count = 0;
        pass_stop(c.kmh);
        EXPECT_EQ(stop::count, c.counted);
    }
}

TEST_F(StopZone, EntryShowsTheSignForOneSecondAndCountsOnce) {
    vc->speed = 0;
    place_car({0, 0, 0});
    tw->run_frames(1);
    EXPECT_TRUE(shown("sign"));
    // With the entry frame these waits add up to just over 0.9 s and then 1.1 s, which encloses
    // the one second of the sign. Standing on for two more seconds must not count again.
    run(0.9f);
    EXPECT_TRUE(shown("sign"));
    run(0.2f);
    EXPECT_FALSE(shown("sign"));
    run(2);
    EXPECT_EQ(stop::count, 1);
}

TEST_F(StopZone, JudgeVerdictByNumberOfStandstills) {
    struct Case {
        int stops;
        bool won, lost;
    };
    // One stop loses, two win and three give no verdict.
    for (Case c : {Case{1, false, true}, Case{2, true, false}, Case{3, false, false}}) {
        SCOPED_TRACE(c.stops);
        stop::count = c.stops;
        // The scene is kept between the cases, so the results of the last verdict are undone
        // before the next entry.
        gm()._winGame = false;
        find("lose")->set_active(false);
        place_car({100, 0, 0});
        run(0.2f);
        EXPECT_EQ(won(), c.won);
        EXPECT_EQ(lost(), c.lost);
        // Moves the car clear of both zones, so the next case enters the judge afresh.
        place_car({0, 0, -50});
        vc->speed = 10;
        run(0.1f);
    }
}

TEST_F(StopZone, JudgeWaitsForeverAfterThreeStops) {
    stop::count = 3;
    place_car({100, 0, 0});
    run(5);
    auto* judge = find("Judge")->get_component<check_for_stop>();
    // Still armed after five seconds: with three stops neither verdict applies, so nothing clears
    // the flag.
    EXPECT_TRUE(judge->_check);
    EXPECT_FALSE(won());
    EXPECT_FALSE(lost());
}

// The entry only arms the judge; the verdict comes in its next per-frame step.
TEST_F(StopZone, VerdictInTheNextFrameNotInTheEntry) {
    stop::count = 2;
    auto* judge = find("Judge")->get_component<check_for_stop>();
    // Calling the handler directly keeps the entry apart from the frame step, which a teleport
    // followed by a frame would run together.
    judge->on_trigger_enter(*car);
    EXPECT_TRUE(judge->_check);
    EXPECT_FALSE(won());
    tw->run_frames(1);
    EXPECT_TRUE(won());
    EXPECT_FALSE(judge->_check);
}

} // namespace
