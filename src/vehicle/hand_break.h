// The cockpit of the gameplay scene: the speed read-out, the seat-belt and head-light checks that count
// mistakes, and the buttons for belt, hand brake, engine, horn, high-beam flash, drive mode, cruise
// control, car reset and leaving the level.
#pragma once
#include "platform/core/audio_source.h"
#include "platform/core/ui.h"
#include "platform/vehicle/vehicle_controller.h"

class hand_break : public eng::Component {
public:
    // Gear-box and engine tuning written as one preset.
    struct Preset {
        float shiftUpRpm;   // 1/min
        float engineTorque; // N·m
        float finalDriveRatio;
        float topSpeed; // km/h
    };
    static constexpr Preset kStartTuning{3500, 200, 1.3f, 100};
    static constexpr Preset kWhite{3500, 140, 1.3f, 80};
    static constexpr Preset kGreen{7500, 370, 1.8f, 100};
    static constexpr Preset kRed{9000, 450, 2.0f, 120};

    static constexpr float kKillEngineDelay = 0.6f; // s after the start step
    static constexpr float kMessageSeconds = 2.0f;  // belt and head-light messages
    static constexpr float kLightCheckWait = 1.0f;  // s before each look at the low beam
    static constexpr float kLightRetryWait = 8.0f;  // s after the failed message is hidden
    static constexpr float kMphPerKmh = 0.62f;
    static constexpr int kRainy = 1;
    static constexpr int kNight = 2;

    eng::Handle<eng::VehicleController> player;
    eng::Handle<eng::Object> my_car;
    eng::Handle<eng::Text> car_speed;
    bool check_belt = false;
    bool once = true;
    bool once_light = true;
    bool is_pressing = false;
    int count = 1;
    eng::Handle<eng::AudioSource> source;
    eng::ClipRef seat_belt, hand_break_sound, hand_break_release;
    eng::Handle<eng::AudioSource> horn_source;
    // The on-screen hand-brake and accelerator buttons; their pedals on `player` carry the held flag.
    eng::Handle<eng::Button> vhc_handbreak, vhc_speed;
    eng::Handle<eng::Image> hand_brake;
    eng::SpriteRef brake_white, brake_green;
    eng::Handle<eng::Image> sports_btn;
    eng::SpriteRef sports_white, sports_green, sports_red;
    eng::Handle<eng::Image> cruse_btn;
    eng::SpriteRef cruse_white, cruse_green;
    // The seat-belt button's look: green once the belt is fastened.
    eng::Handle<eng::Image> belt_btn;
    eng::SpriteRef belt_white, belt_green;
    eng::Handle<eng::Object> show_nobelt;
    eng::Handle<eng::Object> head_light_on, head_light_off;
    eng::Handle<eng::Object> show_belt, head_light_freemode;

    void kill_engine();
    void check_belt_car();
    void Check_SeatBelt();
    void press_handbreak();
    void killOrStart_engine();
    void horn();
    void horn2();
    void car_diper();
    void remove_cardiper();
    void car_behaviour();
    void cruse_control();
    void remove_cruse_control();
    void Reset_player();
    void load_scene();
    void remove();
    void remove2();
    void remove_panel();
    void remove_panel_();
    void remove_panel2();

    void awake() override;
    void start() override;
    void update() override;
    static void describe(eng::Describe<hand_break>& d);

    static void apply(eng::VehicleController& car, const Preset& p);

private:
    eng::Routine head_light_check();
    // The speed read-out as last written, and the unit setting with the store's stamp it was read at.
    std::string shown_;
    int shown_speed_ = 0;
    bool shown_kmh_ = false, shown_valid_ = false;
    bool in_kmh_ = false, unit_read_ = false;
    std::uint64_t unit_stamp_ = 0;
    void set_sprite(const eng::Handle<eng::Image>& image, const eng::SpriteRef& sprite);
    void play(const eng::ClipRef& clip);
};
