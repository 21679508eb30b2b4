#include "gameplay/gameManager.h"

#include <string>

#include "ads/AdmobManager.h"
#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/Timer.h"
#include "menus/level_manager.h"
#include "menus/setting_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

eng::Handle<gameManager> gameManager::instance;
bool gameManager::play_back = false;

namespace {

eng::PrefStore& store() {
    return eng::world().prefs();
}

void show(const eng::Handle<eng::Object>& o, bool on) {
    if (o) o->set_active(on);
}

template <class List> void show_at(const List& list, int index, bool on) {
    if (index >= 0 && index < static_cast<int>(list.size())) show(list[index], on);
}

AdmobManager* ads() {
    return AdmobManager::instance.get();
}

void button_pressed(const char* screen, const char* button) {
    if (auto* a = ads())
        a->TwoParamAnalyticsFunc("ButtonPressed", "ScreenName", screen, "ButtonName", button);
}

bool is_career_level_run() {
    return level_manager::city == 1 || level_manager::jungle == 1 || level_manager::desert == 1;
}

bool is_race_env_run() {
    return level_manager::city_race == 1 || level_manager::jungle_race == 1 ||
           level_manager::desert_race == 1;
}

// Index of the career level being played in the chosen environment, or -1 without one.
int career_level() {
    if (level_manager::city == 1) return store().get_int(keys::level_update_city);
    if (level_manager::jungle == 1) return store().get_int(keys::level_update_jungle);
    if (level_manager::desert == 1) return store().get_int(keys::level_update_desert);
    return -1;
}

int limit_for(int level) {
    return level > gameManager::kLastEasyLevel ? gameManager::kHardMistakeLimit : gameManager::kMistakeLimit;
}

void set_far_clip(const eng::Handle<eng::Camera>& cam) {
    if (cam) cam->far_clip = gameManager::kFarClip;
}

void set_traffic_count(int count) {
    eng::TrafficSystem::vehicle_count = count;
}

void set_car_control(const eng::Handle<eng::VehicleController>& car, bool on) {
    if (car) car->controlEnabled = on;
}

} // namespace

int gameManager::current_learn_level() const {
    return store().get_int(keys::level_learn);
}

// ---------------------------------------------------------------------------------------------------
// Set-up and start

void gameManager::awake() {
    if (instance && instance.get() != this) {
        world().destroy(&object());
        return;
    }
    instance = handle<gameManager>();
    // The car bought in the garage is the car driven: only its model is switched on.
    const int car = store().get_int(keys::Car);
    for (int i = 0; i < static_cast<int>(players.size()); ++i)
        show(players[i], i == car);
}

