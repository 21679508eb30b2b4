// The settings panel: what a first launch shows, what each operation stores, applies, paints green and
// reports, the volume kept across a return, the tilt sensitivity, and the one-time quality choice.
#include "menus/QualityAdjustment.h"
#include "menus/menu_fixture.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

// Fixture for the garage's settings panel. open_garage loads Player_selection, lets its first
// frame run so that stored choices are applied, then looks up the new setting_manager. Tests put
// preferences and statics in place before that call and afterwards read image sprites, stored
// keys, world settings and the events the base class collects. Calling it again is how a test
// returns to the garage, and sm then points into the newly loaded scene.
class Settings : public MenuTest {
public:
    setting_manager* sm = nullptr;
    void open_garage() {
        open("Player_selection");
        sm = the<setting_manager>();
    }
    // An unset handle is neither green nor white, so an image that was never linked fails
    // whichever check is made.
    static bool green(const eng::Handle<eng::Image>& i) { return i && i->sprite.name == "button_green"; }
    static bool white(const eng::Handle<eng::Image>& i) { return i && i->sprite.name == "button_white"; }
};

TEST_F(Settings, FirstLaunchShowsTheDefaultsGreenAndAppliesThem) {
    // Both values start away from the expected 3 and 0, so the checks below pass only if opening
    // the garage writes them.
    eng::VehicleController::tiltSensitivity = 1;
    tw->quality().level = 3;
    open_garage();
    for (auto* i : {&sm->_gameplay_mhp, &sm->_gameplay_low, &sm->_low_graphics, &sm->_on_shadows, &sm->_gameplay_touch})
        EXPECT_TRUE(green(*i));
    for (auto* i : {&sm->_gameplay_kmh, &sm->_gameplay_medium, &sm->_gameplay_high, &sm->_medium_graphics,
                    &sm->_high_graphics, &sm->_ultra_graphics, &sm->_off_shadows, &sm->_gameplay_steer, &sm->_gameplay_tilt})
        EXPECT_TRUE(white(*i));
    EXPECT_EQ(eng::TrafficSystem::vehicle_count, 3);
    EXPECT_EQ(tw->quality().level, 0);
    EXPECT_TRUE(tw->quality().shadows);
    // SetUp cleared volume_value to 0, so the 1 has to come from the opening itself.
    EXPECT_FLOAT_EQ(setting_manager::volume_value, 1);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 1);
    EXPECT_FLOAT_EQ(eng::VehicleController::tiltSensitivity, 3);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
}

TEST_F(Settings, StoredChoicesAreShownAgainAndOutOfRangeValuesFallBackAsWritten) {
    struct Case {
        int unit, controls, graphics, traffic, shadows;
        const char* green_unit;
        const char* green_control;
        // -1 means that the level set before opening must survive; another number is the level to
        // expect.
        int quality;
        int vehicles;
        bool shadows_on;
    };
    // Row two shows where large values land: unit 7 counts as kmh just like 1, controls 5 as tilt,
    // and traffic 4 gives 10 vehicles.
    const Case cases[] = {
        {1, 1, 2, 1, 1, "kmh", "steer", 2, 6, false},
        {7, 5, 9, 4, 3, "kmh", "tilt", -1, 10, true}, // graphics 9 and shadows 3 change nothing
    };
    for (const Case& c : cases) {
        prefs().set_int("kmh_mhp", c.unit);
        prefs().set_int("controls_settings", c.controls);
        prefs().set_int("set_graphics", c.graphics);
        prefs().set_int("set_traffic", c.traffic);
        prefs().set_int("shadows", c.shadows);
        // Set again for each row, because the first one ends with level 2 and shadows off. Only
        // then can row two show that graphics 9 keeps level 1 and shadows 3 keeps the shadows on.
        tw->quality().level = 1;
        tw->quality().shadows = true;
        open_garage();
        EXPECT_TRUE(green(std::string(c.green_unit) == "kmh" ? sm->_gameplay_kmh : sm->_gameplay_mhp));
        EXPECT_TRUE(green(std::string(c.green_control) == "steer" ? sm->_gameplay_steer : sm->_gameplay_tilt));
        EXPECT_EQ(tw->quality().level, c.quality < 0 ? 1 : c.quality);
        EXPECT_EQ(eng::TrafficSystem::vehicle_count, c.vehicles);
        EXPECT_EQ(tw->quality().shadows, c.shadows_on);
    }
}

