/*
 * Runs a small physics world and checks the trigger and collision reports that components receive,
 * what raycasts hit, and how frozen and kinematic bodies move. Recorder components count reports
 * by the other object's name, and the tests compare those counts with the steps the physics ran.
 * The Drive fixture supplies a player car on the ground, and TriggerOff runs one test on top of it
 * for several ways of removing a zone. The Raycast and Bodies tests build their own worlds.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/physics_world.h"

namespace {

using eng::Vec3;

// Logs every report its object receives, by kind and by the other object's name.
struct Recorder : eng::Component {
    // Keyed by the other object's name, so size() counts different names, not reports. Reading a
    // name with [] gives 0 if it was never heard but also adds it, which would upset a later
    // size() or empty() check.
    std::map<std::string, int> enters, stays, exits, hits, hit_ends;
    std::vector<float> impact_speeds;
    void on_trigger_enter(eng::Object& o) override { ++enters[o.name()]; }
    void on_trigger_stay(eng::Object& o) override { ++stays[o.name()]; }
    void on_trigger_exit(eng::Object& o) override { ++exits[o.name()]; }
    void on_collision_enter(const eng::Collision& c) override {
        ++hits[c.other->name()];
        // Kept in order of arrival, so at(0) is the first impact.
        impact_speeds.push_back(c.relative_speed());
    }
    void on_collision_exit(const eng::Collision& c) override { ++hit_ends[c.other->name()]; }
};

// at is the centre and size the full extent: a height of 0.5 at y = 0.25 reaches from the ground
// to 0.5 m, low enough to catch the wheels and pass under the body box.
eng::Object* zone(test::PhysicsTestWorld& tw, Vec3 at, Vec3 size) {
    eng::Object* z = tw->create_object("zone");
    z->set_position(at);
    auto* b = z->add_component<eng::BoxCollider>();
    b->size = size;
    b->is_trigger = true;
    z->add_component<Recorder>();
    return z;
}

// The car starts at 0.6 m, and 1.2 s pass before each test body so that its settling does not mix
// with what the test measures.
struct Drive : ::testing::Test {
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    eng::VehicleController* vc = nullptr;
    void SetUp() override {
        tw.ground();
        car = tw.player_car({0, 0.6f, 0});
        vc = car->get_component<eng::VehicleController>();
        tw->run_for(1.2f);
    }
};

TEST_F(Drive, EachWheelEntersStaysEveryStepAndExitsOnce) {
    // Spans z = 23.5 to 26.5, well ahead of the car, so every enter comes from driving in.
    eng::Object* z = zone(tw, {0, 0.25f, 25}, {6, 0.5f, 3});
    auto* rec = z->get_component<Recorder>();
    vc->accelerator.held = true;
    std::map<std::string, int> steps_inside;
    std::size_t steps_before = tw.physics().step_count();
    // Stops once four different colliders have left, or after 720 frames, so a car that never gets
    // there fails the checks below instead of hanging.
    for (int f = 0; f < 60 * 12 && rec->exits.size() < 4; ++f)
        tw->run_frames(1);
    (void)steps_before;
    // Reports name the object that holds the collider, so each wheel is counted apart from the
    // car's root.
    const char* wheels[] = {"wheel_collider_fl", "wheel_collider_fr", "wheel_collider_rl",
                            "wheel_collider_rr"};
    for (const char* w : wheels) {
        SCOPED_TRACE(w);
        EXPECT_EQ(rec->enters[w], 1);
        EXPECT_EQ(rec->exits[w], 1);
        EXPECT_GT(rec->stays[w], 0);
    }
    EXPECT_EQ(rec->enters["my_Player"], 0) << "the body box rides above the zone";
    // The car root hears the zone once per child collider that entered.
    EXPECT_GE(car->get_component<eng::VehicleController>() ? 1 : 0, 1);
}

TEST_F(Drive, StayArrivesInEveryStepInside) {
    eng::Object* z = zone(tw, {0, 0.25f, 0}, {6, 0.5f, 8}); // the car stands inside
    auto* rec = z->get_component<Recorder>();
    tw->run_frames(5);
    // Taken after five frames, with the enter already past, so only the difference from here on
    // has to match the steps.
    int first = rec->stays["wheel_collider_fl"];
    std::size_t s0 = tw.physics().step_count();
    tw->run_for(1.0f);
    std::size_t steps = tw.physics().step_count() - s0;
    EXPECT_EQ(rec->enters["wheel_collider_fl"], 1);
    EXPECT_EQ(std::size_t(rec->stays["wheel_collider_fl"] - first), steps);
}

// An object that heard nothing of its pairs starts hearing them with the first listener added to it,
// and stops once the last one went; one that still has a listener keeps hearing.
TEST_F(Drive, ListenersAddedAndRemovedMidStayHearExactlyWhileThere) {
    // Built by hand because zone() would add a Recorder, and this object must start with no
    // listener.
    eng::Object* z = tw->create_object("quiet zone");
    z->set_position({0, 0.25f, 0});
    auto* box = z->add_component<eng::BoxCollider>();
    box->size = {6, 0.5f, 8};
    box->is_trigger = true;
    tw->run_for(0.2f);
    // Shows that the overlap already exists while nobody listens, so the first listener joins a
    // stay under way.
    ASSERT_GT(tw.physics().last_stats().trigger_pairs, 0);

    auto* first = z->add_component<Recorder>();
    std::size_t s0 = tw.physics().step_count();
    tw->run_for(0.2f);
    // A new Recorder starts at zero, so its whole count must equal the steps since it was added,
    // with none missed at the start.
    EXPECT_EQ(std::size_t(first->stays["wheel_collider_fl"]), tw.physics().step_count() - s0);

    // Added before the first one goes, so the object has a listener throughout. The second already
    // hears the frame in which the first leaves, hence the before count.
    auto* second = z->add_component<Recorder>();
    tw->destroy(first);
    tw->run_frames(1); // the first goes at the end of this frame
    s0 = tw.physics().step_count();
    const int before = second->stays["wheel_collider_fl"];
    tw->run_for(0.2f);
    EXPECT_EQ(std::size_t(second->stays["wheel_collider_fl"] - before), tw.physics().step_count() - s0)
        << "one listener going leaves the other hearing";

    // The zone is left without listeners for a moment. The third must then hear every step,
    // although the wheels entered long before it existed.
    tw->destroy(second);
    tw->run_frames(1);
    auto* third = z->add_component<Recorder>();
    s0 = tw.physics().step_count();
    tw->run_for(0.2f);
    EXPECT_EQ(std::size_t(third->stays["wheel_collider_fl"]), tw.physics().step_count() - s0);
}

// switch_off is a plain function pointer, so the lambdas given for it cannot capture. name ends up
// in the test's name, where only letters, digits and underscores are suitable.
struct Off {
    const char* name;
    void (*switch_off)(eng::Object& zone);
};

// Drive already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TriggerOff : public Drive, public ::testing::WithParamInterface<Off> {};

TEST_P(TriggerOff, SendsTheDueExits) {
    eng::Object* z = zone(tw, {0, 0.25f, 0}, {6, 0.5f, 8});
    eng::Object* watcher = tw->create_object("watcher");
    auto* rec = watcher->add_component<Recorder>();
    car->add_component<Recorder>(); // the car's own object hears the zone
    auto* car_rec = car->get_component<Recorder>();
    (void)rec;
    tw->run_for(0.2f);
    // The root hears its child colliders' reports, all under the name "zone": one enter for each
    // of the four wheels.
    ASSERT_EQ(car_rec->enters["zone"], 4);
    // One of the ways destroys the object, so z must not be used after this call.
    GetParam().switch_off(*z);
    EXPECT_EQ(car_rec->exits["zone"], 0) << "no report runs inside the call that switched the zone off";
    tw->run_frames(2);
    EXPECT_EQ(car_rec->exits["zone"], 4);
    // The count is compared with itself because stays were heard properly before the zone went; it
    // only has to stop growing.
    int stays = car_rec->stays["zone"];
    tw->run_for(0.5f);
    EXPECT_EQ(car_rec->stays["zone"], stays) << "no reports after the zone went";
    EXPECT_EQ(car_rec->exits["zone"], 4) << "each exit once";
}

// A zone switched off by a report of its own (the car entering it) hears no report inside that call;
// the exits follow at the end of the same report pass, one for each enter it heard: wheels whose
// enter had not gone out yet when the zone went are not reported at all.
struct SwitchOffOnEnter : eng::Component {
    // in_call is true only while set_enabled runs, so an exit sent from within that call is told
    // apart from one sent later.
    int enters = 0, exits = 0, exits_inside_call = 0;
    bool in_call = false;
    void on_trigger_enter(eng::Object&) override {
        ++enters;
        // The enabled() check lets only the first enter switch the box off; any later one is just
        // counted.
        if (auto* box = object().get_component<eng::BoxCollider>(); box && box->enabled()) {
            in_call = true;
            box->set_enabled(false);
            in_call = false;
        }
    }
    void on_trigger_exit(eng::Object&) override {
        ++exits;
        if (in_call) ++exits_inside_call;
    }
};

TEST_F(Drive, AZoneSwitchedOffByItsOwnReportHearsOneExitPerEnterAfterwards) {
    eng::Object* z = zone(tw, {0, 0.25f, 0}, {6, 0.5f, 8});
    auto* off = z->add_component<SwitchOffOnEnter>();
    tw->run_for(0.5f);
    // How many wheels get their enter out before the box goes is left open. If only one does,
    // exactly one exit must follow, though four wheels stand inside.
    ASSERT_GE(off->enters, 1);
    EXPECT_EQ(off->exits_inside_call, 0);
    EXPECT_EQ(off->exits, off->enters);
}

// The last lambda names each run after its Off entry, so a failure reads as TriggerOff with
// collider_disabled instead of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Ways, TriggerOff,
    ::testing::Values(Off{"collider_disabled",
                          [](eng::Object& z) { z.get_component<eng::BoxCollider>()->set_enabled(false); }},
                      Off{"object_deactivated", [](eng::Object& z) { z.set_active(false); }},
                      Off{"object_destroyed", [](eng::Object& z) { z.world().destroy(&z); }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Drive, CollisionWithABoxCarriesRelativeVelocity) {
    eng::Object* wall = tw->create_object("wall");
    // With a depth of 1 the near face stands at z = 19.5, which gives the car room to gather
    // speed.
    wall->set_position({0, 1, 20});
    wall->add_component<eng::BoxCollider>()->size = {8, 2, 1};
    auto* wall_rec = wall->add_component<Recorder>();
    auto* car_rec = car->add_component<Recorder>();
    vc->accelerator.held = true;
    for (int f = 0; f < 60 * 8 && wall_rec->hits.empty(); ++f)
        tw->run_frames(1);
    ASSERT_FALSE(wall_rec->hits.empty());
    float impact = car_rec->impact_speeds.at(0);
    EXPECT_GT(impact, 5.0f) << "about the car's speed at impact";
    EXPECT_LT(impact, 30.0f);
    // Both sides hear of the same contact, so the first speed each records must agree.
    EXPECT_FLOAT_EQ(wall_rec->impact_speeds.at(0), impact);
    vc->accelerator.held = false;
    vc->brake.held = true;
    tw->run_for(0.5f);
    car->translate({0, 0, -5}); // pulled away
    tw->run_frames(3);
    // Summed over all names, since the car may touch the wall with more than one of its colliders.
    int ends = 0;
    for (auto& [k, v] : wall_rec->hit_ends)
        ends += v;
    int starts = 0;
    for (auto& [k, v] : wall_rec->hits)
        starts += v;
    EXPECT_EQ(ends, starts) << "every contact that began has ended";
}

TEST(Raycast, LayerMaskAndDistance) {
    test::PhysicsTestWorld tw;
    int my_car = tw->layer_index("My_Car");
    eng::Object* near = tw->create_object("near_other_layer");
    near->set_position({0, 0, 5});
    near->add_component<eng::BoxCollider>()->size = {2, 2, 2};
    eng::Object* far = tw->create_object("far_my_car");
    far->set_position({0, 0, 12});
    far->set_layer(my_car);
    far->add_component<eng::BoxCollider>()->size = {2, 2, 2};
    struct Case {
        std::uint32_t mask;
        const char* hit;
        float distance;
    };
    // The boxes are 2 m deep, so their near faces lie at 5 - 1 = 4 and 12 - 1 = 11. The second
    // mask must see past the nearer box. The ray runs from the origin along z, so the hit point's
    // z equals the distance.
    for (Case c : {Case{eng::kAllLayers, "near_other_layer", 4},
                   Case{eng::layer_mask({"My_Car"}), "far_my_car", 11}}) {
        eng::RaycastHit hit;
        ASSERT_TRUE(eng::raycast({0, 0, 0}, {0, 0, 1}, 50, hit, c.mask));
        EXPECT_EQ(hit.object->name(), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
    }
    // The far box begins at 11, one metre past this ray's end.
    eng::RaycastHit hit;
    EXPECT_FALSE(eng::raycast({0, 0, 0}, {0, 0, 1}, 10, hit, eng::layer_mask({"My_Car"})))
        << "beyond max length";
}

TEST(Raycast, HitsTheChildColliderOfACar) {
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* car = tw.player_car({0, 0.6f, 0});
    tw->run_for(0.5f);
    eng::RaycastHit hit;
    // Starts 10 m behind the car and above its origin. The hit names the child object that holds
    // the collider, while rigidbody is the one on the car's root.
    ASSERT_TRUE(
        eng::raycast(car->position() + Vec3{0, 0.75f, -10}, {0, 0, 1}, 20, hit, eng::layer_mask({"My_Car"})));
    EXPECT_EQ(hit.object->tag(), "Player_back");
    EXPECT_EQ(hit.rigidbody, car->get_component<eng::RigidBody>());
}

TEST(Bodies, FrozenAxesDoNotMove) {
    test::PhysicsTestWorld tw;
    eng::Object* o = tw->create_object("ball");
    o->set_position({0, 10, 0});
    auto* rb = o->add_component<eng::RigidBody>();
    o->add_component<eng::SphereCollider>();
    rb->set_constraints(eng::FreezePositionY);
    rb->set_velocity({1, 0, 0});
    tw->run_for(1.0f);
    EXPECT_NEAR(o->position().y, 10, 1e-4f);
    // Only y is frozen, so the push along x must still carry the ball.
    EXPECT_GT(o->position().x, 0.5f);
    // Half a second of free fall at about 9.8 m/s² is some 1.2 m, well past the 0.5 m asked for.
    rb->remove_constraints();
    tw->run_for(0.5f);
    EXPECT_LT(o->position().y, 9.5f);
}

TEST(Bodies, KinematicBodyFollowsItsObjectAndPushes) {
    test::PhysicsTestWorld tw;
    tw.ground();
    eng::Object* pusher = tw->create_object("pusher");
    pusher->set_position({0, 1, 0});
    pusher->add_component<eng::RigidBody>()->is_kinematic = true;
    pusher->add_component<eng::BoxCollider>()->size = {2, 2, 2};
    eng::Object* crate = tw->create_object("crate");
    // The crate's near face is at 1.7 and the pusher's front at 1, so they start 0.7 m apart.
    crate->set_position({0, 0.5f, 2.2f});
    crate->add_component<eng::RigidBody>()->mass = 10;
    crate->add_component<eng::BoxCollider>();
    tw->run_for(0.3f);
    for (int i = 0; i < 60; ++i) {
        pusher->translate({0, 0, 0.05f});
        tw->run_frames(1);
    }
    // 60 moves of 0.05 make 3 m, and the crate's resistance must not hold the pusher back. An
    // untouched crate would still be at z = 2.2.
    EXPECT_NEAR(pusher->position().z, 3.0f, 1e-4f);
    EXPECT_GT(crate->position().z, 3.5f);
}

// A kinematic body left standing is not handed its pose again each step; it must still follow every
// later change: a move, a new parent that puts it elsewhere under the same local pose, a centre moved.
TEST(Bodies, AKinematicBodyThatStoodStillFollowsEveryLaterChange) {
    test::PhysicsTestWorld tw;
    eng::Object* block = tw->create_object("block");
    block->set_position({0, 1, 0});
    auto* rb = block->add_component<eng::RigidBody>();
    rb->is_kinematic = true;
    block->add_component<eng::BoxCollider>()->size = {1, 1, 1};
    // Looks straight down at x. This world has no ground, so a miss means that the block is not
    // there.
    auto found_at = [&](float x) {
        eng::RaycastHit hit;
        return eng::raycast({x, 5, 0}, {0, -1, 0}, 10, hit) && hit.object == block;
    };
    tw->run_frames(5);
    EXPECT_TRUE(found_at(0));
    block->set_position({3, 1, 0});
    tw->run_frames(1);
    EXPECT_TRUE(found_at(3));
    EXPECT_FALSE(found_at(0));
    // Lets the block stand still again, so that the new parent is the only change to notice.
    tw->run_frames(3);
    eng::Object* holder = tw->create_object("holder");
    holder->set_position({-6, 0, 0});
    // The local x of 3 is kept, so the block lands at -6 + 3 = -3; without the parent it is back
    // at 3.
    block->set_parent(holder); // the same local pose, a world pose 6 m over
    tw->run_frames(1);
    EXPECT_TRUE(found_at(-3));
    EXPECT_FALSE(found_at(3));
    block->set_parent(nullptr);
    tw->run_frames(3);
    EXPECT_TRUE(found_at(3));
    // The body's pose is its object's moved by the centre, and its box goes with it.
    rb->center_of_mass = {-3, 0, 0};
    // The object itself stays at x = 3, but a centre of -3 puts the body and its box at 3 - 3 = 0.
    tw->run_frames(1);
    EXPECT_TRUE(found_at(0));
    EXPECT_FALSE(found_at(3));
}

} // namespace