void gameManager::start() {
    invoke("disable_cam", kFindDelay);
    invoke("set_arrow", kFindDelay);

    if (auto* hl = world().find_with_tag("head_light")) {
        headLight = hl->handle();
        hl->set_active(false);
    }

    if (soruce) soruce->set_volume(setting_manager::volume_value * kClickVolume);
    world().set_listener_volume(setting_manager::volume_value);

    if (auto* car = world().find_with_tag("my_Player"))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
    if (!player) eng::log_line("gameManager: no vehicle controller on an object tagged \"my_Player\"");

    if (auto* m = world().find_with_tag("music")) {
        music = m->handle();
        world().destroy(m);
    }

    set_weather();

    if (level_manager::learn_env) {
        const int L = current_learn_level();
        show_at(Learn_levels, L, true);
        set_far_clip(cameraM);
        invoke("disable_traffic", kControlDelay);
        show(learnMode_envirnoment, true);
        if (L == 0 && headlightOnAnimator) headlightOnAnimator->set_enabled(true);
        totalMistakes = limit_for(L);
    }

    auto env_on = [&](int i) { show_at(envirnoment, i, true); };
    auto bump = [](const char* key) { store().set_int(key, store().get_int(key) + 1); };
    if (level_manager::city == 1) {
        const int C = store().get_int(keys::level_update_city);
        env_on(0);
        show_at(levels, C, true);
        set_far_clip(cameraM);
        totalMistakes = limit_for(C);
    } else if (level_manager::jungle == 1) {
        const int J = store().get_int(keys::level_update_jungle);
        env_on(1);
        show_at(levels1, J, true);
        show(env, false);
        totalMistakes = limit_for(J);
    } else if (level_manager::desert == 1) {
        const int D = store().get_int(keys::level_update_desert);
        env_on(2);
        show_at(levels2, D, true);
        totalMistakes = limit_for(D);
    } else if (level_manager::city_free == 1) {
        env_on(0);
        show_at(spawn_points_free, 0, true);
        show(_speed_limit, false);
        Timer::timerIsRunning = false;
        set_far_clip(cameraM);
    } else if (level_manager::jungle_free == 1) {
        env_on(1);
        show_at(spawn_points_free, 1, true);
        show(env, false);
        Timer::timerIsRunning = false;
    } else if (level_manager::desert_free == 1) {
        env_on(2);
        show_at(spawn_points_free, 2, true);
        Timer::timerIsRunning = false;
    } else if (level_manager::city_race == 1) {
        env_on(0);
        env_on(3);
        show(speedLimits, false);
        invoke("disable_traffic", kControlDelay);
        bump(keys::once);
        set_far_clip(cameraM);
    } else if (level_manager::jungle_race == 1) {
        env_on(1);
        env_on(4);
        show(env, false);
        set_traffic_count(kRaceTrafficCount);
        invoke("disable_traffic", kControlDelay);
        bump(keys::once1);
    } else if (level_manager::desert_race == 1) {
        env_on(2);
        env_on(5);
        set_traffic_count(kRaceTrafficCount);
        invoke("disable_traffic", kControlDelay);
        bump(keys::once2);
    }

    number_plate.clear();
    for (auto* plate : world().find_all_with_tag("text"))
        number_plate.push_back(plate->handle());
    const std::string name = store().get_string(keys::user_name);
    for (std::size_t i = 0; i < number_plate.size() && i < 2; ++i)
        if (auto* t = number_plate[i]->get_component<eng::Text>()) t->text = name;

    display_mistake();
    invoke("car_control", kControlDelay);
    eng::log_line("gameManager: run set up (" + run_description() + "), weather " +
                  std::to_string(level_manager::set_weather) + ", mistakes " + mistake_txt_text());
}

std::string gameManager::mistake_txt_text() const {
    return std::to_string(mistakes) + "/" + std::to_string(totalMistakes);
}

std::string gameManager::run_description() const {
    if (level_manager::learn_env) return "learning lesson " + std::to_string(current_learn_level());
    if (level_manager::city == 1)
        return "career city level " + std::to_string(store().get_int(keys::level_update_city));
    if (level_manager::jungle == 1)
        return "career jungle level " + std::to_string(store().get_int(keys::level_update_jungle));
    if (level_manager::desert == 1)
        return "career desert level " + std::to_string(store().get_int(keys::level_update_desert));
    if (level_manager::city_free == 1) return "free drive city";
    if (level_manager::jungle_free == 1) return "free drive jungle";
    if (level_manager::desert_free == 1) return "free drive desert";
    if (level_manager::city_race == 1) return "race city";
    if (level_manager::jungle_race == 1) return "race jungle";
    if (level_manager::desert_race == 1) return "race desert";
    return "no run selected";
}

void gameManager::set_weather() {
    auto& rs = world().render_settings();
    const eng::Color storm_grey{kStormAmbient, kStormAmbient, kStormAmbient, 1};
    switch (level_manager::set_weather) {
    case 0:
        show(directional_light, true);
        rs.ambient = eng::Color::white();
        rs.skybox = day_skybox.name;
        break;
    case 1:
        show(directional_light, false);
        rs.ambient = storm_grey;
        rs.skybox = night_skybox.name;
        show(thumderstorm, true);
        show(rain, true);
        break;
    case 2:
        show(directional_light, false);
        rs.ambient = storm_grey;
        rs.skybox = night_skybox.name;
        break;
    default:
        break; // the scene's own lighting stays as placed
    }
}

void gameManager::disable_cam() {
    if (auto* cam = world().find_with_tag("my_camera")) _skipCam = cam->handle();
}

