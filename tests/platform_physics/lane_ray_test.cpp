#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/physics_world.h"

namespace {

using eng::Vec3;

// A ray that passes through meshes (what a traffic car casts along its lane) sees the bodies and the solid
// props, and answers as a ray that sees everything but the meshes would: same collider, same distance.
struct LaneRay : ::testing::Test {
    test::PhysicsTestWorld tw;
    int mesh_layer = 0;
    eng::Object* prop = nullptr;
    // Kept across the casts of a test, as a traffic car keeps its own.
    eng::RaySurroundings near;

    void SetUp() override {
        tw.physics().set_gravity({0, 0, 0});
        mesh_layer = tw->layer_index("My_Car");
        tw.ground()->set_layer(mesh_layer);
        // The road rising ahead: a ramp from z = 10 up to 4 m at z = 30.
        eng::Object* ramp = tw->create_object("ramp");
        ramp->set_layer(mesh_layer);
        auto* m = ramp->add_component<eng::MeshCollider>();
        m->vertices = {{-5, 0, 10}, {5, 0, 10}, {5, 4, 30}, {-5, 4, 30}};
        m->triangles = {0, 2, 1, 0, 3, 2};
        prop = solid<eng::BoxCollider>("cone", {2, 2.5f, 20}, nullptr); // standing on the ramp
        solid<eng::SphereCollider>("ball", {-2, 0.5f, 8}, nullptr);
        solid<eng::BoxCollider>("standing_car", {0, 0.7f, 40}, "kinematic");
        solid<eng::CapsuleCollider>("walker", {2, 1, 40}, "kinematic");
        solid<eng::BoxCollider>("crate", {-2, 0.5f, 40}, "dynamic");
        eng::Object* zone = tw->create_object("zone");
        zone->set_position({0, 0.5f, 5});
        auto* z = zone->add_component<eng::BoxCollider>();
        z->is_trigger = true;
        z->size = {10, 2, 2};
        tw->frame(0.02f);
    }

    template <class C> eng::Object* solid(const char* name, Vec3 at, const char* body) {
        eng::Object* o = tw->create_object(name);
        o->set_position(at);
        if (body) o->add_component<eng::RigidBody>()->is_kinematic = std::string(body) == "kinematic";
        o->add_component<C>();
        return o;
    }

    static const char* name_of(bool found, const eng::RaycastHit& h) {
        return found ? h.object->name().c_str() : "-";
    }