TEST_F(Settings, EveryOperationStoresAppliesPaintsAndReports) {
    open_garage();
    using S = setting_manager;
    // One row per operation. Operations and images are pointers to members, so the table holds no
    // address inside a scene and is resolved against sm in the loop. A null key marks the three
    // tab operations, which have no stored value to check; sisters are the images that must be
    // white once chosen is green.
    struct Case {
        void (S::*op)();
        const char* key;
        int stored;
        eng::Handle<eng::Image> S::*chosen;
        std::vector<eng::Handle<eng::Image> S::*> sisters;
        const char* button;
    };
    // Row order matters. For each key the row storing 0 comes last, so that 0 has to replace a
    // larger value: controls_settings goes 1, 2, 0 and set_graphics 3, 2, 1, 0. The order also
    // fixes the state after the loop: touch controls, low traffic, low graphics, shadows on.
    const Case cases[] = {
        {&S::controls_steering, "controls_settings", 1, &S::_gameplay_steer, {&S::_gameplay_touch, &S::_gameplay_tilt}, "Steering"},
        {&S::controls_gyro, "controls_settings", 2, &S::_gameplay_tilt, {&S::_gameplay_touch, &S::_gameplay_steer}, "SpeedUnit"},
        {&S::controls_buttons, "controls_settings", 0, &S::_gameplay_touch, {&S::_gameplay_steer, &S::_gameplay_tilt}, "Buttons"},
        {&S::set_kmh, "kmh_mhp", 1, &S::_gameplay_kmh, {&S::_gameplay_mhp}, "KMH"},
        {&S::set_mhp, "kmh_mhp", 0, &S::_gameplay_mhp, {&S::_gameplay_kmh}, "MPH"},
        {&S::high_traffic, "set_traffic", 2, &S::_gameplay_high, {&S::_gameplay_low, &S::_gameplay_medium}, "HighTraffic"},
        {&S::medium_traffic, "set_traffic", 1, &S::_gameplay_medium, {&S::_gameplay_low, &S::_gameplay_high}, "MediumTraffic"},
        {&S::low_traffic, "set_traffic", 0, &S::_gameplay_low, {&S::_gameplay_medium, &S::_gameplay_high}, "LowTraffic"},
        {&S::graphics_settings_ultra, "set_graphics", 3, &S::_ultra_graphics,
         {&S::_low_graphics, &S::_medium_graphics, &S::_high_graphics}, "UltraGraphics"},
        {&S::graphics_settings_high, "set_graphics", 2, &S::_high_graphics,
         {&S::_low_graphics, &S::_medium_graphics, &S::_ultra_graphics}, "HighGraphics"},
        {&S::graphics_settings_medium, "set_graphics", 1, &S::_medium_graphics,
         {&S::_low_graphics, &S::_high_graphics, &S::_ultra_graphics}, "MediumGraphics"},
        {&S::graphics_settings_low, "set_graphics", 0, &S::_low_graphics,
         {&S::_medium_graphics, &S::_high_graphics, &S::_ultra_graphics}, "LowGraphics"},
        {&S::shadows_off, "shadows", 1, &S::_off_shadows, {&S::_on_shadows}, "ShadowOff"},
        {&S::shadows_on, "shadows", 0, &S::_on_shadows, {&S::_off_shadows}, "ShadowOn"},
        {&S::graphics_green, nullptr, 0, &S::graphics, {&S::gameplay, &S::misc}, "Graphics"},
        {&S::misc_green, nullptr, 0, &S::misc, {&S::gameplay, &S::graphics}, "Music"},
        {&S::gameplay_green, nullptr, 0, &S::gameplay, {&S::graphics, &S::misc}, "Gamplay"},
    };
    for (const Case& c : cases) {
        (sm->*c.op)();
        if (c.key) {
            EXPECT_EQ(prefs().get_int(c.key), c.stored) << c.button;
        }
        EXPECT_TRUE(green(sm->*c.chosen)) << c.button;
        for (auto sister : c.sisters)
            EXPECT_TRUE(white(sm->*sister)) << c.button;
        // Looks at the newest event alone, so it has to run before the next row's operation
        // reports its own.
        EXPECT_EQ(last_press(), std::string("ScreenName=Setting|ButtonName=") + c.button);
    }
    // What the last rounds applied.
    EXPECT_EQ(eng::VehicleController::controlScheme, eng::ControlScheme::TouchScreen);
    sm->controls_steering();
    EXPECT_EQ(eng::VehicleController::controlScheme, eng::ControlScheme::SteeringWheel);
    sm->controls_gyro();
    EXPECT_EQ(eng::VehicleController::controlScheme, eng::ControlScheme::Gyro);
    sm->high_traffic();
    EXPECT_EQ(eng::TrafficSystem::vehicle_count, 10);
    sm->medium_traffic();
    EXPECT_EQ(eng::TrafficSystem::vehicle_count, 6);
    // The loop left level 0 and shadows on, so level 2 and shadows off can only come from these
    // last calls.
    sm->graphics_settings_high();
    EXPECT_EQ(tw->quality().level, 2);
    sm->shadows_off();
    EXPECT_FALSE(tw->quality().shadows);
}