void gameManager::set_arrow() {
    if (auto* a = world().find_with_tag("guide_arrow")) arrow_car = a->handle();
    if (auto* p = world().find_with_tag("parking_spot")) parking_point = p->handle();
    if (level_manager::check_racemode || level_manager::free_mode || level_manager::learn_env) {
        show(arrow_car, false);
    } else if (level_manager::carrier_mode) {
        if (career_level() <= kLastEasyLevel) show(arrow_car, false);
    }
}

void gameManager::update() {
    if (arrow_car && parking_point) arrow_car->look_at(parking_point->position());
}

void gameManager::car_control() {
    if (is_race_env_run()) set_car_control(player, false);
}

void gameManager::disable_traffic() {
    for (int i = 0; i < kTrafficGroups; ++i)
        show_at(traffic, i, false);
}

void gameManager::Skip_Btn() {
    show(_skipBtn, false);
    show(_skipCanvas, true);
    show(_skipCam, false);
    if (_skipcameraVhc)
        if (auto* cam = _skipcameraVhc->get_component_in_children<eng::Camera>(true)) cam->set_enabled(true);

    invoke("start_engine_1", kEngineDelay);

    show(_skipImg, false);
    Timer::timerIsRunning = true;

    if (level_manager::check_racemode) {
        go();
    } else if (!level_manager::learn_env && store().get_int(keys::welcome_once) == 1) {
        show(_welcome, true);
    }

    if (level_manager::learn_env) {
        show_at(learn_mode, current_learn_level(), true);
        if (skipAudio) skipAudio->play();
    }
    if (level_manager::carrier_mode && skipAudio) skipAudio->play();

    eng::log_line("gameManager: intro skipped, level clock running");
    button_pressed("Gameplay", "Skip");
}

void gameManager::start_engine_1() {
    if (player) player->startEngine();
    eng::log_line("gameManager: engine start");
}

void gameManager::touch_settings() {
    eng::VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
    invoke("start_guidePanel", kGuideDelay);
    button_pressed("ControlSetting", "Touch");
}

void gameManager::gyro_setting() {
    eng::VehicleController::controlScheme = eng::ControlScheme::Gyro;
    invoke("start_guidePanel", kGuideDelay);
    if (level_manager::check_racemode) go();
    button_pressed("ControlSetting", "Tilt");
}

void gameManager::steer_setting() {
    eng::VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
    invoke("start_guidePanel", kGuideDelay);
    button_pressed("ControlSetting", "Steering");
}

void gameManager::start_guidePanel() {
    if (level_manager::learn_env) {
        const int L = current_learn_level();
        if (L != kLessonWithoutGuide) show_at(learn_mode, L, true);
    }
    if (level_manager::check_racemode) go();
}

void gameManager::remove_panel33() {
    for (int i = 0; i < kNumLearnLevels; ++i)
        show_at(learn_mode, i, false);
}

void gameManager::go() {
    start_routine(countdown());
}

eng::Routine gameManager::countdown() {
    if (_source) _source->play_one_shot(three);
    show(three_img, true);
    co_await eng::wait(kCountdownStep);
    show(three_img, false);
    show(two_img, true);
    if (_source) _source->play_one_shot(two);
    co_await eng::wait(kCountdownStep);
    show(two_img, false);
    show(one_img, true);
    if (_source) _source->play_one_shot(one);
    co_await eng::wait(kCountdownStep);
    show(one_img, false);
    show(go_img, true);
    if (_source) _source->play_one_shot(go_audio);
    co_await eng::wait(kCountdownStep);
    show(go_img, false);
    set_car_control(player, true);
    eng::log_line("gameManager: countdown over, the car is under control");
}

void gameManager::level_1() {
    for (auto& a : arrow)
        show(a, true);
    show(parking_level1, true);
}

void gameManager::timer_active() {
    Timer::timerIsRunning = true;
}

void gameManager::on_disable() {
    Timer::timerIsRunning = false;
}

void gameManager::on_destroy() {
    if (instance.get() == this) instance.reset();
}

// ---------------------------------------------------------------------------------------------------
// Mistakes and outcome

void gameManager::display_mistake() {
    if (mistake_txt) mistake_txt->text = mistake_txt_text();
}

