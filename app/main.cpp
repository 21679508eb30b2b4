/*
 * Turns the command line into one run of the game and reports the result as an exit status. main
 * parses the options, answers help, version and the analytics command without looking for game
 * content, then stores the resolved content folder and the seed in the options and hands them to
 * the headless or the windowed run. The headless run makes a world, loads one scene and steps it
 * at a fixed frame time, with the device log on standard output.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "build_paths.h"
#include "app/app.h"
#include "app/read_ahead.h"
#include "app/registry.h"
#include "app/trace.h"
#include "gameplay/autopilot.h"
#include "gameplay/run_choice.h"
#include "data/keys.h"
#include "data/scenes.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/os/os.h"
#include "platform/os/paths.h"
#include "platform/runtime.h"
#include "platform/script/script.h"

namespace {
// Game time a driven run may take before it counts as timed out.
constexpr float kAutopilotLimit = 600; // s
} // namespace

// main prints this to standard output for --help, and to standard error after a bad argument or an
// unknown command. The defaults quoted here are typed by hand, so a change to AppOptions, such as
// the 1280x720 window, has to be made here too.
std::string usage() {
    return "usage: drivingschool [options]\n"
           "       drivingschool analytics [--data-dir DIR]   summary of the stored analytics events\n"
           "options:\n"
           "  --headless           run without a window at a fixed frame time and print the device log\n"
           "  --scene NAME         start in scene NAME (default: the first screen)\n"
           "  --seconds S          stop after S seconds of play\n"
           "  --script FILE        play a list of timed actions (wait, press, type, hold, release, steer,\n"
           "                       call, set_int, close_ad, network, key, quit, trace, screenshot;\n"
           "                       docs/scripts.md tells them all, content/scripts/ has examples)\n"
           "  --screenshot FILE    write a PNG of the last frame (windowed)\n"
           "  --data-dir DIR       keep progress, options, settings files and the log in DIR (default:\n"
           "                       $XDG_DATA_HOME, $XDG_STATE_HOME and $XDG_CONFIG_HOME /drivingschool)\n"
           "  --content DIR        the game's content folder (default: $DRIVINGSCHOOL_CONTENT, then\n"
           "                       ../share/drivingschool beside the executable, then the source tree)\n"
           "  --verbose            windowed: print the whole device log, not only warnings\n"
           "  --trace S            log the player's car every S seconds of game time (position, heading,\n"
           "                       speed, gear, lights, belt, mistakes, credit)\n"
           "  --frame-time S       headless frame time (default 0.016667); windowed, every frame\n"
           "                       advances S of game time whatever the clock, and --seconds counts\n"
           "                       game time (screenshots that repeat)\n"
           "  --seed N             random seed, to replay a run (default: taken from the clock)\n"
           "  --run KIND:ENV:N     start a run as the level menu would: career:city:5, lesson:3,\n"
           "                       race:jungle, free:desert (opens the gameplay scene)\n"
           "  --weather W          with --run: sunny, rainy or night (default sunny)\n"
           "  --autopilot          the reference driver plays the run; headless, the run ends with the\n"
           "                       level (exit status 0 when won or, in free drive, survived)\n"
           "  --fullscreen         start fullscreen\n"
           "  --size WxH           window size (default 1280x720)\n"
           "  --help, --version\n";
}

// One pass from left to right that stops at the first bad argument. When an option is repeated the
// later value replaces the earlier one, except that plain words pile up in `command`.
std::optional<AppOptions> parse_args(int argc, char** argv, std::string& error) {
    AppOptions o;
    // Takes `i` by reference and moves it on, so the loop does not meet the value again as an
    // option of its own. A leading dash is not looked at here: `--seconds -1` hands over "-1", and
    // the range check of that option refuses it.
    auto need = [&](int& i, const char* flag) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    auto number = [&](const char* text, const char* flag, double& out) {
        char* end = nullptr;
        // strtod sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // refuse a good number.
        errno = 0;
        out = std::strtod(text, &end);
        // The whole text has to be the number: "5s" stops at the "s", and an empty text leaves
        // `end` at its start. "nan" and "inf" get through strtod and are caught by isfinite; 1e999
        // is caught by ERANGE.
        if (!end || *end || end == text || errno == ERANGE || !std::isfinite(out)) {
            error = std::string(flag) + ": not a finite number: " + text;
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        double d = 0;
        if (a == "--help")
            o.help = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--trace") {
            // The order matters: `number` must not run when `need` has returned null, and the
            // short-circuit sees to that.
            if (!(v = need(i, "--trace")) || !number(v, "--trace", d)) return std::nullopt;
            // The comma expression stores the message first and then returns nullopt; the other
            // refusals below use the same form. Zero is refused because leaving the option out
            // already means no trace.
            if (!(d > 0) || d > 3600) return error = "--trace must be a number of seconds in (0, 3600]", std::nullopt;
            o.trace = float(d);
        }
        else if (a == "--version")
            o.version = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--scene") {
            if (!(v = need(i, "--scene"))) return std::nullopt;
            // A scene is named, never reached by a path: the name picks a file in the content's scenes folder.
            const std::string name = v;
            if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
                return error = "--scene: expected a plain scene name (no path), got '" + name + "'", std::nullopt;
            o.scene = v;
        } else if (a == "--seconds") {
            if (!(v = need(i, "--seconds")) || !number(v, "--seconds", d)) return std::nullopt;
            // Zero is a valid length. Negative values are refused because the default of -1 is the
            // mark for "not given", which each kind of run reads in its own way.
            if (d < 0 || d > 1e9) return error = "--seconds must be from 0 to 1e9", std::nullopt;
            o.seconds = float(d);
        } else if (a == "--frame-time") {
            if (!(v = need(i, "--frame-time")) || !number(v, "--frame-time", d)) return std::nullopt;
            // Below a microsecond a headless run would take forever to cover its seconds.
            if (d < 1e-6 || d > 1) return error = "--frame-time must be from 0.000001 to 1", std::nullopt;
            o.frame_time = float(d);
            // The value alone cannot tell whether the option was given, as 1/60 is also the
            // default. A headless run steps by frame_time either way; a windowed one follows it
            // only when this flag is set.
            o.frame_time_given = true;
        } else if (a == "--seed") {
            if (!(v = need(i, "--seed")) || !number(v, "--seed", d)) return std::nullopt;
            if (d < 0 || d >= 18446744073709551616.0 || d != std::floor(d))
                return error = "--seed must be a whole number from 0 to 2^64 - 1", std::nullopt;
            o.seed = std::uint64_t(d);
            // Zero is a valid seed, so main decides by this flag, not by the value, whether to
            // draw one from the clock.
            o.seed_given = true;
        } else if (a == "--data-dir") {
            if (!(v = need(i, "--data-dir"))) return std::nullopt;
            // An empty data_dir stands for the default folder in AppOptions, so an empty name
            // typed by the user must not pass for it.
            if (!*v) return error = "--data-dir: expected a folder, got an empty name", std::nullopt;
            o.data_dir = v;
        } else if (a == "--content") {
            if (!(v = need(i, "--content"))) return std::nullopt;
            o.content_dir = v;
        } else if (a == "--run") {
            if (!(v = need(i, "--run"))) return std::nullopt;
            // Parsed here only to refuse a bad text early. The text itself is kept, and the code
            // that starts the run parses it again.
            if (!parse_run(v, error)) return std::nullopt;
            o.run = v;
        } else if (a == "--weather") {
            if (!(v = need(i, "--weather"))) return std::nullopt;
            auto w = parse_weather(v);
            if (!w) return error = std::string("--weather: expected sunny, rainy or night, got ") + v, std::nullopt;
            o.weather = *w;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--script") {
            if (!(v = need(i, "--script"))) return std::nullopt;
            o.script = v;
        } else if (a == "--screenshot") {
            if (!(v = need(i, "--screenshot"))) return std::nullopt;
            o.screenshot = v;
        } else if (a == "--size") {
            if (!(v = need(i, "--size"))) return std::nullopt;
            // sscanf has to fill both numbers before they are compared: "800x" yields one and is
            // refused, "300x200" yields two but is too small. Width and height are written
            // straight into `o`, which does no harm because a refusal throws `o` away.
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width < 320 || o.height < 240)
                return error = std::string("--size: expected WxH of at least 320x240, got ") + v,
                       std::nullopt;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            // Words without a dash are gathered unchecked; main decides whether they form a known
            // command.
            o.command.push_back(a);
        }
    }
    // Checked after the loop, so the two options may come in either order.
    if (o.headless && !o.screenshot.empty()) {
        error = "--screenshot needs a window: a headless run draws no frames";
        return std::nullopt;
    }
    return o;
}

// "A, B, C": the scenes the content has, for a message about a scene it has not.
std::string scene_list(const std::string& scenes_dir) {
    // The error_code forms keep a missing or unreadable folder from throwing: the loop just ends,
    // and with no names found the answer is "none". The names are sorted because a directory is
    // listed in no fixed order. Files b.json and a.json give "a, b".
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(scenes_dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".json") names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// The read-ahead, the headless run and the windowed run all ask here, so they agree on the scene.
// --scene wins over --run; an empty answer means that neither was given and the opening scene
// still has to be chosen.
std::string scene_for(const AppOptions& o) {
    if (!o.scene.empty()) return o.scene;
    return o.run.empty() ? std::string() : std::string(scenes::GamePlay);
}

// Returns 2 for a refused script or an unknown scene, 3 for a scene with load errors, 1 when the
// autopilot does not pass, and otherwise 0. The future from the read-ahead is held in a local
// because the destructor of a std::async future waits for its worker; dropped at once, it would
// hold up the start.
int run_headless(const AppOptions& o) {
    // The first place is read while the world is made and the scene loads.
    const auto ahead = read_first_places_ahead(o);
    // Declared before the world and so destroyed after it: the world's on_input callback keeps a
    // reference to this variable.
    std::optional<eng::ScriptPlayer> player;
    if (!o.script.empty()) {
        eng::Script script = eng::load_script_file(o.script);
        if (!script.errors.empty()) {
            std::cerr << "drivingschool: script refused:\n";
            for (auto& e : script.errors)
                std::cerr << "  " << e << '\n';
            return 2;
        }
        player.emplace(std::move(script));
    }
    eng::RuntimeOptions ro;
    ro.content_dir = o.content_dir;
    ro.data_dir = o.data_dir;
    ro.seed = o.seed;
    ro.game = eng::game_setup();
    // Set before the world is made, so that lines logged while it is built reach standard output
    // too.
    eng::log_set_sink([](std::string_view line) { std::cout << line << '\n'; });
    eng::log_set_quiet(true);
    eng::log_line("headless: random seed " + std::to_string(o.seed));
    // A headless run opens no browser or store page; it logs the address instead.
    eng::set_open_address_recorder([](const std::string& url) { eng::log_line("open address: " + url); });
    auto world = eng::make_world(ro);
    std::string error;
    auto run = o.run.empty() ? std::nullopt : parse_run(o.run, error);
    // The choice is written to the preferences before the scene loads, so it is already there when
    // the scene starts. Without --run this is skipped, and --weather then has no effect.
    if (run) apply_run(*run, o.weather, world->prefs());
    std::string scene = scene_for(o).empty() ? eng::opening_scene(*world) : scene_for(o);
    // Looked up before loading, so a mistyped name gets a list of the scenes there are and status
    // 2, apart from the status 3 of a scene that exists but has errors.
    if (!std::filesystem::exists(world->scene_path(scene))) {
        std::cerr << "drivingschool: unknown scene '" << scene << "' (no " << world->scene_path(scene)
                  << "); the scenes are: " << scene_list(std::filesystem::path(world->scene_path(scene)).parent_path())
                  << "\n";
        return 2;
    }
    auto errors = world->load_scene_now(scene);
    if (!errors.empty()) {
        std::cerr << "drivingschool: scene '" << scene << "' refused:\n";
        for (auto& e : errors)
            std::cerr << "  " << e << '\n';
        return 3;
    }
    eng::log_line("content: " + o.content_dir);
    eng::log_line("headless: scene " + scene + " loaded");
    // Shared because both the frame hook and the script's on_trace callback hold it. The hook is
    // added even when the interval is 0, so that a script can switch the trace on later.
    auto trace = std::make_shared<CarTrace>();
    trace->set_interval(o.trace);
    {
        eng::World* w = world.get();
        world->add_frame_hook([w, trace](float) { trace->tick(*w); });
    }
    if (player) {
        eng::World* w = world.get();
        player->on_trace = [trace](float interval) { trace->set_interval(interval); };
        w->on_input = [w, &player] { player->tick(*w); };
    }
    int status = 0;
    if (o.autopilot) {
        Autopilot driver;
        float limit = o.seconds < 0 ? kAutopilotLimit : o.seconds;
        RunOutcome r = drive_level(*world, driver, limit, o.frame_time);
        const bool free_drive = run && run->kind == RunChoice::Kind::free;
        // Free drive has nothing to win, so still playing when the time runs out is a pass there.
        // For career:city:5, still playing after the default 600 s is "timed out" and gives status
        // 1.
        const bool passed = r.result == RunOutcome::Result::won ||
                            (free_drive && r.result == RunOutcome::Result::playing);
        std::cout << "autopilot: " << (run ? run->name() : scene) << ": "
                  << (r.result == RunOutcome::Result::playing ? (free_drive ? "survived" : "timed out")
                                                              : RunOutcome::name(r.result))
                  << ", mistakes " << r.mistakes << "/" << r.limit << ", credit " << r.credit << ", time "
                  << r.seconds << " s (" << driver.phase() << ")\n";
        status = passed ? 0 : 1;
    } else {
        // With no --seconds a headless run plays 10 s, about 600 frames at the default frame time,
        // rather than going on until a quit.
        float seconds = o.seconds < 0 ? 10.0f : o.seconds;
        world->run_for(seconds, o.frame_time);
    }
    eng::log_line("headless: ran " + std::to_string(world->time().frame_count) + " frames, " +
                  std::to_string(world->time().real_time) + " s");
    // The world is destroyed only when the function returns, so lines logged during its teardown
    // no longer go through the lambda above.
    eng::log_set_sink(nullptr);
    return status;
}

int main(int argc, char** argv) {
    std::string error;
    auto opts = parse_args(argc, argv, error);
    if (!opts) {
        std::cerr << "drivingschool: " << error << "\n" << usage();
        return 2;
    }
    // Help and version come before the content lookup, so they work where no game content is
    // installed. With both given, help wins.
    if (opts->help) return std::cout << usage(), 0;
    if (opts->version) return std::cout << "drivingschool " DS_VERSION "\n", 0;
    if (!opts->command.empty() && opts->command.front() == "analytics" && opts->command.size() == 1)
        return eng::run_analytics_summary(opts->data_dir.empty() ? eng::default_data_dir() : opts->data_dir);
    if (!opts->command.empty()) {
        std::cerr << "drivingschool: unknown command '" << opts->command.front() << "'\n" << usage();
        return 2;
    }
    eng::ContentFound content = eng::find_game_content(opts->content_dir);
    if (content.dir.empty()) {
        std::cerr << "drivingschool: " << content.error << '\n';
        return 2;
    }
    // The resolved folder replaces the one typed, which may be empty. The run functions and the
    // read-ahead use this field as it stands, and the read-ahead does nothing when it is empty.
    opts->content_dir = content.dir;
    // Every launch draws different rewards and random weather unless a seed is asked for.
    if (!opts->seed_given)
        opts->seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                     static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (opts->headless) return run_headless(*opts);
    return run_windowed(*opts);
}
