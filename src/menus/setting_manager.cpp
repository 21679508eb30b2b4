/*
 * Restores the stored choices when the panel starts and then handles its button and slider events.
 * A choice button writes a small number to the preference store, passes the matching value to the
 * engine where there is one, repaints its group and reports the press. The numbers form a private
 * code between the handlers and the switches in start, so both sides have to change together.
 * Volume and tilt are not stored as preferences: they live in static values that last as long as
 * the process.
 */
#include "menus/setting_manager.h"

#include <sstream>

#include "data/keys.h"
#include "gameplay/gameManager.h"
#include "menus/menu_report.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

// Shared by the whole process, so it keeps the player's volume while scenes come and go; start
// decides whether to reuse or reset it.
float setting_manager::volume_value = 0;

namespace {

eng::PrefStore& store() {
    return eng::world().prefs();
}

// An image missing from the scene is skipped, so a panel with fewer buttons still works.
void look(const eng::Handle<eng::Image>& image, const eng::SpriteRef& sprite) {
    if (image) image->sprite = sprite;
}

void report(const char* button) {
    menus::button_pressed("Setting", button);
}

// A slider's raw value as the player's number format writes it ("0.5", "1").
std::string slider_text(const eng::Handle<eng::Slider>& s) {
    // A default stream prints up to six significant digits and drops trailing zeros, so a third
    // comes out as "0.333333". A missing slider gives "0".
    std::ostringstream out;
    out << (s ? s->value() : 0.0f);
    return out.str();
}

// The count is static, so the choice outlasts this component.
void set_traffic_count(int count) {
    eng::TrafficSystem::vehicle_count = count;
}

} // namespace

// ---- looks ----

void setting_manager::touch_look() {
    look(_gameplay_touch, _gameplay_touch_green);
    look(_gameplay_steer, _gameplay_white_steer);
    look(_gameplay_tilt, _gameplay_white_tilt);
}
void setting_manager::steer_look() {
    look(_gameplay_steer, _gameplay_green_steer);
    look(_gameplay_touch, _gameplay_white_touch);
    look(_gameplay_tilt, _gameplay_white_tilt);
}
void setting_manager::tilt_look() {
    look(_gameplay_tilt, _gameplay_green_tilt);
    look(_gameplay_touch, _gameplay_white_touch);
    look(_gameplay_steer, _gameplay_white_steer);
}
// Compares each button with level, so exactly one is green for 0 to 3: level 2 gives green to high
// and white to low, medium and ultra. Any other number would turn all four white.
void setting_manager::graphics_look(int level) {
    look(_low_graphics, level == 0 ? _low_graphics_green : _low_graphics_white);
    look(_medium_graphics, level == 1 ? _medium_graphics_green : _medium_graphics_white);
    look(_high_graphics, level == 2 ? _high_graphics_green : _high_graphics_white);
    look(_ultra_graphics, level == 3 ? _ultra_graphics_green : _ultra_graphics_white);
}
// Same scheme for three buttons, with density 0 for low, 1 for medium and 2 for high.
void setting_manager::traffic_look(int density) {
    look(_gameplay_low, density == 0 ? _gameplay_low_green : _gameplay_low_white);
    look(_gameplay_medium, density == 1 ? _gameplay_medium_green : _gameplay_medium_white);
    look(_gameplay_high, density == 2 ? _gameplay_high_green : _gameplay_high_white);
}

// Sets only the running quality level; the callers in this class store the choice themselves where
// it is a new one.
void setting_manager::set_quality(int level) {
    world().quality().level = level;
}

// ---- settings start ----

