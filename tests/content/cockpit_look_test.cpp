// What the player meets at the start of a run: every on/off cockpit control shows when it is on,
// however it was switched, and the speed warning states the limit in the player's unit.
#include <gtest/gtest.h>

#include "course/speed_limit.h"
#include "course/speed_limit_sign.h"
#include "data/keys.h"
#include "gameplay/Timer.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/core/ui.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace {

struct Cockpit : ::testing::Test {
    void load(int unit = 0) {
        level_manager::ResetLevels();
        level_manager::set_weather = 0;
        Timer::timerIsRunning = false;
        tw->prefs().set_int(keys::kmh_mhp, unit);
        auto errors = tw->load_scene_now("GamePlay");
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(2);
        canvas = tw->find_by_name("Canvas");
        ASSERT_NE(canvas, nullptr);
        canvas->find_child("Skip")->get_component<eng::Button>()->press();
        tw->run_for(1.0f); // past the engine's start after the skip
        car = eng::VehicleController::active();
        ASSERT_NE(car, nullptr);
    }
    void TearDown() override { level_manager::ResetLevels(); }
    std::string sprite(const char* path) {
        eng::Object* o = canvas->find_child(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->get_component<eng::Image>()->sprite.name : "";
    }
    test::TestWorld tw;
    eng::Object* canvas = nullptr;
    eng::VehicleController* car = nullptr;
};

TEST_F(Cockpit, EveryOnOffControlShowsItsOnState) {
    load();
    using M = eng::IndicatorMode;
    struct Case {
        const char* button;
        std::function<void(eng::VehicleController&, bool)> set;
        const char* off;
        const char* on;
    } cases[] = {
        {"SkipCanvas/HeadLight", [](auto& v, bool on) { v.lowBeamOn = on; }, "icon_low_beam",
         "icon_low_beam_green"},
        {"SkipCanvas/HighBeam", [](auto& v, bool on) { v.highBeamOn = on; }, "icon_high_beam",
         "icon_high_beam_blue"},
        {"SkipCanvas/LeftIndicator", [](auto& v, bool on) { v.indicatorMode = on ? M::Left : M::Off; },
         "icon_indicator_left", "icon_indicator_left_green"},
        {"SkipCanvas/RightIndicator", [](auto& v, bool on) { v.indicatorMode = on ? M::Right : M::Off; },
         "icon_indicator_right", "icon_indicator_right_green"},
        {"SkipCanvas/Hazard", [](auto& v, bool on) { v.indicatorMode = on ? M::All : M::Off; }, "icon_hazard",
         "icon_hazard_red"},
        {"SkipCanvas/Engine", [](auto& v, bool on) { on ? v.startEngine() : v.stopEngine(); }, "icon_engine",
         "icon_engine_green"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.button);
        c.set(*car, true); // as a key or the game would switch it
        tw->run_frames(1);
        EXPECT_EQ(sprite(c.button), c.on);
        c.set(*car, false);
        tw->run_frames(1);
        EXPECT_EQ(sprite(c.button), c.off);
    }
    // The hazard button switches all four indicators and shows it.
    canvas->find_child("SkipCanvas/Hazard")->get_component<eng::Button>()->press();
    tw->run_frames(1);
    EXPECT_EQ(car->indicatorMode, M::All);
    EXPECT_EQ(sprite("SkipCanvas/Hazard"), "icon_hazard_red");
    // The belt, the hand brake and the cruise control show theirs through the cockpit.
    EXPECT_EQ(sprite("SkipCanvas/SeatBelt"), "icon_seat_belt");
    canvas->find_child("SkipCanvas/SeatBelt")->get_component<eng::Button>()->press();
    EXPECT_EQ(sprite("SkipCanvas/SeatBelt"), "icon_seat_belt_green");
    canvas->find_child("SkipCanvas/HandBrake")->get_component<eng::Button>()->press();
    EXPECT_EQ(sprite("SkipCanvas/HandBrake"), "icon_hand_brake_green");
}

TEST_F(Cockpit, TheSpeedWarningStatesTheLimitInThePlayersUnit) {
    for (auto [unit, shown] : {std::pair{0, "31 mph"}, std::pair{1, "50 km/h"}}) {
        SCOPED_TRACE(shown);
        load(unit);
        gameManager::instance->speed_limit->set_active(true); // as a zone shows it on a breach
        auto* text = canvas->find_child("SpeedWarning/SpeedWarning_Text")->get_component<eng::Text>();
        EXPECT_NE(text->text.find(shown), std::string::npos) << text->text;
    }
    EXPECT_EQ(speed_limit::kLimit, 50.0f); // the rule itself does not change with the unit
}

TEST(SpeedLimitSign, TheLimitReadsInEitherUnit) {
    const struct {
        const char* format;
        float kmh;
        bool in_kmh;
        const char* text;
    } cases[] = {
        {"{limit}", 50, true, "50 km/h"},     {"{limit}", 50, false, "31 mph"},
        {"{number}", 50, false, "31"},        {"Limit {limit} ({number})", 30, false, "Limit 19 mph (19)"},
        {"no number", 50, true, "no number"},
    };
    for (auto& c : cases)
        EXPECT_EQ(speed_limit_sign::text_for(c.format, c.kmh, c.in_kmh), c.text);
}

} // namespace
