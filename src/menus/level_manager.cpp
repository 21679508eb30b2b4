/*
 * Turns button presses into a run: the choice goes into static flags and stored level keys, then
 * the gameplay scene is loaded in the background. Level, race and free-drive presses show the
 * loading screen and call game_play after a short delay, while the career environment presses go
 * straight to show_admob. Both paths meet in show_admob, which starts the load and turns away a
 * second request. The flags must be set before that point, and ResetLevels clears them whenever
 * the menu is enabled or started. The weather is left out of that reset, so it carries over to the
 * next visit.
 */
#include "menus/level_manager.h"

#include <cmath>

#include "data/keys.h"
#include "data/scenes.h"
#include "gameplay/gameManager.h"
#include "gameplay/run_choice.h"
#include "menus/menu_report.h"
#include "menus/setting_manager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

// Static, so the values outlast this component and the scene change. ResetLevels clears those from
// city down to free_mode; the ones after them are handled separately.
int level_manager::city = 0;
int level_manager::jungle = 0;
int level_manager::desert = 0;
int level_manager::city_free = 0;
int level_manager::jungle_free = 0;
int level_manager::desert_free = 0;
int level_manager::city_race = 0;
int level_manager::jungle_race = 0;
int level_manager::desert_race = 0;
bool level_manager::carrier_mode = false;
bool level_manager::learn_env = false;
bool level_manager::check_racemode = false;
bool level_manager::free_mode = false;
bool level_manager::check_old = false;
int level_manager::set_weather = 0;
bool level_manager::back_check = false;
bool level_manager::menu_started = false;
int level_manager::weather_button = -1;
int level_manager::weather_button_preset = 0;

namespace {

eng::PrefStore& store() {
    return eng::world().prefs();
}

// Makes buttons 0 … p clickable, p being re-read from the progress key before each one; the others keep
// the locked look they have in the scene.
void unlock(const std::vector<eng::Handle<eng::Button>>& buttons, const char* progress_key) {
    // A stored 3 opens the four buttons 0 to 3. The size test comes first, so progress beyond the
    // list simply opens all of it, and a negative value opens none.
    for (int i = 0; i < static_cast<int>(buttons.size()) && i <= store().get_int(progress_key); ++i)
        if (buttons[i]) buttons[i]->interactable = true;
}

} // namespace

// Leaves check_old and back_check alone; start clears those two itself.
void level_manager::ResetLevels() {
    city = jungle = desert = 0;
    city_free = jungle_free = desert_free = 0;
    city_race = jungle_race = desert_race = 0;
    carrier_mode = learn_env = check_racemode = free_mode = false;
}

// Both parts are rounded down and the seconds are not padded: 125.7 gives "Best Time: 2: 5".
std::string level_manager::best_time_text(float seconds) {
    const int m = static_cast<int>(std::floor(seconds / 60.0f));
    const int s = static_cast<int>(std::floor(std::fmod(seconds, 60.0f)));
    return "Best Time: " + std::to_string(m) + ": " + std::to_string(s);
}

void level_manager::on_enable() {
    ResetLevels();
}

void level_manager::start() {
    menu_started = true;
    ResetLevels();
    check_old = false;
    back_check = false;

    if (city_BestTime) city_BestTime->text = best_time_text(store().get_float(keys::new_sec1));
    if (jungle_BestTime) jungle_BestTime->text = best_time_text(store().get_float(keys::new_sec2));
    if (desert_BestTime) desert_BestTime->text = best_time_text(store().get_float(keys::new_sec3));

    world().set_listener_volume(setting_manager::volume_value);

    // A won last level leaves the progress one past the end; bring it back to the last index.
    for (const char* key : {keys::level_update_city1, keys::level_update_jungle1, keys::level_update_desert1})
        if (store().get_int(key) == kCareerLevels) store().set_int(key, kCareerLevels - 1);
    // The same for lessons: a stored 10 becomes 9. Left at 10, pressing level 9 again would fail
    // the comparison in career_choice and not count as the frontier.
    if (store().get_int(keys::level_learn1) == kLessons) store().set_int(keys::level_learn1, kLessons - 1);

    unlock(buttons_city, keys::level_update_city1);
    unlock(buttons_jungle, keys::level_update_jungle1);
    unlock(buttons_desert, keys::level_update_desert1);
    unlock(learning_mode, keys::level_learn1);
    // The preset may come from an earlier visit or have been changed by a run, so the marking is
    // worked out afresh.
    mark_weather();
}

// ---- modes (the scene shows the matching panel) ----

void level_manager::CareerMode() {
    menus::button_pressed("ModeSelection", "Career");
}
void level_manager::RaceMode() {
    menus::button_pressed("ModeSelection", "Race");
}
void level_manager::FreeMode() {
    menus::button_pressed("ModeSelection", "Free");
}
void level_manager::LearnMode() {
    menus::button_pressed("ModeSelection", "Learn");
}

