// The built game walked through its whole loop by real button presses (content/scripts/menu_loop.txt):
// first screen, garage (a car bought with exactly its price, a name typed), level menu (career city
// level 1), the gameplay scene, a forced win, the next level, the pause panel's main menu, the garage
// again. What the walk leaves in the data folder is what a player's run would leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "platform/analytics/event_store.h"
#include "platform/prefs/prefs.h"
#include "support/test_world.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(MenuLoop, AWalkThroughEveryScreenLeavesTheRunsKeysAndTheButtonEventsInOrder) {
    const std::string dir = test::temp_dir("menu_loop");
    const std::string log = dir + "/run.log";
    const std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool --headless --script " + test::content_dir() +
                            "/scripts/menu_loop.txt --seconds 40 --data-dir " + dir + "/data > " + log + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << read_file(log);
    const std::string out = read_file(log);
    EXPECT_EQ(count_of(out, "cannot be used now") + count_of(out, "no active"), 0) << out;
    EXPECT_EQ(count_of(out, "player_selection: garage open"), 2) << out; // from the first screen, then from the run
    EXPECT_EQ(count_of(out, "gameManager: run set up (career city level 0)"), 1) << out;
    EXPECT_EQ(count_of(out, "gameManager: run set up (career city level 1)"), 1) << out;
    EXPECT_EQ(count_of(out, "demo_run"), 0) << "the stand-in chose a run although the menus did";

    {
        auto prefs = eng::PrefStore::open(dir + "/data/prefs.sqlite");
        EXPECT_EQ(prefs->get_int("PolicyCheck"), 1);
        EXPECT_EQ(prefs->get_int("npa"), 1);
        EXPECT_EQ(prefs->get_int("RateUsCounter"), 1);
        EXPECT_EQ(prefs->get_int("coins"), 0); // 100 coins, the price of car 2
        EXPECT_EQ(prefs->get_int("car_owned_2"), 1);
        EXPECT_EQ(prefs->get_string("user_name"), "Ada");
        EXPECT_EQ(prefs->get_int("Car"), 0); // the garage opens on car 0 again
        EXPECT_EQ(prefs->get_int("level_update_city"), 1);
        EXPECT_EQ(prefs->get_int("level_update_city1"), 1);
        EXPECT_GE(prefs->get_int("credit"), 1499);
    }

    eng::EventStore events;
    std::string error;
    ASSERT_TRUE(events.open_read_only(dir + "/data/analytics.sqlite", error)) << error;
    std::vector<std::string> seen;
    ASSERT_TRUE(events.for_each(
        [&](const eng::StoredEvent& e) {
            if (e.name == "ButtonPressed" || e.name == "LevelComplete") seen.push_back(e.name + " " + e.params_json);
        },
        error))
        << error;
    const std::vector<std::string> expected = {
        R"(ButtonPressed [["ScreenName","PlayerSelection"],["ButtonName","NextPlayer"]])",
        R"(ButtonPressed [["ScreenName","PlayerSelection"],["ButtonName","NextPlayer"]])",
        R"(ButtonPressed [["ScreenName","PlayerSelection"],["ButtonName","BuyWithCoins"]])",
        R"(ButtonPressed [["ScreenName","PlayerSelection"],["ButtonName","Select"]])",
        R"(ButtonPressed [["ScreenName","WeatherSelection"],["ButtonName","Sunny"]])",
        R"(ButtonPressed [["ScreenName","ModeSelection"],["ButtonName","Career"]])",
        R"(ButtonPressed [["ScreenName","LevelSelection"],["ModeName","CareerCity"],["LevelNumber","0"]])",
        R"(ButtonPressed [["ScreenName","CareerMode"],["ButtonName","City"]])",
        R"(ButtonPressed [["ScreenName","Gameplay"],["ButtonName","Skip"]])",
        R"(LevelComplete [["ModeName","Career"],["Environment","City"],["LevelNumber","0"]])",
        R"(ButtonPressed [["ScreenName","Complete"],["ButtonName","Next"]])",
        R"(ButtonPressed [["ScreenName","Gameplay"],["ButtonName","Skip"]])",
        R"(ButtonPressed [["ButtonName","Pause"]])",
        R"(ButtonPressed [["ScreenName","GamePlay"],["ButtonName","MainMenu"]])",
    };
    EXPECT_EQ(seen, expected);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
