#include <gtest/gtest.h>

#include <functional>

#include "support/physics_world.h"

namespace {

using eng::Vec3;

// A resting static trigger three objects down (root -> parent -> zone), stepped long enough that the
// physics world stopped looking at it, then changed in one way: the next step must place it anew.
struct Chain {
    eng::Object* root;
    eng::Object* parent;
    eng::Object* zone;
    eng::Object* other; // a root elsewhere, to move things under
    eng::BoxCollider* box;
    eng::BoxCollider* beside; // a second zone on the same object
    eng::Object* elsewhere;   // a zone of its own, at rest too
    std::function<void()> step;
    std::function<void(eng::Object*)> destroy;
    std::function<void(eng::Component*)> remove;
};

struct Change {
    const char* name;
    std::function<void(Chain&)> apply;
};

class RestingStatic : public ::testing::TestWithParam<Change> {};

TEST_P(RestingStatic, IsPlacedAgainAfterAChange) {
    test::PhysicsTestWorld tw;
    Chain c;
    // The first collider of the world, so that the world's first placement can go.
    c.elsewhere = tw->create_object("elsewhere");
    c.elsewhere->set_position({0, 0, -20});
    c.elsewhere->add_component<eng::BoxCollider>()->is_trigger = true;
    c.root = tw->create_object("root");
    c.parent = tw->create_object("parent", c.root);
    c.zone = tw->create_object("zone", c.parent);
    c.other = tw->create_object("other");
    c.other->set_position({0, 0, 10});
    c.zone->set_local_position({1, 0, 0});
    c.box = c.zone->add_component<eng::BoxCollider>();
    c.box->is_trigger = true;
    c.box->size = {2, 2, 2};
    c.beside = c.zone->add_component<eng::BoxCollider>();
    c.beside->is_trigger = true;
    c.step = [&] { tw->frame(0.02f); };
    c.destroy = [&](eng::Object* o) { tw->destroy(o); };
    c.remove = [&](eng::Component* k) { tw->destroy(k); };
    for (int i = 0; i < 3; ++i)
        tw->frame(0.02f);

    GetParam().apply(c);
    tw->frame(0.02f);

    Vec3 lo, hi;
    c.box->bounds(lo, hi);
    Vec3 mid = (lo + hi) * 0.5f;
    Vec3 want = c.zone->transform_point(c.box->center());
    EXPECT_NEAR(mid.x, want.x, 1e-3f);
    EXPECT_NEAR(mid.y, want.y, 1e-3f);
    EXPECT_NEAR(mid.z, want.z, 1e-3f);
    // Guards against a case that changes nothing and so proves nothing.
    EXPECT_GT((want - Vec3{1, 0, 0}).length_sq(), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RestingStatic,
    ::testing::Values(Change{"OwnPosition",
                             [](Chain& c) {
                                 c.zone->set_local_position({3, 0, 0});
                             }},
                      Change{"ParentPosition",
                             [](Chain& c) {
                                 c.parent->set_position({0, 0, 5});
                             }},
                      Change{"RootPosition",
                             [](Chain& c) {
                                 c.root->set_local_position({0, 2, 0});
                             }},
                      Change{"ParentRotation",
                             [](Chain& c) {
                                 c.parent->set_local_euler({0, 90, 0});
                             }},
                      Change{"ParentScale",
                             [](Chain& c) {
                                 c.parent->set_local_scale({3, 1, 1});
                             }},
                      Change{"NewParent", [](Chain& c) { c.zone->set_parent(c.other); }},
                      // The moved subtree's new ancestors must report their own later moves too.
                      Change{"NewParentThenItMoves",
                             [](Chain& c) {
                                 c.parent->set_parent(c.other);
                                 c.step();
                                 c.other->set_position({0, 0, -10});
                             }},
                      Change{"Centre",
                             [](Chain& c) {
                                 c.box->set_center({0, 1, 0});
                             }},
                      // Zones that went while the others rested leave gaps that a later change must step
                      // over, not read.
                      Change{"CentreAfterAnotherZoneWent",
                             [](Chain& c) {
                                 c.destroy(c.elsewhere);
                                 c.step();
                                 c.box->set_center({0, 1, 0});
                             }},
                      Change{"RootPositionAfterAnotherZoneWent",
                             [](Chain& c) {
                                 c.destroy(c.elsewhere);
                                 c.step();
                                 c.root->set_local_position({0, 2, 0});
                             }},
                      Change{"OwnPositionAfterAZoneBesideWent",
                             [](Chain& c) {
                                 c.remove(c.beside);
                                 c.step();
                                 c.zone->set_local_position({3, 0, 0});
                             }},
                      Change{"ParentPositionAfterAZoneBesideWent",
                             [](Chain& c) {
                                 c.remove(c.beside);
                                 c.step();
                                 c.parent->set_position({0, 0, 5});
                             }}),
    [](const ::testing::TestParamInfo<Change>& i) { return std::string(i.param.name); });

} // namespace
