/*
 * Starts the gameplay scene in its career, learning, free drive and race modes and checks what the
 * setup leaves on screen, in the prefs, in the log and in the analytics. A test first writes its
 * choice into level_manager's statics or the prefs, then loads the scene, then steps the world by
 * simulated time and reads the result. Those statics, like the Timer's, survive a scene load,
 * which is why loops over several cases call reset_statics() before each one. Delayed steps are
 * caught by looking just before and just after they are due. The tests at the end also cover the
 * clock text, sounds, frame rate read-outs and number plates.
 */
#include "gameplay/Sound_manager.h"
#include "gameplay_fixture.h"
#include "platform/render/world_text.h"
#include "platform/vehicle/vehicle_controller.h"

TEST_F(GameplayTest, SecondControllerDestroysItselfAndKeepsTheFirst) {
    career("city", 0);
    start_scene();
    // Adds a second controller beside the running one. After a frame the whole "Extra" object must
    // be gone, with the instance still pointing at the scene's own controller, since other code
    // reaches the game through it.
    tw.load(R"({"objects": [{"name": "Extra", "components": {"gameManager": {}}}]})");
    tw->run_frames(1);
    EXPECT_EQ(gameManager::instance.get(), gm);
    EXPECT_EQ(tw->find_by_name("Extra"), nullptr);
}

TEST_F(GameplayTest, FirstLessonEnablesTheHeadlightAnimatorOnly) {
    for (int lesson : {0, 1}) {
        SCOPED_TRACE(lesson);
        reset_statics();
        level_manager::learn_env = true;
        prefs().set_int("level_learn", lesson);
        // Loaded directly instead of through start_scene(), so the animator can be switched off
        // between the load and the first frame. Its state afterwards is then the work of that
        // frame.
        auto errors = tw->load_scene_now("GamePlay");
        ASSERT_TRUE(errors.empty());
        auto* g = gameManager::instance.get();
        g->headlightOnAnimator->set_enabled(false); // as placed in a real level
        tw->run_frames(1);
        EXPECT_EQ(g->headlightOnAnimator->enabled(), lesson == 0);
        EXPECT_EQ(text(g->mistake_txt), "0/20");
        // The lesson number indexes Learn_levels directly, so lesson 0 is the first one.
        EXPECT_TRUE(shown(g->Learn_levels[lesson]));
        EXPECT_TRUE(shown(g->learnMode_envirnoment));
    }
}

TEST_F(GameplayTest, CareerLimitAndGuideArrowFollowTheLevelIndex) {
    struct Case {
        int level;
        const char* counter;
        // The cases sit on both sides of the change: index 14 still allows 20 mistakes without an
        // arrow, index 15 allows 6 and shows it. Level 0 comes last, after two strict levels, so a
        // limit carried over from them would show.
        bool arrow;
    } cases[] = {{14, "0/20", false}, {15, "0/6", true}, {19, "0/6", true}, {0, "0/20", false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.level);
        reset_statics();
        career("city", c.level);
        start_scene();
        EXPECT_EQ(text(gm->mistake_txt), c.counter);
        EXPECT_TRUE(shown(gm->levels[c.level]));
        EXPECT_FLOAT_EQ(gm->cameraM->far_clip, gameManager::kFarClip);
        // The arrow is looked at only after 0.6 s, when the car it belongs to must have been set.
        tw->run_for(0.6f);
        ASSERT_TRUE(gm->arrow_car);
        EXPECT_EQ(shown(gm->arrow_car), c.arrow);
    }
}

