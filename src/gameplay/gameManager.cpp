/*
 * Sets up the gameplay scene from the chosen run and carries it through its start. `awake` claims
 * the shared instance and picks the car; `start` switches on the places, level and weather, fixes
 * the mistake limit and plans the steps that follow a little later. After that the run waits for
 * Skip_Btn, which starts the clock and the engine and, in a race, the countdown. A race takes
 * control of the car away soon after the start and the countdown gives it back. The selection
 * comes from the `level_manager` flags and the stored level numbers, so both must be set before
 * `start` runs.
 */
#include "gameplay/gameManager.h"

#include <string>

#include "ads/AdmobManager.h"
#include "data/keys.h"
#include "data/scenes.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/Timer.h"
#include "gameplay/gameManager_parts.h"
#include "gameplay/run_kind.h"
#include "menus/level_manager.h"
#include "menus/setting_manager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "platform/roads/road_world.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

eng::Handle<gameManager> gameManager::instance;
bool gameManager::play_back = false;

using namespace gameplay_parts;

namespace {

// The jungle's world is entry 1, so its race track is entry 3 + 1 = 4.
constexpr int kRaceTracksFrom = 3; // in `envirnoment`, the race tracks follow the three worlds

// An index outside the list, -1 included, is ignored, so callers can pass stored level numbers and
// lists shorter than expected.
template <class List> void show_at(const List& list, int index, bool on) {
    if (index >= 0 && index < static_cast<int>(list.size())) show(list[index], on);
}

// Index of the career level being played in the chosen environment, or -1 without one.
int career_level() {
    const RunKind run = RunKind::current();
    return run.career() ? store().get_int(run.level_key()) : -1;
}

// The bound itself is still easy: index 14 allows 20 mistakes, index 15 only 6.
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
    // A second controller removes its whole object and returns before it touches `instance`, so
    // the first one stays in charge.
    if (instance && instance.get() != this) {
        world().destroy(&object());
        return;
    }
    instance = handle<gameManager>();
    // The car bought in the garage is the car driven: only its model is switched on.
    const int car = store().get_int(keys::Car);
    // Exactly the stored index is shown; a number that matches no entry hides every car.
    for (int i = 0; i < static_cast<int>(players.size()); ++i)
        show(players[i], i == car);
}

// The signs beside the roads read in the unit the speedometer shows (a missing key is mph), in the
// places switched on later in the run too.
void gameManager::show_signs_in_player_unit() {
    const bool in_mph = store().get_int(keys::kmh_mhp) == 0;
    for (eng::Object* root : world().roots()) {
        std::vector<eng::RoadWorld*> places;
        root->get_components_in_children(places, true);
        for (eng::RoadWorld* place : places)
            place->speed_in_mph = in_mph;
    }
}

void gameManager::start() {
    // The strings passed to invoke without a function are the names registered with d.op in
    // `describe`, so a renamed method needs its name changed in both places.
    invoke("disable_cam", kFindDelay);
    invoke("set_arrow", kFindDelay);

    // The handle is taken before the object is switched off, so the lights can still be reached
    // through headLight.
    if (auto* hl = world().find_with_tag("head_light")) {
        headLight = hl->handle();
        hl->set_active(false);
    }

    if (soruce) soruce->set_volume(setting_manager::volume_value * kClickVolume);
    world().set_listener_volume(setting_manager::volume_value);

    // `player` stays empty if the tagged object has no vehicle controller; the steps that use it
    // test it first.
    if (auto* car = world().find_with_tag(scenes::player_tag))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
    if (!player) eng::log_line("gameManager: no vehicle controller on an object tagged \"my_Player\"");

    if (auto* m = world().find_with_tag("music")) {
        music = m->handle();
        world().destroy(m);
    }

    set_weather();
    show_signs_in_player_unit();

    if (level_manager::learn_env) {
        // Lesson indices end at 9, below kLastEasyLevel, so limit_for gives a lesson the limit of
        // 20.
        const int L = current_learn_level();
        show_at(Learn_levels, L, true);
        set_far_clip(cameraM);
        invoke("disable_traffic", kControlDelay);
        show(learnMode_envirnoment, true);
        if (L == 0 && headlightOnAnimator) headlightOnAnimator->set_enabled(true);
        totalMistakes = limit_for(L);
    }

    // Each environment's world is switched on; the city is seen further, the jungle hides `env`.
    const RunKind run = RunKind::current();
    if (run.kind != RunKind::None) {
        show_at(envirnoment, run.env, true);
        if (run.env == RunKind::City) set_far_clip(cameraM);
        if (run.env == RunKind::Jungle) show(env, false);
    }
    if (run.career()) {
        // The same stored index picks the level object and the mistake limit, so the two cannot
        // disagree.
        const int level = store().get_int(run.level_key());
        const auto& env_levels = *run.pick(&levels, &levels1, &levels2, &levels);
        show_at(env_levels, level, true);
        totalMistakes = limit_for(level);
    } else if (run.free()) {
        show_at(spawn_points_free, run.env, true);
        if (run.env == RunKind::City) show(_speed_limit, false);
        Timer::timerIsRunning = false;
    } else if (run.race()) {
        // The track comes on in addition to the environment's world, which was switched on above.
        show_at(envirnoment, kRaceTracksFrom + run.env, true);
        if (run.env == RunKind::City)
            show(speedLimits, false);
        else
            set_traffic_count(kRaceTrafficCount);
        invoke("disable_traffic", kControlDelay);
        // Counted at every set-up of a race, so a restart, which loads the scene again, counts as
        // another start.
        store().set_int(run.race_starts_key(), store().get_int(run.race_starts_key()) + 1);
    }

    number_plate.clear();
    for (auto* plate : world().find_all_with_tag("text"))
        number_plate.push_back(plate->handle());
    const std::string name = store().get_string(keys::user_name);
    // At most the first two plates found get the player's name; any others keep their text.
    for (std::size_t i = 0; i < number_plate.size() && i < 2; ++i)
        if (auto* t = number_plate[i]->get_component<eng::Text>()) t->text = name;

    // Has to follow the branches above, which set the limit: an easy level then reads 0/20. Races
    // and free drives set none, so there totalMistakes keeps the value given to the field in the
    // scene.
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
    const RunKind run = RunKind::current();
    const std::string where = run.env_word();
    switch (run.kind) {
    case RunKind::Career:
        return "career " + where + " level " + std::to_string(store().get_int(run.level_key()));
    case RunKind::Free:
        return "free drive " + where;
    case RunKind::Race:
        return "race " + where;
    case RunKind::None:
        break;
    }
    return "no run selected";
}

