// The controller of the gameplay scene: reads the run selection the menus left behind and switches on
// the matching car, environment, level, weather and traffic; drives the start sequence (intro skip,
// control-scheme choice, guide panels, race countdown); counts mistakes; carries out the win and the
// loss; and serves the pause, lose and win panels. Every other component of the scene reaches it
// through `instance`.
#pragma once
#include <string>
#include <vector>

#include "platform/core/audio_source.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"

namespace eng {
class VehicleController;
}

class gameManager : public eng::Component {
public:
    static eng::Handle<gameManager> instance;
    // A return to the garage scene has happened in this process; never cleared.
    static bool play_back;

    // ---- rules of the run (named once) ----
    static constexpr int kMistakeLimit = 20;
    static constexpr int kHardMistakeLimit = 6; // levels above kLastEasyLevel
    static constexpr int kLastEasyLevel = 14;   // index; also the last career level without the arrow
    static constexpr int kWarningAt = 15;       // mistakes of kMistakeLimit that raise the warning
    static constexpr int kLastCareerLevel = 19;
    static constexpr int kLastLearnLevel = 9;
    static constexpr int kRaceReward = 1500;     // credit
    static constexpr int kCareerScoreMin = 1499; // credit, both bounds included
    static constexpr int kCareerScoreMax = 2999;
    static constexpr int kLearnScore = 1000;         // credit
    static constexpr int kCountStep = 20;            // credit per tick of the counting display
    static constexpr float kCountTick = 0.01f;       // s between ticks
    static constexpr int kContinueCost = 50;         // coins
    static constexpr int kDoubleReward = 1000;       // credit
    static constexpr float kFindDelay = 0.5f;        // s after start: intro camera and guide arrow
    static constexpr float kControlDelay = 1.0f;     // s after start: race control off, traffic off
    static constexpr float kEngineDelay = 0.7f;      // s after skip
    static constexpr float kGuideDelay = 2.0f;       // s after a control-scheme button
    static constexpr float kCountdownStep = 1.0f;    // s between countdown steps
    static constexpr float kWinPanelDelay = 2.0f;    // s
    static constexpr float kRatedWinDelay = 1.0f;    // s after a 4- or 5-star answer
    static constexpr float kFreezeAfterCount = 2.0f; // s
    static constexpr float kFreezeAfterLoss = 1.0f;  // s
    static constexpr const char* kLossFreeze = "loss_freeze"; // the planned freeze after a loss
    static constexpr float kLoadDelay = 1.0f;        // s between the loading screen and the scene load
    static constexpr float kFarClip = 150;           // m
    static constexpr float kStormAmbient = 0.546f;   // grey of rainy and night ambient light
    static constexpr float kClickVolume = 0.5f;      // share of the master volume for the click source
    static constexpr int kGoodRatingFrom = 4;        // stars
    static constexpr int kNumLearnLevels = 10;
    static constexpr int kLessonWithoutGuide = 3; // gets no guide panel after the control choice
    static constexpr int kTrafficGroups = 4;
    static constexpr int kRaceTrafficCount = 1;         // AI cars in jungle and desert races
    static constexpr int kRatingLevels[3] = {4, 9, 14}; // level indices that may ask for a rating

