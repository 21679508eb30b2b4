#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/minimap/minimap.h"
#include "platform/pathmove/path_mover.h"
#include "platform/traffic/traffic_system.h"
#include "support/physics_world.h"

namespace {

using eng::Vec3;

TEST(PathMoverTest, PausedStaysPutAndResumesWhereItWas) {
    test::PhysicsTestWorld tw;
    tw.load(R"({"objects": [
      {"name": "path", "id": "path", "children": [
        {"name": "p0", "position": [0, 0, 0]}, {"name": "p1", "position": [0, 0, 20]}, {"name": "p2", "position": [20, 0, 20]}]},
      {"name": "walker", "components": {"PathMover": {"path_root": "@path", "speed": 2, "loop": false}}}
    ]})");
    eng::Object* w = tw->find_by_name("walker");
    auto* pm = w->get_component<eng::PathMover>();
    tw->run_for(2.0f);
    EXPECT_NEAR(w->position().z, 4, 0.1f);
    pm->pause();
    Vec3 at = w->position();
    tw->run_for(3.0f);
    EXPECT_EQ(w->position(), at);
    pm->resume();
    tw->run_for(1.0f);
    EXPECT_NEAR(w->position().z, at.z + 2, 0.1f);
    EXPECT_NEAR(angle_between(w->rotation(), eng::Quat::identity()), 0, 1.0f) << "faces along +Z";
    tw->run_for(30.0f);
    EXPECT_TRUE(pm->finished());
    EXPECT_NEAR(w->position().x, 20, 1e-3f);
}

TEST(PathMoverTest, LoopsBackToTheFirstPoint) {
    test::PhysicsTestWorld tw;
    tw.load(R"({"objects": [
      {"name": "a", "id": "a", "position": [0, 0, 0]}, {"name": "b", "id": "b", "position": [0, 0, 4]},
      {"name": "m", "components": {"PathMover": {"points": ["@a", "@b"], "speed": 4, "loop": true}}}
    ]})");
    eng::Object* m = tw->find_by_name("m");
    tw->run_for(1.5f); // 6 m: to b (4) and 2 back
    EXPECT_NEAR(m->position().z, 2, 0.1f);
    EXPECT_FALSE(m->get_component<eng::PathMover>()->finished());
}

struct Traffic : ::testing::Test {
    test::PhysicsTestWorld tw;
    int saved = eng::TrafficSystem::vehicle_count;
    ~Traffic() override { eng::TrafficSystem::vehicle_count = saved; }
    eng::TrafficGroup* group = nullptr;
    // A loop: `length` m straight on, 10 m across and back.
    void make(int count, int spacing = 20, int length = 400) {
        eng::TrafficSystem::vehicle_count = count;
        tw.ground();
        const std::string far = std::to_string(length);
        tw.load(R"({"objects": [
          {"name": "lane", "id": "lane", "children": [
            {"name": "a", "position": [0, 0, 0]}, {"name": "b", "position": [0, 0, )" + far + R"(]},
            {"name": "c", "position": [10, 0, )" + far + R"(]}, {"name": "d", "position": [10, 0, 0]}]},
          {"name": "traffic", "components": {"TrafficGroup": {"lanes": ["@lane"], "lane_speed": 8,
            "spacing": )" + std::to_string(spacing) + R"(}}}
        ]})");
        group = tw->find_by_name("traffic")->get_component<eng::TrafficGroup>();
        tw->run_frames(1);
    }
};

TEST_F(Traffic, SpawnsTheProcessWideCountAndDrivesAtLaneSpeed) {
    make(3);
    ASSERT_EQ(group->cars().size(), 3u);
    tw->run_for(4.0f);
    for (auto& h : group->cars()) {
        auto* tc = h->get_component<eng::TrafficCar>();
        ASSERT_NE(tc, nullptr);
        EXPECT_NEAR(tc->current_speed(), 8, 0.01f);
    }
}

