// A windowed game keeps the player's terminal quiet: only warnings reach it, while the log file in the
// state folder keeps every line; --verbose prints everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "display.h"
#include "support/test_world.h"

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Console : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!test::ensure_display(why)) GTEST_SKIP() << "windowed tests skipped: " << why;
        root = test::temp_dir("console");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Runs the first screen for a moment with the XDG folders inside `root`; returns the terminal output.
    std::string run(const std::string& flags, const std::string& label) {
        const std::string out = root + "/" + label + ".txt";
        const std::string cmd = "env -u DRIVINGSCHOOL_CONTENT SDL_AUDIODRIVER=dummy XDG_DATA_HOME=" + root +
                                "/data XDG_STATE_HOME=" + root + "/state XDG_CONFIG_HOME=" + root + "/config " +
                                test::display_wrapper() + std::string(DS_BINARY_DIR) + "/drivingschool --seconds 1 " +
                                flags + " > " + out + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << read(out);
        return read(out);
    }
    std::string root;
};

TEST_F(Console, QuietByDefaultVerboseOnRequestAndTheFileKeepsEverything) {
    const std::string quiet = run("", "quiet");
    const std::string log = read(root + "/state/drivingschool/drivingschool.log");
    ASSERT_NE(log.find("house ads: ready"), std::string::npos) << log; // the file has the device lines
    EXPECT_EQ(quiet.find("house ads: ready"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("<color="), std::string::npos) << quiet;
    // Progress lives in the data folder, not next to the log.
    EXPECT_TRUE(std::filesystem::exists(root + "/data/drivingschool/prefs.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(root + "/data/drivingschool/drivingschool.log"));

    const std::string verbose = run("--verbose", "verbose");
    EXPECT_NE(verbose.find("house ads: ready"), std::string::npos) << verbose;
}

TEST_F(Console, WarningsStillReachTheTerminal) {
    // A broken ads settings file in the config folder is the player's to fix, so they hear of it.
    std::filesystem::create_directories(root + "/config/drivingschool");
    std::ofstream(root + "/config/drivingschool/ads.json") << "{ not json";
    const std::string quiet = run("", "warning");
    EXPECT_NE(quiet.find("ads.json"), std::string::npos) << quiet;
}

} // namespace