void setting_manager::start() {
    // Puts the clock back to normal speed, in case an earlier scene left it slowed or stopped.
    world().time().time_scale = 1;

    // With play_back set, the volume chosen earlier in this process is applied again; otherwise it
    // goes back to full.
    if (gameManager::play_back) {
        world().set_listener_volume(volume_value);
        // Set without notifying, so that restoring the position is not taken for the player moving
        // the slider.
        if (volume_slider) volume_slider->set_value_without_notify(volume_value);
    } else {
        volume_value = 1;
        world().set_listener_volume(1);
    }

    // Only the chosen button turns green; its sisters keep their scene look.
    if (store().get_int(keys::kmh_mhp) != 0)
        look(_gameplay_kmh, _gameplay_kmh_green);
    else
        look(_gameplay_mhp, _gameplay_mhp_green);

    // controls_gyro stores 2, which arrives at the default branch, as would any value other than 0
    // and 1.
    switch (store().get_int(keys::controls_settings)) {
    case 0: look(_gameplay_touch, _gameplay_touch_green); break;
    case 1: look(_gameplay_steer, _gameplay_green_steer); break;
    default: look(_gameplay_tilt, _gameplay_green_tilt); break;
    }

    // A stored number outside 0 to 3 leaves both the quality level and the pictures untouched.
    switch (const int g = store().get_int(keys::set_graphics)) {
    case 0: set_quality(g), look(_low_graphics, _low_graphics_green); break;
    case 1: set_quality(g), look(_medium_graphics, _medium_graphics_green); break;
    case 2: set_quality(g), look(_high_graphics, _high_graphics_green); break;
    case 3: set_quality(g), look(_ultra_graphics, _ultra_graphics_green); break;
    default: break;
    }

    // Unlike graphics, there is no untouched case here: everything but 0 and 1, including the 2
    // that high_traffic stores, selects the high density.
    switch (store().get_int(keys::set_traffic)) {
    case 0: set_traffic_count(kLowTraffic), look(_gameplay_low, _gameplay_low_green); break;
    case 1: set_traffic_count(kMediumTraffic), look(_gameplay_medium, _gameplay_medium_green); break;
    default: set_traffic_count(kHighTraffic), look(_gameplay_high, _gameplay_high_green); break;
    }

    // A sensitivity set with the slider lasts only until the panel starts again.
    eng::VehicleController::tiltSensitivity = kRestoredTilt;

    // The stored code runs opposite to the flag: 0 means shadows on and 1 means shadows off.
    // shadows_on and shadows_off write it the same way.
    switch (store().get_int(keys::shadows)) {
    case 0: world().quality().shadows = true, look(_on_shadows, _on_shadows_green); break;
    case 1: world().quality().shadows = false, look(_off_shadows, _off_shadows_green); break;
    default: break;
    }
}

// ---- operations ----

void setting_manager::controls_buttons() {
    // The store keeps the choice for the next start, while the static scheme below takes effect
    // for the vehicle code in this process.
    store().set_int(keys::controls_settings, 0);
    eng::VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
    touch_look();
    report("Buttons");
}
void setting_manager::controls_steering() {
    store().set_int(keys::controls_settings, 1);
    eng::VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
    steer_look();
    report("Steering");
}
void setting_manager::controls_gyro() {
    // Has to stay a number other than 0 and 1, since start recognises tilt by elimination.
    store().set_int(keys::controls_settings, 2);
    eng::VehicleController::controlScheme = eng::ControlScheme::Gyro;
    tilt_look();
    report("SpeedUnit");
}

void setting_manager::set_mhp() {
    // start takes 0 for this unit and any other number for km/h. The unit is only stored here; no
    // engine value changes with it.
    store().set_int(keys::kmh_mhp, 0);
    look(_gameplay_mhp, _gameplay_mhp_green);
    look(_gameplay_kmh, _gameplay_kmh_white);
    report("MPH");
}
void setting_manager::set_kmh() {
    store().set_int(keys::kmh_mhp, 1);
    look(_gameplay_kmh, _gameplay_kmh_green);
    look(_gameplay_mhp, _gameplay_mhp_white);
    report("KMH");
}

// The three traffic handlers keep three things in step: the stored code, the vehicle count and the
// green button. Here these are 0, kLowTraffic (3 vehicles) and the low button.
void setting_manager::low_traffic() {
    store().set_int(keys::set_traffic, 0);
    set_traffic_count(kLowTraffic);
    traffic_look(0);
    report("LowTraffic");
}
void setting_manager::medium_traffic() {
    store().set_int(keys::set_traffic, 1);
    set_traffic_count(kMediumTraffic);
    traffic_look(1);
    report("MediumTraffic");
}
void setting_manager::high_traffic() {
    store().set_int(keys::set_traffic, 2);
    set_traffic_count(kHighTraffic);
    traffic_look(2);
    report("HighTraffic");
}