    // The lane ray, alone and with the surroundings kept from the casts before it, against the same ray
    // with the meshes' layer masked out.
    void expect_same_as_masked(Vec3 from, Vec3 dir, float length) {
        eng::RaycastQuery lane;
        lane.origin = from;
        lane.direction = dir;
        lane.max_distance = length;
        lane.hit_meshes = false;
        eng::RaycastQuery kept = lane;
        kept.surroundings = &near;
        eng::RaycastQuery masked = lane;
        masked.hit_meshes = true;
        masked.layer_mask = eng::kAllLayers & ~(1u << mesh_layer);
        eng::RaycastHit a, b, c;
        bool ha = eng::raycast(lane, a), hb = eng::raycast(masked, b), hc = eng::raycast(kept, c);
        ASSERT_EQ(ha, hb) << "from " << from.x << " " << from.y << " " << from.z << ": " << name_of(ha, a)
                          << " / " << name_of(hb, b);
        ASSERT_EQ(hc, hb) << "kept surroundings, from " << from.x << " " << from.y << " " << from.z << ": "
                          << name_of(hc, c) << " / " << name_of(hb, b);
        if (!ha) return;
        EXPECT_EQ(a.collider, b.collider);
        EXPECT_NEAR(a.distance, b.distance, 1e-4f);
        EXPECT_EQ(a.rigidbody, b.rigidbody);
        EXPECT_EQ(c.collider, b.collider);
        EXPECT_NEAR(c.distance, b.distance, 1e-4f);
    }
    // A car's look ahead: the ray moved on a little at a time along a line.
    void expect_same_as_masked_along(Vec3 from, Vec3 dir, float length, int casts) {
        for (int i = 0; i < casts; ++i)
            expect_same_as_masked(from + dir.normalized() * (0.2f * float(i)), dir, length);
    }
    void expect_same_as_masked_everywhere(std::uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(-4, 4), y(0.05f, 3), z(-5, 45), d(-1, 1);
        for (int i = 0; i < 400; ++i)
            expect_same_as_masked({x(rng), y(rng), z(rng)}, {d(rng), 0.2f * d(rng), d(rng)}, 30);
    }
    // The prop standing across `q`'s ray, switched off, on again, then destroyed: the ray must not see it
    // while it is off nor once it is gone.
    void expect_prop_gone_when_off_then_destroyed(const eng::RaycastQuery& q) {
        eng::RaycastHit hit;
        prop->set_active(false);
        EXPECT_FALSE(eng::raycast(q, hit));
        prop->set_active(true);
        ASSERT_TRUE(eng::raycast(q, hit));
        tw->destroy(prop);
        tw->frame(0.02f);
        EXPECT_FALSE(eng::raycast(q, hit));
    }
};

TEST_F(LaneRay, PassesThroughMeshesAndPlanesOnly) {
    struct Case {
        const char* what;
        Vec3 from, dir;
        bool hit_meshes;
        const char* hit; // "-" for nothing
        float distance;
    };
    const Case cases[] = {
        {"level ray over the flat road meets the rising road", {0, 0.6f, 0}, {0, 0, 1}, true, "ramp", 13},
        {"the lane ray climbs over it to the prop", {0, 0.6f, 0}, {0, 0, 1}, false, "-", 0},
        {"the lane ray meets the prop on the ramp", {2, 2.5f, 0}, {0, 0, 1}, false, "cone", 19.5f},
        {"a sphere", {-2, 0.5f, 0}, {0, 0, 1}, false, "ball", 7.5f},
        {"a kinematic body", {0, 0.7f, 32}, {0, 0, 1}, false, "standing_car", 7.5f},
        {"a capsule on a kinematic body", {2, 1, 32}, {0, 0, 1}, false, "walker", 7.5f},
        {"a dynamic body", {-2, 0.5f, 32}, {0, 0, 1}, false, "crate", 7.5f},
        {"down onto the ground plane", {0, 2, -3}, {0, -1, 0}, true, "Ground", 2},
        {"down through it", {0, 2, -3}, {0, -1, 0}, false, "-", 0},
        {"a trigger zone is passed through", {0, 0.5f, 0}, {0, 0, 1}, false, "-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::RaycastQuery q;
        q.origin = c.from;
        q.direction = c.dir;
        q.max_distance = 25;
        q.hit_meshes = c.hit_meshes;
        eng::RaycastHit hit;
        bool found = eng::raycast(q, hit);
        EXPECT_STREQ(name_of(found, hit), c.hit);
        if (found) {
            EXPECT_NEAR(hit.distance, c.distance, 0.05f);
        }
    }
}

TEST_F(LaneRay, KeepsItsSurroundingsAsTheRayMovesOnAndRefillsThemWhenPropsChange) {
    // Along the lane past the cone and the ball, and across it: a few fills for a hundred casts.
    expect_same_as_masked_along({2, 2.5f, -5}, {0, 0, 1}, 14, 100);
    expect_same_as_masked_along({-2, 0.5f, -5}, {0, 0.05f, 1}, 14, 100);
    expect_same_as_masked_along({-6, 1, 20}, {1, 0, 0.1f}, 14, 50);
    EXPECT_LT(near.refills(), 30u);
    // The cone moved into a lane whose surroundings are already kept: seen where it now stands.
    eng::RaycastQuery q;
    q.origin = {0, 0.6f, 0};
    q.max_distance = 25;
    q.hit_meshes = false;
    q.surroundings = &near;
    eng::RaycastHit hit;
    EXPECT_FALSE(eng::raycast(q, hit));
    const std::size_t filled = near.refills();
    EXPECT_FALSE(eng::raycast(q, hit));
    EXPECT_EQ(near.refills(), filled) << "the same ray again fills nothing";
    // A prop that comes into the lane after its surroundings were kept.
    eng::Object* barrel = solid<eng::BoxCollider>("barrel", {0, 0.5f, 12}, nullptr);
    tw->frame(0.02f);
    ASSERT_TRUE(eng::raycast(q, hit));
    EXPECT_EQ(hit.object, barrel);
    EXPECT_NEAR(hit.distance, 11.5f, 1e-3f);
    tw->destroy(barrel);
    tw->frame(0.02f);
    EXPECT_FALSE(eng::raycast(q, hit));
    prop->set_position({0, 0.5f, 8});
    tw->frame(0.02f);
    ASSERT_TRUE(eng::raycast(q, hit));
    EXPECT_EQ(hit.object, prop);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    // Switched off, then destroyed: gone from the kept surroundings too.
    expect_prop_gone_when_off_then_destroyed(q);
    expect_same_as_masked_along({0, 0.6f, -5}, {0, 0, 1}, 14, 100);
}

TEST_F(LaneRay, AnswersAsTheMaskedRayWhilePropsMoveAndGo) {
    expect_same_as_masked_everywhere(1);
    // A prop moved by code, across the lane.
    prop->set_position({0, 0.5f, 8});
    tw->frame(0.02f);
    eng::RaycastQuery q;
    q.origin = {0, 0.6f, 0};
    q.max_distance = 25;
    q.hit_meshes = false;
    eng::RaycastHit hit;
    ASSERT_TRUE(eng::raycast(q, hit));
    EXPECT_EQ(hit.object, prop);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    expect_same_as_masked_everywhere(2);
    expect_prop_gone_when_off_then_destroyed(q);
    expect_same_as_masked_everywhere(3);
}

} // namespace