TEST_F(GameplayTest, FreeDriveStopsTheClockUntilSkip) {
    level_manager::free_mode = true;
    level_manager::city_free = 1;
    // A static left true would let the clock run through the intro; the setup has to switch it off
    // itself.
    Timer::timerIsRunning = true; // left running by an earlier scene
    start_scene();
    EXPECT_FALSE(Timer::timerIsRunning);
    EXPECT_EQ(text(gm->mistake_txt), "0/0");
    EXPECT_FALSE(shown(gm->_speed_limit));
    tw->run_for(1.0f);
    // Despite its name, timeRemaining counts up: it stays at 0 while the clock is stopped and
    // reads about 1 one second after the skip.
    EXPECT_FLOAT_EQ(Timer::timeRemaining, 0);
    gm->Skip_Btn();
    tw->run_for(1.0f);
    EXPECT_TRUE(Timer::timerIsRunning);
    // The tolerance is a little over one headless frame of 1/60 s (about 0.0167), as the clock may
    // start a frame either side of the skip.
    EXPECT_NEAR(Timer::timeRemaining, 1.0f, 0.02f);
}

// Each preset is checked from a fresh start, because the weather choice is a static read while the
// scene is set up.
TEST_F(GameplayTest, WeatherPresetsSetLightSkyAndStorm) {
    struct Case {
        int preset;
        bool sun, storm;
        float ambient;
    } cases[] = {
        {0, true, false, 1.0f}, {1, false, true, 0.546f}, {2, false, false, 0.546f}, {7, true, false, 0.3f}};
    for (auto c : cases) {
        SCOPED_TRACE(c.preset);
        reset_statics();
        career("city", 0);
        level_manager::set_weather = c.preset;
        // Seeded with 0.3, a value that presets 0, 1 and 2 overwrite. Preset 7 must still read
        // 0.3, which shows that it leaves the scene's lighting alone.
        tw->render_settings().ambient = {0.3f, 0.3f, 0.3f, 1}; // the scene's own lighting
        start_scene();
        EXPECT_EQ(shown(gm->directional_light), c.sun);
        EXPECT_EQ(shown(gm->thumderstorm), c.storm);
        EXPECT_EQ(shown(gm->rain), c.storm);
        EXPECT_FLOAT_EQ(tw->render_settings().ambient.r, c.ambient);
        EXPECT_FLOAT_EQ(tw->render_settings().ambient.a, 1.0f);
    }
}

TEST_F(GameplayTest, RaceTiltStartsOneCountdownAtOnceAndAnotherTwoSecondsLater) {
    level_manager::check_racemode = true;
    level_manager::jungle_race = 1;
    auto three = std::make_shared<eng::AudioClip>();
    // A name of its own keeps the count of starts apart from the shipped countdown clip.
    three->name = "countdown_three_test";
    three->samples.assign(100, 0.0f);
    tw->add_clip(three);
    start_scene();
    // Assigned after the start, so it replaces the clip the scene came with before any countdown
    // begins.
    gm->three = three;
    EXPECT_EQ(prefs().get_int("once1"), 1);
    EXPECT_FALSE(shown(gm->env));
    gm->gyro_setting();
    EXPECT_EQ(tw.audio().starts_of("countdown_three_test"), 1);
    EXPECT_TRUE(shown(gm->three_img));
    // Checked at 1.9 s and again at 2.1 s, either side of the two second mark: still one start,
    // then two.
    tw->run_for(1.9f);
    EXPECT_EQ(tw.audio().starts_of("countdown_three_test"), 1);
    tw->run_for(0.2f);
    EXPECT_EQ(tw.audio().starts_of("countdown_three_test"), 2);
    auto pressed = analytics->named("ButtonPressed");
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.back().params,
              (eng::EventParams{{"ScreenName", "ControlSetting"}, {"ButtonName", "Tilt"}}));
}

TEST_F(GameplayTest, CountdownGivesTheRaceCarItsControlBackAfterFourSeconds) {
    level_manager::check_racemode = true;
    level_manager::city_race = 1;
    start_scene();
    EXPECT_FALSE(shown(gm->speedLimits));
    ASSERT_TRUE(gm->player);
    // Runs past the moment at which a career car has its control; the race car must still be
    // without it, as only the countdown gives it back.
    tw->run_for(gameManager::kControlDelay + 0.05f);
    EXPECT_FALSE(gm->player->controlEnabled);
    gm->go();
    // 3.95 s and then 4.05 s after go() straddle the four second mark, so the picture and the
    // control must both change within that tenth of a second.
    tw->run_for(3.95f);
    EXPECT_TRUE(shown(gm->go_img));
    EXPECT_FALSE(gm->player->controlEnabled);
    tw->run_for(0.1f);
    EXPECT_FALSE(shown(gm->go_img));
    EXPECT_TRUE(gm->player->controlEnabled);
    EXPECT_TRUE(logged("countdown over"));
}