// Rain and night share the dark sky and grey ambient light and differ only in the rain and storm
// objects. No case switches those two off, so they have to be placed inactive in the scene.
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

// Finds the intro camera that Skip_Btn later switches off.
void gameManager::disable_cam() {
    if (auto* cam = world().find_with_tag("my_camera")) _skipCam = cam->handle();
}

void gameManager::set_arrow() {
    if (auto* a = world().find_with_tag("guide_arrow")) arrow_car = a->handle();
    if (auto* p = world().find_with_tag("parking_spot")) parking_point = p->handle();
    if (level_manager::check_racemode || level_manager::free_mode || level_manager::learn_env) {
        show(arrow_car, false);
    } else if (level_manager::carrier_mode) {
        // Level 14 still hides the arrow and level 15 keeps it. career_level gives -1 when there
        // is no career run, which hides it too.
        if (career_level() <= kLastEasyLevel) show(arrow_car, false);
    }
}

void gameManager::update() {
    // Does nothing until set_arrow has found both objects.
    if (arrow_car && parking_point) arrow_car->look_at(parking_point->position());
}

// Must come before the end of the countdown, which hands control back. It runs 1 s after `start`,
// while the countdown takes four steps of 1 s from its own start, so even an immediate skip keeps
// that order.
void gameManager::car_control() {
    if (RunKind::current().race()) set_car_control(player, false);
}

void gameManager::disable_traffic() {
    for (int i = 0; i < kTrafficGroups; ++i)
        show_at(traffic, i, false);
}

// Ends the intro: the view passes from the intro camera to the one on the vehicle, the engine
// follows after kEngineDelay, and the level clock starts at once.
void gameManager::Skip_Btn() {
    show(_skipBtn, false);
    show(_skipCanvas, true);
    show(_skipCam, false);
    if (_skipcameraVhc)
        if (auto* cam = _skipcameraVhc->get_component_in_children<eng::Camera>(true)) cam->set_enabled(true);

    invoke("start_engine_1", kEngineDelay);

    show(_skipImg, false);
    Timer::timerIsRunning = true;

    // The welcome panel is kept for career and free runs, and appears only while the stored
    // welcome_once is 1.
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

// The scheme is a static of the vehicle controller, so it applies without `player` being set.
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
    // The lesson with index 3 is left out here, though Skip_Btn shows its learn_mode entry like
    // any other.
    if (level_manager::learn_env) {
        const int L = current_learn_level();
        if (L != kLessonWithoutGuide) show_at(learn_mode, L, true);
    }
    if (level_manager::check_racemode) go();
}

// Hides all ten entries, so it need not know which lesson is being played.
void gameManager::remove_panel33() {
    for (int i = 0; i < kNumLearnLevels; ++i)
        show_at(learn_mode, i, false);
}

void gameManager::go() {
    start_routine(countdown());
}

// Each picture stays up for one step with its sound, and the previous one is hidden as the next
// appears. Control comes back only after the "go" picture has had its step, 4 s after the routine
// starts.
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

// The flag is static and outlives this component, so it is cleared here to keep the clock from
// staying on after the scene is left.
void gameManager::on_disable() {
    Timer::timerIsRunning = false;
}

// A duplicate removed in `awake` also gets here; the test keeps it from clearing the handle of the
// controller in use.
void gameManager::on_destroy() {
    if (instance.get() == this) instance.reset();
}
