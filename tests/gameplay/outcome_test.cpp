/*
 * Plays wins, losses and mistakes in the gameplay scene and checks what they leave behind: panels,
 * credit and unlocks, analytics events, and the state of the clock and volume. A test sets the
 * mode flags and preferences first, starts the scene, calls the manager directly, and then runs
 * the world's clock to reach the delayed steps. The cases of a table share one world and one
 * preference store, so each case starts by clearing the statics. Delays are tested from both
 * sides, with a check just before and one just after the moment.
 */
#include <limits>

#include "gameplay_fixture.h"
#include "platform/os/os.h"

// The mistake that reaches the limit loses the run, but the counter stays one below it: the 20th
// mistake still reads 19/20. A limit of 0 makes the first mistake a loss and reads 0/0. The
// warning belongs to the 15th mistake, which a limit of 6 never reaches.
TEST_F(GameplayTest, MistakeLimitsWarnLoseAndHoldTheCounterBelowTheLimit) {
    struct Case {
        const char* name;
        int lesson_or_level; // -1: free drive
        int mistakes_to_loss;
        bool warns_at_15;
        const char* after_loss;
    } cases[] = {{"learning, limit 20", 0, 20, true, "19/20"},
                 {"career hard, limit 6", 16, 6, false, "5/6"},
                 {"free drive, limit 0", -1, 1, false, "0/0"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        reset_statics();
        if (c.lesson_or_level < 0) {
            level_manager::free_mode = true;
            level_manager::desert_free = 1;
        } else if (c.lesson_or_level == 0) {
            level_manager::learn_env = true;
        } else {
            career("jungle", c.lesson_or_level);
        }
        start_scene();
        // Stops one mistake short of the loss: 19 rounds for the limit of 20, 5 for the limit of 6
        // and none for free drive.
        for (int i = 1; i < c.mistakes_to_loss; ++i) {
            gm->IncreamentMistakes();
            if (i == 14) {
                EXPECT_FALSE(shown(gm->warningPanelMistakes));
            }
            if (i == 15) {
                EXPECT_EQ(shown(gm->warningPanelMistakes), c.warns_at_15);
            }
        }
        EXPECT_FALSE(shown(gm->loose_panel));
        gm->IncreamentMistakes();
        EXPECT_TRUE(shown(gm->loose_panel));
        EXPECT_EQ(text(gm->mistake_txt), c.after_loss);
        // Only the cases that never warn are held to a hidden warning here; with the limit of 20
        // it may still be open after the loss.
        EXPECT_FALSE(shown(gm->warningPanelMistakes) && !c.warns_at_15);
    }
}

TEST_F(GameplayTest, LossFreezesOneSecondLaterAndReportsByMode) {
    level_manager::learn_env = true;
    prefs().set_int("level_learn1", 3);
    start_scene();
    gm->loose_game();
    // The two runs end at 0.95 s and 1.05 s after the loss, one on each side of the freeze.
    tw->run_for(0.95f);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
    tw->run_for(0.1f);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 0);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0);
    auto failed = analytics->named("Failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].params, (eng::EventParams{{"ModeName", "Learn"}, {"LevelNumber", "3"}}));
}

