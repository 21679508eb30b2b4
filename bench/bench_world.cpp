// The generated places headless: how fast a whole city career level plays with ten traffic cars, next to
// the same level's Bullet world stepped alone in the same run; and how long the gameplay scene takes to
// load with every environment switched on.
//     build/bench/bench_world
// DS_BENCH_LEVEL picks the city career level (default 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/registry.h"
#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/roads/bullet_alone.h"
#include "platform/roads/road_world.h"
#include "platform/runtime.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTrafficCars = 10;
constexpr float kStep = 0.02f;      // s: the fixed physics step
constexpr float kFrame = 1.0f / 60; // s: the headless frame time the game runs at by default
constexpr float kLevelLimit = 400;  // s of game time before a level counts as not finished
constexpr int kLapSteps = 250;      // 5 s of game time per lap of the comparison
constexpr float kSettle = 12;       // s driven before the comparison: the intro skipped, on the move

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Processor time of this thread: on a machine shared with other work the wall clock also counts the
// time the process waited for a core, which says nothing about the game.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The driver's span inside each frame is read off the steady clock, which the C library reads without
// entering the kernel (about 30 ns here). The thread's processor clock is a system call (about 1.1 µs a
// read on this machine): two a frame would add more than 2 µs to every frame timed, and the kernel entry
// leaves the caches and branch predictors colder for the game's code after it, which no subtraction
// takes out. The thread's clock is read only at the ends of whole laps and levels. The steady clock also
// runs while the thread waits for a core; on a quiet machine with the bench pinned that is rare, and it
// would only make the driver look dearer and the game cheaper for that frame.
double steady_seconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The part of a pair of steady-clock reads that falls outside the span they time: the frame's, so it
// would count as the game's work. Measured once over many pairs.
double clock_reads_outside_span() {
    constexpr int kPairs = 200000;
    double seen = 0;
    const double t0 = thread_cpu_seconds();
    for (int i = 0; i < kPairs; ++i) {
        const double a = steady_seconds();
        seen += steady_seconds() - a;
    }
    const double spent = thread_cpu_seconds() - t0;
    return std::max(0.0, (spent - seen) / kPairs);
}

int city_level() {
    const char* e = std::getenv("DS_BENCH_LEVEL");
    return e ? std::atoi(e) : 1;
}

std::unique_ptr<eng::World> city_world(int level) {
    eng::log_set_console(eng::ConsoleLog::none);
    eng::TrafficSystem::vehicle_count = kTrafficCars;
    eng::RuntimeOptions ro;
    ro.in_memory_prefs = true;
    ro.game = eng::game_setup();
    auto world = eng::make_world(ro);
    std::string error;
    apply_run(*parse_run("career:city:" + std::to_string(level), error), 0, world->prefs());
    eng::VehicleController::input() = {};
    if (!world->load_scene_now("GamePlay").empty()) return nullptr;
    return world;
}

// The reference driver plays the level through the player's controls; it stands in for the player, so
// its own processor time is counted apart from the game's.
struct TimedDriver {
    Autopilot driver;
    double spent_s = 0; // on the steady clock, see steady_seconds
    void attach(eng::World& w) {
        w.on_input = [this, &w] {
            const double c = steady_seconds();
            driver.tick(w);
            spent_s += steady_seconds() - c;
        };
    }
};

int traffic_cars(eng::World& w) {
    return int(w.find_components<eng::TrafficCar>().size());
}

