// The built game seeds its random numbers from the clock, so launches differ, unless --seed asks for a
// replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "support/test_world.h"

namespace {

// Launches the built game with and without a seed, captures its output in a file and compares the
// seed line it prints.
struct Outcome {
    int rc = 0;
    std::string out;
};

Outcome run(const std::string& dir, const std::string& args) {
    const std::string log = dir + "/out.txt";
    const std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool --headless --scene Start --seconds 0.05 --data-dir " +
                            dir + "/data " + args + " > " + log + " 2>&1";
    Outcome r;
    // This is the raw wait status and not the exit code, so the test compares it only with zero.
    r.rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    return r;
}

std::string seed_line(const std::string& out) {
    const auto at = out.find("headless: random seed ");
    // Cuts from the marker up to the newline, and gives an empty string when the marker is absent.
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(Seed, LaunchesDifferUnlessASeedIsGiven) {
    const std::string dir = test::temp_dir("seed");
    const Outcome a = run(dir, ""), b = run(dir, "");
    ASSERT_EQ(a.rc, 0) << a.out;
    // Without this check, a missing line in one launch alone would pass as a difference.
    ASSERT_FALSE(seed_line(a.out).empty()) << a.out;
    EXPECT_NE(seed_line(a.out), seed_line(b.out));

    const Outcome given = run(dir, "--seed 42");
    EXPECT_EQ(given.rc, 0);
    EXPECT_EQ(seed_line(given.out), "headless: random seed 42");

    // Covers a negative number, a non-number and a missing value.
    for (const char* bad : {"--seed -3", "--seed x", "--seed"}) {
        const Outcome r = run(dir, bad);
        EXPECT_NE(r.rc, 0) << bad;
        EXPECT_NE(r.out.find("--seed"), std::string::npos) << r.out;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