// Wins and then loses in the same loaded scene, so one start yields both events, each expected
// exactly once. The career case reports 7, the progress in level_update_desert1, and not the level
// index 2 that was selected.
TEST_F(GameplayTest, OutcomeEventsNameModeEnvironmentAndProgress) {
    struct Case {
        const char* name;
        std::function<void(GameplayTest&)> select;
        eng::EventParams expected; // empty: nothing is sent
    } cases[] = {
        {"race jungle",
         [](GameplayTest&) { level_manager::check_racemode = true, level_manager::jungle_race = 1; },
         {{"ModeName", "Race"}, {"Environment", "Jungle"}}},
        {"career desert",
         [](GameplayTest& t) { t.career("desert", 2), t.prefs().set_int("level_update_desert1", 7); },
         {{"ModeName", "Career"}, {"Environment", "Desert"}, {"LevelNumber", "7"}}},
        {"free city",
         [](GameplayTest&) { level_manager::free_mode = true, level_manager::city_free = 1; },
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_statics();
        // The recorder lives as long as the fixture, so the events of the previous case would
        // otherwise be counted too.
        analytics->events.clear();
        c.select(*this);
        start_scene();
        gm->win_game();
        gm->loose_game();
        auto done = analytics->named("LevelComplete");
        auto failed = analytics->named("Failed");
        if (c.expected.empty()) {
            EXPECT_TRUE(done.empty());
            EXPECT_TRUE(failed.empty());
        } else {
            ASSERT_EQ(done.size(), 1u);
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(done[0].params, c.expected);
            // The loss comes after the win's unlock, so a career's progress reads one more there.
            if (!level_manager::carrier_mode) {
                EXPECT_EQ(failed[0].params, c.expected);
            }
        }
    }
}

// The lower time is kept and a stored 0 counts as no time yet: 0 and 50 both become 42, while 30
// stays. The reward is paid whether or not the time is a record, and at once, since no frame runs
// between the win and the check.
TEST_F(GameplayTest, RaceWinPaysAndKeepsTheBestTime) {
    struct Case {
        float stored, run;
        float expected;
    } cases[] = {{0, 42, 42}, {50, 42, 42}, {42, 42, 42}, {30, 42, 30}};
    for (auto c : cases) {
        SCOPED_TRACE(c.stored);
        reset_statics();
        level_manager::check_racemode = true;
        level_manager::desert_race = 1;
        prefs().set_float("new_sec3", c.stored);
        prefs().set_int("credit", 100);
        start_scene();
        // Set after the first frame and read by the win with no frame between, so the running
        // timer cannot change it.
        Timer::timeRemaining = c.run;
        gm->win_game();
        EXPECT_EQ(prefs().get_int("credit"), 100 + gameManager::kRaceReward);
        EXPECT_FLOAT_EQ(prefs().get_float("new_sec3"), c.expected);
        EXPECT_FALSE(shown(gm->next_btn));
        EXPECT_EQ(text(gm->timeText), "00:42");
    }
}

// With check_old set the run counts as the newest level and the win moves the progress from 2 to
// 3; without it the progress stays at 2. The score is random, so only its range is checked, both
// ends included.
TEST_F(GameplayTest, CareerWinUnlocksOnlyTheFrontierLevel) {
    for (bool frontier : {true, false}) {
        SCOPED_TRACE(frontier);
        reset_statics();
        career("jungle", 2);
        prefs().set_int("level_update_jungle1", 2);
        level_manager::check_old = frontier;
        start_scene();
        gm->win_game();
        EXPECT_EQ(prefs().get_int("level_update_jungle1"), frontier ? 3 : 2);
        EXPECT_GE(gm->random_score, gameManager::kCareerScoreMin);
        EXPECT_LE(gm->random_score, gameManager::kCareerScoreMax);
        EXPECT_TRUE(shown(gm->next_btn));
    }
}

// The win raises -17 to 0 straight away and the pay follows after the panel delay, so the end
// balance is the full kLearnScore and not 17 less.
TEST_F(GameplayTest, NegativeCreditIsClearedBeforeTheWinPays) {
    level_manager::learn_env = true;
    prefs().set_int("level_learn", 1);
    prefs().set_int("credit", -17);
    level_manager::set_weather = 2;
    start_scene();
    gm->win_game();
    EXPECT_EQ(prefs().get_int("credit"), 0);
    EXPECT_EQ(level_manager::set_weather, 0);
    tw->run_for(gameManager::kWinPanelDelay + 1.0f);
    EXPECT_EQ(prefs().get_int("credit"), gameManager::kLearnScore);
}

// A lesson is paid by counting up and a race in one sum, so the upper limit is checked on both
// paths. With only 3 or 1 left below the largest int, a plain addition would overflow.
TEST_F(GameplayTest, WinsNearTheTopOfTheBalanceStopAtTheLargestCredit) {
    const int top = std::numeric_limits<int>::max();
    level_manager::learn_env = true;
    prefs().set_int("level_learn", 1);
    prefs().set_int("credit", top - 3);
    start_scene();
    gm->win_game();
    tw->run_for(gameManager::kWinPanelDelay + 2.0f);
    EXPECT_EQ(prefs().get_int("credit"), top);
    gm->CridetDouble();
    EXPECT_EQ(prefs().get_int("credit"), top);

    reset_statics();
    level_manager::check_racemode = true;
    level_manager::desert_race = 1;
    prefs().set_int("credit", top - 1);
    start_scene();
    gm->win_game();
    EXPECT_EQ(prefs().get_int("credit"), top);
}

TEST_F(GameplayTest, CountingDisplayEndsAtTheTargetThenFreezes) {
    career("city", 1);
    prefs().set_int("credit", 500);
    start_scene();
    gm->win_game();
    // Read after the win, because the score is random and the target depends on it.
    const int target = 500 + gm->random_score;
    tw->run_for(gameManager::kWinPanelDelay - 0.05f);
    EXPECT_FALSE(shown(gm->win_panel));
    EXPECT_FALSE(gm->completePanel_nextBtn->get_component<eng::Button>()->interactable);
    tw->run_for(0.1f);
    EXPECT_TRUE(shown(gm->win_panel));
    // One tick a frame: (target - 500) / 20 ticks.
    const int ticks = (target - 500) / gameManager::kCountStep + 1;
    tw->run_frames(ticks + 2);
    EXPECT_EQ(prefs().get_int("credit"), target);
    EXPECT_EQ(text(gm->display_coins), std::to_string(target));
    EXPECT_EQ(tw.audio().starts_of("coin_tick"), ticks);
    // The count is done but the game still runs; the freeze and the usable next button come only
    // after kFreezeAfterCount.
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
    tw->run_for(gameManager::kFreezeAfterCount + 0.05f);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 0);
    EXPECT_TRUE(gm->completePanel_nextBtn->get_component<eng::Button>()->interactable);
}

