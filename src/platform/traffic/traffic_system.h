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

struct RoadWorld;

struct TrafficSystem {
    // How many cars each traffic group spawns when it starts (the settings and the race set-up write it).
    static int vehicle_count;
    static constexpr int kDefaultVehicleCount = 3;
};

// A group of lanes. Either the driving lanes of a place's road network (`road_world`, an object with a
// RoadWorld: cars follow the lanes, pick a way at every junction and halt at stop lines), or hand-laid
// lanes: each an object whose children are its points in driving order, a loop (the last point leads
// back to the first).
//
// What its frame step reads comes first, in the group's second cache line (the first holds what every
// component has but its object, which starts the second): a group waiting for a place that stays off
// the whole level reads that line and its place's switch.
struct alignas(64) TrafficGroup : Component {
private:
    bool started_ = false;
    bool spawned_ = false;
    // The place as last looked at while waiting for it: the places' change count then, the handle it
    // was reached through, and its RoadWorld (which, switched on, tells of every change to it).
    std::uint64_t place_changes_ = ~std::uint64_t(0);
    const Object* place_object_ = nullptr;
    const LifeToken* place_life_ = nullptr;
    const RoadWorld* place_ = nullptr;

public:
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
    // Whether the place waited for may have come since it was last looked at (see update).
    bool place_may_have_come() const;
    std::vector<Handle<Object>> cars_;
};

// One AI car: follows its lane on a kinematic body, slows for what its forward ray sees and stops short
// of it. On a road network it turns at junctions onto a lane it picks and halts at each stop line.
//
// Its fields are laid out by how often a step reads them: the settings and the state every step of a
// car driving its lane needs come first and fill the three cache lines after the car's first (which
// begins a line and holds what every component has but its object, the one part of that a step reads,
// which starts the second), what only a look ahead, a stop line or a new lane reads comes after. The
// traffic's steps come right after the physics step that pushed all of it out of the caches, so each line
// read is one fetched from memory, ten cars a step.
struct alignas(64) TrafficCar : Component {
    float cruise_speed = 8;    // m/s
    float acceleration = 3;    // m/s²
    float deceleration = 8;    // m/s²
    float look_ahead = 14;     // m, forward ray length from the bumper
    float stop_distance = 4;   // m, gap kept to what is ahead
    float front_offset = 2.4f; // m from the origin to the front bumper
    // s between two looks ahead while nothing it saw is near. A driver glances ahead, not at every
    // instant: what the last look met is carried forward (nearer by the way driven since) in between,
    // and once that is within braking distance, or the car stands behind it, or the player's car is
    // within reach, it looks every step. 0 looks every step.
    float look_every = 0.24f;

    // Set by the group that spawned it: a lane of a road network and the distance along it, or
    // hand-laid points (`lane`, below).
    int network_lane = -1;
    const roads::RoadNetwork* network = nullptr;
    float along = 0; // m

private:
    float speed_ = 0;
    // The lane taken up (`lane_index_` of `lane_network_`) and what of it a step needs.
    const roads::RoadNetwork* lane_network_ = nullptr;
    int lane_index_ = -1;
    float lane_length_ = 0;   // m
    float lane_speed_ = 0;    // m/s, the road's limit (0: none)
    float lane_stop_at_ = -1; // m along it, -1: no stop line
    bool blocked_ = false;
    bool stop_done_ = false;
    bool looked_ = false; // looked ahead at least once
    bool seen_ = false;   // the last look met something ...
    bool lane_in_junction_ = false;
    bool turn_known_ = false;   // `turn_` is the heading of the stretch the car is on
    bool has_movers_ = false;   // `movers_` is not empty
    bool lane_short_ = true;    // the lane has fewer than two points
    float seen_gap_ = 0;        // ... this far ahead of the bumper, less what the car drove since, m
    int countdown_ = 0;         // steps to the next look of the round
    int round_ = 1;             // steps from one look to the next while nothing is near ...
    float round_of_ = -1;       // ... for this `look_every`, s ...
    float round_step_ = 0;      // ... and this fixed step, s
    std::uint32_t segment_ = 1; // the car is between points segment_ - 1 and segment_ ...
    float segment_start_ = 0;   // ... which is this far along the lane, m
    float segment_length_ = -1; // m, that stretch's; below 0: not worked out for segment_ yet
    // That stretch's first point and heading, worked out once when the car comes onto it.
    Vec3 segment_from_{}, segment_dir_{};
    // The heading of that stretch, which the car turns toward.
    Quat turn_{};
    std::uint64_t movers_seen_ = ~std::uint64_t(0); // PathMover::comings() when `movers_` was searched
    Handle<Object> player_;                         // the player's car

