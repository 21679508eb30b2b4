// A headless test world with the Bullet physics installed, a flat ground and helpers to place cars.
#pragma once
#include <string>

#include "platform/physics/physics.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace test {

struct PhysicsTestWorld : TestWorld {
    explicit PhysicsTestWorld(std::string content = content_dir());
    ~PhysicsTestWorld();
    eng::PhysicsWorld& physics() const;
    // A static ground plane at y = 0, optionally tilted about X (degrees).
    eng::Object* ground(float tilt_degrees = 0);
    // The player's car template placed at `at`, facing +Z (or `yaw` degrees).
    eng::Object* player_car(eng::Vec3 at, float yaw = 0);
    // A hash of the poses of every object with a rigid body (determinism checks).
    std::uint64_t pose_hash() const;
};

} // namespace test
