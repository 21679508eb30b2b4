// The yardstick of the physics benchmarks: the bodies of a driving scene (a flat road, the ray-cast car,
// kinematic road traffic, box trigger zones) built and stepped on Bullet alone, with none of the game's
// layer: no objects or components, no pose sync, no pair bookkeeping, no reports. It does per step what
// a game written straight on Bullet would have to do for the same scene, configured as our layer
// configures Bullet, so the difference between the two is what our layer costs. Benchmarks see Bullet
// only through this header (plain data in, plain figures out).
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/base/math.h"

namespace eng {

// A box in its owner's frame (car parts) or in the world (zones).
struct RawBox {
    Vec3 center{}; // m
    Quat rotation{};
    Vec3 half_extents{0.5f, 0.5f, 0.5f}; // m
};

// The driven car: one dynamic body of boxes on a Bullet ray-cast vehicle, held at full throttle.
struct RawVehicle {
    Vec3 position{}; // m, of the car's origin
    Quat rotation{};
    float mass = 1200;          // kg
    Vec3 center_of_mass{};      // m, in the car's frame
    float drag = 0;             // 1/s, as RigidBody::drag
    float angular_drag = 0.05f; // 1/s, as RigidBody::angular_drag
    float friction = 0.6f;
    std::vector<RawBox> boxes;    // in the car's frame
    std::vector<Vec3> wheels;     // m, suspension tops in the car's frame; the first two steer
    float wheel_radius = 0.34f;   // m
    float suspension_rest = 0.3f; // m
    float suspension_stiffness = 30;
    float suspension_damping = 4.4f;
    float suspension_compression = 2.3f;
    float wheel_friction = 2.0f;
    float roll_influence = 0.05f;
    float drive_force = 0;         // N at the driven (rear) axle while below top_speed
    float top_speed = 27.8f;       // m/s
    float air_drag = 0.4f;             // N per (m/s)²
    float rolling_resistance = 0.015f; // share of the weight
};

// A traffic car on a kinematic body that follows its loop of lane points and keeps its distance by a
// forward ray, as the game's traffic does.
struct RawLaneCar {
    Vec3 position{}; // m
    Quat rotation{};
    RawBox box;                // in the car's frame
    std::vector<Vec3> lane;    // m, loop of points
    int target = 0;            // index of the point it drives to
    float cruise_speed = 8;    // m/s
    float acceleration = 3;    // m/s²
    float deceleration = 8;    // m/s²
    float look_ahead = 14;     // m
    float stop_distance = 4;   // m
    float ray_height = 0.6f;   // m
    float front_offset = 2.4f; // m
    // As the game's traffic looks ahead: every `look_every` s in its turn (`look_phase`) while what it
    // saw is far, carrying that forward in between; every step when it is near or the car stands.
    float look_every = 0.24f; // s
    int look_phase = 0;
};

struct RawScene {
    Vec3 road_center{};           // m, a flat two-triangle road mesh at this height
    float road_half_width = 7;    // m, along X
    float road_half_length = 450; // m, along Z
    float road_friction = 0.6f;
    RawVehicle car;
    std::vector<RawLaneCar> traffic;
    std::vector<RawBox> triggers; // world boxes, no contact response
};

// A scene's trigger boxes entering a Bullet world, configured as the game's, one by one in the order
// given, up to the first collision pass. Returns the broadphase tree's depth (the longest walk an
// insert takes), which is what decides the build's cost.
int raw_bullet_build(const std::vector<RawBox>& triggers);

class RawBulletWorld {
public:
    explicit RawBulletWorld(const RawScene& scene);
    ~RawBulletWorld();
    RawBulletWorld(const RawBulletWorld&) = delete;
    RawBulletWorld& operator=(const RawBulletWorld&) = delete;

    // One fixed step: vehicle input, traffic rays and moves, the Bullet step, the wheels' transforms
    // for their models, then the overlapping trigger pairs and the touching solid pairs read from the
    // dispatcher.
    void step(float dt);
    // Touching pairs of the last step, counted per pair of Bullet objects.
    std::size_t trigger_pairs() const;
    std::size_t contact_pairs() const;
    Vec3 car_position() const; // m, of the car's origin

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