void gameManager::IncreamentMistakes() {
    ++mistakes;
    if (totalMistakes == kMistakeLimit && mistakes == kWarningAt) show(warningPanelMistakes, true);
    if (mistakes >= totalMistakes) {
        loose_game();
        --mistakes;
    }
    display_mistake();
    eng::log_line("gameManager: mistake, counter " + mistake_txt_text());
}

void gameManager::report_outcome(const char* event_name) {
    auto* a = ads();
    if (!a) return;
    if (level_manager::check_racemode) {
        const char* env = level_manager::jungle_race == 1   ? "Jungle"
                          : level_manager::city_race == 1   ? "City"
                          : level_manager::desert_race == 1 ? "Desert"
                                                            : nullptr;
        if (env) a->TwoParamAnalyticsFunc(event_name, "ModeName", "Race", "Environment", env);
    } else if (level_manager::carrier_mode) {
        const char* env = nullptr;
        const char* key = nullptr;
        if (level_manager::jungle == 1)
            env = "Jungle", key = keys::level_update_jungle1;
        else if (level_manager::city == 1)
            env = "City", key = keys::level_update_city1;
        else if (level_manager::desert == 1)
            env = "Desert", key = keys::level_update_desert1;
        if (env)
            a->ThreeParamAnalyticsFunc(event_name, "ModeName", "Career", "Environment", env, "LevelNumber",
                                       std::to_string(store().get_int(key)));
    } else if (level_manager::learn_env) {
        a->TwoParamAnalyticsFunc(event_name, "ModeName", "Learn", "LevelNumber",
                                 std::to_string(store().get_int(keys::level_learn1)));
    }
}

void gameManager::loose_game() {
    if (auto* a = ads()) a->ShowInterstitial();
    show(loose_panel, true);
    if (auto* s = Sound_manager::instance.get()) {
        s->Mute_gameplaySound();
        s->loose_sound();
    }
    stop_gamee();
    report_outcome("Failed");
    eng::log_line("gameManager: level lost at " + mistake_txt_text() + " mistakes");
}

void gameManager::stop_gamee() {
    // A planned call rather than a routine, so leaving the lose state can cancel it by name: a continue
    // or restart pressed within the second would otherwise be frozen by it.
    invoke(kLossFreeze, kFreezeAfterLoss, [] {
        eng::world().set_listener_volume(0);
        eng::world().time().time_scale = 0;
    });
}

void gameManager::win_game() {
    _winGame = true;
    if (auto* a = ads()) a->ShowInterstitial();
    if (level_manager::learn_env) level_manager::set_weather = 0;

    if (level_manager::check_racemode) {
        store().set_int(keys::credit, store().get_int(keys::credit) + kRaceReward);
    } else if (level_manager::carrier_mode) {
        random_score = world().random().range_inclusive(kCareerScoreMin, kCareerScoreMax);
    } else if (level_manager::learn_env) {
        random_score = kLearnScore;
    }
    report_outcome("LevelComplete");

    const int credit = store().get_int(keys::credit);
    if (credit <= 0)
        store().set_int(keys::credit, 0);
    else if (display_coins)
        display_coins->text = std::to_string(credit);

    if (level_manager::check_old) {
        auto bump = [](const char* key) { store().set_int(key, store().get_int(key) + 1); };
        if (level_manager::city == 1)
            bump(keys::level_update_city1);
        else if (level_manager::jungle == 1)
            bump(keys::level_update_jungle1);
        else if (level_manager::desert == 1)
            bump(keys::level_update_desert1);
        else if (level_manager::learn_env)
            bump(keys::level_learn1);
    }

    if (mistake_winpanel) mistake_winpanel->text = std::to_string(mistakes);

    auto at_checkpoint = [](int index) {
        return index == kRatingLevels[0] || index == kRatingLevels[1] || index == kRatingLevels[2];
    };
    const bool checkpoint = at_checkpoint(store().get_int(keys::level_learn)) ||
                            at_checkpoint(store().get_int(keys::level_update_city)) ||
                            at_checkpoint(store().get_int(keys::level_update_jungle)) ||
                            at_checkpoint(store().get_int(keys::level_update_desert));
    const std::string title = gameTitle ? gameTitle->text : std::string();
    if (checkpoint && store().get_string(keys::rating_key(title)) != keys::rate_us_done)
        show(rateUsPanel, true);
    else
        display_winpanel(kWinPanelDelay);

    if (timeText) timeText->text = Timer::clock_text(Timer::timeRemaining);
    Timer::timerIsRunning = false;

    const bool last_level =
        (level_manager::city == 1 && store().get_int(keys::level_update_city) == kLastCareerLevel) ||
        (level_manager::jungle == 1 && store().get_int(keys::level_update_jungle) == kLastCareerLevel) ||
        (level_manager::desert == 1 && store().get_int(keys::level_update_desert) == kLastCareerLevel) ||
        (level_manager::learn_env && store().get_int(keys::level_learn) == kLastLearnLevel) ||
        level_manager::check_racemode;
    if (last_level) show(next_btn, false);

    const char* best_key = level_manager::city_race == 1     ? keys::new_sec1
                           : level_manager::jungle_race == 1 ? keys::new_sec2
                           : level_manager::desert_race == 1 ? keys::new_sec3
                                                             : nullptr;
    if (best_key) {
        show(next_btn, false);
        const float best = store().get_float(best_key);
        if (best == 0 || Timer::timeRemaining < best) store().set_float(best_key, Timer::timeRemaining);
    }
    eng::log_line("gameManager: level won in " + Timer::clock_text(Timer::timeRemaining));
}

