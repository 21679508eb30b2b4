// The gameplay scene's rewarded offers through the shipped buttons: each pays only once an advert has
// been watched, through the ad manager's reward routing.
#include "gameplay_fixture.h"
#include "platform/os/os.h"

namespace {

// The reward option and counters are statics on AdmobManager that outlive a test, so an offer left
// pending by one test would be paid out in the next; this fixture clears the option on both sides
// of each test.
class GameplayRewardsTest : public GameplayTest {
public:
    void SetUp() override {
        GameplayTest::SetUp();
        AdmobManager::rewardOption.clear();
        AdmobManager::rewardBasedVideoNo = AdmobManager::rewardInterBasedVideoNo = 0;
        // Forced on so that the offers do not depend on the network of the machine running the
        // tests; TearDown hands the decision back with std::nullopt.
        eng::set_network_reachable_override(true);
    }
    void TearDown() override {
        eng::set_network_reachable_override(std::nullopt);
        AdmobManager::rewardOption.clear();
        GameplayTest::TearDown();
    }
    // The scene with its rewarded adverts loaded (interstitials stay loading, so none comes up).
    void start_with_adverts() {
        career("city", 0);
        start_scene();
        // loads_of() gives indices into loads(). Only loads still held are answered, so one that
        // already has its result is not answered twice.
        for (auto i : ads->loads_of(eng::AdFormat::Rewarded))
            if (ads->loads()[i].state == eng::ScriptedAds::LoadState::held) ads->succeed(i);
        tw->run_frames(1);
        ASSERT_TRUE(AdmobManager::instance->IsVideoAdReady0());
    }
    // Goes through the button's own usable() check, so a hidden or disabled button fails here
    // instead of being pressed behind the player's back. The asserts leave only this helper; the
    // calling test carries on after a failure.
    void press(const char* path) {
        eng::Object* o = obj(path);
        ASSERT_NE(o, nullptr) << path;
        auto* b = o->get_component<eng::Button>();
        ASSERT_TRUE(b && b->usable()) << path;
        b->press();
    }
    // The player watches the advert on screen to its end.
    void watch_to_the_end() {
        // The reward must be earned before the close, as closing without it counts as leaving
        // early. The frame after the close lets the payout reach the scene before the caller
        // checks it.
        ASSERT_TRUE(ads->on_screen());
        tw->run_frames(1);
        ads->earn_reward();
        ads->close_on_screen();
        tw->run_frames(1);
    }
    // Keeps one entry per GiveReward event, in order, so comparing the whole vector proves both
    // the content and that nothing was paid twice.
    std::vector<eng::EventParams> rewards() const {
        std::vector<eng::EventParams> out;
        for (auto& e : analytics->named("GiveReward"))
            out.push_back(e.params);
        return out;
    }
    eng::Object* congrats() { return obj("AdmobManager/AdsCanvas/CongratesPanel"); }
    std::string congrats_text() { return AdmobManager::instance->congratsText->text; }
};

} // namespace

TEST_F(GameplayRewardsTest, DoubleCreditPaysOnlyAfterTheAdvertAndShowsTheCoinBalance) {
    start_with_adverts();
    prefs().set_int("coins", 70);
    gm->win_game();
    tw->run_for(6);
    ASSERT_TRUE(shown(gm->win_panel));
    // Read after the win, so anything the win itself adds is already in the figure and the
    // difference below is the advert's alone.
    const int credit = prefs().get_int("credit");
    press("Canvas/WinPanel/DoubleCredit");
    EXPECT_EQ(AdmobManager::rewardOption, "DoubleCoins");
    EXPECT_EQ(prefs().get_int("credit"), credit) << "nothing without the advert";
    watch_to_the_end();
    EXPECT_EQ(prefs().get_int("credit"), credit + gameManager::kDoubleReward);
    EXPECT_EQ(text(gm->display_coins), std::to_string(credit + gameManager::kDoubleReward));
    ASSERT_NE(congrats(), nullptr);
    EXPECT_TRUE(congrats()->active_self());
    // The panel quotes the "coins" balance, set to 70 above, while the payment itself goes to
    // "credit"; the two figures are separate.
    EXPECT_EQ(congrats_text(), "Congratulations you have won 70 Coins");
    EXPECT_EQ(rewards(),
              (std::vector<eng::EventParams>{{{"ScreenName", "Complete"}, {"RewardType", "DoubleCoins"}}}));
    // The payout uses up the offer, so a further advert has nothing left to pay.
    EXPECT_EQ(AdmobManager::rewardOption, "");
    // The panel closes with its own control.
    press("AdmobManager/AdsCanvas/CongratesPanel/CongratsOk");
    EXPECT_FALSE(congrats()->active_self());
}