// ---- run choices ----

void level_manager::career_choice(int level_num, const char* level_key, const char* progress_key, float delay,
                                  const char* mode_name) {
    // Stored before the delayed load is requested, so the level is in place when the gameplay
    // scene starts.
    store().set_int(level_key, level_num);
    // With progress 4, pressing level 4 sets the flag and pressing level 2 leaves it as it was. It
    // is only ever raised here; start lowers it.
    if (level_num >= store().get_int(progress_key)) check_old = true;
    menus::show(loading_screen, true);
    // The call is made by name, so renaming game_play means changing this string as well.
    invoke("game_play", delay);
    menus::button_pressed("LevelSelection", "ModeName", mode_name, "LevelNumber", std::to_string(level_num));
}

// Sets the mode and level only; the environment flag comes from city_select. When that runs on the
// same press it starts the load at once, and the delayed game_play then finds it under way.
void level_manager::level_select(int level_num) {
    carrier_mode = true;
    career_choice(level_num, keys::level_update_city, keys::level_update_city1, kCityDelay, "CareerCity");
}
void level_manager::level_select1(int level_num) {
    carrier_mode = true;
    career_choice(level_num, keys::level_update_jungle, keys::level_update_jungle1, kOtherDelay,
                  "CareerJungle");
}
void level_manager::level_select2(int level_num) {
    carrier_mode = true;
    career_choice(level_num, keys::level_update_desert, keys::level_update_desert1, kOtherDelay,
                  "CareerDesert");
}
void level_manager::level_select3(int level_num) {
    learn_env = true;
    career_choice(level_num, keys::level_learn, keys::level_learn1, kOtherDelay, "Learn");
}

void level_manager::city_select() {
    // Must come before show_admob, which reads the chosen place ahead during that very call.
    city = 1;
    show_admob();
    menus::button_pressed("CareerMode", "City");
}
void level_manager::jungle_select() {
    jungle = 1;
    show_admob();
    menus::button_pressed("CareerMode", "Jungle");
}
void level_manager::desert_select() {
    desert = 1;
    show_admob();
    menus::button_pressed("CareerMode", "Desert");
}

// The race and free-drive counterpart of career_choice: it stores no level and leaves check_old
// untouched.
void level_manager::run_choice(float delay) {
    menus::show(loading_screen, true);
    invoke("game_play", delay);
}

// Sets one mode flag and one environment flag and clears no others, relying on the reset done when
// the menu was enabled. The race and free-drive operations below follow the same pattern.
void level_manager::city_raceMode() {
    check_racemode = true;
    city_race = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("RaceMode", "City");
}
void level_manager::jungle_raceMode() {
    check_racemode = true;
    jungle_race = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("RaceMode", "Jungle");
}
void level_manager::desert_raceMode() {
    check_racemode = true;
    desert_race = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("RaceMode", "Desert");
}

void level_manager::city_freemode() {
    free_mode = true;
    city_free = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("FreeMode", "City");
}
void level_manager::jungle_freemode() {
    free_mode = true;
    jungle_free = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("FreeMode", "Jungle");
}
void level_manager::desert_freemode() {
    free_mode = true;
    desert_free = 1;
    run_choice(kOtherDelay);
    menus::button_pressed("FreeMode", "Desert");
}

// ---- weather ----

namespace {
// The values are indexes into weather_buttons, so their order must match the list filled in by the
// scene.
enum WeatherButton { kSunny, kRainy, kNight, kRandom, kLateNight };
}

int level_manager::marked_weather_button() {
    // The last button pressed counts only while its preset still holds. If random drew 2, Random
    // stays marked; once a run sets the weather to 0, the presets differ and Sunny is marked
    // instead.
    if (weather_button >= 0 && weather_button_preset == set_weather) return weather_button;
    return set_weather == 1 ? kRainy : set_weather == 2 ? kNight : kSunny;
}

// Call it after set_weather is assigned, since it copies that value as the preset the button left.
void level_manager::choose_weather(int button) {
    weather_button = button;
    weather_button_preset = set_weather;
    mark_weather();
}

void level_manager::mark_weather() {
    const int marked = marked_weather_button();
    for (int i = 0; i < static_cast<int>(weather_buttons.size()); ++i)
        if (auto& b = weather_buttons[i]) b->sprite = i == marked ? weather_chosen : weather_other;
}