// The whole level, from the scene load to the win, driven by the reference driver at the game's
// headless frame time: game time over the wall time it took, over the processor time, and over the
// processor time without the driver's own.
void BM_CityLevelHeadless(benchmark::State& state) {
    double x_realtime = 0, x_realtime_cpu = 0, x_realtime_game_only = 0, driver_share = 0, game_s = 0,
           wall_s = 0, first_frame_s = 0, x_after_first = 0, driver_us_per_frame = 0;
    int won = 0, cars = 0;
    for (auto _ : state) {
        auto world = city_world(city_level());
        if (!world) {
            state.SkipWithError("the gameplay scene did not load");
            break;
        }
        TimedDriver timed;
        timed.attach(*world);
        const double start_game = world->time().time;
        auto t0 = Clock::now();
        const double c0 = thread_cpu_seconds();
        RunOutcome out;
        double c1 = 0, game1 = 0;
        long frames = 0;
        while (world->time().time - start_game < kLevelLimit && world->time().time_scale > 0) {
            world->frame(kFrame);
            ++frames;
            if (c1 == 0) c1 = thread_cpu_seconds(), game1 = world->time().time;
            out = read_outcome(*world);
            if (out.result != RunOutcome::Result::playing) break;
        }
        wall_s = seconds_since(t0);
        const double cpu_s = thread_cpu_seconds() - c0;
        first_frame_s = c1 - c0;
        x_after_first = (world->time().time - game1) / (cpu_s - first_frame_s);
        world->on_input = nullptr;
        game_s = world->time().time - start_game;
        x_realtime = game_s / wall_s;
        x_realtime_cpu = game_s / cpu_s;
        x_realtime_game_only = game_s / (cpu_s - timed.spent_s);
        driver_share = timed.spent_s / cpu_s;
        driver_us_per_frame = frames ? 1e6 * timed.spent_s / double(frames) : 0;
        won = out.result == RunOutcome::Result::won;
        cars = traffic_cars(*world);
    }
    state.counters["x_realtime"] = x_realtime;
    state.counters["x_realtime_cpu"] = x_realtime_cpu;
    state.counters["x_realtime_without_driver"] = x_realtime_game_only;
    state.counters["driver_share"] = driver_share;
    // The reference driver's own processor time for each frame of the level, on average.
    state.counters["driver_us_per_frame"] = driver_us_per_frame;
    // The first frame builds the place (its chunks and static colliders): a load, not play.
    state.counters["first_frame_cpu_s"] = first_frame_s;
    state.counters["x_realtime_cpu_after_first_frame"] = x_after_first;
    state.counters["game_s"] = game_s;
    state.counters["wall_s"] = wall_s;
    state.counters["won"] = won;
    state.counters["traffic_cars"] = cars;
}
BENCHMARK(BM_CityLevelHeadless)->Iterations(1)->Unit(benchmark::kSecond);

