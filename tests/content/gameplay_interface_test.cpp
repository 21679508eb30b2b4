// The shipped gameplay interface as a player meets it: every control is reached by a click at its own
// centre (nothing drawn over it takes the press), nothing of the driving display covers the car in the
// chase view, and the panels open and close through their own buttons.
#include <gtest/gtest.h>

#include "ads/AdmobManager.h"
#include "data/keys.h"
#include "gameplay/Timer.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/core/ui.h"
#include "platform/prefs/prefs.h"
#include "platform/uidraw/ui_layout.h"
#include "support/test_world.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// Where the player's car sits in the chase view, as fractions of the window (measured on the test
// course and the gameplay scene with a margin): the driving display keeps out of it.
constexpr float kCarX0 = 0.38f, kCarX1 = 0.62f, kCarY0 = 0.45f, kCarY1 = 0.80f;

struct Interface : ::testing::TestWithParam<const char*> {
    void SetUp() override {
        level_manager::ResetLevels(); // the scene's demo run picks its own run
        level_manager::set_weather = 0;
        Timer::timerIsRunning = false;
        auto errors = tw->load_scene_now(GetParam());
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(2);
        canvas = tw->find_by_name("Canvas");
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override {
        tw->time().time_scale = 1;
        level_manager::ResetLevels();
    }
    eng::Object* at(const char* path) {
        eng::Object* o = canvas->find_child(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool shown(const char* path) { return at(path)->active_in_hierarchy(); }
    void relayout() { input.set_layout(eng::layout_ui(*tw.world, kWidth, kHeight)); }
    // A mouse click at the centre of the object's box, as the front end delivers it.
    void click(const char* path) {
        relayout();
        const eng::UiBox* b = input.box_of(at(path));
        ASSERT_NE(b, nullptr) << path << " is not on screen";
        const float x = (b->x0 + b->x1) / 2, y = (b->y0 + b->y1) / 2;
        input.pointer_down(eng::kMousePointer, x, y);
        input.pointer_up(eng::kMousePointer, x, y);
        tw->run_frames(1);
    }
    // Past the intro, controls chosen, welcome closed: the car is being driven.
    void start_driving() {
        click("Skip");
        ASSERT_TRUE(shown("SkipCanvas/ControlSettings"));
        if (shown("Welcome")) {
            expect_every_button_reachable("Welcome");
            click("Welcome/WelcomeOk");
        }
        expect_every_button_reachable("SkipCanvas/ControlSettings");
        click("SkipCanvas/ControlSettings/Touch");
        EXPECT_FALSE(shown("SkipCanvas/ControlSettings"));
        relayout();
    }
    static bool inside(const eng::Object* o, const eng::Object* root) {
        for (; o; o = o->parent())
            if (o == root) return true;
        return false;
    }
    // Every usable button of `panel` (of the whole interface without one) takes a click at its own
    // centre, and is big enough for a finger.
    void expect_every_button_reachable(const char* panel = nullptr) {
        relayout();
        const eng::Object* root = panel ? at(panel) : canvas;
        int buttons = 0;
        for (const eng::UiBox& b : input.layout()) {
            auto* btn = b.object->get_component<eng::Button>();
            if (!btn || !btn->usable() || !inside(b.object, root)) continue;
            ++buttons;
            const eng::UiBox* hit = input.hit((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, false);
            EXPECT_TRUE(hit && hit->object == b.object)
                << b.object->name() << " is covered by " << (hit ? hit->object->name() : "nothing");
            EXPECT_GE(std::min(b.x1 - b.x0, b.y1 - b.y0), eng::UiInput::kFingerPixels) << b.object->name();
        }
        EXPECT_GT(buttons, 0);
    }
    // An open panel keeps clicks from reaching the driving controls under it.
    void expect_driving_controls_blocked() {
        relayout();
        for (const char* path :
             {"SkipCanvas/SeatBelt", "SkipCanvas/Accelerator_Pedal", "SkipCanvas/SteerLeft"}) {
            const eng::UiBox* b = input.box_of(at(path));
            ASSERT_NE(b, nullptr) << path;
            const eng::UiBox* hit = input.hit((b->x0 + b->x1) / 2, (b->y0 + b->y1) / 2, true);
            EXPECT_TRUE(hit && hit->object != b->object) << path << " can be pressed through the panel";
        }
    }

    test::TestWorld tw;
    eng::UiInput input;
    eng::Object* canvas = nullptr;
};

TEST_P(Interface, TheIntroOffersOnlyTheSkipButton) {
    relayout();
    EXPECT_TRUE(shown("SkipImage"));
    EXPECT_FALSE(shown("SkipCanvas"));
    expect_every_button_reachable();
    click("Skip");
    EXPECT_FALSE(shown("Skip"));
    EXPECT_FALSE(shown("SkipImage"));
    EXPECT_TRUE(shown("SkipCanvas"));
}

TEST_P(Interface, EveryDrivingControlIsReachableAndNothingCoversTheCar) {
    start_driving();
    expect_every_button_reachable();
    // The messages the rules and the cockpit show while driving stay clear of the car too.
    for (const char* message :
         {"IndicatorGood", "IndicatorBad", "SpeedWarning", "MistakesWarning", "Cockpit/NoBelt",
          "Cockpit/LightOn", "Cockpit/LightOff", "Cockpit/BeltHint", "Cockpit/FreeLight"})
        at(message)->set_active(true);
    relayout();
    const float cx0 = kCarX0 * kWidth, cx1 = kCarX1 * kWidth, cy0 = kCarY0 * kHeight, cy1 = kCarY1 * kHeight;
    for (const eng::UiBox& b : input.layout()) {
        const eng::Object* o = b.object;
        auto* img = o->get_component<eng::Image>();
        auto* txt = o->get_component<eng::Text>();
        const bool drawn = (img && img->color.a > 0.01f) || (txt && !txt->text.empty());
        if (!drawn) continue;
        const bool overlaps = b.x0 < cx1 && b.x1 > cx0 && b.y0 < cy1 && b.y1 > cy0;
        EXPECT_FALSE(overlaps) << o->name() << " covers the car";
    }
}

TEST_P(Interface, PauseOpensThePanelAndResumeClosesIt) {
    start_driving();
    click("SkipCanvas/Pause");
    EXPECT_TRUE(shown("PausePanel"));
    EXPECT_FALSE(shown("SkipCanvas/Pause")); // the keyboard's pause key now reaches Resume
    EXPECT_EQ(tw->time().time_scale, 0);
    expect_every_button_reachable("PausePanel");
    expect_driving_controls_blocked();
    click("PausePanel/Resume");
    EXPECT_FALSE(shown("PausePanel"));
    EXPECT_TRUE(shown("SkipCanvas/Pause"));
    EXPECT_EQ(tw->time().time_scale, 1);
}

TEST_P(Interface, TooFewCoinsToContinueShowsANoteOverTheLosePanelThatItsButtonCloses) {
    start_driving();
    tw->prefs().set_int(keys::coins, 0);
    gameManager::instance->loose_game();
    ASSERT_TRUE(shown("LosePanel"));
    expect_every_button_reachable("LosePanel");
    expect_driving_controls_blocked();
    click("LosePanel/ContinueCoins");
    EXPECT_TRUE(shown("LosePanel/LowCoinsPanel"));
    expect_every_button_reachable("LosePanel/LowCoinsPanel");
    click("LosePanel/LowCoinsPanel/LowCoinsOk");
    EXPECT_FALSE(shown("LosePanel/LowCoinsPanel"));
    EXPECT_TRUE(shown("LosePanel"));
}

TEST_P(Interface, AContinueMadeWhileTheLowCoinsNoteIsOpenLeavesNothingOverTheRoad) {
    start_driving();
    tw->prefs().set_int(keys::coins, 0);
    gameManager::instance->loose_game();
    click("LosePanel/ContinueCoins");
    ASSERT_TRUE(shown("LosePanel/LowCoinsPanel"));
    tw->prefs().set_int(keys::coins, 60);
    at("LosePanel/ContinueCoins")->get_component<eng::Button>()->press(); // a script's press, under the note
    EXPECT_FALSE(shown("LosePanel"));
    EXPECT_FALSE(shown("LosePanel/LowCoinsPanel"));
}

TEST_P(Interface, TheWinPanelsButtonsCanAllBeReachedAndTheBonusWaitsForAnAdvert) {
    start_driving();
    gameManager::instance->win_game();
    tw->run_for(8); // the panel comes, counts the credit and unlocks its buttons
    ASSERT_TRUE(shown("WinPanel"));
    for (const char* path : {"WinPanel/WinRestart", "WinPanel/WinNext", "WinPanel/WinMainMenu"})
        EXPECT_TRUE(at(path)->get_component<eng::Button>()->usable()) << path << " stayed locked";
    expect_every_button_reachable("WinPanel");
    expect_driving_controls_blocked();
    const int before = tw->prefs().get_int(keys::credit);
    click("WinPanel/DoubleCredit");
    tw->run_for(1);
    EXPECT_EQ(tw->prefs().get_int(keys::credit), before) << "no credit without a watched advert";
    // This world has no ads network, so the player is told there is no advert.
    ASSERT_TRUE(AdmobManager::instance);
    EXPECT_TRUE(AdmobManager::instance->noAdsAvailable->active_self());
    AdmobManager::rewardOption.clear();
}

TEST_P(Interface, EveryGuidePanelAndTheRatingPanelCanBeAnswered) {
    start_driving();
    for (int i = 0; i < gameManager::kNumLearnLevels; ++i) {
        const std::string guide = "GuidePanels/Guide_" + std::to_string(i);
        at(guide.c_str())->set_active(true);
        expect_every_button_reachable(guide.c_str());
        click((guide + "/GuideOk_" + std::to_string(i)).c_str());
        EXPECT_FALSE(shown(guide.c_str()));
    }
    at("RateUsPanel")->set_active(true);
    expect_every_button_reachable("RateUsPanel");
    expect_driving_controls_blocked();
}

INSTANTIATE_TEST_SUITE_P(Scenes, Interface, ::testing::Values("GamePlay", "TestCourse"));

} // namespace
