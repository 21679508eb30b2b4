/*
 * Checks how play scripts are turned into actions and then carried out in a world. The parsing
 * tests hand over text or a path and look at the two lists that come back, errors and actions. The
 * player test puts a ScriptPlayer behind the world's input hook, so running the world drives the
 * script, and reads its effects from a click counter, the prefs and a captured log.
 */
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/script/script.h"
#include "support/test_world.h"

TEST(ScriptParse, MalformedLinesAreReportedWithTheirNumbers) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {{"jump 3", "unknown action 'jump'"},
                 {"wait", "wait needs one finite number"},
                 {"wait soon", "wait needs one finite number"},
                 {"wait inf", "wait needs one finite number"},
                 {"steer nan", "steer needs one finite number"},
                 {"steer -nan", "steer needs one finite number"},
                 {"steer 1e99", "steer needs one finite number"},
                 {"set_int coins 2147483648", "set_int needs a key and a whole number from -2147483648 to 2147483647"},
                 {"set_int coins -2147483649", "set_int needs a key and a whole number from -2147483648 to 2147483647"},
                 {"set_int coins 99999999999999999999", "set_int needs a key and a whole number from -2147483648 to 2147483647"},
                 {"wait -1", "wait must not be negative"},
                 {"steer 2", "steer must lie in -1..1"},
                 {"press", "press needs one object name or path"},
                 {"hold clutch", "hold needs a pedal: accelerator, brake or handbrake"},
                 {"call Obj op", "call needs an object, Type.operation and at most one argument"},
                 {"set_int coins many", "set_int needs a key and a whole number from -2147483648 to 2147483647"},
                 {"close_ad now", "close_ad takes nothing more"},
                 {"network maybe", "network needs on, off or device"},
                 {"key", "key needs a key name"},
                 {"screenshot", "screenshot needs one file name (no spaces)"},
                 {"screenshot my shot.png", "screenshot needs one file name (no spaces)"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.line);
        auto s = eng::parse_script(std::string("# header\n\nwait 1\n") + c.line + "\n", "play.txt");
        ASSERT_EQ(s.errors.size(), 1u);
        EXPECT_EQ(s.errors[0], std::string("play.txt:4: ") + c.message);
    }
}

TEST(ScriptParse, ValidScriptKeepsEveryAction) {
    auto s =
        eng::parse_script("wait 0.5  # settle\npress Canvas/Skip\nhold brake\nrelease brake\nsteer -0.25\n"
                          "call GM gameManager.RateUsPanel 4\nset_int coins 60\nkey Keypad Enter\n",
                          "ok.txt");
    EXPECT_TRUE(s.errors.empty());
    ASSERT_EQ(s.actions.size(), 8u);
    // Index 7 is the key line. Its target keeps the inner space, so a key name may hold several
    // words, whereas screenshot refuses a name with a space.
    EXPECT_EQ(s.actions[7].target, "Keypad Enter");
    EXPECT_EQ(s.actions[5].component, "gameManager");
    EXPECT_EQ(s.actions[5].op, "RateUsPanel");
    EXPECT_EQ(s.actions[5].arg, "4");
    // Lines count from 1: index 6 is the set_int on the seventh line.
    EXPECT_EQ(s.actions[6].line, 7);
}

TEST(ScriptParse, UnreadableFileIsNamed) {
    auto s = eng::load_script_file("/nonexistent/dir/play.txt");
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0], "/nonexistent/dir/play.txt: cannot read the script file");
}

TEST(ScriptPlayer, WaitsInRealTimeThroughAFrozenGameAndPressesButtons) {
    test::TestWorld tw;
    tw.load(R"({"objects": [{"name": "Canvas", "children": [
        {"name": "Go", "components": {"Button": {}}},
        {"name": "Off", "active": false, "components": {"Button": {}}}]}]})");
    int clicks = 0;
    tw->find_by_name("Canvas")->find_child("Go")->get_component<eng::Button>()->listeners.push_back(
        [&] { ++clicks; });
    std::vector<std::string> log;
    eng::log_set_sink([&](std::string_view l) { log.emplace_back(l); });
    eng::log_set_quiet(true);
    eng::ScriptPlayer player(
        eng::parse_script("wait 1\npress Canvas/Go\npress Canvas/Off\nset_int coins 7\n", "t.txt"));
    eng::World* w = tw.world.get();
    w->on_input = [&] { player.tick(*w); };
    // Game time stands still from here, so the wait can end only if the player counts unscaled
    // time.
    w->time().time_scale = 0;
    // 0.9 s is short of "wait 1". The next 0.2 s brings the total to 1.1 s, and the three actions
    // after the wait must then all finish within that stretch.
    tw->run_for(0.9f);
    EXPECT_EQ(clicks, 0);
    tw->run_for(0.2f);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(player.done());
    EXPECT_EQ(tw->prefs().get_int("coins"), 7);
    // The inactive button costs a log line but does not stop the script: the set_int after it has
    // taken effect.
    EXPECT_NE(std::find(log.begin(), log.end(), "script t.txt:3: button 'Canvas/Off' cannot be used now"),
              log.end());
    // The sink refers to the local log vector, so it must be gone before the vector is.
    eng::log_set_sink(nullptr);
}
