/*
 * Checks the parking bays and the distance sensor: how the fill bar grows while the car stands,
 * what resets or holds it, and what a full bar sets off. The fixtures build a bay, attach wheels
 * or car ends as parts and wait until the bay has found the car; only then does a test move the
 * car in and set its speed. Progress is read from the bar image and the outcome from the win flag
 * or from panels being shown. Timings are compared with the bays' own fill rates where those are
 * available.
 */
#include "course/leve7_parking.h"
#include "course/reverse_parking.h"
#include "course/win_player.h"
#include "course_fixture.h"
#include "platform/minimap/minimap.h"
#include "scene_text.h"

namespace {

using namespace course_test;

// Offsets from the car's origin. With the car at the origin all four lie well inside a 10 m bay,
// which ends 5 m out, so the number of parts added is the number of wheels inside.
const eng::Vec3 kWheelAt[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};

// `extra` has to begin with a comma, since it follows the last field; the closing brace is added
// here.
std::string bay_fields(const char* extra = "") {
    return std::string(R"({"fill_parking": "@bar", "fill_parent": "@barPanel")") + extra + "}";
}
const std::string kBar = R"({"name": "barPanel", "id": "barPanel", "active": false,
  "children": [{"name": "bar", "id": "bar", "components": {"Image": {"filled": true}}}]})";
const std::string kArrow = R"({"name": "arrow", "tag": "guide_arrow"})";

class Parking : public CourseWorld {
protected:
    // The car waits outside until the bays have found it, then gets `wheels` wheel colliders.
    void start(const std::string& scene, int wheels, RunChoice run = {}) {
        // The run choice comes first so that it is in place when the scene's components start.
        select(run);
        build(scene);
        for (int i = 0; i < wheels; ++i)
            add_part("wheels", kWheelAt[i]);
        run_for_finding();
    }
    // The gameplay controller hides the guide arrow in easy levels and lessons before the bays look for
    // it, so they would not find it; the bays' own handling of the arrow is what these tests watch, so it
    // is shown again and handed to them once everything has started.
    void run_for_finding() {
        // BayIgnoresTheCarUntilItHasFoundIt places the finding between 0.7 s and 1 s after the
        // build, so 1.1 s is past it.
        run(1.1f);
        auto* a = find("arrow");
        // The scenes made from kIntermediate have no arrow and leave here.
        if (!a) return;
        a->set_active(true);
        if (auto* bay = find("Bay")->get_component<win_player>()) bay->arrow = a->handle();
        if (auto* bay = find("Bay")->get_component<reverse_parking>()) bay->arrow = a->handle();
    }
    float bar() { return find("bar")->get_component<eng::Image>()->fill_amount(); }
    // Drives into the bay at the origin and stops there.
    void park() {
        // The speed is cleared before the move, so the car already counts as standing in its first
        // frame inside.
        vc->speed = 0;
        place_car({0, 0, 0});
        tw->run_frames(1);
    }
};

