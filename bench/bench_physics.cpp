// Physics cost of a driving scene: the player's car at full throttle down a road, ten traffic cars on a
// loop lane beside it and 200 box trigger zones across the road, stepped through the whole game runtime
// (World::frame of one fixed step: components' physics steps, the physics step, pose sync, reports)
// and, in the same run, the same bodies stepped on Bullet alone (eng::RawBulletWorld).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/physics/raw_bullet_baseline.h"
#include "platform/traffic/traffic_system.h"
#include "support/physics_world.h"

namespace {

using eng::Vec3;

constexpr float kStep = eng::Time::kFixedStep; // s of game time per physics step
constexpr int kZones = 200;       // the budgeted scene; the curve benchmarks vary both
constexpr int kTrafficCars = 10;
constexpr float kRoadHalfWidth = 7;                 // m
constexpr float kRoadHalfLength = 450;              // m
constexpr float kRoadStartZ = -10;                  // m
constexpr float kFirstZoneZ = 10;                   // m
constexpr float kZoneSpacing = 4;                   // m between zone centres along the road
constexpr Vec3 kZoneSize{2 * kRoadHalfWidth, 3, 2}; // m: across the whole road, 2 m deep
constexpr float kLaneX = 4;                         // m, traffic lanes each side of the car's line
constexpr float kLaneEndZ = 880;                    // m
constexpr float kLaneSpeed = 8;                     // m/s
constexpr float kTrafficSpacing = 20;               // m
constexpr Vec3 kCarStart{0, 0.6f, 5};               // m
// Settling on the suspension and past the driver's steadying second, untimed.
constexpr int kWarmupSteps = 75;
// 30 s of game time: at full throttle the car covers most of the road and passes most zones.
constexpr int kLapSteps = 1500;
// Rear-axle force of the Bullet-only car (N): close to the gearbox's average pull, so it drives the
// same stretch of road as the game's car in a lap.
constexpr float kRawDriveForce = 3600;

constexpr double kBudgetRatio = 1.15;   // runtime over Bullet alone, at most
constexpr double kBudgetRealtime = 300; // times real time, at least

// What a rule zone of the game does with its reports, reduced to counting them.
struct ZoneCounter : eng::Component {
    int enters = 0, stays = 0, exits = 0;
    void on_trigger_enter(eng::Object&) override { ++enters; }
    void on_trigger_stay(eng::Object&) override { ++stays; }
    void on_trigger_exit(eng::Object&) override { ++exits; }
};

Vec3 world_scale(const eng::Object& o) {
    Vec3 s = o.local_scale();
    for (const eng::Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return s;
}

// The scene through the whole runtime.
struct RuntimeScene {
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    std::vector<ZoneCounter*> zones;
    int saved_count = eng::TrafficSystem::vehicle_count;

    explicit RuntimeScene(int zone_count = kZones, int traffic_cars = kTrafficCars) {
        // Registered, as every component type of the game is.
        eng::registry().add<ZoneCounter>("BenchZoneCounter");
        eng::Object* road = tw->create_object("Road");
        road->set_position({0, 0, kRoadStartZ + kRoadHalfLength});
        // The "plane" mesh is 10 × 10 m before scale.
        road->set_local_scale({kRoadHalfWidth / 5, 1, kRoadHalfLength / 5});
        road->add_component<eng::MeshCollider>();
        for (int i = 0; i < zone_count; ++i) {
            eng::Object* z = tw->create_object("zone_" + std::to_string(i));
            z->set_position({0, kZoneSize.y / 2, kFirstZoneZ + kZoneSpacing * float(i)});
            auto* box = z->add_component<eng::BoxCollider>();
            box->is_trigger = true;
            box->size = kZoneSize;
            zones.push_back(z->add_component<ZoneCounter>());
        }
        car = tw.player_car(kCarStart);
        eng::TrafficSystem::vehicle_count = traffic_cars;
        char doc[1024];
        std::snprintf(doc, sizeof doc, R"({"objects": [
          {"name": "lane", "id": "lane", "children": [
            {"name": "a", "position": [%g, 0, 2]}, {"name": "b", "position": [%g, 0, %g]},
            {"name": "c", "position": [%g, 0, %g]}, {"name": "d", "position": [%g, 0, 2]}]},
          {"name": "traffic", "components": {"TrafficGroup": {"lanes": ["@lane"], "lane_speed": %g, "spacing": %g}}}
        ]})",
                      kLaneX, kLaneX, kLaneEndZ, -kLaneX, kLaneEndZ, -kLaneX, kLaneSpeed, kTrafficSpacing);
        tw.load(doc);
        step(); // traffic spawns, the car's vehicle is built
    }
    ~RuntimeScene() { eng::TrafficSystem::vehicle_count = saved_count; }

    void step() { tw->frame(kStep); }
    void full_throttle() { eng::VehicleController::input().throttle = 1; }
    eng::PhysicsWorld& physics() { return tw.physics(); }
};

