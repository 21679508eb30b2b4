/*
 * Moves a kinematic car, or a parked one, in and out of trigger zones and checks what follows once
 * some frames have run. Checkpoints and Lesson build on CourseWorld: build() loads the manager
 * scene, puts the car at z = -50 and adds the test's own objects, and the tests then read credit,
 * sounds, panels and the win flag. The run choice and the saved lesson go in before build(), which
 * already runs a frame. The Guide test needs neither car nor manager: it edits a route's goals and
 * markers and checks where the target stands.
 */
#include "course/CheckPoint1.h"
#include "course/learn_car.h"
#include "course/level_route.h"
#include "course_fixture.h"
#include "platform/core/render.h"
#include "platform/minimap/minimap.h"
#include "scene_text.h"

namespace {

using namespace course_test;

class Checkpoints : public CourseWorld {
protected:
    void enter(float x, float z = 0) {
        place_car({x, 0, z});
        tw->run_frames(2);
    }
    // Back to the spot where build() puts the car, so that the next enter() is a fresh entry and
    // not a continued stay.
    void leave() {
        place_car({0, 0, -50});
        tw->run_frames(2);
    }
};

TEST_F(Checkpoints, BonusPaysTenOnceThoughTheCarStaysAndComesBack) {
    build(doc({trigger("Bonus", "CheckPoint1", R"({"render": "@body"})", 0, 0, 10,
                       R"(, "AudioSource": {"clip": "tick"})"),
               R"({"name": "body", "id": "body"})"}));
    set_credit(100);
    enter(0);
    EXPECT_EQ(credit(), 110);
    EXPECT_FALSE(shown("body"));
    EXPECT_EQ(sounds("tick"), 1);
    leave();
    enter(0);
    // The second entry adds nothing to the 110 (100 + 10). The zone object itself outlasts its
    // hidden body: it is still active after this half second and must be off once 0.6 s more have
    // passed.
    run(0.5f);
    EXPECT_EQ(credit(), 110);
    EXPECT_TRUE(find("Bonus")->active_self());
    run(0.6f);
    EXPECT_FALSE(find("Bonus")->active_self());
    EXPECT_EQ(credit(), 110);
}

TEST_F(Checkpoints, FinishWinsOnEveryEntry) {
    build(doc({trigger("Finish", "finish_point", R"({"checkPointSound": "@fin"})", 0, 0, 10),
               R"({"name": "fin", "id": "fin", "components": {"AudioSource": {"clip": "win"}}})"}));
    enter(0);
    EXPECT_TRUE(won());
    EXPECT_EQ(sounds("win"), 1);
}

// A chain of route checkpoints A -> B, each marker with a minimap marker and a world sprite.
const char* kRoute = R"({"objects": [
  {"name": "A", "position": [0, 0, 0], "components": {"BoxCollider": {"is_trigger": true, "size": [10, 4, 10]},
     "checkpoint": {"check_points": ["@markA", "@markB"], "checkPointSound": "@ding"}}},
  {"name": "ding", "id": "ding", "components": {"AudioSource": {"clip": "tick"}}},
  {"name": "markA", "id": "markA", "components": {"MinimapMarker": {}},
   "children": [{"name": "spriteA", "components": {"MeshRenderer": {"mesh": "quad"}}}]},
  {"name": "markB", "id": "markB", "components": {"MinimapMarker": {}},
   "children": [{"name": "spriteB", "components": {"MeshRenderer": {"mesh": "quad"}}}]}
]})";

TEST_F(Checkpoints, RouteCheckpointHandsTheHighlightOnAndRepeatsOnReEntry) {
    build(kRoute);
    auto* markB = find("markB")->get_component<eng::MinimapMarker>();
    auto* spriteA = find("spriteA")->get_component<eng::MeshRenderer>();
    auto* spriteB = find("spriteB")->get_component<eng::MeshRenderer>();
    // Both of B's highlights start switched off, so finding them on after the entry proves that A
    // switched them on.
    markB->set_enabled(false);
    spriteB->set_enabled(false);
    enter(0);
    // A's minimap marker is removed as a component, while its sprite is only disabled. The second
    // pass therefore runs with A's marker already gone and must still sound and highlight B.
    EXPECT_EQ(find("markA")->get_component<eng::MinimapMarker>(), nullptr);
    EXPECT_TRUE(markB->enabled());
    EXPECT_FALSE(spriteA->enabled());
    EXPECT_TRUE(spriteB->enabled());
    EXPECT_EQ(sounds("tick"), 1);
    // Something else switched the next checkpoint off again; passing A again brings it back.
    markB->set_enabled(false);
    spriteB->set_enabled(false);
    leave();
    enter(0);
    EXPECT_EQ(sounds("tick"), 2);
    EXPECT_TRUE(markB->enabled());
    EXPECT_TRUE(spriteB->enabled());
}