void gameManager::set_panel_buttons_interactable(bool on) {
    for (auto* h : {&completePanel_restartBtn, &completePanel_nextBtn, &completePanel_MainMenuBtn})
        if (*h)
            if (auto* b = (*h)->get_component<eng::Button>()) b->interactable = on;
}

void gameManager::display_winpanel(float delay) {
    start_routine(winpanel_routine(delay));
}

eng::Routine gameManager::winpanel_routine(float delay) {
    set_panel_buttons_interactable(false);
    co_await eng::wait(delay);
    show(win_panel, true);
    if (auto* s = Sound_manager::instance.get()) s->win_sound();
    int shown = store().get_int(keys::credit);
    while (shown <= store().get_int(keys::credit) + random_score) {
        if (display_coins) display_coins->text = std::to_string(shown);
        if (coinCounter) {
            coinCounter->stop();
            coinCounter->clip = coinClip;
            coinCounter->play();
        }
        co_await eng::wait(kCountTick);
        shown += kCountStep;
    }
    const int total = store().get_int(keys::credit) + random_score;
    store().set_int(keys::credit, total);
    if (display_coins) display_coins->text = std::to_string(total);
    EnableCompletePanelBtnz();
}

void gameManager::EnableCompletePanelBtnz() {
    start_routine(unlock_panel_routine());
}

eng::Routine gameManager::unlock_panel_routine() {
    co_await eng::wait(kFreezeAfterCount);
    set_panel_buttons_interactable(true);
    world().set_listener_volume(0);
    world().time().time_scale = 0;
}

void gameManager::RateUsPanel(int buttonNo) {
    if (buttonNo >= kGoodRatingFrom) {
        const std::string title = gameTitle ? gameTitle->text : std::string();
        store().set_string(keys::rating_key(title), keys::rate_us_done);
        eng::open_address(storePageAddress + world().app_identifier);
        show(rateUsPanel, false);
        display_winpanel(kRatedWinDelay);
        return;
    }
    for (int i = 0; i < static_cast<int>(rateUsSTarBtnz.size()); ++i) {
        auto& star = rateUsSTarBtnz[i];
        if (!star) continue;
        if (i < buttonNo)
            if (auto* img = star->get_component<eng::Image>()) img->sprite = yellowStarSprite;
        if (auto* b = star->get_component<eng::Button>()) b->interactable = false;
    }
    display_winpanel(0);
    show(rateUsPanel, false);
}

// ---------------------------------------------------------------------------------------------------
// Run panels

void gameManager::pause_game() {
    eng::log_line("gameManager: paused");
    world().time().time_scale = 0;
    world().set_listener_volume(0);
    if (auto* a = ads()) {
        a->ShowInterstitial();
        a->OneParamAnalyticsFunc("ButtonPressed", "ButtonName", "Pause");
    }
}