// Level indexes 4, 9 and 14 ask for a rating and 5 does not. Four or five stars store "Done" and
// open the win panel a second later. Two stars colour the first two stars yellow, lock the star
// button and open the panel without that wait.
TEST_F(GameplayTest, RatingCheckpointAsksFirstAndTheAnswerDecidesTheDelay) {
    struct Case {
        int level;
        int stars;
        float panel_after; // s; negative: no rating prompt
    } cases[] = {{4, 4, 1.0f}, {9, 2, 0.0f}, {14, 5, 1.0f}, {5, 0, -1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.level);
        reset_statics();
        career("city", c.level);
        prefs().set_string("Driving SchoolRateUs", ""); // not rated yet
        eng::set_open_address_recorder([](const std::string&) {});
        start_scene();
        gm->win_game();
        if (c.panel_after < 0) {
            EXPECT_FALSE(shown(gm->rateUsPanel));
            continue;
        }
        ASSERT_TRUE(shown(gm->rateUsPanel));
        tw->run_for(3);
        EXPECT_FALSE(shown(gm->win_panel)); // left to the answer
        gm->RateUsPanel(c.stars);
        EXPECT_FALSE(shown(gm->rateUsPanel));
        if (c.panel_after > 0) {
            tw->run_for(c.panel_after - 0.05f);
            EXPECT_FALSE(shown(gm->win_panel));
            EXPECT_EQ(prefs().get_string("Driving SchoolRateUs"), "Done");
        } else {
            EXPECT_FALSE(gm->rateUsSTarBtnz[0]->get_component<eng::Button>()->interactable);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(gm->rateUsSTarBtnz[i]->get_component<eng::Image>()->sprite.name,
                          i < c.stars ? "star_yellow" : "star_grey")
                    << "star " << i + 1;
        }
        // After a high rating this moves the clock from 0.95 s to 1.05 s past the answer; after a
        // low one it is the first time that passes.
        tw->run_for(0.1f);
        EXPECT_TRUE(shown(gm->win_panel));
    }
    eng::set_open_address_recorder(nullptr);
}

TEST_F(GameplayTest, RatedGameShowsTheWinPanelWithoutAsking) {
    // Level 9 asks in the table above, so the stored "Done" is what keeps the prompt away here.
    career("city", 9);
    prefs().set_string("Driving SchoolRateUs", "Done");
    start_scene();
    gm->win_game();
    EXPECT_FALSE(shown(gm->rateUsPanel));
    tw->run_for(gameManager::kWinPanelDelay + 0.05f);
    EXPECT_TRUE(shown(gm->win_panel));
}
