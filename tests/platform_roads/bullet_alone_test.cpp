// The benchmarks' yardstick: steps of the game's Bullet world alone, and what is put back after them.
#include <gtest/gtest.h>

#include "platform/roads/bullet_alone.h"
#include "support/physics_world.h"

namespace {

using eng::Vec3;

struct BulletAlone : ::testing::Test {
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    eng::RigidBody* crate = nullptr;

    void SetUp() override {
        tw.ground();
        car = tw.player_car({0, 0.6f, 0});
        ASSERT_NE(car, nullptr);
        eng::Object* o = tw->create_object("crate");
        o->set_position({4, 3, 0});
        crate = o->add_component<eng::RigidBody>();
        o->add_component<eng::BoxCollider>();
        tw->run_for(1.5f); // the car settled on its wheels, the crate fallen
        auto* vc = car->get_component<eng::VehicleController>();
        vc->accelerator.held = true;
        tw->run_for(1.0f); // on the move
    }
    eng::RigidBody* car_body() const { return car->get_component<eng::RigidBody>(); }

    struct Motion {
        Vec3 car_v, car_w, crate_v;
    };
    Motion motion() const {
        return {car_body()->velocity(), car_body()->angular_velocity(), crate->velocity()};
    }
    // A lap of Bullet alone as the city benchmark runs it: the state saved, stepped, put back.
    Motion lap(const eng::SavedMotion& saved) {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(eng::step_bullet_alone(0.02f));
        Motion end = motion();
        saved.put_back();
        return end;
    }
};

void expect_same(Vec3 a, Vec3 b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(BulletAlone, EveryLapStartsFromTheGamesWorldAndLeavesItAsTheGameLeftIt) {
    const Motion before = motion();
    ASSERT_GT(before.car_v.length(), 1.0f) << "the car drives";
    const eng::SavedMotion saved;
    const Motion first = lap(saved);
    // Two seconds on without the game: the car has gone its own way in Bullet.
    EXPECT_GT((first.car_v - before.car_v).length(), 0.1f);
    // Put back to the bit.
    const Motion now = motion();
    expect_same(now.car_v, before.car_v, 0, "car's velocity put back");
    expect_same(now.car_w, before.car_w, 0, "car's turn put back");
    expect_same(now.crate_v, before.crate_v, 0, "crate's velocity put back");
    // A second lap starts where the first did, not where it ended, and so ends where it ended.
    const Motion second = lap(saved);
    expect_same(second.car_v, first.car_v, 1e-3f, "second lap's car");
    expect_same(second.crate_v, first.crate_v, 1e-3f, "second lap's crate");
    // The game goes on from its own world: its car is where its objects say, and it keeps driving.
    const Vec3 at = car->position();
    tw->frame(0.02f);
    EXPECT_LT(eng::distance(car->position(), at), 0.5f);
    EXPECT_GT(car_body()->velocity().length(), 1.0f);
}

TEST(BulletAloneWithoutPhysics, StepsNothing) {
    test::TestWorld tw;
    EXPECT_FALSE(eng::step_bullet_alone(0.02f));
    const eng::SavedMotion saved;
    saved.put_back(); // nothing to put back, and no fault
}

} // namespace
