/*
 * Runs test worlds with real physics, places a ground and a car in them, and folds body poses into
 * one number. Driving input and control scheme are static, shared by every world in the process,
 * so construction resets both and destruction clears the input again.
 */
#include "support/physics_world.h"

#include <cstring>
#include <utility>
#include <gtest/gtest.h>

namespace test {

PhysicsTestWorld::PhysicsTestWorld(std::string content) : TestWorld(std::move(content)) {
    world->set_physics(eng::make_physics_world());
    eng::VehicleController::input() = {};
    eng::VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
}

PhysicsTestWorld::~PhysicsTestWorld() {
    eng::VehicleController::input() = {};
}

eng::PhysicsWorld& PhysicsTestWorld::physics() const {
    // The cast is unchecked: it relies on the world still holding the physics the constructor
    // installed.
    return *static_cast<eng::PhysicsWorld*>(world->physics());
}

eng::Object* PhysicsTestWorld::ground(float tilt) {
    eng::Object* g = world->create_object("Ground");
    g->set_euler({tilt, 0, 0});
    g->add_component<eng::PlaneCollider>()->friction = 1.0f;
    return g;
}

eng::Object* PhysicsTestWorld::player_car(eng::Vec3 at, float yaw) {
    char doc[256];
    std::snprintf(
        doc, sizeof doc,
        R"({"objects": [{"prefab": "player_car", "position": [%g, %g, %g], "rotation": [0, %g, 0]}]})", at.x,
        at.y, at.z, yaw);
    load(doc);
    return world->find_with_tag("my_Player");
}

std::uint64_t PhysicsTestWorld::pose_hash() const {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Mixes the exact bits, lowest byte first, so even 0.0 and -0.0 hash differently.
        for (int i = 0; i < 4; ++i)
            h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    // Visiting order counts: equal poses met in another order give another hash.
    for (eng::RigidBody* rb : world->find_components<eng::RigidBody>()) {
        eng::Vec3 p = rb->object().position();
        eng::Quat q = rb->object().rotation();
        for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z})
            mix(f);
    }
    return h;
}

} // namespace test
