/*
 * Checks three small components: spawn_player moves the player's car to its own place, reset_pos
 * puts a local pose back on every enable, and dont keeps its object when the scene changes. Each
 * test loads a small scene from JSON, runs the frames the component needs and reads the objects
 * back. Tolerances are wide where physics runs and tight in a plain TestWorld, which has none.
 */
#include <gtest/gtest.h>

#include "support/physics_world.h"
#include "vehicle/dont.h"
#include "vehicle/reset_pos.h"
#include "vehicle/spawn_player.h"

namespace {

using eng::Vec3;

TEST(SpawnPlayer, PutsTheCarBelowThePointWithItsRotationAndKeepsVelocity) {
    test::PhysicsTestWorld tw;
    eng::Object* car = tw.player_car({50, 5, 50});
    auto* rb = car->get_component<eng::RigidBody>();
    rb->set_velocity({0, 0, 3});
    tw.load(R"({"objects": [{"name": "spawn", "position": [10, 2, -4], "rotation": [12, 40, 0],
                              "components": {"spawn_player": {}}}]})");
    eng::Object* sp = tw->find_by_name("spawn");
    tw->run_frames(1); // start plans the spawn
    tw->run_frames(1);
    EXPECT_EQ(sp->get_component<spawn_player>()->player.get(), car);
    // Checked before the physics moves it on: the pose the spawn wrote.
    EXPECT_NEAR(angle_between(car->rotation(), sp->rotation()), 0, 1.0f);
    EXPECT_NEAR(car->position().x, 10, 0.2f);
    EXPECT_NEAR(car->position().z, -4, 0.2f);
    // The car lands slightly below the point: 2 - 0.34 = 1.66, give or take what the physics adds
    // in these frames.
    EXPECT_NEAR(car->position().y, 2 - 0.34f, 0.2f);
    EXPECT_GT(rb->velocity().length(), 1.0f) << "velocity kept";
}

// Both points move the same car. The one listed second has the final word, so the car ends at x =
// -10 and not at 10.
TEST(SpawnPlayer, TheLastSpawnDecides) {
    test::PhysicsTestWorld tw;
    eng::Object* car = tw.player_car({0, 5, 0});
    tw.load(R"({"objects": [
      {"name": "s1", "position": [10, 1, 0], "components": {"spawn_player": {}}},
      {"name": "s2", "position": [-10, 1, 0], "components": {"spawn_player": {}}}]})");
    tw->run_frames(3);
    EXPECT_NEAR(car->position().x, -10, 0.2f);
}

TEST(SpawnPlayer, ExactPoseWithoutPhysics) {
    test::TestWorld tw; // no physics: the pose stays exactly as written
    tw.load(R"({"objects": [
      {"name": "car", "tag": "my_Player"},
      {"name": "spawn", "position": [1, 3, 2], "rotation": [5, 90, 0], "components": {"spawn_player": {}}}]})");
    tw->run_frames(2);
    eng::Object* car = tw->find_by_name("car");
    EXPECT_NEAR(car->position().y, 3 - spawn_player::kDropBelow, 1e-5f);
    EXPECT_NEAR(car->position().x, 1, 1e-5f);
    EXPECT_NEAR(angle_between(car->rotation(), eng::Quat::euler(5, 90, 0)), 0, 1e-3f);
}

TEST(ResetPos, RestoresTheLocalPoseOnEveryEnable) {
    test::TestWorld tw;
    tw.load(R"({"objects": [{"name": "seat", "position": [3, 3, 3], "children": [
      {"name": "driver", "position": [1, 1, 1], "components": {"reset_pos": {}}}]}]})");
    eng::Object* d = tw->find_by_name("seat")->find_child("driver");
    // The first pass checks the enable that comes with loading, which replaces the position of 1,
    // 1, 1 from the scene. The pose is then spoiled and the object switched off and on, so the
    // second pass holds only if enabling resets it again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(d->local_position(), reset_pos::kLocalPosition);
        EXPECT_NEAR(angle_between(d->local_rotation(), eng::Quat::euler(reset_pos::kLocalEuler)), 0, 1e-3f);
        d->set_local_position({9, 9, 9});
        d->set_active(false);
        d->set_active(true);
    }
}

TEST(Dont, KeepsItsObjectAcrossSceneLoads) {
    test::TestWorld tw;
    tw.load(R"({"objects": [{"name": "keeper", "components": {"dont": {}}}, {"name": "plain"}]})");
    tw->load_scene("Sandbox");
    // The scene change is only requested above; these frames let it take place. The plain object
    // is the counter-check: its absence proves that the old scene was cleared.
    tw->run_frames(2);
    EXPECT_NE(tw->find_by_name("keeper"), nullptr);
    EXPECT_EQ(tw->find_by_name("plain"), nullptr);
}

} // namespace