    // ---- scene references: set-up and start ----
    std::vector<eng::Handle<eng::Object>> players;
    std::vector<eng::Handle<eng::Object>> envirnoment; // city, jungle, desert, then their race tracks
    eng::Handle<eng::Object> env;
    std::vector<eng::Handle<eng::Object>> levels;
    std::vector<eng::Handle<eng::Object>> levels1;
    std::vector<eng::Handle<eng::Object>> levels2;
    std::vector<eng::Handle<eng::Object>> Learn_levels;
    eng::Handle<eng::Object> learnMode_envirnoment;
    std::vector<eng::Handle<eng::Object>> learn_mode;
    std::vector<eng::Handle<eng::Object>> spawn_points_free;
    std::vector<eng::Handle<eng::Object>> traffic;
    eng::Handle<eng::Object> _speed_limit;
    eng::Handle<eng::Object> speedLimits;
    eng::Handle<eng::Camera> cameraM;
    eng::Handle<eng::Object> directional_light;
    eng::MaterialRef day_skybox;
    eng::MaterialRef night_skybox;
    eng::Handle<eng::Object> thumderstorm;
    eng::Handle<eng::Object> rain;
    eng::Handle<eng::Object> headLight;
    eng::Handle<eng::Animator> headlightOnAnimator;
    std::vector<eng::Handle<eng::Object>> number_plate;
    eng::Handle<eng::Text> mistake_txt;
    eng::Handle<eng::AudioSource> _source;
    eng::ClipRef three, two, one, go_audio;
    eng::Handle<eng::Object> three_img, two_img, one_img, go_img;
    eng::Handle<eng::Object> _skipBtn, _skipCanvas, _skipImg, _welcome;
    eng::Handle<eng::Object> _skipCam;
    eng::Handle<eng::Object> _skipcameraVhc;
    eng::Handle<eng::AudioSource> skipAudio;
    eng::Handle<eng::Object> arrow_car, parking_point;
    std::vector<eng::Handle<eng::Object>> arrow;
    eng::Handle<eng::Object> parking_level1;
    eng::Handle<eng::AudioSource> soruce;
    eng::ClipRef clip;
    eng::Handle<eng::Object> music;
    eng::Handle<eng::VehicleController> player;
    // Panels other components show and hide: turn judgement and the speed warning.
    eng::Handle<eng::Object> indicator_good, indicator_bad, speed_limit;

    // ---- mistakes and outcome ----
    int mistakes = 0;
    int totalMistakes = 0;
    int random_score = 0;
    bool _winGame = false; // set at every win; nothing reads it
    eng::Handle<eng::Text> mistake_winpanel;
    eng::Handle<eng::Object> warningPanelMistakes;
    eng::Handle<eng::Object> win_panel, loose_panel;
    eng::Handle<eng::Object> completePanel_restartBtn, completePanel_nextBtn, completePanel_MainMenuBtn;
    eng::Handle<eng::Object> next_btn;
    eng::Handle<eng::Text> display_coins;
    eng::Handle<eng::AudioSource> coinCounter;
    eng::ClipRef coinClip;
    eng::Handle<eng::Text> timeText;
    eng::Handle<eng::Object> rateUsPanel;
    std::vector<eng::Handle<eng::Object>> rateUsSTarBtnz; // star buttons in order, each with Button and Image
    eng::SpriteRef yellowStarSprite;
    eng::Handle<eng::Text> gameTitle;
    // The app store's page address; the application identifier is appended.
    std::string storePageAddress = "https://play.google.com/store/apps/details?id=";

    // ---- run panels ----
    eng::Handle<eng::Object> loading_screen;
    eng::Handle<eng::Object> lowCoinsPanel;

    // ---- set-up and start ----
    void set_weather();
    void disable_cam();
    void set_arrow();
    void car_control();
    void disable_traffic();
    void Skip_Btn();
    void start_engine_1();
    void touch_settings();
    void gyro_setting();
    void steer_setting();
    void start_guidePanel();
    void remove_panel33();
    void go(); // starts one copy of the race countdown
    void level_1();
    void timer_active();

    // ---- mistakes and outcome ----
    void IncreamentMistakes();
    void display_mistake();
    void win_game();
    void loose_game();
    void RateUsPanel(int buttonNo);
    void display_winpanel(float delay);
    void EnableCompletePanelBtnz();
    void stop_gamee();

    // ---- run panels ----
    void pause_game();
    void resume_game();
    void main_menu();
    void restart();
    void Next_level();
    void continoue_withCoins();
    void continoue_withAds();
    void CridetDouble();
    void LoadInterstitial();
    void show_admob();
    void play_btnsound();
    // Names the reward a rewarded advert is to pay, then asks the ad manager to show one.
    void WatchAd(std::string rewardString);

    void awake() override;
    void start() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(eng::Describe<gameManager>& d);

private:
    void show_signs_in_player_unit();
    eng::Routine countdown();
    eng::Routine winpanel_routine(float delay);
    eng::Routine unlock_panel_routine();
    void set_panel_buttons_interactable(bool on);
    void continue_run();
    void report_outcome(const char* event_name);
    int current_learn_level() const;
    std::string mistake_txt_text() const;
    std::string run_description() const;
};