// The list has no second entry to hand the highlight to; the entry must still take the marker off
// the first.
TEST_F(Checkpoints, RouteCheckpointWithOneEntrySkipsTheMissingOne) {
    build(doc({trigger("A", "checkpoint", R"({"check_points": ["@markA"]})"),
               R"({"name": "markA", "id": "markA", "components": {"MinimapMarker": {}}})"}));
    enter(0);
    EXPECT_EQ(find("markA")->get_component<eng::MinimapMarker>(), nullptr);
}

class Lesson : public CourseWorld {
protected:
    // Two standing-car passes sit on the road, the final check at its end.
    void start(int lesson) {
        // The lesson number and the learn-only run are both set before build(), because the
        // scene's start steps run inside it.
        tw->prefs().set_int(keys::level_learn, lesson);
        select({false, false, false, true});
        build(doc({trigger("Pass", "learn_car", R"({"good_panel": "@praise"})", 0, 0, 6), hidden("praise"),
                   trigger("Final", "learn_checkPlayer", "{}", 100, 0, 10)}));
    }
    // A standing car drives through the pass zone (its collider is what the zone counts).
    void pass_car() {
        // Each call makes its own car and leaves it parked at z = 30, outside the zone, so three
        // calls mean three different cars passing once each. The frame run before the move lets
        // the car exist outside the zone first, which makes the move to z = 0 a real entry.
        auto* parked = tw->create_object("parked");
        parked->set_tag("standing_cars");
        parked->set_position({0, 0, 30});
        parked->add_component<eng::RigidBody>()->is_kinematic = true;
        parked->add_component<eng::BoxCollider>()->size = {2, 1.5f, 4};
        tw->run_frames(1);
        parked->set_position({0, 0, 0});
        tw->run_frames(2);
        parked->set_position({0, 0, 30});
        tw->run_frames(2);
    }
    void reach_final() {
        place_car({100, 0, 0});
        tw->run_frames(2);
    }
};

