// The settings panel of the garage: control scheme, speed unit, tilt sensitivity, master volume, traffic
// density, graphics quality and shadows under three tabs. Each choice is applied at once, stored, and
// shown by giving the chosen button its green picture and its sisters their white one. It also owns the
// process-wide master volume that the level menu and the gameplay scene apply when they start.
#pragma once
#include "platform/core/describe.h"
#include "platform/core/ui.h"

class setting_manager : public eng::Component {
public:
    static float volume_value; // 0..1; 0 until the settings screen first starts in a process

    // Traffic vehicle counts of the three densities.
    static constexpr int kLowTraffic = 3;
    static constexpr int kMediumTraffic = 6;
    static constexpr int kHighTraffic = 10;
    static constexpr float kRestoredTilt = 3; // tilt sensitivity at every settings start

    // ---- scene references ----
    eng::Handle<eng::Slider> tilt_sensitivity, volume_slider;
    eng::Handle<eng::Image> _gameplay_touch, _gameplay_steer, _gameplay_tilt;
    eng::Handle<eng::Image> _gameplay_mhp, _gameplay_kmh;
    eng::Handle<eng::Image> _gameplay_low, _gameplay_medium, _gameplay_high;
    eng::Handle<eng::Image> _low_graphics, _medium_graphics, _high_graphics, _ultra_graphics;
    eng::Handle<eng::Image> _on_shadows, _off_shadows;
    eng::Handle<eng::Image> gameplay, graphics, misc;
    // Selected (green) and unselected (white) pictures of each button.
    eng::SpriteRef _gameplay_touch_green, _gameplay_white_touch;
    eng::SpriteRef _gameplay_green_steer, _gameplay_white_steer;
    eng::SpriteRef _gameplay_green_tilt, _gameplay_white_tilt;
    eng::SpriteRef _gameplay_mhp_green, _gameplay_mhp_white;
    eng::SpriteRef _gameplay_kmh_green, _gameplay_kmh_white;
    eng::SpriteRef _gameplay_low_green, _gameplay_low_white;
    eng::SpriteRef _gameplay_medium_green, _gameplay_medium_white;
    eng::SpriteRef _gameplay_high_green, _gameplay_high_white;
    eng::SpriteRef _low_graphics_green, _low_graphics_white;
    eng::SpriteRef _medium_graphics_green, _medium_graphics_white;
    eng::SpriteRef _high_graphics_green, _high_graphics_white;
    eng::SpriteRef _ultra_graphics_green, _ultra_graphics_white;
    eng::SpriteRef _on_shadows_green, _on_shadows_white;
    eng::SpriteRef _off_shadows_green, _off_shadows_white;
    eng::SpriteRef Green_gameplay, White_gameplay;
    eng::SpriteRef Green_graphics, White_graphics;
    eng::SpriteRef Green_misc, White_misc;

    void controls_buttons();
    void controls_steering();
    void controls_gyro();
    void set_mhp();
    void set_kmh();
    void low_traffic();
    void medium_traffic();
    void high_traffic();
    void graphics_settings_low();
    void graphics_settings_medium();
    void graphics_settings_high();
    void graphics_settings_ultra();
    void shadows_on();
    void shadows_off();
    void tilt();
    void volume2();
    void restore_tilt();
    void gameplay_green();
    void graphics_green();
    void misc_green();

    void start() override;
    static void describe(eng::Describe<setting_manager>& d);

private:
    void touch_look();
    void steer_look();
    void tilt_look();
    void graphics_look(int level);
    void traffic_look(int density);
    void set_quality(int level);
};
