// Plays levels with the reference driver, headless, one after the other, and prints a table: level,
// result (won / lost / timed out; free drives: survived), mistakes, credit, time. Exits non-zero when
// any level is not won, naming it.
//
//     level_runner [--content DIR] [--limit S] [--free-seconds S] [--shipped [--only TEXT]] [--markdown FILE] RUN...
//     RUN: career:city:5, lesson:3, race:jungle, free:desert, or scene:NAME for a scene played as it is
//     RUN~FAULT=EXPECT: the driver makes a mistake on purpose (speeding, no_stop, no_belt, no_indicator,
//     hazard) and the level must end as expected: "lost", or won with exactly that many mistakes
//     ("career:city:5~speeding=2").
//     --shipped adds every level that has a template in the content: career levels, lessons, races and
//     free drives; --only TEXT (repeatable) keeps those whose name contains TEXT ("city", "lesson").
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/registry.h"
#include "course/check_for_stop.h"
#include "course/checkpoint.h"
#include "course/learn_checkPlayer.h"
#include "course/leve7_parking.h"
#include "course/level_route.h"
#include "course/reverse_parking.h"
#include "course/win_player.h"
#include "gameplay/autopilot.h"
#include "gameplay/gameManager.h"
#include "gameplay/run_choice.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/minimap/minimap.h"
#include "platform/physics/physics.h"
#include "platform/runtime.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

// Watches a level being driven and checks, whenever the next goal is settled, that the guide arrow
// turns to it and that the minimap shows its marker and no other goal's. The goals and their order are
// read from the level's zones and the route line, and a checkpoint counts as reached once the car has
// been in it, so the check does not lean on the route's own list of goals.
class GuideCheck {
public:
    void frame(eng::World& world) {
        const float now = float(world.time().time);
        if (!ready_ && !setup(world)) return;
        if (!route_) return;
        auto* car = world.find_with_tag("my_Player");
        for (auto& g : goals_)
            if (!g.reached && reached(g, car)) g.reached = true, ++passed_;
        const Goal* next = nullptr;
        for (auto& g : goals_)
            if (!g.reached && g.marker) {
                next = &g;
                break;
            }
        if (!next) return;
        if (next != expected_) expected_ = next, since_ = now;
        if (now - since_ < 0.6f || !error_.empty()) return; // a hand-over takes a frame or two
        if (car && near(*next, car->position(), 4)) return;  // the car is arriving: the zone decides first
        ++checks_;
        const eng::Vec3 at = next->marker->position();
        if (auto* gm = gameManager::instance.get(); gm && gm->arrow_car) {
            eng::Vec3 to = at - gm->arrow_car->position(), f = gm->arrow_car->forward();
            to.y = f.y = 0;
            const float lt = to.length(), lf = f.length();
            if (lt > 1 && lf > 1e-3f && (to.x * f.x + to.z * f.z) / (lt * lf) < 0.999f)
                return fail("the guide arrow does not point at " + next->name);
        }
        bool next_live = false;
        for (eng::MinimapMarker* m : eng::Minimap::live_markers()) {
            const eng::Object* o = &m->object();
            if (o == next->marker) next_live = true;
            else
                for (auto& g : goals_)
                    if (o == g.marker) return fail("the minimap shows " + g.name + " while the next goal is " + next->name);
        }
        if (!next_live && next->marker->active_in_hierarchy())
            fail("the minimap does not show " + next->name);
    }
    const std::string& error() const { return error_; }
    int goals_passed() const { return passed_; }
    int checks() const { return checks_; }

private:
    struct Goal {
        std::string name;
        eng::Object* zone = nullptr;   // the trigger
        eng::Object* marker = nullptr; // what carries its minimap marker
        bool checkpoint = false;
        const leve7_parking* bay = nullptr;
        float along = 0; // m along the route line
        bool reached = false;
    };
    bool setup(eng::World& world) {
        auto* route = world.find_component<level_route>();
        if (!route || !gameManager::instance.get()) return false;
        ready_ = true;
        if (route->loop || route->path.size() < 2) return true; // free drives have no goals
        route_ = route;
        std::vector<eng::Object*> stack{&route->object()};
        while (!stack.empty()) {
            eng::Object* o = stack.back();
            stack.pop_back();
            for (eng::Object* c : o->children())
                stack.push_back(c);
            Goal g;
            g.zone = o;
            if (auto* c = o->get_component<checkpoint>()) {
                g.checkpoint = true;
                g.marker = c->check_points.empty() ? nullptr : c->check_points[0].get();
                g.name = "checkpoint";
            } else if (auto* b = o->get_component<leve7_parking>()) {
                g.bay = b, g.marker = o, g.name = "bay on the way";
            } else if (o->get_component<win_player>() || o->get_component<reverse_parking>() ||
                       o->get_component<check_for_stop>() || o->get_component<learn_checkPlayer>()) {
                g.marker = o, g.name = "final " + o->name();
            } else {
                continue;
            }
            g.along = along(o->position());
            goals_.push_back(g);
        }
        std::stable_sort(goals_.begin(), goals_.end(), [](const Goal& a, const Goal& b) { return a.along < b.along; });
        for (std::size_t i = 0; i < goals_.size(); ++i)
            goals_[i].name += " " + std::to_string(i + 1) + " of " + std::to_string(goals_.size());
        return true;
    }
    // m along the route line to the point nearest to p.
    float along(eng::Vec3 p) const {
        float best = 1e30f, at = 0, run = 0;
        for (std::size_t i = 0; i < route_->path.size(); ++i) {
            if (i) run += (route_->path[i] - route_->path[i - 1]).length();
            eng::Vec3 d = route_->path[i] - p;
            float dd = d.x * d.x + d.z * d.z;
            if (dd < best) best = dd, at = run;
        }
        return at;
    }
    static bool near(const Goal& g, eng::Vec3 p, float margin) {
        auto* box = g.zone->get_component<eng::BoxCollider>();
        if (!box) return false;
        eng::Vec3 d = p - g.zone->position();
        const eng::Vec3 x = g.zone->right(), z = g.zone->forward();
        return std::fabs(d.x * x.x + d.z * x.z) <= box->size.x / 2 + margin &&
               std::fabs(d.x * z.x + d.z * z.z) <= box->size.z / 2 + margin;
    }
    static bool reached(const Goal& g, const eng::Object* car) {
        if (g.bay) return !g.bay->once;
        return g.checkpoint && car && near(g, car->position(), 2.5f); // the car's nose is in the gate
    }
    void fail(const std::string& what) {
        error_ = what;
    }
    bool ready_ = false;
    const level_route* route_ = nullptr;
    std::vector<Goal> goals_;
    const Goal* expected_ = nullptr;
    float since_ = 0;
    int passed_ = 0, checks_ = 0;
    std::string error_;
};

