// Launch to first frame: the built game started as a player starts it, in a window on this machine's
// OpenGL (Mesa's software renderer under Xvfb), timed from the moment the process is spawned until its
// first frame is on screen. Needs a display and the game binary beside the bench folder:
//     cmake --build build --target bench_launch drivingschool
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_launch --benchmark_repetitions=7
// The game's own launch line (`frontend: first frame N ms after launch (...)`, --verbose) names the
// phases; the bench reports the game's figure beside the wall time it saw, and the largest phases.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_display.h"
#include "support/test_world.h"

extern char** environ;

namespace {

std::string game_binary() {
    if (const char* g = std::getenv("DS_GAME"); g && *g) return g;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "drivingschool").string();
}

struct Launch {
    double wall_ms = -1;           // spawn to the launch line on the game's output
    double game_ms = -1;           // the game's own figure, from its statics to the first frame
    std::string line;              // the launch line as the game wrote it
};

// Runs the game for one frame and reads its output until the launch line comes.
Launch launch_once(const std::string& scene, const std::string& data_dir) {
    Launch out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2); // the device log goes to the error stream
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string bin = game_binary();
    std::vector<std::string> args = {bin,      "--scene",    scene,    "--seconds", "0",
                                     "--verbose", "--data-dir", data_dir, "--seed",    "1"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return out;
    }
    std::string pending;
    char buf[4096];
    ssize_t n;
    while (out.wall_ms < 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
        pending.append(buf, std::size_t(n));
        for (std::size_t nl; out.wall_ms < 0 && (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (auto at = line.find("frontend: first frame "); at != std::string::npos) {
                out.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                out.game_ms = std::atof(line.c_str() + at + 22);
                out.line = line.substr(at);
            }
        }
    }
    // The rest of the output (the closing lines) is drained so the game never blocks on a full pipe.
    while (read(fds[0], buf, sizeof buf) > 0) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

void BM_LaunchToFirstFrame(benchmark::State& state, const char* scene) {
    if (bench::skipped_without_display(state)) return;
    std::string data = test::temp_dir("bench-launch");
    // One launch beforehand fills the disk cache and Mesa's shader cache, as any launch after the first.
    launch_once(scene, data);
    Launch last;
    for (auto _ : state) {
        last = launch_once(scene, data);
        if (last.wall_ms < 0) {
            state.SkipWithError(("no launch line from " + game_binary()).c_str());
            break;
        }
        state.SetIterationTime(last.wall_ms / 1000);
    }
    state.counters["game_ms"] = last.game_ms;
    state.SetLabel(last.line);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK_CAPTURE(BM_LaunchToFirstFrame, gameplay, "GamePlay")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LaunchToFirstFrame, test_course, "TestCourse")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
