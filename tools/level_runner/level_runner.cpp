// Plays levels with the reference driver, headless, one after the other, and prints a table: level,
// result (won / lost / timed out; free drives: survived), mistakes, credit, time. Exits non-zero when
// any level is not won, naming it.
//
//     level_runner [--content DIR] [--limit S] [--free-seconds S] [--shipped [--only TEXT]] [--markdown FILE] RUN...
//     RUN: career:city:5, lesson:3, race:jungle, free:desert, or scene:NAME for a scene played as it is
//     RUN~FAULT=EXPECT: the driver makes a mistake on purpose (speeding, no_stop) and the level must end as
//     expected: "lost", or won with exactly that many mistakes ("career:city:5~speeding=2").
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
#include "course/level_route.h"
#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/runtime.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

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
            row.result = "refused: expected RUN~FAULT=EXPECT with FAULT speeding or no_stop";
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
    row.outcome = drive_level(*world, driver, free_drive ? free_seconds : limit);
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
    eng::log_set_quiet(true);
    eng::log_set_sink([](std::string_view) {});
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