// For graphics the stored code, the quality level and the button index are the same number, 0 to
// 3, so start can pass what it reads straight to set_quality.
void setting_manager::graphics_settings_low() {
    store().set_int(keys::set_graphics, 0);
    set_quality(0);
    graphics_look(0);
    report("LowGraphics");
}
void setting_manager::graphics_settings_medium() {
    store().set_int(keys::set_graphics, 1);
    set_quality(1);
    graphics_look(1);
    report("MediumGraphics");
}
void setting_manager::graphics_settings_high() {
    store().set_int(keys::set_graphics, 2);
    set_quality(2);
    graphics_look(2);
    report("HighGraphics");
}
void setting_manager::graphics_settings_ultra() {
    store().set_int(keys::set_graphics, 3);
    set_quality(3);
    graphics_look(3);
    report("UltraGraphics");
}

void setting_manager::shadows_on() {
    // 0 is the code for on, matching the switch in start.
    store().set_int(keys::shadows, 0);
    world().quality().shadows = true;
    look(_on_shadows, _on_shadows_green);
    look(_off_shadows, _off_shadows_white);
    report("ShadowOn");
}
void setting_manager::shadows_off() {
    // 1 is the code for off.
    store().set_int(keys::shadows, 1);
    world().quality().shadows = false;
    look(_off_shadows, _off_shadows_green);
    look(_on_shadows, _on_shadows_white);
    report("ShadowOff");
}

void setting_manager::tilt() {
    const float v = tilt_sensitivity ? tilt_sensitivity->value() : 0.0f;
    // Maps the slider linearly to the sensitivity: 0 gives 1, 0.5 gives 2 and 1 gives 3, the last
    // being the same as kRestoredTilt. Even at the lowest position some tilt response remains.
    eng::VehicleController::tiltSensitivity = 2 * v + 1;
    // Reports the raw slider position, not the sensitivity computed from it: at the middle of a 0
    // to 1 slider the report says "0.5" while the sensitivity is 2.
    menus::button_pressed("Setting", "ButtonName", "TiltSensivity", "Value", slider_text(tilt_sensitivity));
}

void setting_manager::volume2() {
    // Updates the static value as well as the listener, because start reads it back when play_back
    // is set. Without a slider the volume becomes 0.
    volume_value = volume_slider ? volume_slider->value() : 0.0f;
    world().set_listener_volume(volume_value);
    menus::button_pressed("Setting", "ButtonName", "Volume", "Value", slider_text(volume_slider));
}

// Resets the sensitivity alone; the slider keeps its position.
void setting_manager::restore_tilt() {
    eng::VehicleController::tiltSensitivity = kRestoredTilt;
}

// The tab handlers only swap the three tab pictures and report the press. Nothing is stored, so
// the chosen tab is not remembered by this class.
void setting_manager::gameplay_green() {
    look(gameplay, Green_gameplay);
    look(graphics, White_graphics);
    look(misc, White_misc);
    report("Gamplay");
}
void setting_manager::graphics_green() {
    look(graphics, Green_graphics);
    look(gameplay, White_gameplay);
    look(misc, White_misc);
    report("Graphics");
}
void setting_manager::misc_green() {
    look(misc, Green_misc);
    look(gameplay, White_gameplay);
    look(graphics, White_graphics);
    report("Music");
}