struct Row {
    std::string level, result, goal;
    RunOutcome outcome;
    bool passed = false;
};

Row play(const std::string& token, const std::string& content, float limit, float free_seconds) {
    Row row;
    row.level = token;
    std::string what = token, expect;
    Autopilot::Fault fault = Autopilot::Fault::none;
    if (auto tilde = token.find('~'); tilde != std::string::npos) {
        what = token.substr(0, tilde);
        std::string rest = token.substr(tilde + 1);
        auto eq = rest.find('=');
        auto f = Autopilot::fault_named(rest.substr(0, eq));
        if (!f || eq == std::string::npos) {
            row.result = "refused: expected RUN~FAULT=EXPECT with FAULT speeding, no_stop, no_belt, no_indicator or hazard";
            return row;
        }
        fault = *f;
        expect = rest.substr(eq + 1);
    }
    std::string scene = "GamePlay", error;
    std::optional<RunChoice> run;
    if (what.rfind("scene:", 0) == 0) {
        scene = what.substr(6);
    } else if (!(run = parse_run(what, error))) {
        row.result = "refused: " + error;
        return row;
    }
    eng::RuntimeOptions ro;
    ro.content_dir = content;
    ro.in_memory_prefs = true;
    ro.game = eng::game_setup();
    auto world = eng::make_world(ro);
    if (run)
        apply_run(*run, 0, world->prefs());
    else
        level_manager::ResetLevels(); // a scene played as it is chooses its own run
    auto problems = world->load_scene_now(scene);
    if (!problems.empty()) {
        row.result = "refused: " + problems.front();
        return row;
    }
    const bool free_drive = run && run->kind == RunChoice::Kind::free;
    eng::VehicleController::input() = {}; // nothing held over from the level before
    Autopilot driver;
    driver.fault = fault;
    GuideCheck guide;
    world->on_input = [&] { guide.frame(*world); };
    row.outcome = drive_level(*world, driver, free_drive ? free_seconds : limit);
    world->on_input = nullptr;
    if (std::getenv("GUIDE_DEBUG")) std::fprintf(stderr, "%s: guide checks %d, goals passed %d\n", token.c_str(), guide.checks(), guide.goals_passed());
    if (auto* route = world->find_component<level_route>()) row.goal = route->goal;
    using R = RunOutcome::Result;
    if (row.outcome.result == R::playing) {
        row.result = free_drive ? "survived" : "timed out (" + driver.phase() + ")";
        row.passed = free_drive;
    } else {
        row.result = RunOutcome::name(row.outcome.result);
        row.passed = row.outcome.result == R::won && !free_drive;
        if (!row.passed && row.outcome.result == R::lost) row.result += " (" + driver.phase() + ")";
    }
    if (!guide.error().empty()) {
        row.passed = false;
        row.result = "guide wrong: " + guide.error();
        return row;
    }
    if (!expect.empty()) {
        // A broken drive passes when the rules caught exactly what was broken.
        if (expect == "lost")
            row.passed = row.outcome.result == R::lost;
        else
            row.passed = row.outcome.result == R::won && std::to_string(row.outcome.mistakes) == expect;
        row.result += row.passed ? " as expected" : " (expected " + expect + ")";
    }
    return row;
}