// The car faces the leg it drives: it turns at every corner of the loop, and turned round by hand it
// turns back toward its heading.
TEST_F(Traffic, FacesEachLegOfItsLoopAndTurnsBackWhenTurnedByHand) {
    make(1, 20, 60);
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    auto heading = [&] { return (tc->lane.at(std::size_t(tc->target)) - car->position()).normalized(); };
    int samples = 0, facing = 0;
    for (int i = 0; i < 200; ++i) { // 20 s: more than one round of the 140 m loop
        tw->run_for(0.1f);
        ++samples;
        if (dot(car->forward(), heading()) > std::cos(0.35f)) ++facing;
    }
    EXPECT_GT(facing, samples * 3 / 4) << "faces its leg in " << facing << " of " << samples << " looks";
    // Mid-leg, turned to face back the way it came.
    for (int i = 0; i < 400 && (tc->target != 1 || (tc->lane[1] - car->position()).length() < 30); ++i)
        tw->run_for(0.1f);
    ASSERT_EQ(tc->target, 1);
    car->set_rotation(eng::Quat::look_rotation(-heading()));
    tw->run_for(1.0f);
    EXPECT_GT(dot(car->forward(), heading()), std::cos(0.1f));
}

TEST_F(Traffic, StopsBehindAnObstacleAndGoesOnWhenItIsGone) {
    make(1);
    eng::Object* car = group->cars().at(0).get();
    tw->run_for(1.0f);
    eng::Object* block = tw.player_car({0, 0.6f, car->position().z + 30});
    tw->run_for(8.0f);
    auto* tc = car->get_component<eng::TrafficCar>();
    EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
    float gap = block->position().z - car->position().z;
    EXPECT_GT(gap, 4.0f) << "no contact";
    EXPECT_LT(gap, 12.0f);
    block->set_active(false);
    tw->run_for(3.0f);
    EXPECT_NEAR(tc->current_speed(), 8, 0.01f);
}

// What can stand in a lane, 30 m ahead of a car on it: the car stops short of each and no contact.
TEST_F(Traffic, StopsForWhateverStandsInItsLane) {
    struct Case {
        const char* what;
        const char* body; // "dynamic", "kinematic" or none
        int shape;        // 0 box, 1 sphere, 2 capsule
    };
    const Case cases[] = {
        {"a standing car", "kinematic", 0},
        {"a pedestrian", "kinematic", 2},
        {"a crate that can be pushed", "dynamic", 0},
        {"a prop", nullptr, 0},
        {"a ball", nullptr, 1},
    };
    make(1);
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    tw->run_for(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Object* block = tw->create_object(c.what);
        block->set_position({0, 0.9f, car->position().z + 30});
        if (c.body) {
            auto* rb = block->add_component<eng::RigidBody>();
            rb->is_kinematic = std::string(c.body) == "kinematic";
            rb->mass = 500;
        }
        if (c.shape == 0) block->add_component<eng::BoxCollider>()->size = {1.5f, 1.8f, 1.5f};
        if (c.shape == 1) block->add_component<eng::SphereCollider>()->radius = 0.9f;
        if (c.shape == 2) block->add_component<eng::CapsuleCollider>()->height = 1.8f;
        tw->run_for(8.0f);
        EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
        EXPECT_TRUE(tc->blocked());
        float gap = block->position().z - car->position().z;
        EXPECT_GT(gap, 3.0f) << "no contact";
        EXPECT_LT(gap, 12.0f);
        tw->destroy(block);
        tw->run_for(3.0f);
        EXPECT_NEAR(tc->current_speed(), 8, 0.01f) << "on its way once it is gone";
    }
}