TEST_F(Settings, TiltSensitivityFollowsTheSliderAndIsRestoredOnTheNextVisit) {
    open_garage();
    // Counted after the opening, so events from the opening itself do not matter and the slider
    // change must add exactly one.
    const auto before = presses().size();
    sm->tilt_sensitivity->set_value(0.5f);
    EXPECT_FLOAT_EQ(eng::VehicleController::tiltSensitivity, 2.0f);
    ASSERT_EQ(presses().size(), before + 1);
    EXPECT_EQ(last_press(), "ScreenName=Setting|ButtonName=TiltSensivity|Value=0.5");
    // Brings back 3 in place of the 2 that slider value 0.5 gave.
    sm->restore_tilt();
    EXPECT_FLOAT_EQ(eng::VehicleController::tiltSensitivity, 3.0f);
    EXPECT_EQ(presses().size(), before + 1) << "restoring reports nothing";
    sm->tilt_sensitivity->set_value(1.0f);
    open_garage();
    EXPECT_FLOAT_EQ(eng::VehicleController::tiltSensitivity, 3.0f);
}

TEST_F(Settings, TheVolumeChosenStaysAfterAReturnAndAFreshLaunchStartsAtFull) {
    open_garage();
    sm->volume_slider->set_value(0.25f);
    EXPECT_FLOAT_EQ(setting_manager::volume_value, 0.25f);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0.25f);
    EXPECT_EQ(last_press(), "ScreenName=Setting|ButtonName=Volume|Value=0.25");

    // With play_back set, the 0.25 kept in the static volume_value must reach both the listener
    // and the slider of the newly loaded scene, instead of the full volume of a first opening.
    gameManager::play_back = true; // the gameplay scene's main-menu button
    open_garage();
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0.25f);
    EXPECT_FLOAT_EQ(sm->volume_slider->value(), 0.25f);

    // Statics outlive a scene within one test process, so a relaunch is imitated by putting both
    // back to their starting values.
    gameManager::play_back = false; // a new process
    setting_manager::volume_value = 0;
    open_garage();
    EXPECT_FLOAT_EQ(setting_manager::volume_value, 1);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 1);
}

TEST(QualityAdjustmentLevels, MemoryThresholdsPickTheLevel) {
    QualityAdjustment q; // 2048, 4096, 8192 MiB
    // Each threshold belongs to the lower level: 2048 gives 1, 2049 gives 2. Past the last
    // threshold the level goes from 3 straight to 5.
    const std::pair<std::uint64_t, int> cases[] = {{1024, 1}, {2048, 1}, {2049, 2}, {4096, 2}, {8000, 3}, {8192, 3}, {8193, 5}};
    for (auto [mb, level] : cases)
        EXPECT_EQ(q.level_for(mb), level) << mb;
}

TEST_F(Settings, TheQualityIsChosenFromMemoryOnlyOnTheFirstLaunch) {
    // The threshold test above never yields 0, so a choice that was not made would show.
    tw->quality().level = 0;
    open("Start");
    EXPECT_EQ(tw->quality().level, the<QualityAdjustment>()->level_for(eng::system_memory_mb()));
    EXPECT_EQ(prefs().get_int("Start"), 1);
    // The key Start is stored by now, so the second opening must leave this hand-set level alone.
    tw->quality().level = 2;
    open("Start");
    EXPECT_EQ(tw->quality().level, 2);
}

} // namespace
