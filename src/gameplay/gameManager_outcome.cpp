// The gameplay controller's second half: mistakes, the outcome of a run and the run panels.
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
#include "platform/base/math.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

using namespace gameplay_parts;

// ---------------------------------------------------------------------------------------------------
// Mistakes and outcome

void gameManager::display_mistake() {
    if (mistake_txt) mistake_txt->text = mistake_txt_text();
}

// The mistake that reaches the limit loses the run: with a limit of 20, the 20th calls loose_game
// while the counter reads 20, and the counter then steps back so that the screen shows 19/20. The
// warning belongs to the limit of 20 alone and comes at exactly 15, so once per count; runs with
// the hard limit of 6 never raise it.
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

// Sends one event for a race, career or lesson run and nothing for a free drive. The career and
// lesson numbers are those of the unlocked level, not of the level being played, so win_game has
// to call this before it raises them. Without an ad manager there is nothing to report to.
void gameManager::report_outcome(const char* event_name) {
    auto* a = ads();
    if (!a) return;
    const RunKind run = RunKind::current();
    if (level_manager::check_racemode) {
        if (run.race())
            a->TwoParamAnalyticsFunc(event_name, "ModeName", "Race", "Environment", run.env_title());
    } else if (level_manager::carrier_mode) {
        if (run.career())
            a->ThreeParamAnalyticsFunc(event_name, "ModeName", "Career", "Environment", run.env_title(),
                                       "LevelNumber", std::to_string(store().get_int(run.unlocked_key())));
    } else if (level_manager::learn_env) {
        a->TwoParamAnalyticsFunc(event_name, "ModeName", "Learn", "LevelNumber",
                                 std::to_string(store().get_int(keys::level_learn1)));
    }
}

// Runs before IncreamentMistakes takes the last mistake back, so the log line shows the full
// count, such as 20/20. The freeze is only planned here, which leaves the panel and the sound a
// second to play.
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
        // continue_run undoes both. `restart` puts back only the time scale, because `start` sets
        // the volume again when the scene is loaded.
        eng::world().set_listener_volume(0);
        eng::world().time().time_scale = 0;
    });
}

