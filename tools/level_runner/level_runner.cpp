// Plays levels with the reference driver, headless, one after the other, and prints a table: level,
// result (won / lost / timed out; free drives: survived), mistakes, credit, time. Exits non-zero when
// any level is not won, naming it.
//
//     level_runner [--content DIR] [--limit S] [--free-seconds S] RUN...
//     RUN: career:city:5, lesson:3, race:jungle, free:desert, or scene:NAME for a scene played as it is
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "menus/level_manager.h"
#include "platform/core/log.h"
#include "platform/runtime.h"
#include "platform/vehicle/vehicle_controller.h"

namespace eng {
void register_all_types();
}

namespace {

struct Row {
    std::string level, result;
    RunOutcome outcome;
    bool passed = false;
};

Row play(const std::string& what, const std::string& content, float limit, float free_seconds) {
    Row row;
    row.level = what;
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
    row.outcome = drive_level(*world, driver, free_drive ? free_seconds : limit);
    using R = RunOutcome::Result;
    if (row.outcome.result == R::playing) {
        row.result = free_drive ? "survived" : "timed out (" + driver.phase() + ")";
        row.passed = free_drive;
    } else {
        row.result = RunOutcome::name(row.outcome.result);
        row.passed = row.outcome.result == R::won && !free_drive;
        if (!row.passed && row.outcome.result == R::lost) row.result += " (" + driver.phase() + ")";
    }
    return row;
}

} // namespace

int main(int argc, char** argv) {
    std::string content;
    float limit = 600, free_seconds = 180;
    std::vector<std::string> runs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--content" || a == "--limit" || a == "--free-seconds") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--content")
                content = v;
            else
                (a == "--limit" ? limit : free_seconds) = std::strtof(v.c_str(), nullptr);
        } else if (a == "--help") {
            std::cout << "usage: level_runner [--content DIR] [--limit S] [--free-seconds S] RUN...\n"
                         "RUN: career:city:5, lesson:3, race:jungle, free:desert or scene:NAME\n";
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "level_runner: unknown option " << a << '\n';
            return 2;
        } else {
            runs.push_back(a);
        }
    }
    if (runs.empty()) {
        std::cerr << "level_runner: no level to play\n";
        return 2;
    }
    eng::log_set_quiet(true);
    eng::log_set_sink([](std::string_view) {});
    eng::register_all_types();
    std::printf("%-22s %-34s %9s %8s %8s\n", "level", "result", "mistakes", "credit", "time");
    std::vector<std::string> failed;
    for (auto& r : runs) {
        Row row = play(r, content, limit, free_seconds);
        std::printf("%-22s %-34s %5d/%-3d %8d %7.1fs\n", row.level.c_str(), row.result.c_str(),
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
    std::printf("all %zu won\n", runs.size());
    return 0;
}