TEST_F(Lesson, FinalCheckWinsOnlyAfterExactlyTwoPasses) {
    struct Case {
        int passes;
        bool wins;
    };
    // One pass is too few and three are too many. The count is static, yet each case expects
    // exactly its own number, so it has to start again from zero with every start(): the second
    // case must read 2, not 1 + 2 = 3.
    for (Case c : {Case{1, false}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.passes);
        start(3);
        for (int i = 0; i < c.passes; ++i)
            pass_car();
        EXPECT_EQ(learn_car::count_pass, c.passes);
        reach_final();
        EXPECT_EQ(won(), c.wins);
        EXPECT_EQ(lost(), !c.wins);
        // Replaces the finished case's scene, so that its manager, zones and parked cars don't mix
        // with those the next start() builds.
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Lesson, LessonFivePraisesEveryPassForOnePointThreeSeconds) {
    start(5);
    pass_car();
    EXPECT_TRUE(shown("praise"));
    EXPECT_EQ(sounds("praise"), 1);
    // The frames pass_car() runs after the entry count towards the praise time as well. 1.1 s
    // leaves room for them below 1.3 s, and 1.1 + 0.3 = 1.4 s is past it.
    run(1.1f);
    EXPECT_TRUE(shown("praise"));
    run(0.3f);
    EXPECT_FALSE(shown("praise"));
    pass_car();
    EXPECT_EQ(sounds("praise"), 2);
}

TEST_F(Lesson, OtherLessonsCountSilently) {
    start(3);
    pass_car();
    EXPECT_EQ(learn_car::count_pass, 1);
    EXPECT_FALSE(shown("praise"));
    EXPECT_EQ(sounds("praise"), 0);
}

// The player's car carries the tag "my_Player", not "standing_cars", so standing in the zone must
// leave the count at zero.
TEST_F(Lesson, ThePlayersCarIsNotAPass) {
    start(5);
    place_car({0, 0, 0});
    tw->run_frames(3);
    EXPECT_EQ(learn_car::count_pass, 0);
}

// The guide target stands on the first goal whose marker is still there, and the last goal once all
// are reached; a goal given a marker again is the next one again on that frame.
TEST(Guide, TheTargetStandsOnTheFirstGoalWithAMarkerAndFollowsMarkersComingAndGoing) {
    test::TestWorld tw;
    std::vector<eng::Object*> goals;
    auto* route_object = tw->create_object("route");
    auto* target = tw->create_object("target");
    auto* route = route_object->add_component<level_route>();
    route->guide_target = target->handle();
    for (int i = 0; i < 4; ++i) {
        goals.push_back(tw->create_object("goal " + std::to_string(i)));
        // Goals stand at x = 10, 20, 30 and 40, so the target's x alone tells which goal it is on.
        goals.back()->set_position({10.0f * float(i + 1), 0, 0});
        goals.back()->add_component<eng::MinimapMarker>();
        route->goals.push_back(goals.back()->handle());
    }
    // Declared outside the table because one step creates the object and later steps use it.
    eng::Object* spare = nullptr;
    // Takes off the first marker found on the goal, so the goal must have one when this is called.
    auto reach = [&](int i) { goals[std::size_t(i)]->get_component<eng::MinimapMarker>()->remove_marker(); };
    struct Step {
        const char* what;
        std::function<void()> act;
        float x; // where the target stands after the frame
    };
    // The steps run in order on one route and each starts from the state the last one left, so
    // moving or dropping a step changes what the later ones should expect.
    const std::vector<Step> steps = {
        {"at the start", [] {}, 10},
        {"the first reached", [&] { reach(0); }, 20},
        {"some frames on", [] {}, 20},
        {"the first marked again", [&] { goals[0]->add_component<eng::MinimapMarker>(); }, 10},
        {"the first reached again", [&] { reach(0); }, 20},
        {"the second reached", [&] { reach(1); }, 30},
        {"the third reached", [&] { reach(2); }, 40},
        {"all reached", [&] { reach(3); }, 40},
        {"the second marked again", [&] { goals[1]->add_component<eng::MinimapMarker>(); }, 20},
        {"the second reached again", [&] { reach(1); }, 40},
        // The goals passed so far are passed by without a look: each of these must still be seen.
        {"a passed goal's handle given a marked object",
         [&] {
             // Only the route's entry changes; the local goals[1] still points at the old object
             // at x = 20. The target has to go back to 5 although this place in the list was
             // already passed.
             auto* fresh = tw->create_object("fresh");
             fresh->set_position({5, 0, 0});
             fresh->add_component<eng::MinimapMarker>();
             route->goals[1] = fresh->handle();
         },
         5},
        {"that object reached",
         [&] { route->goals[1]->get_component<eng::MinimapMarker>()->remove_marker(); }, 40},
        {"the last goal gone: the one before it is the last left", [&] { tw->destroy(goals[3]); }, 30},
        {"a goal added after all, and a marked object that is no goal",
         [&] {
             // The new fifth goal at 50 is the only one in the route with a marker. The spare at 7
             // has one too but is not in the list, so it must not draw the target.
             auto* extra = tw->create_object("extra");
             extra->set_position({50, 0, 0});
             extra->add_component<eng::MinimapMarker>();
             route->goals.push_back(extra->handle());
             spare = tw->create_object("spare");
             spare->set_position({7, 0, 0});
             spare->add_component<eng::MinimapMarker>();
         },
         50},
        {"a passed goal marked by a marker switched on later",
         [&] {
             // The marker's presence decides, not whether it is enabled: the target goes back to
             // 30 even though the marker is switched off.
             auto* m = goals[2]->add_component<eng::MinimapMarker>();
             m->set_enabled(false);
         },
         30},
        {"that marker reached", [&] { reach(2); }, 50},
        {"a passed goal's handle pointed at an object already there",
         [&] { route->goals[0] = spare->handle(); }, 7},
        {"that goal given a second marker", [&] { spare->add_component<eng::MinimapMarker>(); }, 7},
        {"its first marker reached: the second keeps it the next",
         [&] { spare->get_component<eng::MinimapMarker>()->remove_marker(); }, 7},
        {"the second reached too", [&] { spare->get_component<eng::MinimapMarker>()->remove_marker(); }, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        tw->run_frames(2);
        // Exact comparison works here because the positions are small whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(target->position().x, s.x);
    }
}

} // namespace
