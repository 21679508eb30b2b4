// The AI road traffic: groups of cars placed in the scene that, when they start, spawn the process-wide
// number of cars on their lanes and drive them at the lane speed, keeping their distance to what is ahead
// (other traffic, the player's car, obstacles) by ray cast. Switching a group off removes its cars.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace eng {

struct TrafficSystem {
    // How many cars each traffic group spawns when it starts (the settings and the race set-up write it).
    static int vehicle_count;
    static constexpr int kDefaultVehicleCount = 3;
};

// A group of lanes. Each lane is an object whose children are its points in driving order; a lane is a
// loop (the last point leads back to the first).
struct TrafficGroup : Component {
    std::vector<Handle<Object>> lanes;
    float lane_speed = 8; // m/s
    std::string car_prefab = "traffic_car";
    float spacing = 15; // m between spawned cars of one lane (at least)

    const std::vector<Handle<Object>>& cars() const { return cars_; }
    void spawn_cars();
    void remove_cars();

    void start() override;
    void on_enable() override;
    void on_disable() override;
    static void describe(Describe<TrafficGroup>& d);

private:
    std::vector<Handle<Object>> cars_;
    bool started_ = false;
};

// One AI car: follows its lane's points on a kinematic body, slows for what its forward ray sees and
// stops short of it.
struct TrafficCar : Component {
    float cruise_speed = 8;    // m/s
    float acceleration = 3;    // m/s²
    float deceleration = 8;    // m/s²
    float look_ahead = 14;     // m, forward ray length from the bumper
    float stop_distance = 4;   // m, gap kept to what is ahead
    float ray_height = 0.6f;   // m above the car's origin
    float front_offset = 2.4f; // m from the origin to the front bumper

    // Set by the group that spawned it.
    std::vector<Vec3> lane;
    int target = 0;

    float current_speed() const { return speed_; } // m/s
    bool blocked() const { return blocked_; }

    void fixed_update() override;
    static void describe(Describe<TrafficCar>& d);

private:
    float speed_ = 0;
    bool blocked_ = false;
};

} // namespace eng