// The same bodies, where they stand now, for Bullet alone.
eng::RawScene raw_scene_of(RuntimeScene& rs) {
    eng::RawScene s;
    s.road_center = {0, 0, kRoadStartZ + kRoadHalfLength};
    s.road_half_width = kRoadHalfWidth;
    s.road_half_length = kRoadHalfLength;
    s.road_friction = rs.tw->find_by_name("Road")->get_component<eng::MeshCollider>()->friction;

    eng::Object& car = *rs.car;
    auto* rb = car.get_component<eng::RigidBody>();
    auto* vc = car.get_component<eng::VehicleController>();
    eng::RawVehicle& v = s.car;
    v.position = car.position();
    v.rotation = car.rotation();
    v.mass = rb->mass;
    v.center_of_mass = rb->center_of_mass;
    v.drag = rb->drag;
    v.angular_drag = rb->angular_drag;
    std::vector<eng::BoxCollider*> boxes;
    car.get_components_in_children<eng::BoxCollider>(boxes);
    for (eng::BoxCollider* b : boxes) {
        const eng::Object& o = b->object();
        Vec3 sc = world_scale(o);
        Vec3 world_center = o.position() + o.rotation() * scale(b->center(), sc);
        v.boxes.push_back({car.inverse_transform_point(world_center), car.rotation().inverse() * o.rotation(),
                           scale(b->size, sc) * 0.5f});
    }
    v.friction = boxes.front()->friction;
    v.wheels = vc->wheelPositions;
    v.wheel_radius = vc->wheelRadius;
    v.suspension_rest = vc->suspensionRest;
    v.suspension_stiffness = vc->suspensionStiffness;
    v.suspension_damping = vc->suspensionDamping;
    v.suspension_compression = vc->suspensionCompression;
    v.wheel_friction = vc->wheelFriction;
    v.roll_influence = vc->rollInfluence;
    v.drive_force = kRawDriveForce;
    v.top_speed = vc->topSpeed / eng::VehicleController::kKmhPerMs;
    v.air_drag = vc->airDrag;
    v.rolling_resistance = vc->rollingResistance;

    for (eng::TrafficCar* tc : rs.tw->find_components<eng::TrafficCar>()) {
        const eng::Object& o = tc->object();
        auto* b = o.get_component<eng::BoxCollider>();
        eng::RawLaneCar c;
        c.position = o.position();
        c.rotation = o.rotation();
        c.box = {b->center(), {}, b->size * 0.5f};
        c.lane = tc->lane;
        c.target = tc->target;
        c.cruise_speed = tc->cruise_speed;
        c.acceleration = tc->acceleration;
        c.deceleration = tc->deceleration;
        c.look_ahead = tc->look_ahead;
        c.stop_distance = tc->stop_distance;
        c.ray_height = tc->ray_height;
        c.front_offset = tc->front_offset;
        c.look_every = tc->look_every;
        c.look_phase = tc->look_phase;
        s.traffic.push_back(std::move(c));
    }
    for (ZoneCounter* z : rs.zones) {
        const eng::Object& o = z->object();
        auto* b = o.get_component<eng::BoxCollider>();
        s.triggers.push_back({o.position() + b->center(), o.rotation(), b->size * 0.5f});
    }
    return s;
}

// Both sides of one lap, built untimed and ready at the start line.
struct Lap {
    std::optional<RuntimeScene> runtime;
    std::optional<eng::RawBulletWorld> raw;
    int zones = kZones, cars = kTrafficCars;

    void build_runtime() {
        raw.reset();
        runtime.reset();
        runtime.emplace(zones, cars);
        for (int i = 1; i < kWarmupSteps; ++i)
            runtime->step();
        runtime->full_throttle();
    }
    void build_raw() {
        raw.reset();
        runtime.reset();
        RuntimeScene rs(zones, cars); // only to read the bodies from, as they stand after the first step
        raw.emplace(raw_scene_of(rs));
        for (int i = 1; i < kWarmupSteps; ++i)
            raw->step(kStep);
    }
};

// Figures of the laps of a benchmark. The machine is shared, so each lap's time is kept: the median
// lap shrugs off laps slowed by other work.
struct Tally {
    std::vector<double> lap_seconds;
    double steps_per_lap = 0;
    double trigger_pairs = 0, contact_pairs = 0, reports = 0; // summed over steps
    double distance = 0;                                      // m the player's car drove, summed over laps
    // Of the last lap: every zone's enter, stay and exit counts and the car's pose, folded together.
    // Laps are deterministic, so a change to the physics layer that keeps every report and pose keeps it.
    std::uint32_t report_hash = 0;