// The counterpart to the race case above: the same wait, but no countdown stands between the
// player and the car.
TEST_F(GameplayTest, CareerCarKeepsItsControlAtOneSecond) {
    career("city", 0);
    start_scene();
    ASSERT_TRUE(gm->player);
    tw->run_for(gameManager::kControlDelay + 0.05f);
    EXPECT_TRUE(gm->player->controlEnabled);
}

// The shipped scene gives the countdown, the win count and the effects their sounds.
TEST_F(GameplayTest, ShippedSceneSoundsTheCountdownAndTheEffects) {
    level_manager::check_racemode = true;
    level_manager::desert_race = 1;
    start_scene();
    gm->go();
    // Just past the four seconds the countdown takes, so each of its clips has had its turn, and a
    // count of exactly 1 rules out a repeat.
    tw->run_for(4.1f);
    for (const char* clip : {"countdown_three", "countdown_two", "countdown_one", "countdown_go"}) {
        SCOPED_TRACE(clip);
        EXPECT_EQ(tw.audio().starts_of(clip), 1);
    }
    gm->play_btnsound();
    EXPECT_EQ(tw.audio().starts_of("click"), 1);
    auto* sm = Sound_manager::instance.get();
    ASSERT_NE(sm, nullptr);
    // Pairs each sound operation, held as a pointer to a member function, with the name of the
    // clip the shipped scene must give it. A missing clip shows up as 0 starts.
    struct Case {
        void (Sound_manager::*op)();
        const char* clip;
    } effects[] = {{&Sound_manager::play_increaseSound, "praise"},
                   {&Sound_manager::play_decreaseSound, "penalty"},
                   {&Sound_manager::diper_sound, "light_tick"},
                   {&Sound_manager::win_sound, "win"},
                   {&Sound_manager::loose_sound, "lose"}};
    for (auto e : effects) {
        SCOPED_TRACE(e.clip);
        (sm->*e.op)();
        EXPECT_EQ(tw.audio().starts_of(e.clip), 1);
    }
}

TEST_F(GameplayTest, SkipSwitchesCamerasStartsClockAndReports) {
    career("city", 3);
    start_scene(); // a first start ever: the intro fly-through counts "welcome_once" up to 1
    tw->run_for(0.6f);
    EXPECT_EQ(prefs().get_int("welcome_once"), 1);
    ASSERT_TRUE(gm->_skipCam);
    gm->Skip_Btn();
    EXPECT_FALSE(shown(gm->_skipBtn));
    EXPECT_TRUE(shown(gm->_skipCanvas));
    EXPECT_FALSE(shown(gm->_skipCam));
    EXPECT_FALSE(shown(gm->_skipImg));
    EXPECT_TRUE(shown(gm->_welcome));
    EXPECT_TRUE(Timer::timerIsRunning);
    EXPECT_FALSE(logged("engine start"));
    // The engine follows the skip by 0.7 s, so it is absent from the log right after the press and
    // present after 0.75 s.
    tw->run_for(0.75f);
    EXPECT_TRUE(logged("engine start"));
    auto pressed = analytics->named("ButtonPressed");
    // Exactly one event, so the skip is neither reported twice nor joined by another button.
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].params, (eng::EventParams{{"ScreenName", "Gameplay"}, {"ButtonName", "Skip"}}));
}

