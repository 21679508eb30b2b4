// The AI road traffic: groups of cars placed in the scene that, when they start, spawn the process-wide
// number of cars on their lanes and drive them at the lane speed, keeping their distance to what is ahead
// (other traffic, the player's car, obstacles) by ray cast. Switching a group off removes its cars.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/physics/physics.h"

namespace eng::roads {
class RoadNetwork;
struct TrafficLane;
} // namespace eng::roads

namespace eng {

struct TrafficSystem {
    // How many cars each traffic group spawns when it starts (the settings and the race set-up write it).
    static int vehicle_count;
    static constexpr int kDefaultVehicleCount = 3;
};

// A group of lanes. Either the driving lanes of a place's road network (`road_world`, an object with a
// RoadWorld: cars follow the lanes, pick a way at every junction and halt at stop lines), or hand-laid
// lanes: each an object whose children are its points in driving order, a loop (the last point leads
// back to the first).
struct TrafficGroup : Component {
    Handle<Object> road_world;
    std::vector<Handle<Object>> lanes;
    float lane_speed = 8; // m/s
    std::string car_prefab = "traffic_car";
    float spacing = 15; // m between spawned cars of one lane (at least)

    const std::vector<Handle<Object>>& cars() const { return cars_; }
    void spawn_cars();
    void remove_cars();

    void start() override;
    void update() override;
    void on_enable() override;
    void on_disable() override;
    static void describe(Describe<TrafficGroup>& d);

private:
    // The network of `road_world` once its place has loaded (it loads when switched on).
    const roads::RoadNetwork* network() const;
    void spawn_on_network(const roads::RoadNetwork& net);
    Object* make_car(Vec3 pos, Vec3 dir);
    std::vector<Handle<Object>> cars_;
    bool started_ = false;
    bool spawned_ = false;
};

// One AI car: follows its lane on a kinematic body, slows for what its forward ray sees and stops short
// of it. On a road network it turns at junctions onto a lane it picks and halts at each stop line.
struct TrafficCar : Component {
    float cruise_speed = 8;    // m/s
    float acceleration = 3;    // m/s²
    float deceleration = 8;    // m/s²
    float look_ahead = 14;     // m, forward ray length from the bumper
    float stop_distance = 4;   // m, gap kept to what is ahead
    float ray_height = 0.6f;   // m above the car's origin
    float front_offset = 2.4f; // m from the origin to the front bumper

    float stop_wait = 1.5f; // s standing at a stop line before going on

    // Set by the group that spawned it: hand-laid points ...
    std::vector<Vec3> lane;
    int target = 0;
    // ... or a lane of a road network and the distance along it.
    const roads::RoadNetwork* network = nullptr;
    int network_lane = -1;
    float along = 0; // m
    std::uint32_t choice_seed = 1;

    float current_speed() const { return speed_; } // m/s
    bool blocked() const { return blocked_; }
    bool waiting_at_stop_line() const { return waited_ > 0 && !stop_done_; }
    int lanes_driven() const { return lanes_driven_; }

    void fixed_update() override;
    static void describe(Describe<TrafficCar>& d);

private:
    void follow_network(float dt);
    // The current lane's length and the point of it at `along`, walked on from where the car was the
    // step before rather than from the lane's start.
    float lane_length(const roads::TrafficLane& l);
    void place_on_lane(const roads::TrafficLane& l, Vec3& pos, Vec3& dir);
    float ahead_limit(float want);
    // Speeds up or slows toward `want` within the car's acceleration and braking.
    void approach(float want, float dt);
    float speed_ = 0;
    bool blocked_ = false;
    float waited_ = 0;
    bool stop_done_ = false;
    int lanes_driven_ = 0;
    const roads::TrafficLane* measured_ = nullptr; // the lane the three below belong to
    float measured_length_ = 0;                    // m
    std::size_t segment_ = 1;                      // the car is between points segment_ - 1 and segment_ ...
    float segment_start_ = 0;                      // ... which is this far along the lane, m
    RaySurroundings surroundings_; // the props round where the car last looked ahead
    // The heading of the stretch of lane the car is on, which it turns toward.
    const roads::TrafficLane* turn_lane_ = nullptr;
    std::size_t turn_segment_ = 0;
    Quat turn_{};
};

} // namespace eng
