/*
 * Runs a car-by-car garage screen on top of the preference store, which holds the balances, the
 * selected car, the ownership flags and the player's name. The arrow handlers move num, recompute
 * the lock state and prices for it, and then swap the visible models; the purchase handlers charge
 * the prices that step left behind. Every update redraws the balances from the store and advances
 * the performance bars. Leaving goes through an interstitial and a short delay before the level
 * scene loads.
 */
#include "menus/player_selection.h"

#include <algorithm>

#include "data/keys.h"
#include "data/scenes.h"
#include "menus/level_manager.h"
#include "menus/menu_report.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"

namespace {

eng::PrefStore& store() {
    return eng::world().prefs();
}

void report(const char* button) {
    menus::button_pressed("PlayerSelection", button);
}

// An index outside the list is ignored, so show_car can pass a neighbour of num unchecked and
// color_pack may be shorter than players.
template <class List> void show_at(const List& list, int index, bool on) {
    if (index >= 0 && index < static_cast<int>(list.size())) menus::show(list[index], on);
}

// A per-car table may be shorter than the car list; a car beyond its end gets the fallback instead
// of an out-of-range read.
template <class T> T at_or(const std::vector<T>& list, int index, T fallback) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : fallback;
}

} // namespace

void player_selection::start() {
    // Keep the screen awake for as long as the game runs (the window reads the world's setting).
    eng::set_screen_sleep_timeout(eng::kScreenSleepNever);
    world().screen_sleep_timeout = eng::kScreenSleepNever;
    menus::show(arrow_left, false);
    // Car 1 is marked as owned at every start. The size test covers a scene that lists fewer than
    // two keys.
    if (car_lock.size() > 1) store().set_int(car_lock[1], 1);
    // num begins at 0, so opening the garage selects car 0 whatever car was stored before.
    store().set_int(keys::Car, num);
    if (car_price_coins) car_price_coins->text = "0";
    if (car_price_crdit) car_price_crdit->text = "0";
    set_plates(store().get_string(keys::user_name));
    if (auto* m = world().find_with_tag("music")) dont_destroy = m->handle();
    update_coins();
    // Coming back from the level menu's back button, the music this garage brings replaces the one that
    // played on; the gameplay scene destroys it itself.
    if (level_manager::back_check && dont_destroy) world().destroy(dont_destroy.get());
    eng::log_line("player_selection: garage open, coins " + std::to_string(store().get_int(keys::coins)) +
                  ", credit " + std::to_string(store().get_int(keys::credit)));
}

void player_selection::update() {
    specification_bar();
    update_coins();
}

// Reads the store on each call and keeps no copy, so a balance changed elsewhere appears at the
// next update.
void player_selection::update_coins() {
    if (coins_text) coins_text->text = std::to_string(store().get_int(keys::coins));
    if (crdit_txt) crdit_txt->text = std::to_string(store().get_int(keys::credit));
}

// Works from lock_car as show_car_state last left it, so after a change of num that method has to
// run first.
void player_selection::update_player() {
    menus::show(lock_image, lock_car);
    if (play_btn) play_btn->interactable = !lock_car;
}

void player_selection::specification_bar() {
    t += world().time().delta * kBarSpeed;
    // kBars has eight rows; for a car beyond them the bars stay as they were.
    if (num >= 0 && num < 8) {
        const Bars& b = kBars[num];
        // t keeps growing, and the clamp holds each bar at its end value. For car 0 the engine bar
        // runs from 0 to 0.6: after 0.1 s t is 0.3 and the fill 0.18. Bars may also fall, as car
        // 2's engine does from 0.9 to 0.6.
        const float k = std::min(t, 1.0f);
        auto fill = [k](const eng::Handle<eng::Image>& bar, float from, float to) {
            if (bar) bar->set_fill_amount(from + (to - from) * k);
        };
        fill(engine_bar, b.engine0, b.engine1);
        fill(steer_bar, b.steer0, b.steer1);
        fill(break_bar, b.brake0, b.brake1);
        fill(torque, b.torque0, b.torque1);
    }
    // Car 0 always counts as owned.
    if (num == 0) {
        // Since this runs on every update, it overrides the lock picture and buy buttons that
        // show_car_state sets for car 0 when its key is empty or not stored as 1.
        menus::show(lock_image, false);
        if (play_btn) play_btn->interactable = true;
        menus::show(buy_coins, false);
        menus::show(buy_creadit, false);
    }
}