// The car looks ahead every few steps while nothing is near. Something that comes into its lane just
// after a look (the player's car pulling out), at any step before the next one, is stopped for short of
// contact all the same; once seen within what the car needs to stop, it looks every step; and standing
// behind it, it looks every step, so it goes on once it is gone.
TEST_F(Traffic, StopsForWhatComesIntoItsLaneBetweenTwoLooks) {
    make(1, 20, 4000); // straight on all the way
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    const int round = int(tc->look_every / 0.02f + 0.5f);
    ASSERT_GT(round, 1) << "the car looks every step: nothing comes between two looks";
    tw->run_for(3.0f); // up to lane speed
    for (float ahead : {9.0f, 6.0f}) // m from the bumper to the side of the car that pulls out
        for (int after = 0; after < round; ++after) {
            SCOPED_TRACE(std::to_string(ahead) + " m ahead, " + std::to_string(after) + " steps after a look");
            for (std::size_t looks = tc->looks(); tc->looks() == looks;)
                tw->frame(0.02f);
            const std::size_t looked = tc->looks();
            for (int i = 0; i < after; ++i)
                tw->frame(0.02f);
            EXPECT_EQ(tc->looks(), looked) << "came in between two looks";
            ASSERT_NEAR(tc->current_speed(), 8, 0.01f);
            // A car broadside across the lane, there at once.
            eng::Object* block = tw->create_object("pulling out");
            block->set_position({0, 0.7f, car->position().z + tc->front_offset + ahead + 0.9f});
            block->add_component<eng::RigidBody>()->is_kinematic = true;
            block->add_component<eng::BoxCollider>()->size = {4.2f, 1.4f, 1.8f};
            const float side = block->position().z - 0.9f;
            bool seen = false;
            int unlooked_near = 0;
            for (int i = 0; i < 300; ++i) {
                const float v = tc->current_speed();
                const bool near = side - (car->position().z + tc->front_offset) <
                                  v * v / (2 * tc->deceleration) + tc->stop_distance;
                const std::size_t looks = tc->looks();
                tw->frame(0.02f);
                if (seen && near && tc->looks() == looks) ++unlooked_near;
                seen = seen || tc->looks() != looks;
            }
            EXPECT_EQ(unlooked_near, 0) << "steps near it without a look";
            EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
            EXPECT_TRUE(tc->blocked());
            float gap = block->position().z - car->position().z;
            EXPECT_GT(gap, 4.0f) << "no contact";
            const std::size_t standing = tc->looks();
            tw->run_for(0.5f);
            EXPECT_GE(tc->looks(), standing + 24) << "standing behind something, it looks every step";
            tw->destroy(block);
            tw->run_for(3.0f);
            EXPECT_NEAR(tc->current_speed(), 8, 0.01f) << "on its way once it is gone";
        }
}

// What the car saw is carried forward between its looks, nearer by the way driven since: it brakes for
// a standing obstacle step for step as a car that looks every step does, and stands where that car
// stands, wherever the obstacle stands between two of its looks. Once the obstacle is within what it
// needs to stop, it looks every step.
TEST_F(Traffic, BrakesAndStandsAsACarLookingEveryStepDoes) {
    constexpr int kSteps = 600;
    const float look_every = eng::TrafficCar{}.look_every;
    const int round = int(look_every / 0.02f + 0.5f);
    // Placed a step's way at lane speed further on each time, so the crate comes into range at each of
    // the steps between two looks.
    for (int place = 0; place < round; ++place) {
        const float crate_z = 60 + 8 * 0.02f * float(place);
        const float near_face = crate_z - 0.75f;
        SCOPED_TRACE("crate at " + std::to_string(crate_z));
        std::vector<float> speeds[2];
        float stood[2] = {};
        const float every[2] = {0, look_every};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("looking every " + std::to_string(every[k]) + " s");
            test::PhysicsTestWorld w;
            eng::TrafficSystem::vehicle_count = 1;
            w.ground();
            w.load(R"({"objects": [
              {"name": "lane", "id": "lane", "children": [
                {"name": "a", "position": [0, 0, 0]}, {"name": "b", "position": [0, 0, 400]},
                {"name": "c", "position": [10, 0, 400]}, {"name": "d", "position": [10, 0, 0]}]},
              {"name": "traffic", "components": {"TrafficGroup": {"lanes": ["@lane"], "lane_speed": 8}}},
              {"name": "crate", "components": {"BoxCollider": {"size": [1.5, 1.8, 1.5]}}}
            ]})");
            w->find_by_name("crate")->set_position({0, 0.9f, crate_z});
            w->run_frames(1);
            auto* g = w->find_by_name("traffic")->get_component<eng::TrafficGroup>();
            eng::Object* car = g->cars().at(0).get();
            auto* tc = car->get_component<eng::TrafficCar>();
            tc->look_every = every[k];
            int unlooked_near = 0;
            for (int i = 0; i < kSteps; ++i) {
                const float v = tc->current_speed();
                const float gap = near_face - (car->position().z + tc->front_offset);
                const bool near = gap < v * v / (2 * tc->deceleration) + tc->stop_distance;
                const std::size_t looks = tc->looks();
                w->frame(0.02f);
                if (near && tc->looks() == looks) ++unlooked_near;
                speeds[k].push_back(tc->current_speed());
            }
            EXPECT_EQ(unlooked_near, 0) << "steps near the crate without a look";
            EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
            stood[k] = car->position().z;
        }
        ASSERT_EQ(speeds[0].size(), speeds[1].size());
        for (std::size_t i = 0; i < speeds[0].size(); ++i)
            ASSERT_NEAR(speeds[1][i], speeds[0][i], 0.01f) << "step " << i;
        EXPECT_NEAR(stood[1], stood[0], 0.01f);
        EXPECT_LT(stood[0], near_face - 2.1f - 3) << "short of the crate";
    }
}