// The same level played again from its start to its end in laps of 250 fixed steps (5 s of game time): the
// game's frames (one physics step each; the driver's time taken out), then the level's own Bullet world
// stepped alone as often, its car's ray-cast vehicle updated before each step as a plain Bullet program
// would (the vehicle is Bullet's; the game only sets its pedals and steering). After each Bullet lap the
// moving bodies and the vehicle's wheels are put back in Bullet as the game left them (eng::SavedMotion), so
// every Bullet lap starts from the game's world, not from where the lap before it left the car, and the
// level goes on as if the Bullet laps had not happened. `ratio` is the median over laps of the game's
// lap over the Bullet lap after it, both in processor time of the thread. The Bullet side moves no traffic
// car and casts no traffic ray (the game's traffic does both), so it is the least a game on Bullet alone
// would spend and the ratio errs high. A second Bullet lap without the vehicle gives
// `ratio_over_bodies_only`, the car's vehicle counted as the game's work (and the car, no longer held up
// by its wheels, settles on its hub boxes: more contacts than the game ever has). A third one gives the
// traffic cars' kinematic bodies the poses the game gave them in its lap, step by step:
// `ratio_over_traffic_moving`, Bullet's own work for the moving traffic counted as Bullet's.
void BM_CityLevelOverBulletAlone(benchmark::State& state) {
    std::vector<double> ratios, game_laps, bullet_laps, driven_laps, bodies_laps, bodies_ratios, moving_laps,
        moving_ratios;
    int cars = 0, won = 0;
    const double clock_outside = clock_reads_outside_span();
    for (auto _ : state) {
        auto world = city_world(city_level());
        if (!world) {
            state.SkipWithError("the gameplay scene did not load");
            break;
        }
        auto* physics = dynamic_cast<eng::PhysicsWorld*>(world->physics());
        TimedDriver timed;
        timed.attach(*world);
        eng::KinematicTrack track;
        for (float t = 0; t < kLevelLimit; t += kLapSteps * kStep) {
            const std::size_t steps0 = physics ? physics->step_count() : 0;
            const double driver0 = timed.spent_s;
            double tracking = 0; // the bench's own record of the traffic's poses, not the game's work
            track.clear();
            const double t0 = thread_cpu_seconds();
            for (int i = 0; i < kLapSteps; ++i) {
                const std::size_t before = physics ? physics->step_count() : 0;
                world->frame(kStep);
                if (physics && physics->step_count() != before) {
                    const double k = steady_seconds();
                    track.take();
                    tracking += steady_seconds() - k;
                }
            }
            const double with_driver = thread_cpu_seconds() - t0;
            const std::size_t steps = physics ? physics->step_count() - steps0 : 0;
            // Each frame's pair of reads round the driver, and each step's round the record.
            const double game =
                with_driver - (timed.spent_s - driver0) - tracking - double(kLapSteps + steps) * clock_outside;
            if (read_outcome(*world).result != RunOutcome::Result::playing) {
                won = read_outcome(*world).result == RunOutcome::Result::won;
                break;
            }
            if (steps == 0) continue; // a frozen moment (a panel): no physics to compare
            const eng::SavedMotion saved;
            auto bullet_lap = [&](bool with_vehicles, bool traffic_moving) {
                const double t1 = thread_cpu_seconds();
                for (std::size_t i = 0; i < steps; ++i) {
                    if (traffic_moving) track.give(i);
                    eng::step_bullet_alone(kStep, with_vehicles);
                }
                const double lap = thread_cpu_seconds() - t1;
                saved.put_back();
                return lap;
            };
            const double bullet = bullet_lap(true, false);
            const double bodies_only = bullet_lap(false, false);
            track.prepare();
            const double traffic_moving = bullet_lap(true, true);
            driven_laps.push_back(with_driver / double(steps));
            game_laps.push_back(game / double(steps));
            bullet_laps.push_back(bullet / double(steps));
            bodies_laps.push_back(bodies_only / double(steps));
            ratios.push_back(game / bullet);
            bodies_ratios.push_back(game / bodies_only);
            moving_laps.push_back(traffic_moving / double(steps));
            moving_ratios.push_back(game / traffic_moving);
        }
        world->on_input = nullptr;
        cars = traffic_cars(*world);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double game = median(game_laps), bullet = median(bullet_laps);
    state.counters["ratio"] = median(ratios);
    state.counters["laps"] = double(ratios.size());
    state.counters["game_us_per_step"] = 1e6 * game;
    state.counters["with_driver_us_per_step"] = 1e6 * median(driven_laps);
    state.counters["bullet_us_per_step"] = 1e6 * bullet;
    state.counters["clock_pair_us"] = 1e6 * clock_outside; // taken off the game's figure for each pair
    // Bullet's step without the car's vehicle update (its wheel rays and suspension), and the game's step
    // over that: the car's vehicle counted as the game's own work.
    state.counters["bullet_bodies_only_us_per_step"] = 1e6 * median(bodies_laps);
    state.counters["ratio_over_bodies_only"] = median(bodies_ratios);
    // Bullet alone with the traffic cars' kinematic bodies moved as the game moved them, step by step:
    // Bullet's own work for moving traffic (their bounds, the broadphase tree, their velocities), which
    // any game on Bullet with this traffic would spend; and the game's step over that.
    state.counters["bullet_traffic_moving_us_per_step"] = 1e6 * median(moving_laps);
    state.counters["ratio_over_traffic_moving"] = median(moving_ratios);
    state.counters["game_x_realtime"] = game > 0 ? kStep / game : 0;
    state.counters["bullet_x_realtime"] = bullet > 0 ? kStep / bullet : 0;
    state.counters["traffic_cars"] = cars;
    state.counters["won"] = won;
}
BENCHMARK(BM_CityLevelOverBulletAlone)->Iterations(1)->Unit(benchmark::kSecond);

// The gameplay scene loaded, then every environment of it switched on (the city, jungle and desert, their
// race tracks and the learning ground), which builds each place's chunks and static colliders. The first
// iteration reads the places' files from the disk; the process keeps them, so later ones do not.
void BM_GameplaySceneWithAllEnvironments(benchmark::State& state) {
    eng::log_set_console(eng::ConsoleLog::none);
    eng::TrafficSystem::vehicle_count = kTrafficCars;
    double first_ms = -1, first_cpu_ms = -1, cpu_ms = 0;
    int places = 0;
    for (auto _ : state) {
        eng::RuntimeOptions ro;
        ro.in_memory_prefs = true;
        ro.game = eng::game_setup();
        auto world = eng::make_world(ro);
        std::string error;
        apply_run(*parse_run("career:city:1", error), 0, world->prefs());
        auto t0 = Clock::now();
        const double c0 = thread_cpu_seconds();
        if (!world->load_scene_now("GamePlay").empty()) {
            state.SkipWithError("the gameplay scene did not load");
            break;
        }
        // Each place is woken by switching its object and the objects above it on.
        std::vector<eng::Object*> todo(world->roots().begin(), world->roots().end());
        while (!todo.empty()) {
            eng::Object* o = todo.back();
            todo.pop_back();
            for (eng::Object* c : o->children())
                todo.push_back(c);
            if (o->get_component<eng::RoadWorld>())
                for (eng::Object* p = o; p; p = p->parent())
                    if (!p->active_self()) p->set_active(true);
        }
        const double ms = 1000 * seconds_since(t0);
        cpu_ms = 1000 * (thread_cpu_seconds() - c0);
        if (first_ms < 0) first_ms = ms, first_cpu_ms = cpu_ms;
        state.SetIterationTime(ms / 1000);
        places = 0;
        for (eng::RoadWorld* r : world->find_components<eng::RoadWorld>())
            places += r->loaded();
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["first_load_ms"] = first_ms;
    state.counters["first_load_cpu_ms"] = first_cpu_ms;
    state.counters["load_cpu_ms"] = cpu_ms; // the last iteration's
    state.counters["places"] = places;
}
BENCHMARK(BM_GameplaySceneWithAllEnvironments)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