void gameManager::resume_game() {
    world().time().time_scale = 1;
    world().set_listener_volume(1);
    button_pressed("Pause", "Resume");
}

void gameManager::main_menu() {
    cancel_invoke(kLossFreeze);
    play_back = true;
    world().time().time_scale = 1;
    show(loading_screen, true);
    invoke("load_garage", kLoadDelay, [] { eng::world().load_scene_async(scenes::Player_selection); });
    button_pressed("GamePlay", "MainMenu");
}

void gameManager::restart() {
    cancel_invoke(kLossFreeze);
    world().time().time_scale = 1;
    show(loading_screen, true);
    invoke("load_gameplay", kLoadDelay, [] { eng::world().load_scene_async(scenes::GamePlay); });
    if (is_career_level_run() || level_manager::learn_env) level_manager::check_old = false;
    button_pressed("GamePlay", "Restart");
}

void gameManager::Next_level() {
    world().time().time_scale = 1;
    show(loading_screen, true);
    auto bump = [](const char* key) { store().set_int(key, store().get_int(key) + 1); };
    if (level_manager::city == 1) {
        bump(keys::level_update_city);
        level_manager::check_old = true;
    } else if (level_manager::jungle == 1) {
        bump(keys::level_update_jungle);
        level_manager::check_old = true;
    } else if (level_manager::desert == 1) {
        bump(keys::level_update_desert);
    } else if (level_manager::learn_env) {
        bump(keys::level_learn);
        level_manager::check_old = true;
    }
    world().load_scene_async(scenes::GamePlay);
    button_pressed("Complete", "Next");
}

void gameManager::continue_run() {
    cancel_invoke(kLossFreeze);
    world().time().time_scale = 1;
    show(loose_panel, false);
    mistakes = 0;
    world().set_listener_volume(1);
    display_mistake();
}

void gameManager::continoue_withCoins() {
    const int coins = store().get_int(keys::coins);
    if (coins < kContinueCost) {
        show(lowCoinsPanel, true);
        eng::log_line("gameManager: " + std::to_string(coins) + " coins are too few to continue");
    } else {
        continue_run();
        store().set_int(keys::coins, coins - kContinueCost);
        eng::log_line("gameManager: continued for " + std::to_string(kContinueCost) + " coins");
    }
    button_pressed("Failed", "ContinueWithCoins");
}

void gameManager::continoue_withAds() {
    continue_run();
    eng::log_line("gameManager: continued after an advert");
    button_pressed("Failed", "ContinueWithWatchAd");
}

void gameManager::CridetDouble() {
    const int credit = store().get_int(keys::credit) + kDoubleReward;
    store().set_int(keys::credit, credit);
    if (display_coins) display_coins->text = std::to_string(credit);
    button_pressed("Complete", "DoubleCoins");
}

void gameManager::LoadInterstitial() {
    if (auto* a = ads()) a->RequestInterstitial(false);
}

void gameManager::show_admob() {
    if (auto* a = ads()) a->ShowInterstitial();
}

void gameManager::play_btnsound() {
    if (soruce) soruce->play_one_shot(clip);
}

