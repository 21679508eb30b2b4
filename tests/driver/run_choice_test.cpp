// A run named on the command line is set up as the level menu leaves it.
#include <gtest/gtest.h>

#include "data/keys.h"
#include "gameplay/run_choice.h"
#include "menus/level_manager.h"
#include "platform/prefs/prefs.h"
#include "support/test_world.h"

// Checks that parse_run turns a colon-separated text into a RunChoice, and that apply_run writes
// such a choice into the global level_manager state and the prefs. Parsing is tested on text
// alone. Applying is tested with several runs in a row on the same globals, so each step also
// shows what the run before it must not leave behind. The order of those runs therefore matters,
// and the state is reset at the end because it outlives the test.
TEST(RunChoice, ParsesEveryKindAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        RunChoice::Kind kind;
        int env, index;
    };
    using K = RunChoice::Kind;
    // Environments count from 0: city 0, jungle 1, desert 2. Career index 19 is taken and 20
    // refused, while lesson 10 is already too high. In refused rows only the text and ok are
    // compared.
    const Case cases[] = {
        {"career:city:5", true, K::career, 0, 5},     {"career:desert:19", true, K::career, 2, 19},
        {"lesson:3", true, K::lesson, 0, 3},          {"race:jungle", true, K::race, 1, 0},
        {"free:desert", true, K::free, 2, 0},         {"career:city:20", false, K::career, 0, 0},
        {"career:city", false, K::career, 0, 0},      {"career:moon:1", false, K::career, 0, 0},
        {"lesson:10", false, K::lesson, 0, 0},        {"lesson:-1", false, K::lesson, 0, 0},
        {"race:city:2", false, K::race, 0, 0},        {"drift:city", false, K::race, 0, 0},
        {"", false, K::race, 0, 0},                   {"career:city:5x", false, K::career, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto r = parse_run(c.text, error);
        ASSERT_EQ(r.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos);
            continue;
        }
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->environment, c.env);
        EXPECT_EQ(r->index, c.index);
        // The name must give back the exact text, so parsing and naming stay inverse to each
        // other.
        EXPECT_EQ(r->name(), c.text);
    }
    EXPECT_EQ(parse_weather("night"), 2);
    EXPECT_EQ(parse_weather("rainy"), 1);
    EXPECT_EQ(parse_weather("fog"), std::nullopt);
}

TEST(RunChoice, LeavesTheSelectionTheLevelMenuWould) {
    test::TestWorld tw;
    auto& prefs = tw->prefs();
    std::string error0;
    // A previous free drive must not leak into the next run.
    level_manager::free_mode = true;
    level_manager::desert_free = 1;
    // Progress stands at 4, so career run 4 is the frontier and run 2 below it counts as a replay.
    prefs.set_int(keys::level_update_jungle1, 4);

    apply_run(*parse_run("career:jungle:4", error0), 2, prefs);
    EXPECT_TRUE(level_manager::carrier_mode);
    EXPECT_FALSE(level_manager::free_mode);
    EXPECT_EQ(level_manager::desert_free, 0);
    EXPECT_EQ(level_manager::jungle, 1);
    EXPECT_EQ(prefs.get_int(keys::level_update_jungle), 4);
    EXPECT_TRUE(level_manager::check_old); // the frontier level
    EXPECT_EQ(level_manager::set_weather, 2);

    std::string error;
    apply_run(*parse_run("career:jungle:2", error), 0, prefs);
    EXPECT_FALSE(level_manager::check_old); // replaying a passed level unlocks nothing

    apply_run(*parse_run("lesson:0", error), 1, prefs);
    EXPECT_TRUE(level_manager::learn_env);
    EXPECT_FALSE(level_manager::carrier_mode);
    EXPECT_EQ(level_manager::jungle, 0);
    EXPECT_TRUE(level_manager::check_old);

    apply_run(*parse_run("race:city", error), 0, prefs);
    EXPECT_TRUE(level_manager::check_racemode);
    EXPECT_EQ(level_manager::city_race, 1);
    EXPECT_FALSE(level_manager::learn_env);
    level_manager::ResetLevels();
}