// The player's car can pull out right in front of a traffic car at any step: while it is within reach,
// the car looks every step, and stops short of it as a car looking every step does, however soon after
// a look it comes.
TEST_F(Traffic, LooksEveryStepWhileThePlayersCarIsWithinReach) {
    make(1, 20, 4000); // straight on all the way
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    const int round = int(tc->look_every / 0.02f + 0.5f);
    // Parked beside the lane far ahead, settled on its wheels.
    eng::Object* player = tw.player_car({8, 0.6f, 200}, 90);
    tw->run_for(3.0f);
    const float parked_y = player->position().y;
    const eng::Quat broadside = player->rotation();
    for (int after = 0; after < round; ++after) {
        SCOPED_TRACE(std::to_string(after) + " steps after a look");
        player->set_position({8, parked_y, car->position().z + 80});
        tw->run_for(3.0f); // back up to lane speed
        for (std::size_t looks = tc->looks(); tc->looks() == looks;)
            tw->frame(0.02f);
        for (int i = 0; i < after; ++i)
            tw->frame(0.02f);
        ASSERT_NEAR(tc->current_speed(), 8, 0.01f);
        // Pulls out broadside 1.2 m from the bumper: less than the way the car drives in one round.
        player->set_position({0, parked_y, car->position().z + tc->front_offset + 1.2f + 0.9f});
        player->set_rotation(broadside);
        const std::size_t looks = tc->looks();
        tw->frame(0.02f);
        EXPECT_EQ(tc->looks(), looks + 1) << "looked at once";
        tw->run_for(1.0f);
        EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
        float gap = player->position().z - car->position().z;
        EXPECT_GT(gap, 4.0f) << "no contact";
        for (int i = 0; i < 25; ++i) {
            const std::size_t before = tc->looks();
            tw->frame(0.02f);
            EXPECT_EQ(tc->looks(), before + 1) << "the player's car within reach: a look every step";
        }
    }
}

// A pedestrian on a crossing can step into the lane at any step, as the player's car can pull out: from
// the step it comes on its path, while it is within reach the car looks every step, and it stands short
// of the pedestrian in its lane however soon after one of the car's looks the pedestrian appeared.
TEST_F(Traffic, LooksEveryStepWhileSomeoneOnAPathIsWithinReach) {
    make(1, 20, 4000); // straight on all the way
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    const int round = int(tc->look_every / 0.02f + 0.5f);
    for (int after = 0; after < round; ++after) {
        SCOPED_TRACE(std::to_string(after) + " steps after a look");
        tw->run_for(4.0f); // up to lane speed
        for (std::size_t looks = tc->looks(); tc->looks() == looks;)
            tw->frame(0.02f);
        for (int i = 0; i < after; ++i)
            tw->frame(0.02f);
        ASSERT_NEAR(tc->current_speed(), 8, 0.01f);
        // From the kerb 1.5 m off the lane's middle into the lane, 15 m ahead of the bumper, and stays.
        const float z = car->position().z + tc->front_offset + 15;
        eng::Object* path = tw->create_object("crossing");
        tw->create_object("kerb", path)->set_position({1.5f, 0.9f, z});
        tw->create_object("lane", path)->set_position({0, 0.9f, z});
        eng::Object* walker = tw->create_object("walker");
        walker->set_position({1.5f, 0.9f, z});
        walker->add_component<eng::RigidBody>()->is_kinematic = true;
        walker->add_component<eng::BoxCollider>()->size = {0.6f, 1.8f, 0.6f};
        auto* mover = walker->add_component<eng::PathMover>();
        mover->path_root = path->handle();
        mover->speed = 1.5f;
        mover->loop = false;
        for (int i = 0; i < 25; ++i) {
            const std::size_t before = tc->looks();
            tw->frame(0.02f);
            EXPECT_EQ(tc->looks(), before + 1) << "someone on a path within reach: a look every step";
        }
        tw->run_for(2.0f);
        EXPECT_NEAR(tc->current_speed(), 0, 0.01f);
        EXPECT_GT(z - 0.3f - (car->position().z + tc->front_offset), 2.0f) << "no contact";
        tw->destroy(walker);
        tw->destroy(path);
    }
}

