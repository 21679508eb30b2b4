// Frame rate of the windowed game in the city: a career level of the city at 1280 × 720 with ten traffic
// cars, the reference driver at the wheel, drawn by this machine's OpenGL (Mesa's software renderer under
// Xvfb), one run per quality level 0 (Low) to 5 (Maximum). Needs a display:
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_world_frame
// Besides frames a second it reports the processor time the whole process (llvmpipe's worker threads
// included) spends on a frame, which tells what a frame costs even while other work shares the machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_display.h"
#include "app/registry.h"
#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "platform/core/world.h"
#include "platform/frontend/frontend.h"
#include "platform/traffic/traffic_system.h"
#include "support/test_world.h"

namespace {

// The reference driver takes a few seconds of its own to skip the intro and set off; the measured
// frames are all on the move through the streets.
constexpr int kWarmFrames = 120;
constexpr int kMeasuredFrames = 300;
constexpr int kTrafficCars = 10;

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void BM_CityFrame(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* level_env = std::getenv("DS_BENCH_LEVEL");
    const int level = level_env ? std::atoi(level_env) : 1;
    // To see what a figure drew: DS_BENCH_SHOTS=DIR writes DIR/city_q<level>.png of the last measured
    // frame; DS_BENCH_WEATHER=0|1|2 picks sunny, rainy or night; DS_BENCH_FRAME_TIME=S advances every
    // frame by S of game time, so two builds draw the same moment of the same drive.
    const char* shots = std::getenv("DS_BENCH_SHOTS");
    const char* weather_env = std::getenv("DS_BENCH_WEATHER");
    const char* frame_time_env = std::getenv("DS_BENCH_FRAME_TIME");
    const int weather = weather_env ? std::atoi(weather_env) : 0;
    std::string data = test::temp_dir("bench-world-frame");
    double fps = 0, ms = 0, cpu_ms = 0;
    eng::RenderStats last;
    for (auto _ : state) {
        eng::TrafficSystem::vehicle_count = kTrafficCars;
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        o.data_dir = data;
        o.vsync = false;
        o.quality = int(state.range(0));
        if (frame_time_env) o.frame_time = float(std::atof(frame_time_env));
        if (shots && *shots)
            o.screenshot = std::string(shots) + "/city_q" + std::to_string(state.range(0)) + ".png";
        std::string error;
        RunChoice run = *parse_run("career:city:" + std::to_string(level), error);
        o.scene = "GamePlay";
        o.prepare = [run, weather](eng::World& world) { apply_run(run, weather, world.prefs()); };
        auto driver = std::make_shared<Autopilot>();
        o.drive = [driver](eng::World& world) { driver->tick(world); };
        o.on_drawn = [&](const eng::RenderStats& s) { last = s; };
        std::chrono::steady_clock::time_point start;
        double cpu_start = 0;
        o.on_frame = [&](eng::World&, int frame, std::vector<eng::InjectedEvent>& push) {
            if (frame == kWarmFrames) {
                start = std::chrono::steady_clock::now();
                cpu_start = process_cpu_seconds();
            }
            if (frame == kWarmFrames + kMeasuredFrames) {
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                fps = kMeasuredFrames / s;
                ms = 1000 * s / kMeasuredFrames;
                cpu_ms = 1000 * (process_cpu_seconds() - cpu_start) / kMeasuredFrames;
                push.push_back({eng::InjectedEvent::Quit});
            }
        };
        auto r = eng::run_frontend(o);
        if (r.exit_code != 0) state.SkipWithError("the window did not open");
    }
    state.counters["fps"] = fps;
    state.counters["ms_per_frame"] = ms;
    state.counters["cpu_ms_per_frame"] = cpu_ms;
    state.counters["draw_calls"] = last.draw_calls;
    state.counters["culled"] = last.culled;
    state.counters["triangles"] = double(last.triangles);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
// Quality level 0 (Low) .. 5 (Maximum).
BENCHMARK(BM_CityFrame)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
