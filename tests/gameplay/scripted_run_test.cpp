// The shipped demo script played against the shipped gameplay scene, as `--headless --script` does: the
// device log must tell the start sequence, the mistake, the loss and the continue, in that order.
#include "gameplay_fixture.h"
#include "platform/script/script.h"

TEST_F(GameplayTest, ShippedDemoScriptLogsStartMistakeLossAndContinue) {
    eng::Script script = eng::load_script_file(test::content_dir() + "/scripts/gameplay_demo.txt");
    ASSERT_TRUE(script.errors.empty()) << script.errors.front();
    eng::ScriptPlayer player(std::move(script));
    auto errors = tw->load_scene_now("GamePlay"); // no run selected: the scene's stand-in picks career
    ASSERT_TRUE(errors.empty()) << errors.front();
    eng::World* w = tw.world.get();
    w->on_input = [w, &player] { player.tick(*w); };
    tw->run_for(10);
    EXPECT_TRUE(player.done());

    const char* story[] = {"gameManager: run set up (career city level 0), weather 0, mistakes 0/20",
                           "gameManager: intro skipped, level clock running",
                           "gameManager: engine start",
                           "gameManager: mistake, counter 1/20",
                           "gameManager: level lost at 1/20 mistakes",
                           "gameManager: 0 coins are too few to continue",
                           "gameManager: continued for 50 coins"};
    auto at = log.begin();
    for (const char* line : story) {
        SCOPED_TRACE(line);
        auto found = std::find(at, log.end(), std::string(line));
        ASSERT_NE(found, log.end()) << "missing, or out of order";
        at = found + 1;
    }
    EXPECT_EQ(prefs().get_int("coins"), 10);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1); // driving again after the continue
    auto failed = analytics->named("Failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].params,
              (eng::EventParams{{"ModeName", "Career"}, {"Environment", "City"}, {"LevelNumber", "0"}}));
}