void player_selection::show_car_state() {
    const std::string key = at_or<std::string>(car_lock, num, "");
    // A car without a key counts as locked, as does one whose stored flag is anything but 1.
    lock_car = key.empty() || store().get_int(key) != 1;
    menus::show(buy_coins, lock_car);
    menus::show(buy_creadit, lock_car);
    // The prices stay in members because the purchase handlers charge these values and do not look
    // them up again.
    car_money_coins = at_or(price_car_coins, num, 0);
    car_money_crdit = at_or(price_car_crdit, num, 0);
    if (car_price_coins) car_price_coins->text = std::to_string(car_money_coins);
    if (car_price_crdit) car_price_crdit->text = std::to_string(car_money_crdit);
}

void player_selection::show_car(int hidden) {
    show_at(players, hidden, false);
    show_at(color_pack, hidden, false);
    show_at(players, num, true);
    show_at(color_pack, num, true);
}

void player_selection::next_player() {
    // With eight cars last is 7: a press on car 6 hides the right arrow and moves to 7, and a
    // further call returns before anything is stored or reported.
    const int last = static_cast<int>(players.size()) - 1;
    if (num == 0) menus::show(arrow_left, true);
    if (num == last - 1) menus::show(arrow_right, false);
    if (num >= last) return;
    // Restarts the bars, so the new car's fills run from their start values.
    t = 0;
    ++num;
    // The order matters: this sets lock_car for the new num, update_player reads it, and show_car
    // needs the index that was just left.
    show_car_state();
    update_player();
    show_car(num - 1);
    store().set_int(keys::Car, num);
    report("NextPlayer");
}

void player_selection::previous_player() {
    const int last = static_cast<int>(players.size()) - 1;
    if (num == 1) menus::show(arrow_left, false);
    if (num == last) menus::show(arrow_right, true);
    t = 0;
    // On car 0 the index stays put; the rest of the method then hides car 1 and shows car 0 again,
    // which changes nothing visible.
    if (num > 0) {
        --num;
        show_car_state();
    }
    update_player();
    show_car(num + 1);
    store().set_int(keys::Car, num);
    report("PreviousPlayer");
}

// Both ways of paying end the same: the car is owned, playable and no longer offered for sale.
void player_selection::unlock_shown_car(const std::string& paid) {
    menus::show(lock_image, false);
    if (play_btn) play_btn->interactable = true;
    // Stores the same 1 that show_car_state tests for, so the car is found unlocked when the
    // player browses back to it.
    if (num < static_cast<int>(car_lock.size())) store().set_int(car_lock[num], 1);
    menus::show(buy_coins, false);
    menus::show(buy_creadit, false);
    eng::log_line("player_selection: car " + std::to_string(num) + " bought for " + paid);
}

void player_selection::BuyWithCoins() {
    const int coins = store().get_int(keys::coins);
    // A balance equal to the price is enough: 500 coins against a price of 500 leaves 0. Too few
    // coins opens the notice and ends without a report.
    if (coins < car_money_coins) {
        menus::show(dont_have, true);
        return;
    }
    // Car 0 is not for sale, so nothing is deducted for it.
    if (num >= 1) {
        store().set_int(keys::coins, coins - car_money_coins);
        update_coins();
        unlock_shown_car(std::to_string(car_money_coins) + " coins");
    }
    report("BuyWithCoins");
}

void player_selection::BuyWithCrdit() {
    const int credit = store().get_int(keys::credit);
    if (credit < car_money_crdit) {
        menus::show(enough_crdit, true);
        return;
    }
    // Same rule as for coins. The credit label is not refreshed here; the next update rewrites it
    // from the store.
    if (num >= 1) {
        store().set_int(keys::credit, credit - car_money_crdit);
        unlock_shown_car(std::to_string(car_money_crdit) + " credit");
    }
    report("BuyWithCredit");
}

void player_selection::set_plates(const std::string& text) {
    for (auto& plate : number_plate)
        if (plate) plate->text = text;
}

