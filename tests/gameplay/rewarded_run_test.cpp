// The built game played headless with the shipped double-credit scripts and the house ads network:
// the rewarded advert runs on the frame clock, and only one watched to its end pays.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "build_paths.h"
#include "platform/prefs/prefs.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& args, int& status) {
    const std::string command = (fs::path(DS_BINARY_DIR) / "drivingschool").string() + " " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        out.append(buf.data(), n);
    status = pclose(pipe.release());
    return out;
}

struct Outcome {
    std::string log;
    std::string analytics;
    int credit = 0;
};

Outcome play(const std::string& script) {
    Outcome o;
    const std::string data = test::temp_dir("rewarded-run");
    int status = 0;
    o.log = run("--headless --seed 7 --scene GamePlay --seconds 40 --data-dir " + data + " --script " +
                    test::content_dir() + "/scripts/" + script,
                status);
    EXPECT_EQ(status, 0) << o.log;
    o.analytics = run("analytics --data-dir " + data, status);
    EXPECT_EQ(status, 0) << o.analytics;
    o.credit = eng::PrefStore::open(data + "/prefs.sqlite")->get_int("credit");
    std::error_code ec;
    fs::remove_all(data, ec);
    return o;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(RewardedRun, DoubleCreditPaysOnlyForAnAdvertWatchedToItsEnd) {
    const Outcome watched = play("double_credit.txt");
    const Outcome left = play("double_credit_closed_early.txt");

    EXPECT_TRUE(has(watched.log, "house ads: rewarded 'house/rewarded-0' played to its end; reward earned"))
        << watched.log;
    EXPECT_TRUE(
        has(watched.analytics, "GiveReward: 1\n  RewardType=DoubleCoins: 1\n  ScreenName=Complete: 1"))
        << watched.analytics;

    EXPECT_TRUE(has(left.log, "house ads: rewarded 'house/rewarded-0' closed before its end; no reward"))
        << left.log;
    EXPECT_FALSE(has(left.analytics, "GiveReward")) << left.analytics;

    // The same seed gives the same win: the only difference is the bonus of the watched advert.
    EXPECT_GT(left.credit, 0);
    EXPECT_EQ(watched.credit, left.credit + 1000);
}
