// Cost of the preference store on the main thread. The budget is for one write as a frame sees it: the
// set itself plus its share of end_frame(), with the commit running on the writer thread.
#include "platform/prefs/prefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto frame_period = std::chrono::microseconds(16667); // 60 frames a second
constexpr int key_count = 64;

// A store file on a real disk (fsync must cost what it costs); DS_BENCH_DIR picks the folder.
class BenchStore {
public:
    BenchStore() {
        const char* dir = std::getenv("DS_BENCH_DIR");
        dir_ = fs::path(dir ? dir : fs::temp_directory_path().string()) /
               ("bench_prefs-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        store_ = eng::PrefStore::open((dir_ / "prefs.db").string());
        for (int i = 0; i < key_count; ++i)
            keys_.push_back("level_update_city" + std::to_string(i));
    }
    ~BenchStore() {
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    eng::PrefStore& store() { return *store_; }
    const std::string& key(int i) const { return keys_[static_cast<std::size_t>(i % key_count)]; }

private:
    fs::path dir_;
    std::unique_ptr<eng::PrefStore> store_;
    std::vector<std::string> keys_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// One iteration is one frame with `writes` writes, paced at 60 frames a second as in the game; the time
// reported is per write. median_us is the median over frames, the figure held against the budget.
void frames(benchmark::State& state, bool paced) {
    const int writes = static_cast<int>(state.range(0));
    BenchStore bench;
    std::vector<double> per_write_us;
    int value = 0;
    auto next_frame = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < writes; ++i)
            bench.store().set_int(bench.key(i), ++value);
        bench.store().end_frame();
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count() / writes);
        per_write_us.push_back(spent.count() * 1e6 / writes);
        if (paced) {
            next_frame += frame_period;
            std::this_thread::sleep_until(next_frame);
        }
    }
    state.counters["median_us"] = percentile(per_write_us, 0.5);
    state.counters["p99_us"] = percentile(per_write_us, 0.99);
    state.counters["max_us"] = percentile(per_write_us, 1.0);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * writes);
}

void BM_PrefWriteAt60fps(benchmark::State& state) {
    frames(state, true);
}
// Frames back to back, faster than the disk commits: end_frame() hands a batch over only when the
// writer is free, so the frames do not pay for the fsync.
void BM_PrefWriteBackToBack(benchmark::State& state) {
    frames(state, false);
}

// Main-thread time of a whole frame's preference work (one write, then end_frame()) over many frames
// at 60 a second: its percentiles are held against the 1 ms budget for a frame's wait on the disk. The
// run length is the iteration count: 3,600 frames (one minute) unless DS_BENCH_PREF_FRAMES says otherwise
// (36000 for ten minutes; --benchmark_min_time does not apply). On a shared machine the wall time of a
// frame also holds the moments the main thread was descheduled, which is not a wait on the disk; so the
// thread's own CPU time and the frames in which it blocked (a voluntary context switch: a lock or a
// sleep inside end_frame()) are counted beside it.
void BM_PrefFrameTimePercentiles(benchmark::State& state) {
    BenchStore bench;
    std::vector<double> frame_us, cpu_us;
    int value = 0;
    int blocked = 0;
    auto next_frame = Clock::now();
    auto thread_cpu_us = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    };
    auto voluntary_switches = [] {
        rusage ru{};
        getrusage(RUSAGE_THREAD, &ru);
        return ru.ru_nvcsw;
    };
    for (auto _ : state) {
        const long switches = voluntary_switches();
        const double cpu = thread_cpu_us();
        const auto start = Clock::now();
        bench.store().set_int(bench.key(0), ++value);
        bench.store().end_frame();
        const std::chrono::duration<double> spent = Clock::now() - start;
        cpu_us.push_back(thread_cpu_us() - cpu);
        if (voluntary_switches() != switches) ++blocked;
        state.SetIterationTime(spent.count());
        frame_us.push_back(spent.count() * 1e6);
        next_frame += frame_period;
        std::this_thread::sleep_until(next_frame);
    }
    state.counters["p50_us"] = percentile(frame_us, 0.5);
    state.counters["p99_us"] = percentile(frame_us, 0.99);
    state.counters["p999_us"] = percentile(frame_us, 0.999);
    state.counters["max_us"] = percentile(frame_us, 1.0);
    state.counters["frames_over_1ms"] =
        static_cast<double>(std::count_if(frame_us.begin(), frame_us.end(), [](double us) { return us > 1000; }));
    state.counters["cpu_p99_us"] = percentile(cpu_us, 0.99);
    state.counters["cpu_max_us"] = percentile(cpu_us, 1.0);
    state.counters["frames_blocked"] = blocked;
    state.counters["budget_us"] = 1000;
}

int percentile_frames() {
    const char* n = std::getenv("DS_BENCH_PREF_FRAMES");
    const int frames = n ? std::atoi(n) : 0;
    return frames > 0 ? frames : 3600;
}

void BM_PrefRead(benchmark::State& state) {
    BenchStore bench;
    for (int i = 0; i < key_count; ++i)
        bench.store().set_int(bench.key(i), i);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.store().get_int(bench.key(i++)));
}

BENCHMARK(BM_PrefWriteAt60fps)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefWriteBackToBack)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefFrameTimePercentiles)->Iterations(percentile_frames())->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefRead);

} // namespace

BENCHMARK_MAIN();
