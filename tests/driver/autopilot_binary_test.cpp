// The game binary's run selection and reference driver, as a player or CI starts them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "build_paths.h"

namespace {

// A status of -1 stands for a process that did not exit normally.
struct Result {
    int status = -1;
    std::string out;
};

// The folder carries the process id, so test processes running side by side do not share it, and
// it is removed afterwards, so each call starts with no saved data. The arguments go through the
// shell, which splits them at spaces. Error output joins standard output in one file.
Result run_game(const std::string& args) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("ds_driver_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string log = dir + "/out.txt";
    const std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool --headless --data-dir " + dir +
                            "/data " + args + " > " + log + " 2>&1";
    Result r;
    int rc = std::system(cmd.c_str());
    // system() returns a wait status, from which the exit code has to be extracted.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    std::filesystem::remove_all(dir);
    return r;
}

} // namespace

// The exit status alone is not enough: the log must also report a win with none of the 20 mistakes
// used.
TEST(AutopilotBinary, DrivesTheTestCourseToItsBay) {
    Result r = run_game("--scene TestCourse --autopilot");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("autopilot: TestCourse: won, mistakes 0/20"), std::string::npos) << r.out;
}

TEST(AutopilotBinary, RunAndWeatherSetUpTheGameplaySceneAsTheMenuWould) {
    Result r = run_game("--run career:desert:3 --weather night --seconds 2");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("run set up (career desert level 3), weather 2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("demo_run: no run was selected"), std::string::npos) << r.out;
}

// A refusal is exit status 2 together with the usage text, unlike the status 0 of a completed run.
TEST(AutopilotBinary, RefusesARunTheMenusDoNotOffer) {
    for (const char* args : {"--run career:city:20", "--run lesson", "--run free:moon", "--run race:city --weather fog"}) {
        SCOPED_TRACE(args);
        Result r = run_game(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
    }
}
