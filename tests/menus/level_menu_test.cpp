// The level menu: unlocking by progress, the progress clamp, what each run choice leaves for the
// gameplay scene, the weather presets, the way back to the garage and the button reports.
#include <set>

#include "menus/menu_fixture.h"

namespace {

// A run choice is left in static members of level_manager and in the preferences, so tests can
// still read it after the gameplay scene has replaced the menu. The lm pointer belongs to one
// visit and is fetched again by open_menu.
class LevelMenu : public MenuTest {
public:
    level_manager* lm = nullptr;
    void open_menu() {
        open("level_selection");
        lm = the<level_manager>();
    }
    // A level button is pressed on its own page, which the mode and environment buttons open.
    static void press_on_page(const eng::Handle<eng::Button>& b) {
        // A button on a closed page has inactive parents, so everything from the button up to the
        // root is switched on before the press.
        for (eng::Object* o = &b->object(); o; o = o->parent())
            o->set_active(true);
        b->press();
    }
    // A missing handle counts as not clickable, so the count alone cannot tell a closed level from
    // an absent button; the list sizes are asserted separately.
    static int clickable(const std::vector<eng::Handle<eng::Button>>& buttons) {
        int n = 0;
        for (auto& b : buttons)
            n += b && b->interactable;
        return n;
    }
};

TEST(BestTimeText, MinutesAndWholeSecondsWithoutPadding) {
    // Seconds are cut off and not rounded: 59.99 stays 0: 59 and does not become 1: 0, and 75.4
    // splits into 1 minute and 15 seconds.
    const std::pair<float, const char*> cases[] = {
        {0, "Best Time: 0: 0"}, {75.4f, "Best Time: 1: 15"}, {600, "Best Time: 10: 0"}, {59.99f, "Best Time: 0: 59"}};
    for (auto& [t, text] : cases)
        EXPECT_EQ(level_manager::best_time_text(t), text) << t;
}

TEST_F(LevelMenu, FirstLaunchOpensOnlyTheFirstLevelOfEachListAndShowsNoBestTimes) {
    open_menu();
    ASSERT_EQ(lm->buttons_city.size(), 20u);
    ASSERT_EQ(lm->learning_mode.size(), 10u);
    for (auto* list : {&lm->buttons_city, &lm->buttons_jungle, &lm->buttons_desert, &lm->learning_mode}) {
        EXPECT_EQ(clickable(*list), 1);
        // With exactly one clickable button in the list, this fixes it as the first.
        EXPECT_TRUE((*list)[0]->interactable);
    }
    for (auto* label : {&lm->city_BestTime, &lm->jungle_BestTime, &lm->desert_BestTime})
        EXPECT_EQ(text(*label), "Best Time: 0: 0");
}

TEST_F(LevelMenu, ProgressOpensButtonsUpToItAndOnlyExactlyOnePastTheEndIsClamped) {
    struct Case {
        int stored, stored_after, open;
    };
    // Progress n opens the buttons 0 to n, so 4 opens five and -1 opens none. With 20 levels the
    // last index is 19: a stored 20 is written back as 19, while 25 stays as it is and still opens
    // all twenty.
    const Case career[] = {{-1, -1, 0}, {4, 4, 5}, {19, 19, 20}, {20, 19, 20}, {25, 25, 20}};
    for (const Case& c : career) {
        prefs().set_int("level_update_jungle1", c.stored);
        // There are only ten lessons, so one past their end is 10 where the career lists have 20;
        // it must come back as 9.
        prefs().set_int("level_learn1", c.stored == 20 ? 10 : c.stored);
        open_menu();
        EXPECT_EQ(prefs().get_int("level_update_jungle1"), c.stored_after) << c.stored;
        EXPECT_EQ(clickable(lm->buttons_jungle), c.open) << c.stored;
        // The city progress was never stored, so it reads as 0 and opens one level whatever the
        // jungle holds.
        EXPECT_EQ(clickable(lm->buttons_city), 1) << "other lists keep their own progress";
        if (c.stored == 20) {
            EXPECT_EQ(prefs().get_int("level_learn1"), 9);
        }
    }
}

TEST_F(LevelMenu, BestTimesAreShownPerEnvironment) {
    // The numbers in the keys follow city, jungle, desert. The jungle's time is left unset to show
    // that a missing time reads as zero.
    prefs().set_float("new_sec1", 75.4f);
    prefs().set_float("new_sec3", 600);
    open_menu();
    EXPECT_EQ(text(lm->city_BestTime), "Best Time: 1: 15");
    EXPECT_EQ(text(lm->jungle_BestTime), "Best Time: 0: 0");
    EXPECT_EQ(text(lm->desert_BestTime), "Best Time: 10: 0");
}

TEST_F(LevelMenu, TheFrontierLevelSetsCheckOldAndAnOlderOneDoesNot) {
    struct Case {
        int progress, chosen;
        bool check_old;
    };
    // The flag is true only when the chosen level equals the progress: level 3 at progress 3 sets
    // it, level 2 does not. A new player's level 0 at progress 0 counts as the frontier as well.
    for (const Case& c : {Case{3, 3, true}, Case{3, 2, false}, Case{0, 0, true}}) {
        prefs().set_int("level_update_city1", c.progress);
        open_menu();
        press_on_page(lm->buttons_city[c.chosen]);
        EXPECT_EQ(level_manager::check_old, c.check_old) << c.chosen;
        // Two keys differ only by the final 1: with it the key holds the progress, without it the
        // level chosen for the run.
        EXPECT_EQ(prefs().get_int("level_update_city"), c.chosen);
    }
}

TEST_F(LevelMenu, ACareerButtonRecordsLevelAndEnvironmentAndLoadsTheGameplaySceneOnce) {
    prefs().set_int("level_update_desert1", 5);
    open_menu();
    // The scene name alone could not reveal a second load of the same scene, so the generation is
    // noted and must rise by exactly one.
    const int generation = tw->scene_generation();
    press_on_page(lm->buttons_desert[5]);
    EXPECT_TRUE(level_manager::carrier_mode);
    EXPECT_EQ(level_manager::desert, 1);
    EXPECT_EQ(prefs().get_int("level_update_desert"), 5);
    EXPECT_TRUE(shown(lm->loading_screen));
    // The level operation's own timed load is still pending; when it fires it must not load again.
    lm->game_play();
    EXPECT_TRUE(logged("already loading"));
    // Long enough for the timed load to fire as well, which would raise the generation again if it
    // were not refused.
    tw->run_for(1.0f);
    EXPECT_EQ(tw->active_scene(), "GamePlay");
    EXPECT_EQ(tw->scene_generation(), generation + 1);
    // One press runs two operations, the level choice first and the environment second, and each
    // sends its own report in that order.
    EXPECT_EQ(presses(), (std::vector<std::string>{
                             "ScreenName=LevelSelection|ModeName=CareerDesert|LevelNumber=5",
                             "ScreenName=CareerMode|ButtonName=Desert",
                         }));
}

TEST_F(LevelMenu, EachRunChoiceLeavesExactlyItsModeAndEnvironmentAfterTheDelay) {
    struct Case {
        // The operation is a member pointer, called on the menu opened for each case; mode and env
        // point at static flags, which stay valid after the menu scene is gone.
        void (level_manager::*op)();
        const bool* mode;
        const int* env;
        float delay;
        const char* report;
    };
    const Case cases[] = {
        {&level_manager::city_raceMode, &level_manager::check_racemode, &level_manager::city_race, 0.2f,
         "ScreenName=RaceMode|ButtonName=City"},
        {&level_manager::jungle_raceMode, &level_manager::check_racemode, &level_manager::jungle_race, 0.2f,
         "ScreenName=RaceMode|ButtonName=Jungle"},
        {&level_manager::desert_raceMode, &level_manager::check_racemode, &level_manager::desert_race, 0.2f,
         "ScreenName=RaceMode|ButtonName=Desert"},
        {&level_manager::city_freemode, &level_manager::free_mode, &level_manager::city_free, 0.2f,
         "ScreenName=FreeMode|ButtonName=City"},
        {&level_manager::jungle_freemode, &level_manager::free_mode, &level_manager::jungle_free, 0.2f,
         "ScreenName=FreeMode|ButtonName=Jungle"},
        {&level_manager::desert_freemode, &level_manager::free_mode, &level_manager::desert_free, 0.2f,
         "ScreenName=FreeMode|ButtonName=Desert"},
    };
    for (const Case& c : cases) {
        // Whatever the previous run left is cleared when the menu opens.
        open_menu();
        // The earlier case has just left its mode set, so from the second round on this checks a
        // real clearing.
        EXPECT_FALSE(level_manager::carrier_mode || level_manager::check_racemode || level_manager::free_mode ||
                     level_manager::learn_env);
        (lm->*c.op)();
        EXPECT_TRUE(*c.mode);
        EXPECT_EQ(*c.env, 1);
        EXPECT_EQ(last_press(), c.report);
        // With a delay of 0.2 s the menu must still be open at 0.15 s and the gameplay scene
        // loaded by 0.35 s.
        tw->run_for(c.delay - 0.05f);
        EXPECT_EQ(tw->active_scene(), "level_selection");
        tw->run_for(0.2f);
        EXPECT_EQ(tw->active_scene(), "GamePlay") << c.report;
        // The chosen flag was seen to be 1, so a sum of 1 over all nine means that no other
        // environment is set. It is taken after the load, when the gameplay scene already has the
        // flags.
        int on = level_manager::city + level_manager::jungle + level_manager::desert + level_manager::city_free +
                 level_manager::jungle_free + level_manager::desert_free + level_manager::city_race +
                 level_manager::jungle_race + level_manager::desert_race;
        EXPECT_EQ(on, 1) << c.report;
    }
}

TEST_F(LevelMenu, ALessonRecordsItsIndexAndAfterAFreeDriveTheCareerFlagsStandAlone) {
    // Plays the leftovers of a free drive; they are set before the menu opens because the opening
    // is what clears them.
    level_manager::free_mode = true;
    level_manager::city_free = 1;
    open_menu();
    press_on_page(lm->learning_mode[0]);
    EXPECT_TRUE(level_manager::learn_env);
    EXPECT_FALSE(level_manager::free_mode);
    EXPECT_EQ(level_manager::city_free, 0);
    // Lessons follow the same frontier rule: lesson 0 is chosen while the lesson progress is still
    // 0.
    EXPECT_TRUE(level_manager::check_old);
    EXPECT_EQ(last_press(), "ScreenName=LevelSelection|ModeName=Learn|LevelNumber=0");
}

TEST_F(LevelMenu, WeatherPresetsAndTheirReports) {
    open_menu();
    struct Case {
        void (level_manager::*op)();
        int weather;
        const char* report;
    };
    // The presets are 0 for sunny, 1 for rain and 2 for night. level1_night sets the same 2 but
    // has no report, which the null entry marks.
    const Case cases[] = {{&level_manager::rainny_weather, 1, "ScreenName=WeatherSelection|ButtonName=Rainy"},
                          {&level_manager::night, 2, "ScreenName=WeatherSelection|ButtonName=Night"},
                          {&level_manager::sunny_weather, 0, "ScreenName=WeatherSelection|ButtonName=Sunny"},
                          {&level_manager::level1_night, 2, nullptr}};
    for (const Case& c : cases) {
        // Counted before the call, since a silent operation leaves the previous report as the last
        // one.
        const auto before = presses().size();
        (lm->*c.op)();
        EXPECT_EQ(level_manager::set_weather, c.weather);
        if (c.report) {
            EXPECT_EQ(last_press(), c.report);
        } else {
            EXPECT_EQ(presses().size(), before) << "level1_night reports nothing";
        }
    }
    // The preset holds into the next menu visit; random draws any of the three, the current one too.
    open_menu();
    // The last case above left 2, so a menu that reset the weather on opening would fail here.
    EXPECT_EQ(level_manager::set_weather, 2);
    std::set<int> drawn;
    // If the three presets are equally likely, 60 draws miss one of them less than once in a
    // billion runs, so the random test stays dependable.
    for (int i = 0; i < 60; ++i) {
        lm->mix();
        drawn.insert(level_manager::set_weather);
    }
    EXPECT_EQ(drawn, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(last_press(), "ScreenName=WeatherSelection|ButtonName=Random");
}

TEST_F(LevelMenu, TheChosenWeatherButtonIsMarkedAndStaysMarked) {
    // The button marked, by its caption; "" when not exactly one is.
    auto marked = [&] {
        // Every button must wear one of the two sprites, and anything but the chosen one has to be
        // exactly weather_other. The name is returned only if a single button is marked, so two
        // marks fail like none.
        std::string found;
        int n = 0;
        for (auto& b : lm->weather_buttons)
            if (b->sprite == lm->weather_chosen) {
                ++n;
                found = b->object().name();
            } else {
                EXPECT_EQ(b->sprite, lm->weather_other) << b->object().name();
            }
        return n == 1 ? found : "";
    };
    open_menu();
    // Five buttons share three presets, so the preset alone cannot tell which button was pressed;
    // the menu has to remember the button too.
    ASSERT_EQ(lm->weather_buttons.size(), 5u);
    EXPECT_EQ(marked(), "Sunny") << "a new player's runs are sunny";
    press("Weather/Rainy");
    EXPECT_EQ(marked(), "Rainy");
    // Going from panel to panel keeps it.
    press("ModePanel/Career");
    press("CareerPanel/Back");
    press("ModePanel/Free");
    EXPECT_EQ(marked(), "Rainy");
    press("Weather/Random");
    // Random leaves one of the ordinary presets behind, yet the mark must stay on Random and not
    // move to the preset drawn.
    EXPECT_EQ(marked(), "Random");
    // A later visit marks what the next run takes: the button pressed while its preset holds, else
    // the preset's own button (a won lesson sets it back to sunny).
    open_menu();
    EXPECT_EQ(marked(), "Random");
    // Changes the preset behind the menu's back to a value that differs from the one drawn: 0
    // becomes 1, and 1 or 2 becomes 0. The remembered Random button then no longer fits.
    level_manager::set_weather = level_manager::set_weather == 0 ? 1 : 0;
    const int now = level_manager::set_weather;
    open_menu();
    // With the remembered button out of date the mark falls back to the preset's own button, Sunny
    // for 0 and Rainy for 1.
    EXPECT_EQ(marked(), now == 0 ? "Sunny" : "Rainy");
    press("Weather/Late night");
    EXPECT_EQ(marked(), "Late night");
    press("Weather/Night");
    EXPECT_EQ(marked(), "Night");
}

TEST_F(LevelMenu, CareerAndLessonChoicesReportTheirModeAndLevel) {
    struct Case {
        void (level_manager::*level)(int);
        void (level_manager::*env)();
        int n;
        const char* level_report;
        const char* env_report;
    };
    // Level numbers are reported as passed, counted from 0, so 19 is the last career level and 9
    // the last lesson. A lesson has no environment operation, hence the null entries.
    const Case cases[] = {
        {&level_manager::level_select, &level_manager::city_select, 12,
         "ScreenName=LevelSelection|ModeName=CareerCity|LevelNumber=12", "ScreenName=CareerMode|ButtonName=City"},
        {&level_manager::level_select1, &level_manager::jungle_select, 7,
         "ScreenName=LevelSelection|ModeName=CareerJungle|LevelNumber=7", "ScreenName=CareerMode|ButtonName=Jungle"},
        {&level_manager::level_select2, &level_manager::desert_select, 19,
         "ScreenName=LevelSelection|ModeName=CareerDesert|LevelNumber=19", "ScreenName=CareerMode|ButtonName=Desert"},
        {&level_manager::level_select3, nullptr, 9, "ScreenName=LevelSelection|ModeName=Learn|LevelNumber=9", nullptr},
    };
    for (const Case& c : cases) {
        open_menu();
        // Drops the reports of the case before, so that a choice which sends nothing cannot pass
        // on an old event.
        analytics->events.clear();
        (lm->*c.level)(c.n);
        EXPECT_EQ(last_press(), c.level_report);
        if (c.env) {
            (lm->*c.env)();
            EXPECT_EQ(last_press(), c.env_report);
        }
        // The load has to happen here; left pending, it could fire while the next case has its
        // menu open.
        tw->run_for(0.5f); // the gameplay scene the choice loads
    }
}

TEST_F(LevelMenu, ModeButtonsReportAndOpenTheirPanel) {
    open_menu();
    press("ModePanel/Race");
    EXPECT_EQ(last_press(), "ScreenName=ModeSelection|ButtonName=Race");
    EXPECT_TRUE(tw->find_by_name("RacePanel"));
    // The lookup serves as a visibility check: a panel that has been closed is not found by its
    // name.
    EXPECT_FALSE(tw->find_by_name("ModePanel"));
    // The remaining mode operations are called directly, so no way back to the mode panel is
    // needed between them.
    lm->CareerMode();
    EXPECT_EQ(last_press(), "ScreenName=ModeSelection|ButtonName=Career");
    lm->FreeMode();
    EXPECT_EQ(last_press(), "ScreenName=ModeSelection|ButtonName=Free");
    lm->LearnMode();
    EXPECT_EQ(last_press(), "ScreenName=ModeSelection|ButtonName=Learn");
}

// Counts across the whole world, so music carried over from an earlier scene is included.
int music_objects(eng::World& w) {
    return static_cast<int>(w.find_all_with_tag("music").size());
}

TEST_F(LevelMenu, BackToTheGarageMarksTheReturnAndOnlyThatWayReplacesTheMusic) {
    open("Player_selection");
    // Kept as a handle, which turns false once its object is destroyed; a plain pointer could not
    // be asked that later.
    eng::Handle<eng::Object> first_music = tw->find_with_tag("music")->handle();
    open_menu();
    EXPECT_TRUE(first_music) << "the garage's music plays on in the level menu";

    press("ModePanel/Garage");
    EXPECT_TRUE(gameManager::play_back);
    EXPECT_TRUE(level_manager::back_check);
    EXPECT_TRUE(shown(lm->loading_screen));
    EXPECT_EQ(last_press(), "ScreenName=ModeSelection|ButtonName=Back");
    // Still in the menu at 0.15 s and in the garage by 0.35 s, so the loading screen is visible
    // for a moment before the change.
    tw->run_for(0.15f);
    EXPECT_EQ(tw->active_scene(), "level_selection");
    tw->run_for(0.2f);
    ASSERT_EQ(tw->active_scene(), "Player_selection");
    // Gives the new garage frames to start and to remove the old music before the objects are
    // counted.
    tw->run_frames(2);
    EXPECT_FALSE(first_music) << "the music found at the garage start is destroyed";
    // Exactly one is left: the carried music is gone and the garage's own has taken its place.
    EXPECT_EQ(music_objects(*tw.world), 1);

    // The plain back operation does not mark the return: both musics stay.
    prefs().set_int("Car", 4);
    open_menu();
    lm->back();
    // Car 4 was stored beforehand so that the 0 written by back can be told from an unset key.
    EXPECT_EQ(prefs().get_int("Car"), 0);
    // The garage button set this flag earlier in the test, so false shows that the mark does not
    // carry over to the next visit.
    EXPECT_FALSE(level_manager::back_check);
    tw->run_frames(3);
    ASSERT_EQ(tw->active_scene(), "Player_selection");
    // The music carried through the menu stays and the newly loaded garage adds its own, which
    // makes two.
    EXPECT_EQ(music_objects(*tw.world), 2);
}

TEST_F(LevelMenu, TheMenuAppliesTheMasterVolume) {
    // Set before the menu opens, because the volume is handed to the listener during the opening.
    setting_manager::volume_value = 0.35f;
    open_menu();
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0.35f);
}

} // namespace
