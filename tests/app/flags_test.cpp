// Every flag that --help names, run on the built game: each one does what the help says, and a flag added
// to the help without a case here fails the last test, so the help cannot drift from what works.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "build_paths.h"

namespace {

namespace fs = std::filesystem;

// Runs the built game once per flag case and checks its exit status and the texts it prints. One
// table serves both tests: the first runs its rows, and the second reads the flag names out of the
// help and looks for each in the rows' arguments. A temporary folder holds the script, the game
// data and the screenshot. Windowed rows need a display, real or virtual, and are passed over when
// there is neither.
struct Outcome {
    int status = -1;
    std::string text;
};

// The prefix is joined directly to the program's path, so it must be empty or end in a space.
// SDL's dummy audio driver lets the game run on a machine with no sound device.
Outcome run(const std::string& prefix, const std::string& args) {
    const std::string cmd = "SDL_AUDIODRIVER=dummy " + prefix + std::string(DS_BINARY_DIR) + "/drivingschool " +
                            args + " 2>&1";
    Outcome out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, pipe))
        out.text += buf;
    const int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Windowed cases run under the display the tests have, else a virtual one.
std::string window_prefix() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return "";
    // "none" is a marker and not a command prefix; callers must test for it before passing the
    // result to run.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return "none";
    return "xvfb-run -a -s '-screen 0 1280x720x24' ";
}

struct FlagCase {
    std::string args;
    int status;
    // An empty list leaves only the exit status to check.
    std::vector<std::string> says; // texts the output must hold
    bool windowed = false;
};

struct Flags : ::testing::Test {
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // files.
        dir = (fs::temp_directory_path() / ("ds_flags_" + std::to_string(::getpid()))).string();
        fs::create_directories(dir);
        std::ofstream(dir + "/script.txt") << "wait 0.1\nset_int coins 42\n";
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed clean-up without throwing.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<FlagCase> cases() const {
        const std::string d = " --data-dir " + dir + "/data";
        // Status 2 marks a refused option or value, while 1 marks a run that started but whose
        // autopilot timed out.
        return {
            {"--help", 0, {"usage: drivingschool"}},
            {"--version", 0, {"drivingschool "}},
            {"--headless --seconds 0.2" + d, 0, {"headless: ran"}},
            {"--headless --scene Player_selection --seconds 0.2" + d, 0, {"scene Player_selection loaded"}},
            {"--headless --scene NoSuchScene" + d, 2, {"unknown scene 'NoSuchScene'"}},
            {"--headless --frame-time 0.05 --seconds 0.5" + d, 0, {"headless: ran 1"}},
            {"--headless --seed 7 --seconds 0.1" + d, 0, {"random seed 7"}},
            {"--headless --script " + dir + "/script.txt --seconds 0.5" + d, 0, {"set_int coins 42"}},
            {"--headless --run career:city:0 --weather night --seconds 0.5" + d, 0, {"scene GamePlay loaded"}},
            {"--headless --run career:city:0 --weather cloudy" + d, 2, {"--weather: expected sunny, rainy or night"}},
            {"--headless --run career:city:0 --autopilot --seconds 2" + d, 1, {"autopilot: ", "timed out"}},
            {"--headless --run career:city:0 --trace 0.5 --seconds 2" + d,
             0,
             {"trace t=", "speed=", "gear=", "lights=", "belt=", "mistakes=", "credit="}},
            {"--headless --trace 0" + d, 2, {"--trace must be a number of seconds"}},
            {"--headless --content " + dir + "/nothing" + d, 2, {"no game content in " + dir + "/nothing"}},
            {"analytics" + d, 0, {}},
            {"--seconds 0.5 --size 640x360 --screenshot " + dir + "/shot.png" + d, 0, {"frames"}, true},
            {"--fullscreen --seconds 0.3" + d, 0, {"frames"}, true},
            {"--verbose --seconds 0.3" + d, 0, {"house ads: ready", " ms after launch (before the game "}, true},
        };
    }
    std::string dir;
};

TEST_F(Flags, EachDoesWhatTheHelpSays) {
    const std::string windowed = window_prefix();
    for (const FlagCase& c : cases()) {
        SCOPED_TRACE(c.args);
        if (c.windowed && windowed == "none") continue;
        const Outcome o = run(c.windowed ? windowed : "", c.args);
        EXPECT_EQ(o.status, c.status) << o.text;
        for (const std::string& s : c.says)
            EXPECT_NE(o.text.find(s), std::string::npos) << "missing \"" << s << "\" in:\n" << o.text;
    }
    // Checked after the loop because the picture is written by one of the windowed rows.
    EXPECT_TRUE(windowed == "none" || fs::exists(dir + "/shot.png")) << "--screenshot wrote nothing";
}

TEST_F(Flags, EveryFlagOfTheHelpHasACase) {
    const std::string help = run("", "--help").text;
    std::set<std::string> named;
    const std::regex flag("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), flag); it != std::sregex_iterator(); ++it)
        named.insert(it->str());
    // If the help printed nothing, the loop below would have no names to check and the test would
    // pass without proving anything.
    ASSERT_GT(named.size(), 10u) << help;
    std::string all;
    for (const FlagCase& c : cases())
        all += " " + c.args + " ";
    // The space after the name stops a longer flag from counting as a match for a shorter one; the
    // space added to each row above lets its last flag match too.
    for (const std::string& f : named)
        EXPECT_NE(all.find(f + " "), std::string::npos) << f << " is in --help but no case here runs it";
}

} // namespace