// Settles a win in order: choose or pay the reward, report it, raise the unlocked level, then show
// either the rating panel or the win panel. Career and lesson rewards are only put in random_score
// here; winpanel_routine adds them to the stored credit after its count.
void gameManager::win_game() {
    _winGame = true;
    if (auto* a = ads()) a->ShowInterstitial();
    if (level_manager::learn_env) level_manager::set_weather = 0;

    if (level_manager::check_racemode) {
        // A race is paid at once and leaves random_score alone. The addition stops at the largest
        // int instead of wrapping to a negative balance.
        store().set_int(keys::credit, eng::saturating_add(store().get_int(keys::credit), kRaceReward));
    } else if (level_manager::carrier_mode) {
        random_score = world().random().range_inclusive(kCareerScoreMin, kCareerScoreMax);
    } else if (level_manager::learn_env) {
        random_score = kLearnScore;
    }
    // Reported before the unlocked level is raised below, so the event carries the number as it
    // was during the run.
    report_outcome("LevelComplete");

    // A balance of zero or less is stored as 0, which gives the count on the win panel a start
    // that is not negative.
    const int credit = store().get_int(keys::credit);
    if (credit <= 0)
        store().set_int(keys::credit, 0);
    else if (display_coins)
        display_coins->text = std::to_string(credit);

    const RunKind run = RunKind::current();
    // Only a win on the newest unlocked level opens another: with 5 unlocked, the stored number
    // becomes 6. With the flag false, the number stays as it is.
    if (level_manager::check_old) {
        auto bump = [](const char* key) { store().set_int(key, store().get_int(key) + 1); };
        if (run.career())
            bump(run.unlocked_key());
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
    // The title is part of the key under which RateUsPanel records the answer, so both places have
    // to build it in the same way.
    const std::string title = gameTitle ? gameTitle->text : std::string();
    // Only one of the two panels opens now. When the rating is asked for, the win panel, and with
    // it the payment of random_score, waits until RateUsPanel calls display_winpanel.
    if (checkpoint && store().get_string(keys::rating_key(title)) != keys::rate_us_done)
        show(rateUsPanel, true);
    else
        display_winpanel(kWinPanelDelay);

    if (timeText) timeText->text = Timer::clock_text(Timer::timeRemaining);
    Timer::timerIsRunning = false;

    // There is no next level after career index 19, lesson index 9 or any race. The stored level
    // is still the one just played, since a win raises only the unlocked number.
    const bool last_level =
        (run.career() && store().get_int(run.level_key()) == kLastCareerLevel) ||
        (level_manager::learn_env && store().get_int(keys::level_learn) == kLastLearnLevel) ||
        level_manager::check_racemode;
    if (last_level) show(next_btn, false);

    // Here timeRemaining counts as the time taken, so lower is better. A stored 0 means no time
    // yet: the first win always stores its time, and later a best of 90 gives way to 85 but not to
    // 95.
    const char* best_key = run.race() ? run.best_time_key() : nullptr;
    if (best_key) {
        show(next_btn, false);
        const float best = store().get_float(best_key);
        if (best == 0 || Timer::timeRemaining < best) store().set_float(best_key, Timer::timeRemaining);
    }
    eng::log_line("gameManager: level won in " + Timer::clock_text(Timer::timeRemaining));
}

// The loop goes over pointers to the handles, so the members themselves are tested; a missing
// object or one without a Button is skipped.
void gameManager::set_panel_buttons_interactable(bool on) {
    for (auto* h : {&completePanel_restartBtn, &completePanel_nextBtn, &completePanel_MainMenuBtn})
        if (*h)
            if (auto* b = (*h)->get_component<eng::Button>()) b->interactable = on;
}

void gameManager::display_winpanel(float delay) {
    start_routine(winpanel_routine(delay));
}

// Counts the credit up on screen, then stores it. From 1000 with a score of 1499 the display runs
// 1000, 1020 and so on to 2480, the last step not above 2499, and the exact 2499 is written after
// the loop. A score of 0 shows the balance once and moves on.
eng::Routine gameManager::winpanel_routine(float delay) {
    // The buttons stay locked until unlock_panel_routine, so the panel cannot be left before the
    // reward is stored.
    set_panel_buttons_interactable(false);
    co_await eng::wait(delay);
    show(win_panel, true);
    if (auto* s = Sound_manager::instance.get()) s->win_sound();
    // Wider than int on purpose: when the target is capped at the largest int, an int counter
    // would overflow on its last step, and this one passes the target and ends the loop.
    long long shown = store().get_int(keys::credit);
    // The stored credit is read again at each tick and once more after the loop, so credit added
    // meanwhile, as CridetDouble does, is counted in and not overwritten.
    while (shown <= eng::saturating_add(store().get_int(keys::credit), random_score)) {
        if (display_coins) display_coins->text = std::to_string(shown);
        if (coinCounter) {
            // Stopped first so that the coin sound starts afresh with every tick.
            coinCounter->stop();
            coinCounter->clip = coinClip;
            coinCounter->play();
        }
        co_await eng::wait(kCountTick);
        shown += kCountStep;
    }
    const int total = eng::saturating_add(store().get_int(keys::credit), random_score);
    store().set_int(keys::credit, total);
    if (display_coins) display_coins->text = std::to_string(total);
    EnableCompletePanelBtnz();
}

void gameManager::EnableCompletePanelBtnz() {
    start_routine(unlock_panel_routine());
}

// The wait has to come before the freeze. From then on the scene stands still and silent until a
// button such as restart, next level or main menu sets the time scale back to 1.
eng::Routine gameManager::unlock_panel_routine() {
    co_await eng::wait(kFreezeAfterCount);
    set_panel_buttons_interactable(true);
    world().set_listener_volume(0);
    world().time().time_scale = 0;
}

// Four or five stars are remembered, so the question is not asked again for this title, and open
// the store page. A lower answer is not stored, so a later checkpoint may ask again. Both ways end
// in display_winpanel, without which the win would never be paid.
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
        // An answer of 3 colours the stars at 0, 1 and 2. Every star's button is locked, whether
        // coloured or not.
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

// The planned freeze is cancelled first, since it could otherwise fire during the load delay and
// stop time again. The time scale goes back to 1 before the load is planned, because invoke counts
// game time and would not come due while time stands still.
void gameManager::main_menu() {
    cancel_invoke(kLossFreeze);
    play_back = true;
    world().time().time_scale = 1;
    show(loading_screen, true);
    invoke("load_garage", kLoadDelay, [] { eng::world().load_scene_async(scenes::Player_selection); });
    button_pressed("GamePlay", "MainMenu");
}

void gameManager::restart() {
    // Cancelled for the same reason as in main_menu: the loss freeze must not fall within the load
    // delay.
    cancel_invoke(kLossFreeze);
    world().time().time_scale = 1;
    show(loading_screen, true);
    invoke("load_gameplay", kLoadDelay, [] { eng::world().load_scene_async(scenes::GamePlay); });
    if (RunKind::current().career() || level_manager::learn_env) level_manager::check_old = false;
    button_pressed("GamePlay", "Restart");
}

// The level number has to be raised before the scene is loaded, as `start` reads it to choose the
// level object: index 4 becomes 5. Races and free drives change no number and load the same run
// again.
void gameManager::Next_level() {
    world().time().time_scale = 1;
    show(loading_screen, true);
    auto bump = [](const char* key) { store().set_int(key, store().get_int(key) + 1); };
    const RunKind run = RunKind::current();
    if (run.career()) {
        bump(run.level_key());
        // The desert's next level keeps the frontier flag as it was.
        if (run.env != RunKind::Desert) level_manager::check_old = true;
    } else if (level_manager::learn_env) {
        bump(keys::level_learn);
        level_manager::check_old = true;
    }
    world().load_scene_async(scenes::GamePlay);
    button_pressed("Complete", "Next");
}

// Takes back a loss in place, without loading the scene: the pending freeze is dropped, or undone
// if it has already struck, and the count returns to 0, so the player has the whole limit again.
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
    // Exactly 50 coins are enough and leave 0. With 49 the run stays lost, nothing is taken and
    // the low-coins panel opens.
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

// Adds a fixed 1000 whatever the run earned, so 2500 becomes 3500. The sum is capped at the
// largest int.
void gameManager::CridetDouble() {
    const int credit = eng::saturating_add(store().get_int(keys::credit), kDoubleReward);
    store().set_int(keys::credit, credit);
    if (display_coins) display_coins->text = std::to_string(credit);
    button_pressed("Complete", "DoubleCoins");
}

void gameManager::WatchAd(std::string rewardString) {
    // The reward is named before the advert is asked for, so it is already in place when the video
    // is shown.
    AdmobManager::rewardOption = std::move(rewardString);
    if (auto* a = ads()) a->ShowRewardBasedVideo();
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
    // Fields filled while the scene runs are left out, such as player, headLight, number_plate,
    // arrow_car, parking_point and _skipCam, which the set-up code finds by tag.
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
    // These names are also what the delayed calls use, such as "set_arrow", "car_control" and
    // "start_guidePanel", so an entry cannot be dropped just because no button refers to it.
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
        .op("WatchAd", &G::WatchAd)
        .op("LoadInterstitial", &G::LoadInterstitial)
        .op("show_admob", &G::show_admob)
        .op("play_btnsound", &G::play_btnsound);
}
