// Course logic: the per-frame and per-physics-step cost of the rules in a gameplay scene with the
// player's car, the cockpit and 200 zones, hazards and movers. Physics is not installed, so the
// figures are the game logic alone; the physics step's trigger reports are replayed by hand.
#include <benchmark/benchmark.h>

#include "course/course_fixture.h"
#include "platform/base/log.h"
#include "vehicle/hand_break.h"
#include "vehicle/remove_cruse.h"

namespace {

// Eight of each kind of course component, spread along a road.
const char* kKinds[] = {"speed_limit",
                        "stop",
                        "check_for_stop",
                        "checkpoint",
                        "CheckPoint1",
                        "finish_point",
                        "learn_car",
                        "learn_checkPlayer",
                        "check_pointMnager",
                        "win_player",
                        "leve7_parking",
                        "reverse_parking",
                        "parking_sensor",
                        "parking_spot",
                        "car_AI",
                        "bicycle_AI",
                        "bicycle_fail",
                        "move_obj",
                        "check_car",
                        "WayPoints",
                        "move_car",
                        "look_car",
                        "Rotator",
                        "MyRotater",
                        "QuadBackgroundScroll"};
constexpr int kPerKind = 8;

eng::Json course_scene() {
    eng::Json doc;
    doc["objects"] = eng::Json::array();
    eng::Json target = {{"name", "target"}, {"id", "target"}, {"position", {0, 0, 500}}};
    doc["objects"].push_back(target);
    int n = 0;
    for (const char* kind : kKinds) {
        for (int i = 0; i < kPerKind; ++i, ++n) {
            eng::Json o;
            o["name"] = std::string(kind) + std::to_string(i);
            o["position"] = {(n % 2) * 10.0, 0.0, n * 5.0};
            o["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {8, 4, 4}}};
            eng::Json fields = eng::Json::object();
            const std::string k = kind;
            if (k == "look_car") fields["car"] = "@target";
            if (k == "Rotator") fields = {{"speed", 250}, {"ForwardX", true}};
            if (k == "MyRotater") fields = {{"y", 1}};
            if (k == "WayPoints") fields = {{"wayPointList", {"@target"}}, {"speed", 0.001}};
            if (k == "move_car") fields = {{"_speed", 1}};
            if (k == "QuadBackgroundScroll") o["components"]["MeshRenderer"] = eng::Json::object();
            o["components"][kind] = fields;
            doc["objects"].push_back(o);
        }
    }
    return doc;
}

struct CourseBench {
    test::TestWorld tw;
    eng::Object* car = nullptr;
    std::vector<eng::Component*> zones;

    CourseBench() {
        eng::log_set_quiet(true);
        for (const char* name : course_test::kClips)
            tw->add_clip(std::make_shared<eng::AudioClip>(eng::AudioClip{name, 44100, {0, 0}}));
        tw.load(course_test::kManagerScene);
        car = tw->create_object("Car");
        car->set_tag("my_Player");
        auto* vc = car->add_component<course_test::HeldCar>();
        // A car driving steadily below every threshold: each rule runs its tests and finds nothing.
        vc->speed = 30;
        vc->steeringInput = 0.2f;
        car->add_component<remove_cruse>();
        tw->create_object("Cockpit")->add_component<hand_break>();
        auto errors = tw->instantiate(course_scene(), "bench_course.json");
        if (!errors.empty()) std::abort();
        for (auto* r : tw->roots())
            for (auto& c : r->components())
                if (c->type().name != "BoxCollider" && c->type().name != "MeshRenderer")
                    zones.push_back(c.get());
        tw->run_for(2.0f); // past every start step and the planned look-ups
    }
};

// One frame of game logic at 60 fps (one physics step's per-step work included, no physics engine).
void BM_CourseFrame(benchmark::State& state) {
    CourseBench b;
    for (auto _ : state)
        b.tw->frame(1.0f / 60.0f);
    state.counters["zones"] = static_cast<double>(kPerKind * std::size(kKinds));
}
BENCHMARK(BM_CourseFrame)->Unit(benchmark::kMicrosecond);

// The trigger reports of one physics step if the car stood inside all 200 zones at once: the worst
// case of the rules' per-step work.
void BM_CoursePhysicsStepReports(benchmark::State& state) {
    CourseBench b;
    for (auto _ : state)
        for (auto* z : b.zones)
            z->on_trigger_stay(*b.car);
    state.counters["ns_per_report"] =
        benchmark::Counter(static_cast<double>(b.zones.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoursePhysicsStepReports)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
