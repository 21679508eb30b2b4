/*
 * Puts generated scenes through real frames to check how scripted road users, a hazard zone,
 * lesson actors and a head-light check react to the player's car. Helpers write the scene as JSON
 * text, a fixture builds it, and the tests then teleport objects, advance frames and read
 * component state back by object name. A scene must be built before anything is looked up in it,
 * and a frame must run after a teleport before its effect can be read. The lesson and head-light
 * tests also go through static state, which belongs to no scene object.
 */
#include "course/check_car.h"
#include "course/move_car.h"
#include "course/move_obj.h"
#include "course_fixture.h"
#include "gameplay/Rotator.h"
#include "platform/core/render.h"
#include "platform/pathmove/path_mover.h"
#include "scene_text.h"

namespace {

using namespace course_test;

// A scripted road user: body with wheel spinners, a path mover held still, a rider's animator.
std::string road_user(const std::string& name, const std::string& tag, const std::string& component, float x,
                      float z, bool kinematic, int wheels) {
    // The comma goes before each wheel but the first, so zero wheels still gives a valid empty
    // array.
    std::string w;
    for (int i = 0; i < wheels; ++i)
        w += std::string(i ? "," : "") + R"({"name": ")" + name + "_w" + std::to_string(i) +
             R"(", "components": {"Rotator": {"speed": 250, "ForwardX": true}}})";
    // An empty `component` leaves its entry out altogether, which is how HazardZone gets road
    // users without a script of their own. The wheels hang two levels below the root, under
    // `_body`, so a halt has to reach past the direct children.
    return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": )" + vec(x, 0, z) +
           R"(, "components": {"RigidBody": {"mass": 500, "use_gravity": false, "is_kinematic": )" +
           (kinematic ? "true" : "false") + R"(}, "BoxCollider": {"size": [1.8, 1.4, 3.6]},
              "PathMover": {"play_on_start": false, "snap_to_start": false}, "Animator": {})" +
           (component.empty() ? "" : R"(, ")" + component + R"(": {})") + R"(},
           "children": [{"name": ")" +
           name + R"(_body", "children": [)" + w + "]}]}";
}

class RoadUsers : public CourseWorld {
protected:
    // Wheel names begin with the user's name, so several road users can share a scene. `i` must
    // stay below the wheel count given to road_user, because the lookup result is used unchecked.
    float wheel(const std::string& user, int i) {
        return find((user + "_w" + std::to_string(i)).c_str())->get_component<Rotator>()->speed;
    }
    bool paused(const char* user) { return find(user)->get_component<eng::PathMover>()->paused(); }
    // The flag reads the opposite way to its name: these tests expect "cycle" to be true while the
    // rider stands and false once he rides on.
    bool rider_halted(const char* user) {
        return find(user)->get_component<eng::Animator>()->get_bool("cycle");
    }
    // Approaches in two steps with a frame after each, so the world first sees the car apart and
    // then touching. For z = 10 the car stands at 5.5 and then at 6.4. The user's box is 3.6 m
    // long and reaches 1.8 m towards the car, which leaves 1.8 m for the car's own front to cover.
    void nudge(float z) {
        place_car({0, 0, z - 4.5f});
        tw->run_frames(1);
        place_car({0, 0, z - 3.6f});
        tw->run_frames(1);
    }
};

