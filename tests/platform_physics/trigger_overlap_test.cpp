#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/physics_world.h"

namespace {

using eng::Vec3;

// Trigger pairs of boxes and spheres are answered by an overlap test instead of Bullet's contact points.
// The answer must be Bullet's: each case sets a body beside a 4 × 2 × 4 m box zone and asks both.

enum class Body { Box, Sphere, Car };
const char* name_of(Body b) {
    return b == Body::Box ? "box" : b == Body::Sphere ? "sphere" : "car";
}

struct Case {
    const char* name;
    Body body;
    float zone_yaw;  // degrees
    float body_yaw;  // degrees
    float gap;       // m between the body's near side and the zone's side along +X (negative: inside it)
    bool at_centre;  // the body stands in the middle of the zone instead
    bool expect;     // inside each other
};

constexpr float kZoneHalf = 2;                               // m, along X and Z
const float kCornerReach = kZoneHalf * std::sqrt(2.0f);     // m: the zone turned 45° reaches this far

eng::Object* make_body(test::PhysicsTestWorld& tw, Body kind) {
    if (kind == Body::Car) return tw.player_car({0, 0, 0});
    eng::Object* o = tw->create_object(name_of(kind));
    o->add_component<eng::RigidBody>()->use_gravity = false;
    if (kind == Body::Box)
        o->add_component<eng::BoxCollider>()->size = {1, 1, 1};
    else
        o->add_component<eng::SphereCollider>()->radius = 0.5f;
    return o;
}

// How far the body's parts reach toward -X from its origin (m), read from their bounds.
float reach_back(eng::Object& body) {
    std::vector<eng::Collider*> parts;
    body.get_components_in_children<eng::Collider>(parts);
    float lo = 1e9f;
    for (eng::Collider* c : parts) {
        if (c->is_trigger) continue;
        Vec3 a, b;
        c->bounds(a, b);
        lo = std::min(lo, a.x);
    }
    return body.position().x - lo;
}

class TriggerOverlap : public ::testing::TestWithParam<Case> {};

TEST_P(TriggerOverlap, AnswersAsBulletsContactTest) {
    const Case& k = GetParam();
    test::PhysicsTestWorld tw;
    tw.physics().set_gravity({0, 0, 0});
    eng::Object* zone = tw->create_object("zone");
    zone->set_position({0, 1, 0});
    zone->set_euler({0, k.zone_yaw, 0});
    auto* box = zone->add_component<eng::BoxCollider>();
    box->is_trigger = true;
    box->size = {2 * kZoneHalf, 2, 2 * kZoneHalf};

    eng::Object* body = make_body(tw, k.body);
    body->set_euler({0, k.body_yaw, 0});
    body->set_position({0, 0.9f, 0});
    tw->frame(0.02f); // builds the shapes
    eng::Collider* part = nullptr;
    std::vector<eng::Collider*> parts;
    body->get_components_in_children<eng::Collider>(parts);
    for (eng::Collider* c : parts)
        if (!c->is_trigger) part = c;
    ASSERT_NE(part, nullptr);

    if (!k.at_centre) {
        float side = k.zone_yaw == 0 ? kZoneHalf : kCornerReach;
        float x = side + reach_back(*body) + k.gap;
        body->set_position({x, 0.9f, 0});
        tw->frame(0.02f); // Bullet takes the body where code put it (it stands still: no gravity)
    }
    auto r = tw.physics().check_overlap(*box, *part);
    ASSERT_TRUE(r.overlap_known) << name_of(k.body);
    EXPECT_EQ(r.contact, k.expect) << "Bullet's contact test";
    EXPECT_EQ(r.overlap, r.contact) << "the overlap test disagrees with Bullet's contact test";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerOverlap,
    ::testing::Values(
        // name, body, zone yaw, body yaw, gap, at centre, inside
        Case{"BoxInside", Body::Box, 0, 0, 0, true, true}, Case{"SphereInside", Body::Sphere, 0, 0, 0, true, true},
        Case{"CarInside", Body::Car, 0, 0, 0, true, true},
        Case{"BoxAcrossTheEdge", Body::Box, 0, 0, -0.05f, false, true},
        Case{"SphereAcrossTheEdge", Body::Sphere, 0, 0, -0.05f, false, true},
        Case{"CarAcrossTheEdge", Body::Car, 0, 0, -0.05f, false, true},
        Case{"BoxTouchingTheEdge", Body::Box, 0, 0, 0, false, true},
        Case{"SphereTouchingTheEdge", Body::Sphere, 0, 0, 0, false, true},
        Case{"BoxApart", Body::Box, 0, 0, 0.1f, false, false},
        Case{"SphereApart", Body::Sphere, 0, 0, 0.1f, false, false},
        Case{"CarApart", Body::Car, 0, 0, 0.1f, false, false},
        Case{"BoxJustApart", Body::Box, 0, 0, 0.002f, false, false},
        // The zone turned 45°: its corner pokes into the body, or stops short of it.
        Case{"BoxAtTheRotatedZonesCorner", Body::Box, 45, 0, -0.3f, false, true},
        Case{"SphereAtTheRotatedZonesCorner", Body::Sphere, 45, 0, -0.3f, false, true},
        Case{"CarAtTheRotatedZonesCorner", Body::Car, 45, 0, -0.3f, false, true},
        Case{"BoxPastTheRotatedZonesCorner", Body::Box, 45, 0, 0.1f, false, false},
        Case{"SpherePastTheRotatedZonesCorner", Body::Sphere, 45, 0, 0.1f, false, false},
        Case{"CarPastTheRotatedZonesCorner", Body::Car, 45, 0, 0.1f, false, false},
        // Both turned: edge against edge.
        Case{"TurnedBoxAtTheRotatedZonesCorner", Body::Box, 45, 30, -0.2f, false, true},
        Case{"TurnedCarInsideTheRotatedZone", Body::Car, 45, 90, 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A car driving through a zone is reported in and out as before, while the pair keeps no contact
// manifold in Bullet (the car flies: nothing else touches it).
TEST(TriggerOverlapPairs, ReportWithoutContactManifolds) {
    test::PhysicsTestWorld tw;
    tw.physics().set_gravity({0, 0, 0});
    struct Count : eng::Component {
        int enters = 0, stays = 0, exits = 0;
        void on_trigger_enter(eng::Object&) override { ++enters; }
        void on_trigger_stay(eng::Object&) override { ++stays; }
        void on_trigger_exit(eng::Object&) override { ++exits; }
    };
    eng::Object* zone = tw->create_object("zone");
    zone->set_position({0, 1, 10});
    auto* box = zone->add_component<eng::BoxCollider>();
    box->is_trigger = true;
    box->size = {8, 2, 2};
    auto* count = zone->add_component<Count>();
    eng::Object* car = tw.player_car({0, 1, 0});
    auto* rb = car->get_component<eng::RigidBody>();
    tw->frame(0.02f);
    rb->set_velocity({0, 0, 10});
    std::size_t most_pairs = 0;
    for (int i = 0; i < 150; ++i) {
        tw->frame(0.02f);
        rb->set_velocity({0, 0, 10});
        most_pairs = std::max(most_pairs, tw.physics().last_stats().trigger_pairs);
        EXPECT_EQ(tw.physics().manifold_count(), 0u) << "step " << i;
    }
    EXPECT_GT(car->position().z, 20);
    EXPECT_GE(most_pairs, 1u);
    // Every part that overlapped went in once and came out once.
    EXPECT_GE(count->enters, 1);
    EXPECT_EQ(count->enters, count->exits);
    EXPECT_GT(count->stays, 0);
}

} // namespace
