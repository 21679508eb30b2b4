// Runtime overhead: per-component per-frame dispatch and scene-file loading.
#include <benchmark/benchmark.h>

#include "support/test_world.h"

namespace {

// Measures two engine costs: running a frame over many components, and turning scene text into
// live objects. The frame benchmark fills a world with objects that each pair a counting component
// with one that overrides nothing, then times whole frames. The load benchmark serialises a
// generated scene once, then times parsing plus instantiation, emptying the world off the clock
// between rounds.
struct Ticker : eng::Component {
    int n = 0;
    void update() override { ++n; }
};

struct Idle : eng::Component {};

// One frame of 10,000 ticking components: the figure divided by 10,000 is the cost of one call.
void BM_FrameDispatch10k(benchmark::State& state) {
    test::TestWorld tw;
    for (int i = 0; i < 10000; ++i) {
        auto* o = tw->create_object("t");
        o->add_component<Ticker>();
        o->add_component<Idle>(); // idle components must cost nothing per frame
    }
    // One untimed frame first, so work done only on a first frame stays out of the figure.
    tw->frame(0.0f);
    for (auto _ : state)
        tw->frame(0.0f);
    // Inverted rate: elapsed time / (10000 × iterations), in seconds, so a 50 µs frame gives 5e-9.
    state.counters["ns_per_component"] = benchmark::Counter(
        10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameDispatch10k)->Unit(benchmark::kMicrosecond);

eng::Json scene_of(int objects) {
    eng::Json doc;
    doc["objects"] = eng::Json::array();
    for (int i = 0; i < objects; ++i) {
        eng::Json o;
        o["name"] = "Zone" + std::to_string(i);
        o["id"] = "z" + std::to_string(i);
        o["tag"] = "zone";
        o["position"] = {i * 1.0, 0.0, i * 2.0};
        o["components"]["Text"] = {{"text", "label"}, {"font_size", 20}};
        o["components"]["Rect"] = {{"size", {100, 30}}};
        // Object 0 gets no Button, so 5000 objects carry 4999.
        if (i > 0) o["components"]["Button"]["on_click"] = eng::Json::array();
        doc["objects"].push_back(o);
    }
    return doc;
}

void BM_LoadScene5000Objects(benchmark::State& state) {
    test::TestWorld tw;
    std::string text = scene_of(5000).dump();
    for (auto _ : state) {
        auto doc = eng::Json::parse(text);
        auto errors = tw->instantiate(doc, "bench.json");
        if (!errors.empty()) state.SkipWithError(errors.front().c_str());
        state.PauseTiming();
        // Iterates over a copy, so changes to the root list during destruction cannot disturb the
        // loop.
        for (auto* r : std::vector<eng::Object*>(tw->roots()))
            tw->destroy(r);
        tw->frame(0.0f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScene5000Objects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