    // What a step reads only now and then.
    std::vector<Handle<Object>> movers_; // the road users carried along paths, as last searched for
    int player_search_ = 0;              // steps until it is searched for again while there is none
    float waited_ = 0;
    const Vec3* lane_points_ = nullptr;
    std::uint32_t lane_point_count_ = 0;

public:
    float ray_height = 0.6f; // m above the car's origin
    float stop_wait = 1.5f;  // s standing at a stop line before going on
    // Which step of each `look_every` this car looks on: the group gives its cars one each in turn, so
    // their rays are spread evenly over the steps instead of all cast on the same one.
    int look_phase = 0;

    float current_speed() const { return speed_; } // m/s
    bool blocked() const { return blocked_; }
    bool waiting_at_stop_line() const { return waited_ > 0 && !stop_done_; }
    int lanes_driven() const { return lanes_driven_; }
    std::size_t looks() const { return looks_; } // rays cast ahead so far

    void fixed_update() override;
    static void describe(Describe<TrafficCar>& d);

    // Hand-laid points, a loop, and the one the car drives to (set by the group that spawned it).
    std::vector<Vec3> lane;
    int target = 0;
    std::uint32_t choice_seed = 1; // picks the way at each junction

private:
    // Every step's own work is inline below; a look ahead, a new lane or stretch and a search for the
    // road users are not.
    void follow_network(float dt);
    // Takes up `network_lane` of `network`: what the car reads of a lane every step is kept on the car,
    // so a step reads the network only when the car comes onto another lane. False: no such lane.
    bool enter_lane();
    // The point of the lane at `along` and its heading, walked on from where the car was the step
    // before rather than from the lane's start.
    inline void place_on_lane(Vec3& pos, Vec3& dir);
    void measure_segment();
    // The speed left of `want` by what is ahead: a fresh look when one is due, else the last one's.
    inline float ahead_limit(float want, float dt);
    void look_ahead_now(float until_next);
    // The player's car, or a road user carried along a path (a pedestrian, a cyclist, a scripted car), is
    // within the ray's reach of this car, ahead of it or beside it: those can come into the lane at any
    // step, as nothing else on the road does.
    inline bool road_user_near();
    void find_movers();
    Object* find_player();
    inline bool within_reach(const Object& other, Vec3 from) const;
    // After the car has driven `metres` on: what it saw is that much nearer.
    void drove(float metres) {
        if (seen_) seen_gap_ -= metres;
    }
    // Speeds up or slows toward `want` within the car's acceleration and braking.
    inline void approach(float want, float dt);

    // On hand-laid points: the heading the car last turned toward and the rotation facing it, and the
    // last blend toward that (the rotation it started from, the one it aimed at, by how much, and the
    // rotation the car had once it was set). A car on a straight run turns toward the same heading step
    // after step and, once it faces it, blends to the very rotation it has: none of that is worked out
    // again while its inputs stay the same to the last bit.
    Vec3 heading_was_{};
    Quat heading_rot_{};
    bool heading_known_ = false;
    float blend_by_ = -1;
    Quat blend_from_{}, blend_to_{}, blend_gave_{};

    int lanes_driven_ = 0;
    std::size_t looks_ = 0;
    RaySurroundings surroundings_; // the props round where the car last looked ahead
};

} // namespace eng