void gameManager::describe(eng::Describe<gameManager>& d) {
    using G = gameManager;
    d.field("players", &G::players)
        .field("envirnoment", &G::envirnoment)
        .field("env", &G::env)
        .field("levels", &G::levels)
        .field("levels1", &G::levels1)
        .field("levels2", &G::levels2)
        .field("Learn_levels", &G::Learn_levels)
        .field("learnMode_envirnoment", &G::learnMode_envirnoment)
        .field("learn_mode", &G::learn_mode)
        .field("spawn_points_free", &G::spawn_points_free)
        .field("traffic", &G::traffic)
        .field("_speed_limit", &G::_speed_limit)
        .field("speedLimits", &G::speedLimits)
        .field("cameraM", &G::cameraM)
        .field("directional_light", &G::directional_light)
        .field("day_skybox", &G::day_skybox)
        .field("night_skybox", &G::night_skybox)
        .field("thumderstorm", &G::thumderstorm)
        .field("rain", &G::rain)
        .field("headlightOnAnimator", &G::headlightOnAnimator)
        .field("mistake_txt", &G::mistake_txt)
        .field("_source", &G::_source)
        .field("three", &G::three)
        .field("two", &G::two)
        .field("one", &G::one)
        .field("go_audio", &G::go_audio)
        .field("three_img", &G::three_img)
        .field("two_img", &G::two_img)
        .field("one_img", &G::one_img)
        .field("go_img", &G::go_img)
        .field("_skipBtn", &G::_skipBtn)
        .field("_skipCanvas", &G::_skipCanvas)
        .field("_skipImg", &G::_skipImg)
        .field("_welcome", &G::_welcome)
        .field("_skipcameraVhc", &G::_skipcameraVhc)
        .field("skipAudio", &G::skipAudio)
        .field("arrow", &G::arrow)
        .field("parking_level1", &G::parking_level1)
        .field("soruce", &G::soruce)
        .field("clip", &G::clip)
        .field("indicator_good", &G::indicator_good)
        .field("indicator_bad", &G::indicator_bad)
        .field("speed_limit", &G::speed_limit)
        .field("totalMistakes", &G::totalMistakes)
        .field("mistake_winpanel", &G::mistake_winpanel)
        .field("warningPanelMistakes", &G::warningPanelMistakes)
        .field("win_panel", &G::win_panel)
        .field("loose_panel", &G::loose_panel)
        .field("completePanel_restartBtn", &G::completePanel_restartBtn)
        .field("completePanel_nextBtn", &G::completePanel_nextBtn)
        .field("completePanel_MainMenuBtn", &G::completePanel_MainMenuBtn)
        .field("next_btn", &G::next_btn)
        .field("display_coins", &G::display_coins)
        .field("coinCounter", &G::coinCounter)
        .field("coinClip", &G::coinClip)
        .field("timeText", &G::timeText)
        .field("rateUsPanel", &G::rateUsPanel)
        .field("rateUsSTarBtnz", &G::rateUsSTarBtnz)
        .field("yellowStarSprite", &G::yellowStarSprite)
        .field("gameTitle", &G::gameTitle)
        .field("storePageAddress", &G::storePageAddress)
        .field("loading_screen", &G::loading_screen)
        .field("lowCoinsPanel", &G::lowCoinsPanel);
    d.op("set_weather", &G::set_weather)
        .op("disable_cam", &G::disable_cam)
        .op("set_arrow", &G::set_arrow)
        .op("car_control", &G::car_control)
        .op("disable_traffic", &G::disable_traffic)
        .op("Skip_Btn", &G::Skip_Btn)
        .op("start_engine_1", &G::start_engine_1)
        .op("touch_settings", &G::touch_settings)
        .op("gyro_setting", &G::gyro_setting)
        .op("steer_setting", &G::steer_setting)
        .op("start_guidePanel", &G::start_guidePanel)
        .op("remove_panel33", &G::remove_panel33)
        .op("go", &G::go)
        .op("level_1", &G::level_1)
        .op("timer_active", &G::timer_active)
        .op("IncreamentMistakes", &G::IncreamentMistakes)
        .op("display_mistake", &G::display_mistake)
        .op("win_game", &G::win_game)
        .op("loose_game", &G::loose_game)
        .op("RateUsPanel", &G::RateUsPanel)
        .op("display_winpanel", &G::display_winpanel)
        .op("EnableCompletePanelBtnz", &G::EnableCompletePanelBtnz)
        .op("stop_gamee", &G::stop_gamee)
        .op("pause_game", &G::pause_game)
        .op("resume_game", &G::resume_game)
        .op("main_menu", &G::main_menu)
        .op("restart", &G::restart)
        .op("Next_level", &G::Next_level)
        .op("continoue_withCoins", &G::continoue_withCoins)
        .op("continoue_withAds", &G::continoue_withAds)
        .op("CridetDouble", &G::CridetDouble)
        .op("LoadInterstitial", &G::LoadInterstitial)
        .op("show_admob", &G::show_admob)
        .op("play_btnsound", &G::play_btnsound);
}
