/*
 * Calls the manager's button handlers for continue, restart, next, pause, resume, main menu and
 * double credit, and checks the panels, preferences, clock and volume they change. Mode flags and
 * preferences are set before the scene starts, and the continue handlers are called after
 * loose_game has opened the loss panel. Button events are compared as whole parameter sets, so an
 * extra or absent parameter fails a test.
 */
#include "gameplay_fixture.h"

// One coin short, 49, keeps the coins, the mistake and the loss panel and opens the low-coins
// panel; exactly 50 leaves 0 coins and 0 mistakes. The press is reported once in both cases.
TEST_F(GameplayTest, ContinueForCoinsNeedsFifty) {
    for (int coins : {49, 50}) {
        SCOPED_TRACE(coins);
        reset_statics();
        analytics->events.clear();
        career("city", 0);
        prefs().set_int("coins", coins);
        start_scene();
        gm->IncreamentMistakes();
        gm->loose_game();
        // Runs past the one-second freeze, so a paid continue has to restore both the clock and
        // the volume.
        tw->run_for(1.1f);
        gm->continoue_withCoins();
        const bool paid = coins >= gameManager::kContinueCost;
        EXPECT_EQ(shown(gm->lowCoinsPanel), !paid);
        EXPECT_EQ(shown(gm->loose_panel), !paid);
        EXPECT_EQ(prefs().get_int("coins"), paid ? 0 : coins);
        EXPECT_EQ(gm->mistakes, paid ? 0 : 1);
        if (paid) {
            EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
            EXPECT_FLOAT_EQ(tw->listener_volume(), 1);
            EXPECT_EQ(text(gm->mistake_txt), "0/20");
            // The loss muted the gameplay sound; driving on does not bring it back.
            EXPECT_TRUE(obj("Sounds/GameplayAudio")->get_component<eng::AudioSource>()->mute);
        }
        auto pressed = analytics->named("ButtonPressed");
        ASSERT_EQ(pressed.size(), 1u);
        EXPECT_EQ(pressed[0].params,
                  (eng::EventParams{{"ScreenName", "Failed"}, {"ButtonName", "ContinueWithCoins"}}));
    }
}

// The first win moves the progress from 3 to 4. The restart clears check_old before the reload, so
// winning the same level again leaves it at 4 instead of 5.
TEST_F(GameplayTest, RestartThenWinUnlocksNothing) {
    career("city", 3);
    prefs().set_int("level_update_city1", 3);
    level_manager::check_old = true;
    start_scene();
    gm->win_game();
    EXPECT_EQ(prefs().get_int("level_update_city1"), 4);
    gm->restart();
    EXPECT_FALSE(level_manager::check_old);
    tw->run_for(1.1f); // the scene is reloaded
    // The reload creates a new manager, so the pointer from start_scene must not be used any
    // longer.
    gm = gameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    EXPECT_TRUE(gm->object().active_self());
    gm->win_game();
    EXPECT_EQ(prefs().get_int("level_update_city1"), 4);
}

// The index goes from 4 to 5 in each environment. The statics are cleared first, so a true
// check_old can only come from the start of the scene or from Next_level; in the desert it stays
// false.
TEST_F(GameplayTest, NextLevelAdvancesTheIndexAndSetsTheFrontierExceptInTheDesert) {
    struct Case {
        const char* env; // "learn" for lessons
        const char* key;
        bool check_old_after;
    } cases[] = {{"city", "level_update_city", true},
                 {"jungle", "level_update_jungle", true},
                 {"desert", "level_update_desert", false},
                 {"learn", "level_learn", true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.env);
        reset_statics();
        if (std::string(c.env) == "learn")
            level_manager::learn_env = true;
        else
            career(c.env, 0);
        prefs().set_int(c.key, 4);
        start_scene();
        // Cleared after the start, so the single event expected below is the one sent by
        // Next_level.
        analytics->events.clear();
        gm->Next_level();
        EXPECT_EQ(prefs().get_int(c.key), 5);
        EXPECT_EQ(level_manager::check_old, c.check_old_after);
        EXPECT_TRUE(shown(gm->loading_screen));
        ASSERT_EQ(analytics->events.size(), 1u);
        EXPECT_EQ(analytics->events[0].params,
                  (eng::EventParams{{"ScreenName", "Complete"}, {"ButtonName", "Next"}}));
    }
}

// The saved volume of 0.3 reaches the listener unchanged and the manager's source at half, 0.15.
// Resuming sets the listener to 1, not back to 0.3. The pause event carries no screen name, while
// the resume event does.
TEST_F(GameplayTest, PauseSendsOneParameterAndResumeGivesFullVolume) {
    career("city", 0);
    setting_manager::volume_value = 0.3f;
    start_scene();
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0.3f);
    EXPECT_FLOAT_EQ(gm->soruce->volume, 0.15f);
    gm->pause_game();
    EXPECT_FLOAT_EQ(tw->time().time_scale, 0);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0);
    gm->resume_game();
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 1);
    auto pressed = analytics->named("ButtonPressed");
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].params, (eng::EventParams{{"ButtonName", "Pause"}}));
    EXPECT_EQ(pressed[1].params, (eng::EventParams{{"ScreenName", "Pause"}, {"ButtonName", "Resume"}}));
}

TEST_F(GameplayTest, MainMenuLoadsTheGarageOneSecondLater) {
    career("city", 0);
    start_scene();
    gm->main_menu();
    // No frame runs after the call, so these are the effects of the press itself.
    EXPECT_TRUE(gameManager::play_back);
    EXPECT_TRUE(shown(gm->loading_screen));
    auto pressed = analytics->named("ButtonPressed");
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].params, (eng::EventParams{{"ScreenName", "GamePlay"}, {"ButtonName", "MainMenu"}}));
}

// The bonus of 1000 is saved and displayed at once, 5 becoming 1005, with no counting. The advert
// continue likewise closes the loss panel within the call. Filtering by name keeps events other
// than button presses out of the count.
TEST_F(GameplayTest, DoubleCreditAndAdvertContinueReport) {
    career("city", 0);
    prefs().set_int("credit", 5);
    start_scene();
    gm->CridetDouble();
    EXPECT_EQ(prefs().get_int("credit"), 1005);
    EXPECT_EQ(text(gm->display_coins), "1005");
    gm->loose_game();
    gm->continoue_withAds();
    EXPECT_FALSE(shown(gm->loose_panel));
    auto pressed = analytics->named("ButtonPressed");
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].params,
              (eng::EventParams{{"ScreenName", "Complete"}, {"ButtonName", "DoubleCoins"}}));
    EXPECT_EQ(pressed[1].params,
              (eng::EventParams{{"ScreenName", "Failed"}, {"ButtonName", "ContinueWithWatchAd"}}));
}
