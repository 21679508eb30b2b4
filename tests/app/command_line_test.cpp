// The built executable's answers to the informational flags: they print and stop with success, while a
// flag the program does not know is still refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "build_paths.h"

namespace {

// Runs the built program through a shell and checks its exit status and printed text. A helper
// gathers the output into one string, and the tests compare it with tables of arguments and
// expected messages. Informational flags must exit with 0, while unknown flags, bad values and
// unknown scenes must exit with 2.
struct Outcome {
    int status = -1;
    std::string first_line;
    std::string text;
};

// Standard error is merged in, since a pipe opened by popen carries only standard output. The
// shell parses args, so '' reaches the program as an empty argument.
Outcome run_binary(const std::string& args) {
    std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool " + args + " 2>&1";
    Outcome out;
    FILE* pipe = popen(cmd.c_str(), "r");
    // The status stays -1, which no case expects, so a failed start cannot pass.
    if (!pipe) return out;
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        text += buf;
    int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Without a newline, find gives npos and the whole text is taken.
    out.first_line = text.substr(0, text.find('\n'));
    out.text = text;
    return out;
}

TEST(CommandLine, InformationalFlagsPrintAndExitWithSuccess) {
    struct Case {
        const char* args;
        int status;
        std::string first_line_prefix;
    };
    const Case cases[] = {
        {"--help", 0, "usage: drivingschool [options]"},
        {"--version", 0, std::string("drivingschool ") + DS_VERSION},
        {"--headless --help", 0, "usage: drivingschool [options]"},
        {"--no-such-flag", 2, "drivingschool: unknown option --no-such-flag"},
    };
    for (const Case& c : cases) {
        Outcome o = run_binary(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(o.first_line.rfind(c.first_line_prefix, 0), 0u) << c.args << ": " << o.first_line;
    }
    EXPECT_EQ(run_binary("--version").first_line, std::string("drivingschool ") + DS_VERSION);
}

TEST(CommandLine, BadValuesAreRefusedWithWhatIsWrong) {
    struct Case {
        const char* args;
        const char* expected;
    };
    // 1e999 overflows a double and is refused as not finite, while 1e300 is finite and fails the
    // range check instead.
    const Case cases[] = {
        {"--headless --frame-time nan", "--frame-time: not a finite number: nan"},
        {"--headless --frame-time 1e-30", "--frame-time must be from 0.000001 to 1"},
        {"--headless --seconds inf", "--seconds: not a finite number: inf"},
        {"--headless --seconds 1e999", "--seconds: not a finite number: 1e999"},
        {"--headless --seed 1e30", "--seed must be a whole number"},
        {"--headless --seconds 1e300", "--seconds must be from 0 to 1e9"},
        {"--headless --screenshot shot.png", "--screenshot needs a window"},
        {"--headless --data-dir ''", "--data-dir: expected a folder, got an empty name"},
        {"--headless --scene ../scenes/Start", "--scene: expected a plain scene name (no path)"},
        {"--headless --scene /etc/passwd", "--scene: expected a plain scene name (no path)"},
    };
    for (const Case& c : cases) {
        Outcome o = run_binary(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_NE(o.text.find(c.expected), std::string::npos) << c.args << ": " << o.text;
    }
}

TEST(CommandLine, AnUnknownSceneListsTheScenesThereAre) {
    Outcome o = run_binary("--headless --scene NoSuchScene --seconds 0 --data-dir " + std::string(DS_BINARY_DIR) +
                           "/unknown_scene_data");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.text.find("unknown scene 'NoSuchScene'"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("the scenes are: "), std::string::npos) << o.text;
    // A real scene name shows that the list is not empty.
    EXPECT_NE(o.text.find("Start"), std::string::npos) << o.text;
}

} // namespace