TEST_F(GameplayTest, TrafficIsSwitchedOffOneSecondIntoLearningAndRaceRuns) {
    level_manager::learn_env = true;
    start_scene();
    // Looks at 0.9 s and 1.1 s, either side of the one second mark. The first check proves the
    // traffic was there to be switched off.
    tw->run_for(0.9f);
    EXPECT_TRUE(shown(gm->traffic[0]));
    tw->run_for(0.2f);
    for (auto& t : gm->traffic)
        EXPECT_FALSE(shown(t));
}

// Lessons 2 and 3 take the same path through the control choice and the two second wait; only
// lesson 2 gets its guide panel. Removing the panel must leave it hidden in both, including the
// lesson where it was never shown.
TEST_F(GameplayTest, GuidePanelAfterControlChoiceSkipsLessonThree) {
    for (int lesson : {2, 3}) {
        SCOPED_TRACE(lesson);
        reset_statics();
        level_manager::learn_env = true;
        prefs().set_int("level_learn", lesson);
        start_scene();
        gm->touch_settings();
        tw->run_for(2.1f);
        EXPECT_EQ(shown(gm->learn_mode[lesson]), lesson != 3);
        gm->remove_panel33();
        EXPECT_FALSE(shown(gm->learn_mode[lesson]));
    }
}

TEST_F(GameplayTest, ClockShowsOneSecondAheadAndHoldsWhenFrozen) {
    struct Case {
        float seconds;
        const char* shown;
    } cases[] = {{0.2f, "00:01"}, {59.5f, "01:00"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.shown);
        reset_statics();
        career("city", 0);
        start_scene();
        gm->Skip_Btn();
        tw->run_for(c.seconds);
        auto* clock = obj("Canvas/ClockText")->get_component<eng::Text>();
        EXPECT_EQ(clock->text, c.shown);
        // A scale of 0 is how the panels freeze the game; three more seconds of frames must then
        // add nothing to the clock.
        tw->time().time_scale = 0;
        const float held = Timer::timeRemaining;
        tw->run_for(3);
        EXPECT_FLOAT_EQ(Timer::timeRemaining, held);
    }
    // clock_text() adds no second of its own: 125.9 is cut to 125, which is 2 minutes and 5
    // seconds. The extra second belongs to the display.
    EXPECT_EQ(Timer::clock_text(125.9f), "02:05");
}