// Cars that see nothing near look in turn: the group's cars are spread over the steps of a look, so no
// step casts all their rays, and none of them goes longer than its look interval without one.
TEST_F(Traffic, CarsLookInTurn) {
    make(8, 40);
    std::vector<eng::TrafficCar*> cars;
    for (auto& h : group->cars())
        cars.push_back(h->get_component<eng::TrafficCar>());
    const int round = int(cars.at(0)->look_every / 0.02f + 0.5f);
    tw->run_for(3.0f); // up to lane speed
    std::vector<std::size_t> last(cars.size());
    std::vector<int> since(cars.size(), 0);
    for (std::size_t i = 0; i < cars.size(); ++i)
        last[i] = cars[i]->looks();
    std::size_t most_in_a_step = 0;
    for (int step = 0; step < 4 * round; ++step) {
        tw->frame(0.02f);
        std::size_t looked = 0;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            ASSERT_NEAR(cars[i]->current_speed(), 8, 0.01f) << "nothing in the way";
            if (cars[i]->looks() != last[i]) {
                ++looked, since[i] = 0;
            } else {
                EXPECT_LT(++since[i], round) << "car " << i << " went a whole round without a look";
            }
            last[i] = cars[i]->looks();
        }
        most_in_a_step = std::max(most_in_a_step, looked);
    }
    EXPECT_LE(most_in_a_step, (cars.size() + std::size_t(round) - 1) / std::size_t(round));
}

// A lane over flat road that then climbs: the road rising ahead is no obstacle.
TEST_F(Traffic, ClimbsTheRoadRisingAheadWithoutStopping) {
    eng::TrafficSystem::vehicle_count = 1;
    tw.ground();
    tw.load(R"({"objects": [
      {"name": "hill", "components": {"MeshCollider": {
        "vertices": [[-6, 0, 40], [6, 0, 40], [6, 12, 100], [-6, 12, 100], [-6, 12, 400], [6, 12, 400]],
        "triangles": [0, 2, 1, 0, 3, 2, 3, 5, 2, 3, 4, 5]}}},
      {"name": "lane", "id": "lane", "children": [
        {"name": "a", "position": [0, 0, 0]}, {"name": "b", "position": [0, 0, 40]},
        {"name": "c", "position": [0, 12, 100]}, {"name": "d", "position": [0, 12, 400]}]},
      {"name": "traffic", "components": {"TrafficGroup": {"lanes": ["@lane"], "lane_speed": 8}}}
    ]})");
    tw->run_frames(1);
    group = tw->find_by_name("traffic")->get_component<eng::TrafficGroup>();
    eng::Object* car = group->cars().at(0).get();
    auto* tc = car->get_component<eng::TrafficCar>();
    float slowest = 1e9f;
    for (int i = 0; i < 1500 && car->position().z < 120; ++i) {
        tw->frame(0.02f);
        if (i > 150) slowest = std::min(slowest, tc->current_speed());
    }
    EXPECT_GT(car->position().z, 120) << "over the brow and on";
    EXPECT_GT(slowest, 7.9f) << "at lane speed all the way up";
}

TEST_F(Traffic, SwitchingTheGroupOffRemovesItsCars) {
    make(4);
    std::vector<eng::Handle<eng::Object>> cars = group->cars();
    group->object().set_active(false);
    tw->run_frames(1);
    for (auto& h : cars)
        EXPECT_FALSE(h);
    EXPECT_TRUE(group->cars().empty());
}

TEST(MinimapTest, MarkersSwitchOnAndAreRemovedAtOnce) {
    test::PhysicsTestWorld tw;
    tw.load(R"({"objects": [
      {"name": "cp1", "components": {"MinimapMarker": {}}},
      {"name": "cp2", "components": {"MinimapMarker": {}}}
    ]})");
    auto* m1 = tw->find_by_name("cp1")->get_component<eng::MinimapMarker>();
    auto* m2 = tw->find_by_name("cp2")->get_component<eng::MinimapMarker>();
    m2->set_enabled(false);
    EXPECT_EQ(eng::Minimap::live_markers(), std::vector<eng::MinimapMarker*>{m1});
    m1->remove_marker();
    EXPECT_TRUE(eng::Minimap::live_markers().empty()) << "gone in the same frame";
    m1->remove_marker(); // again: nothing
    m2->set_enabled(true);
    EXPECT_EQ(eng::Minimap::live_count(), 1u);
    tw->run_frames(1);
    EXPECT_EQ(tw->find_by_name("cp1")->get_component<eng::MinimapMarker>(), nullptr);
}

} // namespace
