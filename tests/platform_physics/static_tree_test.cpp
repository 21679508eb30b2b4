#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_world.h"

namespace {

using eng::Vec3;

// The broadphase tree of resting colliders is built once after a scene's statics arrive and again only
// when more statics come: not for moving bodies, not for a static that is moved, not every step.
struct StaticTree : ::testing::Test {
    test::PhysicsTestWorld tw;
    eng::Object* mover = nullptr;
    int next_zone = 0;

    void SetUp() override {
        tw.physics().set_gravity({0, 0, 0});
        tw.ground(); // an endless plane among the statics: its bounds are unbounded
        mover = tw->create_object("mover");
        mover->add_component<eng::RigidBody>()->is_kinematic = true;
        mover->add_component<eng::BoxCollider>()->size = {1, 1, 1};
    }
    // Zones listed in road order, each beside the last, as a level file lists them.
    void add_zones(int n) {
        for (int i = 0; i < n; ++i, ++next_zone) {
            eng::Object* z = tw->create_object("zone_" + std::to_string(next_zone));
            z->set_position({0, 1, 4.0f * float(next_zone)});
            auto* b = z->add_component<eng::BoxCollider>();
            b->is_trigger = true;
            b->size = {14, 3, 2};
        }
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            mover->set_position(mover->position() + Vec3{0, 0, 0.5f});
            tw->frame(0.02f);
        }
    }
    std::size_t rebuilds() const { return tw.physics().static_tree_rebuilds(); }
    // A balanced tree of n leaves: a small multiple of log2(n), far from the n / 2 of a chain.
    static int balanced_depth(int n) { return int(3 * std::ceil(std::log2(double(n)))); }
};

TEST_F(StaticTree, MovingBodiesNeverRebuildIt) {
    steps(20);
    EXPECT_EQ(rebuilds(), 1u) << "once for the ground, then never";
}

TEST_F(StaticTree, IsRebuiltOnceAfterStaticsArriveAndOnceMoreWhenMoreArrive) {
    add_zones(400);
    steps(10);
    EXPECT_EQ(rebuilds(), 1u) << "the zones and the ground arrived together";
    EXPECT_LE(tw.physics().static_tree_depth(), balanced_depth(400));
    steps(30);
    EXPECT_EQ(rebuilds(), 1u) << "rebuilt again with no new statics";

    // A resting static moved by code is re-bounded, not a reason to rebuild.
    tw->find_by_name("zone_7")->set_position({30, 1, 28});
    steps(10);
    EXPECT_EQ(rebuilds(), 1u);

    add_zones(600);
    steps(10);
    EXPECT_EQ(rebuilds(), 2u);
    EXPECT_LE(tw.physics().static_tree_depth(), balanced_depth(1000));
    steps(30);
    EXPECT_EQ(rebuilds(), 2u);
}

} // namespace