void level_manager::sunny_weather() {
    set_weather = 0;
    choose_weather(kSunny);
    menus::button_pressed("WeatherSelection", "Sunny");
}
void level_manager::rainny_weather() {
    set_weather = 1;
    choose_weather(kRainy);
    menus::button_pressed("WeatherSelection", "Rainy");
}
void level_manager::night() {
    set_weather = 2;
    choose_weather(kNight);
    menus::button_pressed("WeatherSelection", "Night");
}
void level_manager::mix() {
    // Both ends are included, so any of the three presets can come up. The draw happens on the
    // press, not per run, so later runs keep the result until the weather changes again.
    set_weather = world().random().range_inclusive(0, 2);
    choose_weather(kRandom);
    menus::button_pressed("WeatherSelection", "Random");
}
// Gives the same preset as night; only the marked button differs, and no button report is sent.
void level_manager::level1_night() {
    set_weather = 2;
    choose_weather(kLateNight);
}

// Clears the career environments only; the mode flags and the race and free-drive environments
// stay set.
void level_manager::reset_envValue() {
    city = jungle = desert = 0;
}

// ---- leaving ----

void level_manager::back() {
    // Loads the garage without a delay. Unlike back_to_player, this way sets the stored car to 0
    // and raises neither play_back nor back_check.
    world().load_scene(scenes::Player_selection);
    store().set_int(keys::Car, 0);
}

void level_manager::back_to_player() {
    gameManager::play_back = true;
    menus::show(loading_screen, true);
    // The garage loads only after the delay, by which time play_back and back_check are both set.
    invoke("game", kBackDelay);
    back_check = true;
    menus::button_pressed("ModeSelection", "Back");
}

void level_manager::game() {
    world().load_scene(scenes::Player_selection);
}

void level_manager::game_play() {
    show_admob();
}

void level_manager::show_admob() {
    // A load that was started and has not failed blocks another, and with it a second
    // interstitial. After a failure the next press may try again.
    if (gameplay_load_ && !gameplay_load_->failed) {
        eng::log_line("level_manager: the gameplay scene is already loading");
        return;
    }
    // Without an ad manager the interstitial is skipped and the load still goes ahead.
    if (auto* a = AdmobManager::instance.get()) a->ShowInterstitial();
    // The chosen place is read while the interstitial plays and the scene loads, not in its first frame.
    read_places_of_chosen_run_ahead(world(), scenes::GamePlay);
    // Keeping the operation is what makes the test at the top hold for the next call.
    gameplay_load_ = world().load_scene_async(scenes::GamePlay);
}

void level_manager::play_audio() {
    if (source) source->play_one_shot(clip);
}

void level_manager::LoadInterstitial() {
    if (auto* a = AdmobManager::instance.get()) a->RequestInterstitial(false);
}

void level_manager::describe(eng::Describe<level_manager>& d) {
    using L = level_manager;
    d.field("clip", &L::clip)
        .field("source", &L::source)
        .field("buttons_city", &L::buttons_city)
        .field("buttons_jungle", &L::buttons_jungle)
        .field("buttons_desert", &L::buttons_desert)
        .field("learning_mode", &L::learning_mode)
        .field("loading_screen", &L::loading_screen)
        .field("city_BestTime", &L::city_BestTime)
        .field("jungle_BestTime", &L::jungle_BestTime)
        .field("desert_BestTime", &L::desert_BestTime)
        .field("weather_buttons", &L::weather_buttons)
        .field("weather_chosen", &L::weather_chosen)
        .field("weather_other", &L::weather_other);
    // "game" and "game_play" are also the names passed to invoke, so keep them in step with those
    // calls.
    d.op("CareerMode", &L::CareerMode)
        .op("RaceMode", &L::RaceMode)
        .op("FreeMode", &L::FreeMode)
        .op("LearnMode", &L::LearnMode)
        .op("level_select", &L::level_select)
        .op("level_select1", &L::level_select1)
        .op("level_select2", &L::level_select2)
        .op("level_select3", &L::level_select3)
        .op("city_select", &L::city_select)
        .op("jungle_select", &L::jungle_select)
        .op("desert_select", &L::desert_select)
        .op("city_raceMode", &L::city_raceMode)
        .op("jungle_raceMode", &L::jungle_raceMode)
        .op("desert_raceMode", &L::desert_raceMode)
        .op("city_freemode", &L::city_freemode)
        .op("jungle_freemode", &L::jungle_freemode)
        .op("desert_freemode", &L::desert_freemode)
        .op("sunny_weather", &L::sunny_weather)
        .op("rainny_weather", &L::rainny_weather)
        .op("night", &L::night)
        .op("mix", &L::mix)
        .op("level1_night", &L::level1_night)
        .op("reset_envValue", &L::reset_envValue)
        .op("back", &L::back)
        .op("back_to_player", &L::back_to_player)
        .op("game", &L::game)
        .op("game_play", &L::game_play)
        .op("show_admob", &L::show_admob)
        .op("play_audio", &L::play_audio)
        .op("LoadInterstitial", &L::LoadInterstitial);
}
