// The built executable's answers to the informational flags: they print and stop with success, while a
// flag the program does not know is still refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string first_line;
};

Outcome run_binary(const std::string& args) {
    std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool " + args + " 2>&1";
    Outcome out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        text += buf;
    int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    out.first_line = text.substr(0, text.find('\n'));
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
        EXPECT_EQ(o.first_line.rfind(c.first_line_prefix, 0), 0u) << c.args << ": " << o.first_line;
    }
    EXPECT_EQ(run_binary("--version").first_line, std::string("drivingschool ") + DS_VERSION);
}

} // namespace
