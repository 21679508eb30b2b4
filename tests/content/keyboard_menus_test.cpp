// The shipped screens worked with the keyboard alone, through the same input layer and focus the
// window uses: the first-run cards one after the other, the steering choice, the pause panel and the
// level menu's pages and back buttons.
#include <gtest/gtest.h>

#include "data/keys.h"
#include "gameplay/Timer.h"
#include "menus/level_manager.h"
#include "platform/core/ui.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/uidraw/ui_focus.h"
#include "platform/uidraw/ui_layout.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace {

struct Keyboard : ::testing::Test {
    void SetUp() override {
        level_manager::ResetLevels();
        level_manager::set_weather = 0;
        Timer::timerIsRunning = false;
        saved_scheme = eng::VehicleController::controlScheme;
        // The front end's frame: lay out, choose menu or driving keys, then let the focus read them.
        tw->on_input = [this] {
            ui.set_layout(eng::layout_ui(*tw.world, 1280, 720));
            in.set_menu_mode(eng::UiNavigator::menu_in_front(*tw.world, ui));
            nav.update(in, ui, 1.0f / 60);
        };
    }
    void TearDown() override {
        tw->on_input = nullptr;
        tw->time().time_scale = 1;
        eng::VehicleController::controlScheme = saved_scheme;
        level_manager::ResetLevels();
    }
    void load(const char* scene) {
        auto errors = tw->load_scene_now(scene);
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(2);
    }
    void frame() {
        tw->run_frames(1);
        in.end_frame();
    }
    void key(const char* name) {
        in.key(name, true);
        frame();
        in.key(name, false);
        frame();
    }
    eng::Object* at(const char* path) {
        eng::Object* o = tw->find_by_name(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    eng::Object* child(eng::Object* root, const char* path) {
        eng::Object* o = root ? root->find_child(path) : nullptr;
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool laid_out(eng::Object* o) { return ui.box_of(o) != nullptr; }
    std::string focus() { return ui.highlight() ? ui.highlight()->name() : "-"; }

    test::TestWorld tw;
    eng::InputMap in;
    eng::UiInput ui;
    eng::UiNavigator nav;
    eng::ControlScheme saved_scheme{};
};

TEST_F(Keyboard, TheFirstRunCardsComeOneAfterTheOtherAndAreWorkedByKeys) {
    load("GamePlay"); // the first gameplay start ever: the intro fly-through counts "welcome_once" to 1
    ASSERT_EQ(tw->prefs().get_int(keys::welcome_once), 1);
    eng::Object* canvas = at("Canvas");
    child(canvas, "Skip")->get_component<eng::Button>()->press();
    frame();
    eng::Object* welcome = child(canvas, "Welcome");
    eng::Object* steering = child(canvas, "SkipCanvas/ControlSettings");
    ASSERT_TRUE(welcome->active_in_hierarchy());
    ASSERT_TRUE(steering->active_in_hierarchy()); // both are open, as the game opened them...
    EXPECT_TRUE(laid_out(welcome));
    EXPECT_FALSE(laid_out(steering)); // ...but the steering card waits its turn
    EXPECT_TRUE(in.menu_mode());

    key("Down"); // shows the focus
    EXPECT_EQ(focus(), "WelcomeOk");
    key("Escape"); // the card's own close
    EXPECT_FALSE(welcome->active_in_hierarchy());
    EXPECT_TRUE(laid_out(steering));
    EXPECT_EQ(focus(), "Touch"); // the focus goes on to the card that now shows
    key("Right");
    key("Right");
    EXPECT_EQ(focus(), "Steering");
    key("Return");
    EXPECT_EQ(eng::VehicleController::controlScheme, eng::ControlScheme::SteeringWheel);
    EXPECT_FALSE(steering->active_in_hierarchy());

    // The cards are gone: from the next frame the same keys drive again.
    frame();
    EXPECT_FALSE(in.menu_mode());
    EXPECT_EQ(ui.highlight(), nullptr);
    in.key("Up", true);
    frame();
    EXPECT_TRUE(in.held(eng::action::kAccelerate));
    in.key("Up", false);
    frame();

    // Paused, Esc is the pause panel's resume.
    child(canvas, "SkipCanvas/Pause")->get_component<eng::Button>()->press();
    frame();
    ASSERT_TRUE(child(canvas, "PausePanel")->active_in_hierarchy());
    EXPECT_EQ(tw->time().time_scale, 0);
    key("Escape");
    EXPECT_FALSE(child(canvas, "PausePanel")->active_in_hierarchy());
    EXPECT_EQ(tw->time().time_scale, 1);
}

TEST_F(Keyboard, TheLevelMenuPagesOpenWithReturnAndCloseWithEsc) {
    load("level_selection");
    eng::Object* canvas = at("LevelMenuCanvas");
    eng::Object* modes = child(canvas, "ModePanel");
    eng::Object* career = child(canvas, "CareerPanel");
    key("Down");
    EXPECT_EQ(focus(), "Garage");
    key("Down");
    EXPECT_EQ(focus(), "Career");
    key("Return");
    EXPECT_TRUE(career->active_in_hierarchy());
    EXPECT_FALSE(modes->active_in_hierarchy());
    EXPECT_NE(focus(), "Career"); // the focus moved onto the page that opened
    key("Escape");
    EXPECT_TRUE(modes->active_in_hierarchy());
    EXPECT_FALSE(career->active_in_hierarchy());
    key("Escape"); // on the first page the back control is the garage
    EXPECT_TRUE(level_manager::back_check);
}

} // namespace