    double laps() const { return double(lap_seconds.size()); }
    double median_step_seconds() const {
        std::vector<double> v = lap_seconds;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2] / steps_per_lap;
    }
    double min_step_seconds() const {
        return *std::min_element(lap_seconds.begin(), lap_seconds.end()) / steps_per_lap;
    }
    double mean_step_seconds() const {
        double sum = 0;
        for (double x : lap_seconds)
            sum += x;
        return sum / (laps() * steps_per_lap);
    }
    void counters(benchmark::State& state, const std::string& prefix) const {
        if (lap_seconds.empty()) return;
        double steps = laps() * steps_per_lap;
        auto put = [&](const std::string& name, double v) { state.counters[prefix + name] = v; };
        put("us_per_step", median_step_seconds() * 1e6);
        put("us_per_step_mean", mean_step_seconds() * 1e6);
        put("x_realtime", kStep / median_step_seconds());
        put("trigger_pairs", trigger_pairs / steps);
        put("contact_pairs", contact_pairs / steps);
        if (reports > 0) put("reports", reports / steps);
        if (report_hash != 0) put("report_hash", double(report_hash));
        put("lap_m", distance / laps());
    }
};

using Clock = std::chrono::steady_clock;

void runtime_lap(Lap& lap, Tally& t) {
    RuntimeScene& rs = *lap.runtime;
    Vec3 start = rs.car->position();
    std::size_t steps_before = rs.physics().step_count();
    double pairs_t = 0, pairs_c = 0, reports = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kLapSteps; ++i) {
        rs.step();
        auto st = rs.physics().last_stats();
        pairs_t += double(st.trigger_pairs);
        pairs_c += double(st.contact_pairs);
        reports += double(st.reports);
    }
    t.lap_seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    // World::frame(0.02) takes exactly one fixed step; counted rather than assumed.
    t.steps_per_lap = double(rs.physics().step_count() - steps_before);
    t.trigger_pairs += pairs_t;
    t.contact_pairs += pairs_c;
    t.reports += reports;
    t.distance += distance(start, rs.car->position());
    std::uint32_t h = 2166136261u; // FNV-1a over the 32-bit words
    auto fold = [&h](std::uint32_t w) {
        for (int k = 0; k < 4; ++k)
            h = (h ^ ((w >> (8 * k)) & 0xffu)) * 16777619u;
    };
    for (const ZoneCounter* z : rs.zones)
        fold(std::uint32_t(z->enters)), fold(std::uint32_t(z->stays)), fold(std::uint32_t(z->exits));
    Vec3 at = rs.car->position();
    for (float f : {at.x, at.y, at.z}) {
        std::uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        fold(w);
    }
    t.report_hash = h;
}

void raw_lap(Lap& lap, Tally& t) {
    eng::RawBulletWorld& w = *lap.raw;
    Vec3 start = w.car_position();
    double pairs_t = 0, pairs_c = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kLapSteps; ++i) {
        w.step(kStep);
        pairs_t += double(w.trigger_pairs());
        pairs_c += double(w.contact_pairs());
    }
    t.lap_seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    t.steps_per_lap = kLapSteps;
    t.trigger_pairs += pairs_t;
    t.contact_pairs += pairs_c;
    t.distance += distance(start, w.car_position());
}

// Headless physics steps through the whole runtime: World::frame(0.02) runs one fixed step.
// `x_realtime` (game seconds per real second, median lap) is held against the budget.
void BM_SceneStepRuntime(benchmark::State& state) {
    Lap lap;
    Tally t;
    for (auto _ : state) {
        state.PauseTiming();
        lap.build_runtime();
        state.ResumeTiming();
        runtime_lap(lap, t);
    }
    t.counters(state, "");
    state.counters["budget_x_realtime"] = kBudgetRealtime;
}
BENCHMARK(BM_SceneStepRuntime)->Unit(benchmark::kMillisecond);

// The same bodies stepped on Bullet alone.
void BM_SceneStepRawBullet(benchmark::State& state) {
    Lap lap;
    Tally t;
    for (auto _ : state) {
        state.PauseTiming();
        lap.build_raw();
        state.ResumeTiming();
        raw_lap(lap, t);
    }
    t.counters(state, "");
}
BENCHMARK(BM_SceneStepRawBullet)->Unit(benchmark::kMillisecond);

