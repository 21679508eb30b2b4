// What the player's car shows each frame: its lamp children, the driver's steering animation, the
// heads-up read-out and the cockpit lamps. Each keeps what it found or wrote between frames, so these
// cases replace, overwrite or remove those things between frames and expect the next frame to see it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/frontend/dashboard_readout.h"
#include "support/physics_world.h"

namespace {

using eng::VehicleController;

struct CarShows : ::testing::Test {
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    VehicleController* vc = nullptr;
    void SetUp() override {
        VehicleController::input() = {};
        tw.ground();
        car = tw.player_car({0, 0.6f, 0});
        ASSERT_NE(car, nullptr);
        vc = car->get_component<VehicleController>();
        tw->run_for(1.5f); // settled on the suspension, past the steadying second
    }
    void TearDown() override { VehicleController::input() = {}; }
    eng::Object* lamp(const char* name) {
        auto* o = tw->create_object(name, car);
        o->set_active(false);
        return o;
    }
};

// A lamp child that goes is looked for again even when another child took its place before the car
// looked, so the number of children never changed between two looks.
TEST_F(CarShows, ALampReplacedWhileTheChildCountStaysTheSameIsLitOnTheNextFrame) {
    // The car's model has no high-beam child of its own.
    vc->highBeamOn = true;
    eng::Object* old_beam = lamp("high_beam");
    tw->run_frames(1);
    EXPECT_TRUE(old_beam->active_self());
    tw->destroy(old_beam);
    tw->run_frames(1); // the old lamp leaves at the end of this frame
    eng::Object* new_beam = lamp("high_beam");
    tw->run_frames(1);
    EXPECT_TRUE(new_beam->active_self());
    vc->highBeamOn = false;
    tw->run_frames(1);
    EXPECT_FALSE(new_beam->active_self());
}

TEST_F(CarShows, DriverAnimationSteersTheAnimatorItHasAndTheOneThatReplacesIt) {
    auto* driver = tw->create_object("driver", car);
    auto* first = driver->add_component<eng::Animator>();
    driver->add_component<eng::DriverAnimation>();
    auto steer = [&](bool left, bool right) {
        VehicleController::input().steer_left = left;
        VehicleController::input().steer_right = right;
        tw->run_for(1.0f); // from full lock one way to past the animation's mark the other
    };
    steer(true, false);
    EXPECT_TRUE(first->get_bool("left"));
    EXPECT_FALSE(first->get_bool("right"));
    tw->destroy(first);
    auto* second = driver->add_component<eng::Animator>(); // added in the frame the first one goes
    steer(false, true);
    EXPECT_FALSE(second->get_bool("left"));
    EXPECT_TRUE(second->get_bool("right"));
    steer(false, false);
    EXPECT_FALSE(second->get_bool("left"));
    EXPECT_FALSE(second->get_bool("right"));
}

TEST_F(CarShows, ReadOutAndLampsRewriteWhatChangedOrWasWrittenOver) {
    auto* hud = tw->create_object("hud");
    auto* speed = tw->create_object("speed", hud)->add_component<eng::Text>();
    auto* gear = tw->create_object("gear", hud)->add_component<eng::Text>();
    auto* readout = hud->add_component<eng::DashboardReadout>();
    readout->speed_text = speed->handle<eng::Text>();
    readout->gear_text = gear->handle<eng::Text>();
    auto* button = tw->create_object("beam_button");
    auto* picture = button->add_component<eng::Image>();
    picture->sprite.name = "beam_off";
    auto* beam = button->add_component<eng::DashboardLamp>();
    beam->on_sprite.name = "beam_on";
    tw->run_frames(1);
    const struct {
        const char* change;
        std::function<void()> make;
        const char* sprite;
    } steps[] = {
        {"standing", [] {}, "beam_off"},
        {"texts written over", [&] { speed->text = "99", gear->text = "R", picture->sprite.name = "x"; }, "beam_off"},
        {"low beam on", [&] { vc->lowBeamOn = true; }, "beam_on"},
        {"lamp picture written over", [&] { picture->sprite.name = "x"; }, "beam_on"},
        {"low beam off", [&] { vc->lowBeamOn = false; }, "beam_off"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.change);
        s.make();
        tw->run_frames(1);
        EXPECT_EQ(speed->text, eng::speed_readout(vc->speed));
        EXPECT_EQ(gear->text, vc->gear_letter());
        EXPECT_EQ(picture->sprite.name, s.sprite);
    }
    // Driving away: the number follows the car's speed frame by frame.
    vc->accelerator.held = true;
    for (int i = 0; i < 60; ++i) {
        tw->run_frames(1);
        ASSERT_EQ(speed->text, eng::speed_readout(vc->speed)) << "frame " << i;
    }
    EXPECT_EQ(gear->text, "D");
    EXPECT_GT(vc->speed, 5.0f);
}

// A pedal button rests between touches: a pointer going down or up on it wakes it, and the car's pedal
// follows on that frame; code holding the pedal in between (cruise control) is left alone.
TEST_F(CarShows, APedalButtonFollowsEachTouchAndLeavesTheCodesHoldAlone) {
    auto* o = tw->create_object("pedal");
    auto* button = o->add_component<eng::Button>();
    auto* pedal = o->add_component<eng::PedalInput>();
    pedal->pedal = eng::PedalInput::Brake;
    tw->run_frames(1);
    EXPECT_TRUE(pedal->update_resting());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool held;
    };
    const Step steps[] = {
        {"touched", [&] { button->pointer_down(); }, true},
        {"let go", [&] { button->pointer_up(false); }, false},
        {"held by code", [&] { vc->brake.held = true; }, true},
        {"touched while the code holds it", [&] { button->pointer_down(); }, true},
        {"let go again", [&] { button->pointer_up(false); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        tw->run_frames(1);
        EXPECT_EQ(vc->brake.held, s.held);
        EXPECT_TRUE(pedal->update_resting());
        tw->run_frames(3);
        EXPECT_EQ(vc->brake.held, s.held);
    }
}

} // namespace