void setting_manager::describe(eng::Describe<setting_manager>& d) {
    using S = setting_manager;
    // Every picture is registered on its own, so a new button needs its image, its green sprite
    // and its white sprite added here as well as in the header.
    d.field("tilt_sensitivity", &S::tilt_sensitivity)
        .field("volume_slider", &S::volume_slider)
        .field("_gameplay_touch", &S::_gameplay_touch)
        .field("_gameplay_steer", &S::_gameplay_steer)
        .field("_gameplay_tilt", &S::_gameplay_tilt)
        .field("_gameplay_mhp", &S::_gameplay_mhp)
        .field("_gameplay_kmh", &S::_gameplay_kmh)
        .field("_gameplay_low", &S::_gameplay_low)
        .field("_gameplay_medium", &S::_gameplay_medium)
        .field("_gameplay_high", &S::_gameplay_high)
        .field("_low_graphics", &S::_low_graphics)
        .field("_medium_graphics", &S::_medium_graphics)
        .field("_high_graphics", &S::_high_graphics)
        .field("_ultra_graphics", &S::_ultra_graphics)
        .field("_on_shadows", &S::_on_shadows)
        .field("_off_shadows", &S::_off_shadows)
        .field("gameplay", &S::gameplay)
        .field("graphics", &S::graphics)
        .field("misc", &S::misc)
        .field("_gameplay_touch_green", &S::_gameplay_touch_green)
        .field("_gameplay_white_touch", &S::_gameplay_white_touch)
        .field("_gameplay_green_steer", &S::_gameplay_green_steer)
        .field("_gameplay_white_steer", &S::_gameplay_white_steer)
        .field("_gameplay_green_tilt", &S::_gameplay_green_tilt)
        .field("_gameplay_white_tilt", &S::_gameplay_white_tilt)
        .field("_gameplay_mhp_green", &S::_gameplay_mhp_green)
        .field("_gameplay_mhp_white", &S::_gameplay_mhp_white)
        .field("_gameplay_kmh_green", &S::_gameplay_kmh_green)
        .field("_gameplay_kmh_white", &S::_gameplay_kmh_white)
        .field("_gameplay_low_green", &S::_gameplay_low_green)
        .field("_gameplay_low_white", &S::_gameplay_low_white)
        .field("_gameplay_medium_green", &S::_gameplay_medium_green)
        .field("_gameplay_medium_white", &S::_gameplay_medium_white)
        .field("_gameplay_high_green", &S::_gameplay_high_green)
        .field("_gameplay_high_white", &S::_gameplay_high_white)
        .field("_low_graphics_green", &S::_low_graphics_green)
        .field("_low_graphics_white", &S::_low_graphics_white)
        .field("_medium_graphics_green", &S::_medium_graphics_green)
        .field("_medium_graphics_white", &S::_medium_graphics_white)
        .field("_high_graphics_green", &S::_high_graphics_green)
        .field("_high_graphics_white", &S::_high_graphics_white)
        .field("_ultra_graphics_green", &S::_ultra_graphics_green)
        .field("_ultra_graphics_white", &S::_ultra_graphics_white)
        .field("_on_shadows_green", &S::_on_shadows_green)
        .field("_on_shadows_white", &S::_on_shadows_white)
        .field("_off_shadows_green", &S::_off_shadows_green)
        .field("_off_shadows_white", &S::_off_shadows_white)
        .field("Green_gameplay", &S::Green_gameplay)
        .field("White_gameplay", &S::White_gameplay)
        .field("Green_graphics", &S::Green_graphics)
        .field("White_graphics", &S::White_graphics)
        .field("Green_misc", &S::Green_misc)
        .field("White_misc", &S::White_misc);
    // Only the event handlers are registered. The look helpers and set_quality stay internal,
    // since calling them alone would leave the store out of step with the screen.
    d.op("controls_buttons", &S::controls_buttons)
        .op("controls_steering", &S::controls_steering)
        .op("controls_gyro", &S::controls_gyro)
        .op("set_mhp", &S::set_mhp)
        .op("set_kmh", &S::set_kmh)
        .op("low_traffic", &S::low_traffic)
        .op("medium_traffic", &S::medium_traffic)
        .op("high_traffic", &S::high_traffic)
        .op("graphics_settings_low", &S::graphics_settings_low)
        .op("graphics_settings_medium", &S::graphics_settings_medium)
        .op("graphics_settings_high", &S::graphics_settings_high)
        .op("graphics_settings_ultra", &S::graphics_settings_ultra)
        .op("shadows_on", &S::shadows_on)
        .op("shadows_off", &S::shadows_off)
        .op("tilt", &S::tilt)
        .op("volume2", &S::volume2)
        .op("restore_tilt", &S::restore_tilt)
        .op("gameplay_green", &S::gameplay_green)
        .op("graphics_green", &S::graphics_green)
        .op("misc_green", &S::misc_green);
}