TEST_F(Parking, FinalBayFillsPerWheelInside) {
    struct Case {
        int wheels;
        float seconds; // < 0: never
    };
    // The time falls as wheels are added: 2 wheels for 5 s and 4 wheels for 2.5 s both make 10
    // wheel-seconds. A single wheel does not start the bar at all.
    for (Case c : {Case{1, -1}, Case{2, 5.0f}, Case{4, 2.5f}}) {
        SCOPED_TRACE(c.wheels);
        start(doc({trigger("Bay", "win_player", bay_fields()), kBar, kArrow}), c.wheels);
        park();
        const float took = run_until([&] { return won(); }, 8);
        if (c.seconds < 0) {
            EXPECT_FALSE(won());
            EXPECT_EQ(bar(), 0);
        } else {
            EXPECT_TRUE(won());
            EXPECT_NEAR(took, c.seconds, 0.06f);
            EXPECT_FALSE(find("Bay")->get_component<win_player>()->once);
        }
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Parking, CreepingHoldsTheBarUntilTheCarStands) {
    start(doc({trigger("Bay", "win_player", bay_fields()), kBar, kArrow}), 4);
    park();
    run(1);
    // Four wheels fill the bar in 2.5 s, so one second gives 0.4.
    EXPECT_NEAR(bar(), 0.4f, 0.02f);
    vc->speed = 0.6f;
    // The bay reads the standstill once a frame, so the frame of the change may still fill.
    tw->run_frames(1);
    const float held = bar();
    run(1);
    EXPECT_EQ(bar(), held);
    EXPECT_TRUE(shown("barPanel"));
    vc->speed = 0;
    const float took = run_until([&] { return won(); }, 3);
    // The rest has to fill from the held value, not from zero: with 0.4 held, 0.6 remains and
    // takes about 1.5 s.
    EXPECT_NEAR(took, (1 - held) / (4 * win_player::kFillRate), 0.06f);
}

TEST_F(Parking, AnotherCarEnteringStartsTheBarAgain) {
    start(doc({trigger("Bay", "win_player", bay_fields()), kBar, kArrow}), 4);
    park();
    run(1);
    // The intruder appears 30 m away and gets a frame there, so the later move is a real entry. At
    // x = 3.5 its 1.8 m width spans 2.6 to 4.4, inside the bay but beside the parked car.
    auto* other = tw->create_object("intruder");
    other->set_position({3, 0, 30});
    other->add_component<eng::RigidBody>()->is_kinematic = true;
    other->add_component<eng::BoxCollider>()->size = {1.8f, 1.2f, 4};
    tw->run_frames(1);
    other->set_position({3.5f, 0, 0});
    tw->run_frames(1);
    // The bar stood near 0.4 before. The test allows a little above zero, because filling may go
    // on in the same frame as the reset.
    EXPECT_LT(bar(), 0.01f);
}

TEST_F(Parking, ArrowHiddenInTheBayExceptInLearningMode) {
    struct Case {
        RunChoice run;
        bool shown_inside;
    };
    // The fourth flag of the run choice is learning mode; there the arrow must stay visible even
    // with the car in the bay.
    for (Case c : {Case{{}, false}, Case{{false, false, false, true}, true}}) {
        SCOPED_TRACE(c.run.learn);
        start(doc({trigger("Bay", "win_player", bay_fields()), kBar, kArrow}), 4, c.run);
        park();
        run(0.5f);
        EXPECT_EQ(shown("arrow"), c.shown_inside);
        // Leaving must bring the arrow back and hide the bar panel in both modes.
        place_car({0, 0, -50});
        tw->run_frames(2);
        EXPECT_TRUE(shown("arrow"));
        EXPECT_FALSE(shown("barPanel"));
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Parking, BayIgnoresTheCarUntilItHasFoundIt) {
    select({});
    // The car is already in the bay when the scene is built, so the entry comes before the bay has
    // found it. The bar must still start later without a second entry.
    build(doc({trigger("Bay", "win_player", bay_fields()), kBar, kArrow}), {0, 0, 0});
    for (int i = 0; i < 4; ++i)
        add_part("wheels", kWheelAt[i]);
    vc->speed = 0;
    run(0.7f);
    EXPECT_EQ(bar(), 0);
    run(0.3f);
    EXPECT_GT(bar(), 0);
}

// Has to stay below kBar, since strings at namespace scope are initialised in the order of their
// definition within a file. The bay "next" starts inactive and carries a parking_spot that points
// to "after", so one hand-over can be seen setting off another.
const std::string kIntermediate = doc(
    {trigger("Bay", "leve7_parking", bay_fields(R"(, "show_panel": "@done", "Next_parkingPoint": "@next")"),
             0, 0, 10, R"(, "MinimapMarker": {})"),
     kBar, hidden("done"),
     R"({"name": "next", "id": "next", "active": false, "components": {"parking_spot": {"next_parking": "@after"}}})",
     hidden("after")});

TEST_F(Parking, IntermediateBayNeedsThreeWheels) {
    struct Case {
        int wheels;
        float seconds;
    };
    // Two wheels are enough for the final bay but not here. From three on, the time is one full
    // bar divided by wheels times rate.
    for (Case c : {Case{2, -1}, Case{3, 1 / (3 * leve7_parking::kFillRate)},
                   Case{4, 1 / (4 * leve7_parking::kFillRate)}}) {
        SCOPED_TRACE(c.wheels);
        start(kIntermediate, c.wheels);
        park();
        const float took = run_until([&] { return shown("done"); }, 8);
        if (c.seconds < 0) {
            EXPECT_FALSE(shown("done"));
            EXPECT_EQ(bar(), 0);
        } else {
            EXPECT_NEAR(took, c.seconds, 0.06f);
        }
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Parking, IntermediateBayHandsOverToTheNextTwoSecondsAfterItsMessage) {
    start(kIntermediate, 4);
    park();
    run_until([&] { return shown("done"); }, 8);
    EXPECT_EQ(find("Bay")->get_component<eng::MinimapMarker>(), nullptr);
    EXPECT_FALSE(won());
    // The checks at 1.9 s and 2.05 s enclose the two-second delay from both sides.
    run(1.9f);
    EXPECT_TRUE(shown("done"));
    EXPECT_FALSE(shown("next"));
    run(0.15f);
    EXPECT_FALSE(shown("done"));
    EXPECT_TRUE(shown("next"));
    EXPECT_TRUE(shown("after")); // the next bay's own hand-over
    EXPECT_EQ(bar(), 1);         // stays full until something leaves
    run(5);
    EXPECT_EQ(bar(), 1);
}

class ReverseBay : public Parking {
protected:
    void SetUp() override {
        Parking::SetUp();
        select({});
        // The bay is short: only one end of the car fits in it.
        build(doc(
            {trigger(
                 "Bay", "reverse_parking",
                 R"({"fill_parking": "@bar", "fill_parent": "@barPanel", "minus_reverse": "@minus", "Warning_panel": "@warn"})",
                 0, 0, 1.5f),
             kBar, hidden("minus"), R"({"name": "warn", "id": "warn"})", kArrow}));
        // The bay reaches 0.75 m either way from the origin and the two ends are 4 m apart. With
        // the car at z = 2 the rear is at 0 and the front at 4; at z = -2 the front is at 0 and
        // the rear at -4. The parts are added before the wait so that the bay can find them.
        add_part("Player_back", {0, 0, -2});
        add_part("Player_front", {0, 0, 2});
        run_for_finding();
    }
};

TEST_F(ReverseBay, RearStandingInsideWinsAfterAboutThreePointSevenSeconds) {
    vc->speed = 0;
    place_car({0, 0, 2}); // rear at the bay
    const float took = run_until([&] { return won(); }, 6);
    // No wheel count enters here: the rear end alone fills the bar at the plain rate.
    EXPECT_NEAR(took, 1 / reverse_parking::kFillRate, 0.06f);
    EXPECT_FALSE(shown("arrow"));
}

TEST_F(ReverseBay, FrontOnlyWarnsForThreeSeconds) {
    vc->speed = 0;
    place_car({0, 0, -2}); // front at the bay
    tw->run_frames(1);
    EXPECT_TRUE(shown("minus"));
    EXPECT_TRUE(shown("warn"));
    // 2.9 s and then 3.05 s enclose the three seconds of the warning. Afterwards the attempt must
    // have cost nothing and the arrow must be back.
    run(2.9f);
    EXPECT_TRUE(shown("minus"));
    run(0.15f);
    EXPECT_FALSE(shown("minus"));
    EXPECT_FALSE(shown("warn"));
    EXPECT_FALSE(won());
    EXPECT_EQ(mistakes(), 0);
    EXPECT_FALSE(shown("barPanel"));
    EXPECT_TRUE(shown("arrow"));
}

TEST_F(ReverseBay, MovingRearMakesNoProgressAndLeavingClearsTheBar) {
    vc->speed = 3;
    place_car({0, 0, 2});
    run(2);
    EXPECT_EQ(bar(), 0);
    // A moving rear already brings up the panel; only the filling waits for a standstill.
    EXPECT_TRUE(shown("barPanel"));
    vc->speed = 0;
    run(1);
    // A full bar takes about 3.7 s, so one second gives roughly 0.27.
    EXPECT_GT(bar(), 0.2f);
    place_car({0, 0, -50});
    tw->run_frames(2);
    EXPECT_EQ(bar(), 0);
    EXPECT_FALSE(shown("barPanel"));
    EXPECT_TRUE(shown("arrow"));
}

class Sensor : public CourseWorld {
protected:
    void SetUp() override {
        CourseWorld::SetUp();
        build(doc(
            {R"({"name": "Sensor", "components": {"parking_sensor": {"distance_txt": "@txt", "new_source": "@beep"}}})",
             R"({"name": "txt", "id": "txt", "components": {"Text": {}}})",
             R"({"name": "beep", "id": "beep", "components": {"AudioSource": {"clip": "beep", "loop": true}}})"}));
    }
    std::string text() { return find("txt")->get_component<eng::Text>()->text; }
    float volume() { return find("beep")->get_component<eng::AudioSource>()->volume; }
    // A 1 m cube whose near face lies half a metre closer than `z`. The layer is set before the
    // frames run, so the sensor never sees the target on another one.
    eng::Object* target(float z, const char* layer) {
        auto* t = tw->create_object("target");
        t->set_layer(tw->layer_index(layer));
        t->set_position({0, 0, z});
        t->add_component<eng::BoxCollider>()->size = {1, 1, 1};
        tw->run_frames(2);
        return t;
    }
};

TEST_F(Sensor, CarOnePointSixMetresAwayShowsNoughtPointSix) {
    target(1.6f, "My_Car");
    // The text shows the distance to the target's origin less 1 m, while the volume uses the whole
    // distance: 1 - 1.6 / 3 is about 0.47.
    EXPECT_EQ(text(), "0.6");
    EXPECT_NEAR(volume(), 1 - 1.6f / 3, 0.001f);
}

// The read-out rounds a tie away from zero, as the game's one-decimal format does: a car whose origin
// is 1.25 m off reads 0.3, not 0.2.
TEST_F(Sensor, ReadOutRoundsHalfwayDistancesUp) {
    struct Case {
        float at;
        const char* shown;
    };
    // 1.25 and 1.75 are exact in binary, so 0.25 and 0.75 are true ties. 1.125 leaves 0.125, which
    // is below a tie and goes down to 0.1. A target at exactly 1 m reads "0.0", unlike the "0"
    // shown when nothing is in reach.
    for (Case c : {Case{1.25f, "0.3"}, Case{1.75f, "0.8"}, Case{1.125f, "0.1"}, Case{1.0f, "0.0"}}) {
        SCOPED_TRACE(c.at);
        auto* t = target(c.at, "My_Car");
        EXPECT_EQ(text(), c.shown);
        // The old target has to go first: at 1.25 m it would stand in front of the next one at
        // 1.75 m.
        tw->destroy(t);
        tw->run_frames(1);
    }
}

TEST_F(Sensor, NothingInReachIsSilent) {
    // The near face is at 2.5 m, so no part of the cube comes within reach.
    target(3.0f, "My_Car"); // beyond 2 m
    EXPECT_EQ(text(), "0");
    EXPECT_EQ(volume(), 0);
}

TEST_F(Sensor, OnlyTheCarLayerCounts) {
    // The same distance as in the first sensor test, so the layer is the only difference.
    target(1.6f, "Default");
    EXPECT_EQ(text(), "0");
    EXPECT_EQ(volume(), 0);
}

TEST_F(Parking, ParkingSpotWithoutANextBayDoesNothing) {
    build(doc({R"({"name": "spot", "active": false, "components": {"parking_spot": {}}})"}));
    // The spot starts inactive, so switching it on is what sets its component going with
    // `next_parking` left out.
    find("spot")->set_active(true);
    tw->run_frames(1);
    EXPECT_TRUE(shown("spot"));
}

} // namespace