TEST_F(GameplayRewardsTest, DoubleCreditAdvertLeftEarlyPaysNothing) {
    start_with_adverts();
    gm->win_game();
    tw->run_for(6);
    const int credit = prefs().get_int("credit");
    press("Canvas/WinPanel/DoubleCredit");
    // Closed without earn_reward(), which is the whole difference from the test above.
    ads->close_on_screen();
    tw->run_frames(2);
    EXPECT_EQ(prefs().get_int("credit"), credit);
    EXPECT_TRUE(rewards().empty());
    EXPECT_EQ(AdmobManager::rewardOption, "DoubleCoins")
        << "pending until an advert pays or the offer is replaced";
}

TEST_F(GameplayRewardsTest, ContinueByAdvertClosesTheLosePanelWithoutCongratulations) {
    start_with_adverts();
    // One mistake beforehand, so that the count of 0 after the continue shows a real reset.
    gm->IncreamentMistakes();
    gm->loose_game();
    tw->run_for(1.1f);
    // The lost level is frozen here, and the advert is watched in that state; the continue has to
    // bring the scale back to 1.
    ASSERT_FLOAT_EQ(tw->time().time_scale, 0);
    press("Canvas/LosePanel/ContinueAd");
    EXPECT_TRUE(shown(gm->loose_panel));
    watch_to_the_end();
    EXPECT_FALSE(shown(gm->loose_panel));
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1);
    EXPECT_EQ(gm->mistakes, 0);
    EXPECT_FALSE(congrats()->active_self());
    // The continue's own button event, then the reward.
    auto pressed = analytics->named("ButtonPressed");
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.back().params,
              (eng::EventParams{{"ScreenName", "Failed"}, {"ButtonName", "ContinueWithWatchAd"}}));
    EXPECT_EQ(rewards(),
              (std::vector<eng::EventParams>{{{"ScreenName", "Failed"}, {"RewardType", "ContinuePlay"}}}));
}

TEST_F(GameplayRewardsTest, CoinsOfferOnThePausePanelPaysTenCoins) {
    start_with_adverts();
    prefs().set_int("coins", 500);
    gm->pause_game();
    // Switched on by the test itself, because press() accepts only a usable button.
    obj("Canvas/PausePanel")->set_active(true);
    press("Canvas/PausePanel/FreeCoins");
    watch_to_the_end();
    // 500 coins plus the offer's 10 make 510, and the congratulations quote that new balance, not
    // the 10.
    EXPECT_EQ(prefs().get_int("coins"), 510);
    EXPECT_EQ(text(gm->display_coins), "510");
    EXPECT_EQ(congrats_text(), "Congratulations you have won 510 Coins");
    EXPECT_EQ(rewards(),
              (std::vector<eng::EventParams>{{{"ScreenName", "GamePlay"}, {"RewardType", "10Coins"}}}));
}

TEST_F(GameplayRewardsTest, RewardEarnedAfterApplyAdsPaysNothing) {
    start_with_adverts();
    const int coins = prefs().get_int("coins");
    gm->WatchAd("CoinsG");
    ads->close_on_screen(); // left before the end
    tw->run_frames(1);
    // Leaving the first advert keeps its offer pending. ApplyAds() then brings up another rewarded
    // advert, and watching that one through must not pay the old offer.
    AdmobManager::instance->ApplyAds();
    watch_to_the_end();
    EXPECT_EQ(prefs().get_int("coins"), coins);
    EXPECT_TRUE(rewards().empty());
    EXPECT_FALSE(congrats()->active_self());
}

TEST_F(GameplayRewardsTest, NoAdvertNoticeHasItsOwnCloseControl) {
    career("city", 0);
    start_scene(); // nothing loaded
    gm->WatchAd("CoinsG");
    eng::Object* notice = obj("AdmobManager/AdsCanvas/NoAdsAvailable");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->active_self());
    // With no advert to show, the offer is dropped at once, so an advert that loads later cannot
    // pay for it.
    EXPECT_EQ(AdmobManager::rewardOption, "");
    press("AdmobManager/AdsCanvas/NoAdsAvailable/NoAdsOk");
    EXPECT_FALSE(notice->active_self());
}