TEST_F(RoadUsers, NudgedScriptedCarHaltsWithItsWheelsAndResumesWhenContactEnds) {
    build(doc({road_user("aiCar", "Untagged", "car_AI", 0, 10, false, 4)}));
    nudge(10);
    EXPECT_TRUE(paused("aiCar"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel("aiCar", i), 0);
    // Sixty metres away the contact is over; the frames that follow let the road user notice
    // before its state is read.
    place_car({0, 0, -50});
    tw->run_frames(2);
    EXPECT_FALSE(paused("aiCar"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel("aiCar", i), Rotator::kSpinning);
}

TEST_F(RoadUsers, NudgedCyclistStopsPedallingAndGoesOnAfterwards) {
    build(doc({road_user("cyclist", "Untagged", "bicycle_AI", 0, 10, false, 2)}));
    nudge(10);
    EXPECT_TRUE(paused("cyclist"));
    EXPECT_TRUE(rider_halted("cyclist"));
    EXPECT_EQ(wheel("cyclist", 0), 0);
    EXPECT_EQ(wheel("cyclist", 1), 0);
    place_car({0, 0, -50});
    tw->run_frames(2);
    EXPECT_FALSE(paused("cyclist"));
    EXPECT_FALSE(rider_halted("cyclist"));
    EXPECT_EQ(wheel("cyclist", 1), Rotator::kSpinning);
}

class HazardZone : public RoadUsers {
protected:
    // The zone is 6 m wide, so it ends 3 m from the origin, and road users waiting at x = 20, 30
    // and 40 are outside until ride_in moves them. They are kinematic, so physics does not push
    // them from where they are put.
    void SetUp() override {
        RoadUsers::SetUp();
        build(doc({trigger("Hazard", "bicycle_fail", "{}", 0, 0, 6),
                   road_user("bike1", "bi_cycle", "", 20, 0, true, 2),
                   road_user("bike2", "bi_cycle", "", 30, 0, true, 2),
                   road_user("aiCar", "car", "", 40, 0, true, 4)}));
    }
    // Jumps straight to the centre of the zone; the frame afterwards lets the trigger report the
    // entry.
    void ride_in(const char* user) {
        find(user)->set_position({0, 0, 0});
        tw->run_frames(1);
    }
};

TEST_F(HazardZone, TwoCyclistsLoseOnceOneSecondAfterTheFirstAndOnlyTheFirstGoes) {
    ride_in("bike1");
    const float first = now();
    EXPECT_TRUE(paused("bike1"));
    EXPECT_TRUE(rider_halted("bike1"));
    EXPECT_EQ(wheel("bike1", 0), 0);
    // With 0.2 s between the entries, a countdown restarted by the second cyclist would end near
    // 1.2 s and miss the 0.05 s tolerance below.
    run(0.2f);
    ride_in("bike2");
    EXPECT_FALSE(paused("bike2"));
    run_until([&] { return lost(); }, 2);
    EXPECT_NEAR(now() - first, 1.0f, 0.05f);
    EXPECT_FALSE(find("bike1")->active_self());
    EXPECT_TRUE(find("bike2")->active_self());
    // Runs on well past the one-second delay, so a second loss would show as another "lose" sound.
    run(2);
    EXPECT_EQ(sounds("lose"), 1);
}

TEST_F(HazardZone, ScriptedCarInTheZoneLosesToo) {
    ride_in("aiCar");
    EXPECT_TRUE(paused("aiCar"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel("aiCar", i), 0);
    run_until([&] { return lost(); }, 2);
    EXPECT_FALSE(find("aiCar")->active_self());
}

TEST_F(HazardZone, ThePlayersCarIsNoHazard) {
    place_car({0, 0, 0});
    // Twice the delay that follows a cyclist's entry, so a late loss would be caught too.
    run(2);
    EXPECT_FALSE(lost());
}

// The lesson actors face their way with their movers switched off until the trigger fires.
std::string actor(const std::string& name, float x) {
    // The id equals the name so that the trigger's "@man", "@cycle" and "@car" fields can refer to
    // the actors. The z of 30 is the baseline that moved() subtracts.
    return R"({"name": ")" + name + R"(", "id": ")" + name + R"(", "position": )" + vec(x, 0, 30) +
           R"(, "components": {"move_car": {"_speed": 2}, "Animator": {}}})";
}

class LessonActors : public CourseWorld {
protected:
    // The lesson number and the run choice are set before the build, so components can read them
    // as they start. The movers are switched off after it, so any later movement shows that the
    // trigger switched one on.
    void start(int lesson) {
        tw->prefs().set_int(keys::level_learn, lesson);
        select({false, false, false, true});
        build(doc(
            {trigger(
                 "Trigger", "move_obj",
                 R"({"show_panel": "@hint", "show_panel_2": "@hint2", "man": "@man", "cycle": "@cycle", "car": "@car"})"),
             hidden("hint"), hidden("hint2"), actor("man", 10), actor("cycle", 20), actor("car", 30)}));
        for (const char* a : {"man", "cycle", "car"})
            find(a)->get_component<move_car>()->set_enabled(false);
    }
    float moved(const char* a) { return find(a)->position().z - 30; }
};

TEST_F(LessonActors, EachLessonStartsItsOwnActor) {
    struct Case {
        int lesson;
        const char* moving; // nullptr: none
        const char* hint;
    };
    // Lesson 2 expects no reaction at all, while lesson 6 expects the second hint and no moving
    // actor.
    for (Case c : {Case{2, nullptr, nullptr}, Case{3, "car", "hint"}, Case{4, "man", "hint"},
                   Case{5, "cycle", "hint"}, Case{6, nullptr, "hint2"}}) {
        SCOPED_TRACE(c.lesson);
        start(c.lesson);
        run(1);
        EXPECT_FALSE(move_obj::move_man);
        place_car({0, 0, 0});
        run(1);
        // The signal also goes up in lesson 6, where nobody moves: an actor needs both the signal
        // and an enabled mover.
        EXPECT_EQ(move_obj::move_man, c.lesson != 2);
        for (const char* a : {"man", "cycle", "car"}) {
            const bool should = c.moving && std::string(a) == c.moving;
            // At `_speed` 2 one second gives 2 m; the tolerance of 0.1 m allows a start up to 0.05
            // s late.
            EXPECT_NEAR(moved(a), should ? 2.0f : 0.0f, 0.1f) << a;
        }
        EXPECT_EQ(shown("hint"), c.hint && std::string(c.hint) == "hint");
        EXPECT_EQ(shown("hint2"), c.hint && std::string(c.hint) == "hint2");
        if (c.lesson == 5) {
            // On this actor "cycle" is expected true after it has set off, unlike on the road
            // users above, where true goes with a halt.
            EXPECT_TRUE(find("cycle")->get_component<eng::Animator>()->get_bool("cycle"));
        }
        tw->load_scene_now("Sandbox");
    }
}

// The counterpart of the trigger test: here the mover is on and only the signal is missing. Two
// idle seconds would have shown as 4 m. Setting the flag by hand, without a trigger, is enough to
// start the actor.
TEST_F(LessonActors, EnabledActorWaitsForTheSignal) {
    start(4);
    find("man")->get_component<move_car>()->set_enabled(true);
    run(2);
    EXPECT_EQ(moved("man"), 0);
    move_obj::move_man = true;
    run(1);
    EXPECT_NEAR(moved("man"), 2.0f, 0.1f);
}

class HeadLightZone : public CourseWorld {
protected:
    std::vector<std::pair<float, int>> changes; // (seconds after entry, credit)
    // Records the credit over 15 s, longer than the latest payment expected here at 11.6 s.
    // `changes` is appended to and not cleared, so a second call in one test would mix two passes.
    void pass(bool lights, int credit_before) {
        build(doc(
            {trigger(
                 "Check", "check_car",
                 R"({"panel": "@notice", "panel_good": "@good2", "xp_headLight": "@bad2", "xp_headLightGood": "@goodNote"})"),
             hidden("notice"), hidden("good2"), hidden("bad2"), hidden("goodNote")}));
        set_credit(credit_before);
        dashboard::head_light = lights;
        place_car({0, 0, 0});
        tw->run_frames(1);
        // Time counts from the end of the entry frame, not from the teleport.
        const float t0 = now();
        EXPECT_TRUE(shown("notice"));
        int last = credit();
        while (now() - t0 < 15) {
            tw->run_frames(1);
            // Compares balances once a frame, so two bookings within one frame would appear as a
            // single entry holding the final balance.
            if (credit() != last) last = credit(), changes.push_back({now() - t0, last});
        }
    }
};

TEST_F(HeadLightZone, LightsOnPayTwoHundredTheLastHundredAtElevenPointSixSeconds) {
    pass(true, 0);
    // Must be an ASSERT: the lines below index both entries.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[0].first, 9.6f, 0.05f);
    EXPECT_EQ(changes[0].second, 100);
    EXPECT_NEAR(changes[1].first, 11.6f, 0.05f);
    EXPECT_EQ(changes[1].second, 200);
    EXPECT_FALSE(shown("bad2"));
}

TEST_F(HeadLightZone, LightsOffWithNoCreditEndsTwoHundredHigher) {
    pass(false, 0);
    ASSERT_FALSE(changes.empty());
    // From 500 the two deductions and two payments of 100 cancel out. Ending at 200 from zero
    // means the deductions left no trace on an empty balance.
    EXPECT_EQ(changes.back().second, 200);
    EXPECT_TRUE(shown("bad2"));
}

TEST_F(HeadLightZone, LightsOffDipsAndComesBack) {
    pass(false, 500);
    std::vector<int> seq;
    for (auto& c : changes)
        seq.push_back(c.second);
    EXPECT_EQ(seq, (std::vector<int>{400, 300, 400, 500}));
    EXPECT_NEAR(changes[0].first, 6.9f, 0.05f);
    EXPECT_NEAR(changes[1].first, 8.9f, 0.05f);
}

} // namespace
