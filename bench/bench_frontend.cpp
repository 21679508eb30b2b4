// Frame rate of the windowed game: the demo course at 1280 × 720 drawn by this machine's OpenGL (Mesa's
// software renderer under Xvfb), one run per quality level with the car driving. Needs a display:
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_frontend
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench_display.h"
#include "app/registry.h"
#include "platform/core/world.h"
#include "platform/frontend/frontend.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace {

constexpr int kWarmFrames = 30; // shader compilation, first texture uploads
constexpr int kMeasuredFrames = 240;

void BM_FrontendFrame(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string data = test::temp_dir("bench-frontend");
    double fps = 0, ms = 0;
    for (auto _ : state) {
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        static const char* kScenes[] = {"FrontendDemo", "FrontendDemoRain", "TestCourse"};
        o.scene = kScenes[state.range(1)];
        o.data_dir = data;
        o.vsync = false;
        o.quality = int(state.range(0));
        std::chrono::steady_clock::time_point start;
        o.on_frame = [&](eng::World&, int frame, std::vector<eng::InjectedEvent>& push) {
            eng::VehicleController::input().throttle = 0.6f;
            if (frame == kWarmFrames) start = std::chrono::steady_clock::now();
            if (frame == kWarmFrames + kMeasuredFrames) {
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                fps = kMeasuredFrames / s;
                ms = 1000 * s / kMeasuredFrames;
                push.push_back({eng::InjectedEvent::Quit});
            }
        };
        auto r = eng::run_frontend(o);
        if (r.exit_code != 0) state.SkipWithError("the window did not open");
    }
    state.counters["fps"] = fps;
    state.counters["ms_per_frame"] = ms;
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
// Quality level (0 Low .. 3 Ultra) × scene (0 demo course clear, 1 demo course in rain, 2 the test course).
BENCHMARK(BM_FrontendFrame)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