// Every run the content has a template for, in the order of the level menu.
std::vector<std::string> shipped_runs(const std::string& content) {
    namespace fs = std::filesystem;
    const fs::path levels = fs::path(content.empty() ? eng::default_content_dir() : content) / "levels";
    std::vector<std::string> out;
    auto have = [&](const std::string& rel) { return fs::exists(levels / (rel + ".json")); };
    for (const char* env : {"city", "jungle", "desert"})
        for (int i = 0; i < RunChoice::kCareerLevels; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "%02d", i);
            if (have(std::string(env) + "/" + name)) out.push_back(std::string("career:") + env + ":" + std::to_string(i));
        }
    for (int i = 0; i < RunChoice::kLessons; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%02d", i);
        if (have(std::string("learning/") + name)) out.push_back("lesson:" + std::to_string(i));
    }
    for (const char* env : {"city", "jungle", "desert"})
        if (have(std::string(env) + "/race")) out.push_back(std::string("race:") + env);
    for (const char* env : {"city", "jungle", "desert"})
        if (have(std::string(env) + "/free")) out.push_back(std::string("free:") + env);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string content;
    float limit = 600, free_seconds = 180;
    std::vector<std::string> runs;
    bool shipped = false;
    std::string markdown;          // also write the table as Markdown to this file
    std::vector<std::string> only; // keep the shipped runs whose name contains one of these
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--content" || a == "--limit" || a == "--free-seconds") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--content")
                content = v;
            else
                (a == "--limit" ? limit : free_seconds) = std::strtof(v.c_str(), nullptr);
        } else if (a == "--markdown" && i + 1 < argc) {
            markdown = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only.push_back(argv[++i]);
        } else if (a == "--shipped") {
            shipped = true;
        } else if (a == "--help") {
            std::cout << "usage: level_runner [--content DIR] [--limit S] [--free-seconds S] [--shipped [--only TEXT]] [--markdown FILE] RUN...\n"
                         "RUN: career:city:5, lesson:3, race:jungle, free:desert or scene:NAME\n";
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "level_runner: unknown option " << a << '\n';
            return 2;
        } else {
            runs.push_back(a);
        }
    }
    if (shipped) {
        for (auto& run : shipped_runs(content)) {
            bool keep = only.empty();
            for (auto& o : only)
                keep = keep || run.find(o) != std::string::npos;
            if (keep) runs.push_back(run);
        }
    }
    if (runs.empty()) {
        std::cerr << "level_runner: no level to play\n";
        return 2;
    }
    if (!std::getenv("DS_AUTOPILOT_TRACE")) { // the driver's trace goes to the log: keep it then
        eng::log_set_quiet(true);
        eng::log_set_sink([](std::string_view) {});
    }
    eng::register_all_types();
    std::printf("%-28s %-36s %9s %8s %8s\n", "level", "result", "mistakes", "credit", "time");
    std::vector<std::string> failed;
    std::ofstream md;
    if (!markdown.empty()) {
        md.open(markdown);
        md << "| level | goal | result | mistakes | time |\n| --- | --- | --- | --- | --- |\n";
    }
    for (auto& r : runs) {
        Row row = play(r, content, limit, free_seconds);
        if (md.is_open()) {
            char t[32];
            std::snprintf(t, sizeof t, "%.1f s", double(row.outcome.seconds));
            md << "| " << row.level << " | " << row.goal << " | " << row.result << " | " << row.outcome.mistakes << "/"
               << row.outcome.limit << " | " << (row.result == "survived" ? "3 min of free driving" : t) << " |\n";
        }
        std::printf("%-28s %-36s %5d/%-3d %8d %7.1fs\n", row.level.c_str(), row.result.c_str(),
                    row.outcome.mistakes, row.outcome.limit, row.outcome.credit, double(row.outcome.seconds));
        std::fflush(stdout);
        if (!row.passed) failed.push_back(row.level);
    }
    if (!failed.empty()) {
        std::printf("not won:");
        for (auto& f : failed)
            std::printf(" %s", f.c_str());
        std::printf("\n");
        return 1;
    }
    std::printf("all %zu passed\n", runs.size());
    return 0;
}
