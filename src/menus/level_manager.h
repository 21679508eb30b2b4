// The level menu: the player picks a mode, an environment, a weather and a level; the menu records the
// choice in the run selection (process-wide statics the gameplay scene reads when it starts) and in the
// level keys, asks for an interstitial and loads the gameplay scene in the background. It also unlocks
// the level buttons the stored progress allows, shows the best race times and leads back to the garage.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/audio_source.h"
#include "platform/core/describe.h"
#include "platform/core/ui.h"

namespace eng {
struct SceneLoadOp;
}

class level_manager : public eng::Component {
public:
    // ---- the run selection (not persisted; a new process starts cleared) ----
    // Career environment of the run (1 = chosen).
    static int city;
    static int jungle;
    static int desert;
    // Free-drive environment.
    static int city_free;
    static int jungle_free;
    static int desert_free;
    // Race environment.
    static int city_race;
    static int jungle_race;
    static int desert_race;

    // Exactly one mode flag is true for a run.
    static bool carrier_mode;
    static bool learn_env;
    static bool check_racemode;
    static bool free_mode;

    // The level played is the frontier of its progress key, so a win advances the progress.
    static bool check_old;
    static int set_weather; // 0 sunny, 1 rainy, 2 night
    static bool back_check; // the garage was re-entered through the menu's back operation
    // The level menu has started in this process, so every gameplay run from now on is its choice and the
    // gameplay scene's stand-in for a missing choice (a `--scene GamePlay` run) stays out of the way.
    static bool menu_started;

    static constexpr int kCareerLevels = 20;
    static constexpr int kLessons = 10;
    static constexpr float kCityDelay = 0.3f;  // s from a city level press to the interstitial and load
    static constexpr float kOtherDelay = 0.2f; // s for jungle, desert, lessons, races and free drives
    static constexpr float kBackDelay = 0.2f;  // s from the back press to the garage load

    // ---- scene references ----
    eng::ClipRef clip;
    eng::Handle<eng::AudioSource> source;
    std::vector<eng::Handle<eng::Button>> buttons_city, buttons_jungle, buttons_desert;
    std::vector<eng::Handle<eng::Button>> learning_mode;
    eng::Handle<eng::Object> loading_screen;
    eng::Handle<eng::Text> city_BestTime, jungle_BestTime, desert_BestTime;
    // The weather buttons in the order sunny, rainy, night, random, late night: the chosen one wears
    // `weather_chosen`, the others `weather_other`, so the player sees which preset the next run takes.
    std::vector<eng::Handle<eng::Image>> weather_buttons;
    eng::SpriteRef weather_chosen, weather_other;

    // The weather button pressed last in this process (-1: none yet) and the preset it left. A run
    // can change the preset (a won lesson sets it back to sunny); the menu then marks the preset's
    // own button.
    static int weather_button;
    static int weather_button_preset;
    // The button that shows the preset held now: the one pressed last while its preset holds.
    static int marked_weather_button();

    // Clears the mode and environment flags, as the menu does whenever it is enabled.
    static void ResetLevels();
    // "Best Time: " m ": " s for a best time in seconds.
    static std::string best_time_text(float seconds);

    void CareerMode();
    void RaceMode();
    void FreeMode();
    void LearnMode();
    void level_select(int level_num);
    void level_select1(int level_num);
    void level_select2(int level_num);
    void level_select3(int level_num);
    void city_select();
    void jungle_select();
    void desert_select();
    void city_raceMode();
    void jungle_raceMode();
    void desert_raceMode();
    void city_freemode();
    void jungle_freemode();
    void desert_freemode();
    void sunny_weather();
    void rainny_weather();
    void night();
    void mix();
    void level1_night();
    void reset_envValue();
    void back();
    void back_to_player();
    void game();
    void game_play();
    void show_admob();
    void play_audio();
    void LoadInterstitial();

    void on_enable() override;
    void start() override;
    static void describe(eng::Describe<level_manager>& d);

private:
    void career_choice(int level_num, const char* level_key, const char* progress_key, float delay,
                       const char* mode_name);
    void run_choice(float delay);
    void choose_weather(int button);
    void mark_weather();
    // The gameplay scene's background load once asked for: one press of a career level runs both its
    // level and its environment operation, so a second request must not load the scene again.
    std::shared_ptr<eng::SceneLoadOp> gameplay_load_;
};
