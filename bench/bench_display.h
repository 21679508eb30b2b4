// Windowed benchmarks need a display; without one they say how to get one instead of failing to open
// a window, and run no iteration.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

inline bool skipped_without_display(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return false;
    state.SkipWithError("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    for (auto _ : state) {
    }
    return true;
}

} // namespace bench