void player_selection::read_string() {
    // An empty field leaves the stored name and the plates as they are.
    if (!user_name || user_name->text().empty()) return;
    store().set_string(keys::user_name, user_name->text());
    set_plates(store().get_string(keys::user_name));
}

// Despite its name this leads forward, to the level menu, by way of show_admob.
void player_selection::go_back() {
    show_admob();
    report("Select");
}

void player_selection::show_admob() {
    if (auto* a = AdmobManager::instance.get()) a->ShowInterstitial();
    menus::show(loading_scren, true);
    // The operation is named by string, so the text has to stay in step with the goto_newScene
    // entry in describe. The delay leaves the loading picture on screen before the load begins.
    invoke("goto_newScene", kLevelMenuDelay);
}

void player_selection::goto_newScene() {
    world().load_scene_async(scenes::level_selection);
}

void player_selection::WatchAd(std::string rewardString) {
    // The reward choice is stored before the video is requested, so it is already in place when
    // the video starts.
    AdmobManager::rewardOption = std::move(rewardString);
    if (auto* a = AdmobManager::instance.get()) a->ShowRewardBasedVideo();
}

void player_selection::LoadInterstitial() {
    if (auto* a = AdmobManager::instance.get()) a->RequestInterstitial(false);
}

void player_selection::btn_sound1() {
    if (soruce) soruce->play_one_shot(btn_sound);
}

void player_selection::RateUs() {
    eng::open_address(storePageAddress + world().app_identifier);
}

void player_selection::PrivacyPolicy() {
    eng::open_address(privacyPolicyAddress);
}

void player_selection::MoreGames() {
    eng::open_address(developerPageAddress);
}

void player_selection::describe(eng::Describe<player_selection>& d) {
    using P = player_selection;
    d.field("players", &P::players)
        .field("color_pack", &P::color_pack)
        .field("engine_bar", &P::engine_bar)
        .field("break_bar", &P::break_bar)
        .field("steer_bar", &P::steer_bar)
        .field("torque", &P::torque)
        .field("car_lock", &P::car_lock)
        .field("price_car_coins", &P::price_car_coins)
        .field("price_car_crdit", &P::price_car_crdit)
        .field("lock_image", &P::lock_image)
        .field("play_btn", &P::play_btn)
        .field("car_price_coins", &P::car_price_coins)
        .field("car_price_crdit", &P::car_price_crdit)
        .field("buy_coins", &P::buy_coins)
        .field("buy_creadit", &P::buy_creadit)
        .field("dont_have", &P::dont_have)
        .field("enough_crdit", &P::enough_crdit)
        .field("arrow_left", &P::arrow_left)
        .field("arrow_right", &P::arrow_right)
        .field("user_name", &P::user_name)
        .field("number_plate", &P::number_plate)
        .field("coins_text", &P::coins_text)
        .field("crdit_txt", &P::crdit_txt)
        .field("soruce", &P::soruce)
        .field("btn_sound", &P::btn_sound)
        .field("loading_scren", &P::loading_scren)
        .field("storePageAddress", &P::storePageAddress)
        .field("privacyPolicyAddress", &P::privacyPolicyAddress)
        .field("developerPageAddress", &P::developerPageAddress);
    // The registered strings are separate from the C++ names, so renaming a method does not rename
    // its operation.
    d.op("next_player", &P::next_player)
        .op("previous_player", &P::previous_player)
        .op("BuyWithCoins", &P::BuyWithCoins)
        .op("BuyWithCrdit", &P::BuyWithCrdit)
        .op("read_string", &P::read_string)
        .op("go_back", &P::go_back)
        .op("show_admob", &P::show_admob)
        .op("goto_newScene", &P::goto_newScene)
        .op("update_coins", &P::update_coins)
        .op("update_player", &P::update_player)
        .op("specification_bar", &P::specification_bar)
        .op("WatchAd", &P::WatchAd)
        .op("LoadInterstitial", &P::LoadInterstitial)
        .op("btn_sound1", &P::btn_sound1)
        .op("RateUs", &P::RateUs)
        .op("PrivacyPolicy", &P::PrivacyPolicy)
        .op("MoreGames", &P::MoreGames);
}