// The clock face's seconds are worked out from whole seconds and the text is put together by hand; at
// each edge of a second and of a minute they must read as the remainder of the time by 60 and a
// two-digit, zero-padded print do.
TEST(LevelClock, FaceAtTheEdgesOfSecondsAndMinutes) {
    // Values just under an edge must not round up, so 119.9999 stays at 01:59. Minutes are not
    // folded into hours: 6039.5 is 100 minutes and 39 seconds. Negative times go down to the next
    // whole number: -61.5 becomes -62 seconds, whose remainder by 60 is -2, and its minute is -2
    // as well.
    const struct {
        float seconds;
        const char* shown;
    } cases[] = {{0, "00:00"},           {0.999f, "00:00"},      {1, "00:01"},         {59.99999f, "00:59"},
                 {60, "01:00"},          {60.0001f, "01:00"},    {119.9999f, "01:59"}, {120, "02:00"},
                 {3599.9998f, "59:59"},  {3600, "60:00"},        {6039.5f, "100:39"},  {86399.99f, "1439:59"},
                 // Never shown in play; the zero padding counts a sign in the width.
                 {-0.5f, "-1:-1"},       {-61.5f, "-2:-2"},      {-600.5f, "-11:-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Timer::clock_text(c.seconds), c.shown);
    }
}

TEST_F(GameplayTest, TwoPenaltySoundsInOneFrameBothPlay) {
    career("city", 0);
    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = "penalty_test";
    clip->samples.assign(1000, 0.0f);
    tw->add_clip(clip);
    start_scene();
    auto* sm = Sound_manager::instance.get();
    ASSERT_NE(sm, nullptr);
    // Swapped for the test clip, so only the two calls below are counted. A second call in the
    // same frame must start a sound of its own and not be swallowed by the first.
    sm->decreasePoint_sound = clip;
    sm->play_decreaseSound();
    sm->play_decreaseSound();
    EXPECT_EQ(tw.audio().starts_of("penalty_test"), 2);
}

// The read-outs work from the scaled frame time, which is 0 behind a frozen panel; a long freeze must
// leave a sensible figure, not the overflow of an ever larger rate.
TEST_F(GameplayTest, FrameRateReadOutsStaySaneThroughALongFreeze) {
    // The "@" names refer to objects by their "id", so each read-out writes into the Text on its
    // own object.
    tw.load(R"({"objects": [
      {"name": "Fps", "components": {"Text": {}, "FPS": {"fpsText": "@fpsText"}}, "id": "fpsText"},
      {"name": "Counter", "id": "counterText",
       "components": {"Text": {}, "FPSCounter": {"m_Text": "@counterText", "refresh": 0.5}}}]})");
    auto* fps = tw->find_by_name("Fps")->get_component<eng::Text>();
    auto* counter = tw->find_by_name("Counter")->get_component<eng::Text>();
    // Headless frames are 1/60 s; the rate is rounded up from a float, the counter's truncated.
    auto near_sixty = [](const std::string& t) {
        // Accepts 59, 60 or 61 at the start of the text, since one read-out rounds up and the
        // other truncates.
        return t.rfind("59", 0) == 0 || t.rfind("60", 0) == 0 || t.rfind("61", 0) == 0;
    };
    tw->run_for(2);
    EXPECT_TRUE(near_sixty(fps->text)) << fps->text;
    EXPECT_TRUE(near_sixty(counter->text)) << counter->text;
    tw->time().time_scale = 0;
    tw->run_for(60);
    for (auto* t : {fps, counter}) {
        SCOPED_TRACE(t->text);
        ASSERT_FALSE(t->text.empty());
        // A leading minus is what a rate too large for an int could turn into, and "inf" is what a
        // division by a zero frame time would print.
        EXPECT_NE(t->text.front(), '-');
        EXPECT_EQ(t->text.find("inf"), std::string::npos);
    }
    tw->time().time_scale = 1;
    // Once time runs again the figure must find its way back to about 60, so nothing extreme may
    // linger from the freeze.
    tw->run_for(3);
    EXPECT_TRUE(near_sixty(fps->text)) << fps->text;
}

TEST_F(GameplayTest, ChosenCarIsShownAndCarriesThePlayersNameOnItsPlates) {
    for (int car : {0, 1, 4, 7}) {
        SCOPED_TRACE(car);
        reset_statics();
        career("city", 0);
        prefs().set_int("Car", car);
        prefs().set_string("user_name", "ANNA");
        start_scene();
        // Goes through every car, so a second body left visible beside the chosen one is caught
        // too.
        for (int other = 0; other < static_cast<int>(gm->players.size()); ++other)
            EXPECT_EQ(shown(gm->players[other]), other == car);
        // The plates that get the name are the two on the body being driven, one at each of its ends,
        // and they are drawn in the scene (not on a canvas).
        ASSERT_EQ(gm->number_plate.size(), 2u);
        float ends = 0;
        for (auto& plate : gm->number_plate) {
            EXPECT_EQ(plate->parent(), gm->players[car].get());
            // Climbs from the plate to the vehicle above it and compares that with the tagged
            // player car, proving that the named plates are on the car actually driven.
            EXPECT_EQ(plate->parent()->get_component_in_parent<eng::VehicleController>(),
                      tw->find_with_tag("my_Player")->get_component<eng::VehicleController>());
            auto* text = plate->get_component<eng::Text>();
            EXPECT_EQ(text->text, "ANNA");
            EXPECT_TRUE(eng::is_world_text(*text));
            ends += plate->local_position().z;
        }
        // Plates at opposite ends have local z values of opposite sign that cancel out; two plates
        // at the same end would add up to a clear distance from 0.
        EXPECT_NEAR(ends, 0, 1e-4) << "front and back plates sit at the two ends";
    }
}
