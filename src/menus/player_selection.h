// The garage, which is also the main menu: the player browses the eight cars one at a time on a turning
// stand, sees four performance bars per car, buys locked cars with coins or with credit, types the name
// the number plates show, opens outside pages, and goes on to the level menu.
#pragma once
#include <string>
#include <vector>

#include "platform/core/audio_source.h"
#include "platform/core/describe.h"
#include "platform/core/ui.h"

class player_selection : public eng::Component {
public:
    static constexpr int kNumberPlates = 16;
    static constexpr float kBarSpeed = 3;        // the bars move over the first 1/3 s after a car is shown
    static constexpr float kLevelMenuDelay = 0.5f; // s from the play press to the level menu load

    // Start → end fill of each performance bar, per car: engine, steering, brakes, torque.
    struct Bars {
        float engine0, engine1, steer0, steer1, brake0, brake1, torque0, torque1;
    };
    static constexpr Bars kBars[8] = {
        {0.0f, 0.6f, 0.0f, 0.9f, 0.0f, 0.2f, 0.0f, 0.2f}, {0.6f, 0.9f, 0.1f, 0.4f, 0.4f, 0.7f, 0.0f, 0.7f},
        {0.9f, 0.6f, 0.2f, 0.8f, 0.3f, 0.6f, 0.2f, 0.5f}, {0.6f, 0.2f, 0.3f, 0.4f, 0.2f, 0.9f, 0.1f, 0.4f},
        {0.2f, 0.7f, 0.2f, 0.8f, 0.4f, 0.9f, 0.1f, 0.7f}, {0.7f, 0.9f, 0.1f, 0.2f, 0.2f, 0.5f, 0.5f, 0.3f},
        {0.9f, 0.4f, 0.2f, 0.4f, 0.3f, 0.5f, 0.3f, 0.0f}, {0.4f, 0.6f, 0.3f, 0.5f, 0.2f, 0.4f, 0.5f, 0.8f},
    };

    // ---- scene references and per-car tables ----
    std::vector<eng::Handle<eng::Object>> players;
    std::vector<eng::Handle<eng::Object>> color_pack;
    eng::Handle<eng::Image> engine_bar, break_bar, steer_bar, torque;
    std::vector<std::string> car_lock; // ownership key of each car (1 = owned)
    std::vector<int> price_car_coins, price_car_crdit;
    eng::Handle<eng::Object> lock_image;
    eng::Handle<eng::Button> play_btn;
    eng::Handle<eng::Text> car_price_coins, car_price_crdit;
    int car_money_crdit = 0;
    eng::Handle<eng::Object> buy_coins, buy_creadit;
    eng::Handle<eng::Object> dont_have, enough_crdit;
    eng::Handle<eng::Object> arrow_left, arrow_right;
    eng::Handle<eng::InputField> user_name;
    std::vector<eng::Handle<eng::Text>> number_plate;
    eng::Handle<eng::Text> coins_text, crdit_txt;
    eng::Handle<eng::AudioSource> soruce;
    eng::ClipRef btn_sound;
    eng::Handle<eng::Object> loading_scren;
    // Outside pages (settings). The store page gets the app's package identifier appended at the press.
    std::string storePageAddress = "https://play.google.com/store/apps/details?id=";
    std::string privacyPolicyAddress = "https://drivingschool.example.org/privacy";
    std::string developerPageAddress = "https://play.google.com/store/apps/dev?id=drivingschool";

    int shown_car() const { return num; }
    bool car_locked() const { return lock_car; }
    int coins_price() const { return car_money_coins; }

    void next_player();
    void previous_player();
    void BuyWithCoins();
    void BuyWithCrdit();
    void read_string();
    void go_back();
    void show_admob();
    void goto_newScene();
    void update_coins();
    void update_player();
    void specification_bar();
    void WatchAd(std::string rewardString);
    void LoadInterstitial();
    void btn_sound1();
    void RateUs();
    void PrivacyPolicy();
    void MoreGames();

    void start() override;
    void update() override;
    static void describe(eng::Describe<player_selection>& d);

private:
    void show_car_state(); // lock, buy buttons and prices of car `num`
    void unlock_shown_car(const std::string& paid); // after either purchase; `paid` for the log
    void show_car(int hidden);
    void set_plates(const std::string& text);
    int num = 0;
    bool lock_car = false;
    int car_money_coins = 0;
    float t = 0;
    eng::Handle<eng::Object> dont_destroy;
};
