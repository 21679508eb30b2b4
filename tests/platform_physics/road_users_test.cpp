#include <gtest/gtest.h>

#include <algorithm>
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
    void make(int count) {
        eng::TrafficSystem::vehicle_count = count;
        tw.ground();
        tw.load(R"({"objects": [
          {"name": "lane", "id": "lane", "children": [
            {"name": "a", "position": [0, 0, 0]}, {"name": "b", "position": [0, 0, 400]},
            {"name": "c", "position": [10, 0, 400]}, {"name": "d", "position": [10, 0, 0]}]},
          {"name": "traffic", "components": {"TrafficGroup": {"lanes": ["@lane"], "lane_speed": 8, "spacing": 20}}}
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