// Laps of both, taken in turns so load on the machine falls on both alike. `ratio`, held against the
// budget, is the median over iterations of (runtime lap / the Bullet lap right after it);
// `ratio_of_medians` and `ratio_of_fastest` compare the median and the fastest laps of each side. The
// iteration time is one lap of each plus their untimed set-up.
void over_raw_bullet(benchmark::State& state, int zones, int cars) {
    Lap lap;
    lap.zones = zones;
    lap.cars = cars;
    Tally ours, raw;
    for (auto _ : state) {
        lap.build_runtime();
        runtime_lap(lap, ours);
        lap.build_raw();
        raw_lap(lap, raw);
    }
    lap.runtime.reset();
    ours.counters(state, "runtime_");
    raw.counters(state, "raw_");
    // Each runtime lap over the Bullet lap run right after it, so both saw much the same machine.
    std::vector<double> paired;
    for (std::size_t i = 0; i < ours.lap_seconds.size(); ++i)
        paired.push_back((ours.lap_seconds[i] / ours.steps_per_lap) /
                         (raw.lap_seconds[i] / raw.steps_per_lap));
    std::nth_element(paired.begin(), paired.begin() + paired.size() / 2, paired.end());
    state.counters["ratio"] = paired[paired.size() / 2];
    state.counters["ratio_of_medians"] = ours.median_step_seconds() / raw.median_step_seconds();
    state.counters["ratio_of_fastest"] = ours.min_step_seconds() / raw.min_step_seconds();
    state.counters["budget_ratio"] = kBudgetRatio;
}
void BM_RuntimeOverRawBullet(benchmark::State& state) {
    over_raw_bullet(state, kZones, kTrafficCars);
}
BENCHMARK(BM_RuntimeOverRawBullet)->Unit(benchmark::kMillisecond);

// The curve: resting zones and traffic cars grown, each point against Bullet alone on the same world.
void BM_RuntimeOverRawBulletCurve(benchmark::State& state) {
    over_raw_bullet(state, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_RuntimeOverRawBulletCurve)
    ->ArgNames({"zones", "cars"})
    ->Args({200, 0})
    ->Args({1000, 10})
    ->Args({5000, 10})
    ->Args({200, 50})
    ->Args({200, 200})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Building a scene's zones: N box trigger zones along a road, entered in road order (each next to the
// last, as a level file lists them) or in a fixed scrambled order. The runtime side times creating the
// objects and their colliders and the first three steps, which build them and then rebuild the tree of
// resting colliders once they have settled in it; the Bullet side times creating the
// Bullet objects, adding them one by one in the same order and the first collision pass. Tearing down
// is untimed on both. A balanced build grows like N log N; a degenerate one like N².
std::vector<Vec3> zone_positions(int n, bool scrambled) {
    std::vector<Vec3> at;
    for (int i = 0; i < n; ++i)
        at.push_back({0, kZoneSize.y / 2, kFirstZoneZ + kZoneSpacing * float(i)});
    if (scrambled) {
        std::uint32_t x = 12345; // fixed, so every run builds the same order
        for (std::size_t i = at.size(); i > 1; --i) {
            x = x * 1664525u + 1013904223u;
            std::swap(at[i - 1], at[(x >> 8) % i]);
        }
    }
    return at;
}

void BM_SceneBuildRuntime(benchmark::State& state) {
    auto at = zone_positions(int(state.range(0)), state.range(1) != 0);
    std::optional<test::PhysicsTestWorld> tw;
    for (auto _ : state) {
        state.PauseTiming();
        tw.reset();
        tw.emplace();
        state.ResumeTiming();
        for (std::size_t i = 0; i < at.size(); ++i) {
            eng::Object* z = (*tw)->create_object("zone_" + std::to_string(i));
            z->set_position(at[i]);
            auto* box = z->add_component<eng::BoxCollider>();
            box->is_trigger = true;
            box->size = kZoneSize;
        }
        // The first step builds the colliders; two collision passes later the resting tree is rebuilt.
        for (int i = 0; i < 3; ++i)
            (*tw)->frame(kStep);
    }
    state.counters["tree_rebuilds"] = double(tw->physics().static_tree_rebuilds());
    tw.reset();
    state.counters["colliders"] = double(at.size());
}
BENCHMARK(BM_SceneBuildRuntime)
    ->ArgNames({"zones", "scrambled"})
    ->ArgsProduct({{200, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SceneBuildRawBullet(benchmark::State& state) {
    auto at = zone_positions(int(state.range(0)), state.range(1) != 0);
    std::vector<eng::RawBox> boxes;
    for (Vec3 p : at)
        boxes.push_back({p, {}, kZoneSize * 0.5f});
    int depth = 0;
    for (auto _ : state)
        depth = eng::raw_bullet_build(boxes);
    state.counters["colliders"] = double(at.size());
    state.counters["tree_depth"] = depth;
}
BENCHMARK(BM_SceneBuildRawBullet)
    ->ArgNames({"zones", "scrambled"})
    ->ArgsProduct({{200, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
