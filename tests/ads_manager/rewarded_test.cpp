// The manager's rewarded slots against the scripted network: which call loads which slot, what is shown
// when nothing is loaded, and the rating panel it carries. Rewards that need a gameplay controller or a
// garage are played in the scenes' own tests.
#include <gtest/gtest.h>

#include "ads/AdmobManager.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "support/scripted_ads.h"
#include "support/test_world.h"

namespace {

// Drives the ads manager through a scripted network, so that a test decides when a load succeeds
// or fails, when a reward is earned and when an ad closes. The fixture loads the scene below,
// takes the manager from its static instance and captures log lines, analytics events and opened
// addresses. A typical test completes a load by its index in the network's record, calls a show
// method, runs a frame, and compares the record with the manager's static slot numbers and pending
// reward. Those statics outlive a world, so they are reset before the scene loads.
constexpr const char* kScene = R"({"objects": [
  {"name": "NoAds", "id": "noads", "active": false},
  {"name": "Congrats", "id": "congrats", "active": false},
  {"name": "CongratsText", "id": "ctext", "components": {"Text": {}}},
  {"name": "Review", "id": "review", "active": false},
  {"name": "ReviewText", "id": "rtext", "active": false},
  {"name": "S1", "id": "s1"}, {"name": "S2", "id": "s2"}, {"name": "S3", "id": "s3"},
  {"name": "S4", "id": "s4"}, {"name": "S5", "id": "s5"},
  {"name": "Ads", "components": {"AdmobManager": {
     "ANDROID_InterstitialId0": "i0", "ANDROID_InterstitialId1": "i1", "ANDROID_InterstitialId2": "i2",
     "ANDROID_RewardedIdMy0": "r0", "ANDROID_RewardedIdMy1": "r1", "ANDROID_RewardedIdMy2": "r2",
     "ANDROID_RewardedInterstitialId0": "ri0", "ANDROID_RewardedInterstitialId1": "ri1",
     "ANDROID_RewardedInterstitialId2": "ri2",
     "noAdsAvailable": "@noads", "congratesPanel": "@congrats", "congratsText": "@ctext",
     "reviewPanel": "@review", "reviewPaneltext": "@rtext",
     "starImage": ["@s1", "@s2", "@s3", "@s4", "@s5"],
     "storeAppDetailsAddress": "https://store.example/details?id="}}}
]})";

struct Recorded : eng::Analytics {
    std::vector<std::pair<std::string, eng::EventParams>> events;
    // Answers within the call, so analytics counts as available without waiting for a frame.
    void check_dependencies(std::function<void(eng::DependencyStatus)> done) override {
        done(eng::DependencyStatus::Available);
    }
    void log_event(const std::string& n, const eng::EventParams& p) override { events.push_back({n, p}); }
};

class RewardedTest : public ::testing::Test {
public:
    void SetUp() override {
        // Static members carry over between tests in one process; without this reset the expected
        // slot numbers would depend on which test ran before.
        AdmobManager::intersNo = AdmobManager::bannerNo = 0;
        AdmobManager::rewardBasedVideoNo = AdmobManager::rewardInterBasedVideoNo = 0;
        AdmobManager::rewardOption.clear();
        eng::set_network_reachable_override(true);
        // The network, analytics and log sink go in before the scene loads, because the manager
        // makes its first requests at start-up and the tests index those loads.
        tw->ads_network = ads;
        tw->analytics = analytics;
        eng::set_open_address_recorder([this](const std::string& url) { opened.push_back(url); });
        eng::log_set_sink([this](std::string_view l) { log.emplace_back(l); });
        eng::log_set_quiet(true);
        tw.load(kScene);
        tw->run_frames(1);
        m = AdmobManager::instance.get();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m without
        // checking it.
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override {
        // The sink and the recorder are global and hold this fixture's address; left in place,
        // they would write into a destroyed object during later tests.
        eng::log_set_sink(nullptr);
        eng::set_open_address_recorder(nullptr);
        // An empty optional ends the override instead of forcing a state.
        eng::set_network_reachable_override(std::nullopt);
        AdmobManager::rewardOption.clear();
    }
    // Returns positions in the network's whole load record, which is what succeed, fail and load()
    // take, not positions within the format.
    std::vector<std::size_t> loads(eng::AdFormat f) const { return ads->loads_of(f); }
    const eng::ScriptedAds::LoadRecord& load(std::size_t i) const { return ads->loads()[i]; }
    // Unit ids of the rewarded-video loads made since `from` loads had been made.
    std::vector<std::string> rewarded_units_since(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < ads->loads().size(); ++i)
            if (load(i).format == eng::AdFormat::Rewarded) out.push_back(load(i).unit_id);
        return out;
    }
    // The slot picks the nth rewarded load on record, which matches the manager's slot only for
    // the start-up requests, made in the order r0, r1, r2. The frame afterwards lets the manager
    // take in the result.
    void load_rewarded(int slot) {
        ads->succeed(loads(eng::AdFormat::Rewarded)[slot]);
        tw->run_frames(1);
    }
    void load_rewarded_interstitial() {
        // Takes the newest request of this format; at least one must exist, since back() on an
        // empty vector is undefined.
        ads->succeed(loads(eng::AdFormat::RewardedInterstitial).back());
        tw->run_frames(1);
    }
    // Relies on find_by_name passing over inactive objects, so a misspelt name also reads as not
    // shown.
    bool shown(const char* name) { return tw->find_by_name(name) != nullptr; }
    // Matches whole lines, so counting "Reward" does not pick up lines that merely begin with it,
    // such as "Rewarded interstitial ad has presented.".
    int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }

    test::TestWorld tw;
    std::shared_ptr<eng::ScriptedAds> ads = std::make_shared<eng::ScriptedAds>();
    std::shared_ptr<Recorded> analytics = std::make_shared<Recorded>();
    AdmobManager* m = nullptr;
    // Members are destroyed in reverse order, so these vectors go before the world does; TearDown
    // has to detach the sink and recorder first.
    std::vector<std::string> log, opened;
};

} // namespace

TEST_F(RewardedTest, FirstLoadedSlotIsShownAndReplacedAtOnceThenAgainAfterTheReward) {
    load_rewarded(1);
    EXPECT_FALSE(m->IsVideoAdReady0());
    EXPECT_TRUE(m->IsVideoAdReady1());
    // Taken after the start-up loads, so that only requests made from here on are compared.
    const std::size_t before = ads->loads().size();
    // A name with no payout lets the reward run through to its clearing without needing a gameplay
    // screen.
    AdmobManager::rewardOption = "NothingPays";
    m->ShowRewardBasedVideo();
    EXPECT_EQ(count("<color=red>Rewarded Video Show: </color> 1"), 1);
    EXPECT_EQ(AdmobManager::rewardBasedVideoNo, 1);
    ASSERT_EQ(ads->shown().size(), 1u);
    EXPECT_EQ(ads->shown()[0]->unit_id(), "r1");
    EXPECT_FALSE(m->IsVideoAdReady1()) << "the slot holds a fresh ad that is still loading";
    tw->run_frames(1);
    ads->earn_reward();
    tw->run_frames(1);
    // The first r1 is requested by the show itself and the second by the earned reward.
    EXPECT_EQ(rewarded_units_since(before), (std::vector<std::string>{"r1", "r1"}));
    EXPECT_EQ(AdmobManager::rewardOption, "");
    // Paying logs "Reward", and so does the handler after it.
    EXPECT_EQ(count("Reward"), 2);
    EXPECT_TRUE(analytics->events.empty()) << "an unknown reward sends no event";
}

TEST_F(RewardedTest, ReadyFlagFollowsTheSlotsOwnAdOnly) {
    EXPECT_FALSE(m->IsVideoAdReady1());
    load_rewarded(1);
    EXPECT_TRUE(m->IsVideoAdReady1());
    EXPECT_FALSE(m->IsVideoAdReady2());
    m->ShowRewardBasedVideo();
    EXPECT_FALSE(m->IsVideoAdReady1());
}

TEST_F(RewardedTest, EveryFailureMovesTheSharedSlotNumberOnWithoutRetrying) {
    // The counter is shared by all three slots and wraps: from 2, the first failure gives 0, the
    // next 1, the last 2. That these equal the failing slot's index is a result of the starting
    // value.
    ASSERT_EQ(AdmobManager::rewardBasedVideoNo, 2); // left there by the start-up requests
    const std::size_t before = ads->loads().size();
    auto rewarded = loads(eng::AdFormat::Rewarded);
    const int after[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        ads->fail(rewarded[i]);
        tw->run_frames(1);
        EXPECT_EQ(AdmobManager::rewardBasedVideoNo, after[i]) << "failure " << i;
    }
    EXPECT_EQ(count("HandleRewardedAdFailedToLoad event received with message: "), 3);
    EXPECT_EQ(ads->loads().size(), before);
}

TEST_F(RewardedTest, NoNetworkShowsTheNoticeAtOnceAndKeepsThePendingReward) {
    eng::set_network_reachable_override(false);
    // A slot is filled on purpose, so the notice can only come from the missing network and not
    // from having nothing to show.
    load_rewarded(0);
    const std::size_t before = ads->loads().size();
    AdmobManager::rewardOption = "CoinsG";
    m->ShowRewardBasedVideo();
    // No frame runs between the call and this check, so the notice has to appear within the call.
    EXPECT_TRUE(shown("NoAds"));
    EXPECT_EQ(AdmobManager::rewardOption, "CoinsG");
    EXPECT_TRUE(ads->shown().empty());
    EXPECT_EQ(ads->loads().size(), before);
}

TEST_F(RewardedTest, NothingLoadedShowsTheNoticeClearsTheRewardAndLoadsBothFormats) {
    const std::size_t before = ads->loads().size();
    AdmobManager::rewardOption = "CoinsG";
    m->ShowRewardBasedVideo();
    EXPECT_TRUE(shown("NoAds"));
    EXPECT_EQ(AdmobManager::rewardOption, "");
    ASSERT_EQ(ads->loads().size(), before + 2);
    EXPECT_EQ(load(before).format, eng::AdFormat::RewardedInterstitial);
    EXPECT_EQ(load(before).unit_id, "ri0");
    EXPECT_EQ(load(before + 1).format, eng::AdFormat::Rewarded);
    // The request follows the shared slot number, which start-up left at 2, and not the first
    // empty slot.
    EXPECT_EQ(load(before + 1).unit_id, "r2");
    m->noAdsAvailable->set_active(false); // its own close control; no manager operation hides it
    EXPECT_FALSE(shown("NoAds"));
}

TEST_F(RewardedTest, RewardedInterstitialStandsInAndPaysThroughItsCallbackWithoutANewRequest) {
    load_rewarded_interstitial();
    ASSERT_TRUE(m->rewardedInterstitialAd0);
    AdmobManager::rewardOption = "NothingPays";
    const std::size_t before = ads->loads().size();
    m->ShowRewardBasedVideo();
    ASSERT_EQ(ads->shown().size(), 1u);
    EXPECT_EQ(ads->shown()[0], m->rewardedInterstitialAd0);
    tw->run_frames(1);
    EXPECT_EQ(count("Rewarded interstitial ad has presented."), 1);
    ads->earn_reward();
    // Both reports arrive before the next frame, so the manager cannot rely on a frame passing
    // between them.
    ads->earn_reward(); // a network that reports the same reward twice
    ads->close_on_screen();
    tw->run_frames(1);
    // A rewarded video logs this line twice, because its reward handler adds its own; the
    // interstitial's callback has only the payment's line.
    EXPECT_EQ(count("Reward"), 1) << "paid once, through the interstitial's callback";
    EXPECT_EQ(AdmobManager::rewardOption, "");
    EXPECT_EQ(ads->loads().size(), before);
    EXPECT_EQ(count("Rewarded interstitial ad has dismissed presentation."), 1);
    EXPECT_TRUE(m->rewardedInterstitialAd0) << "the slot keeps its ad after the show";
}

TEST_F(RewardedTest, RewardedInterstitialThatCannotPresentMovesOnAndShowsTheNotice) {
    load_rewarded_interstitial();
    // The first show uses up the ad but leaves it in slot 0, so the second show finds a slot that
    // is filled yet cannot be presented. The number then moves from 0 to 1 and ri1 is requested.
    m->ShowRewardedInterstitialAd();
    ads->close_on_screen();
    tw->run_frames(1);
    const std::size_t before = ads->loads().size();
    m->ShowRewardedInterstitialAd(); // used up: the network refuses it
    tw->run_frames(1);
    EXPECT_EQ(count("Rewarded interstitial ad has failed to present."), 1);
    EXPECT_EQ(AdmobManager::rewardInterBasedVideoNo, 1);
    EXPECT_TRUE(shown("NoAds"));
    ASSERT_EQ(ads->loads().size(), before + 1);
    EXPECT_EQ(load(before).unit_id, "ri1");
    // A failed load into the new slot is dropped silently and changes nothing.
    ads->fail(before);
    tw->run_frames(1);
    EXPECT_FALSE(m->rewardedInterstitialAd1);
    EXPECT_EQ(ads->loads().size(), before + 1);
}

// Each row takes away the format that won the row before, which proves the order of preference:
// rewarded video, rewarded interstitial, interstitial, then loading.
TEST_F(RewardedTest, ApplyAdsShowsWhateverIsReadyAndClearsThePendingReward) {
    struct Case {
        const char* name;
        bool video, rewarded_interstitial, interstitial;
        const char* shown; // unit id, or "" for nothing
    } cases[] = {{"rewarded video first", true, true, true, "r0"},
                 {"then a rewarded interstitial", false, true, true, "ri0"},
                 {"then an interstitial, at once", false, false, true, "i0"},
                 {"nothing: loads", false, false, false, ""}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh network per case keeps ads loaded or shown earlier out of the counts; the
        // fixture's own pointer is replaced too, because the load helpers read through it.
        ads = std::make_shared<eng::ScriptedAds>();
        tw->ads_network = ads;
        // The old manager is destroyed and a frame run before the scene loads again, so that m is
        // taken from the new one.
        m->object().world().destroy(&m->object());
        tw->run_frames(1);
        tw.load(kScene);
        tw->run_frames(1);
        m = AdmobManager::instance.get();
        if (c.video) load_rewarded(0);
        if (c.rewarded_interstitial) load_rewarded_interstitial();
        if (c.interstitial) ads->succeed(loads(eng::AdFormat::Interstitial)[0]);
        // The interstitial is completed directly, without a helper, so its result still needs a
        // frame to arrive.
        tw->run_frames(1);
        AdmobManager::rewardOption = "CoinsG";
        const std::size_t before = ads->loads().size();
        m->ApplyAds();
        EXPECT_EQ(AdmobManager::rewardOption, "");
        if (*c.shown) {
            ASSERT_EQ(ads->shown().size(), 1u);
            EXPECT_EQ(ads->shown()[0]->unit_id(), c.shown);
            EXPECT_EQ(ads->loads().size(), before) << "no re-request";
        } else {
            EXPECT_TRUE(ads->shown().empty());
            // The exact total also rules out a rewarded video request in this case.
            ASSERT_EQ(ads->loads().size(), before + 2);
            EXPECT_EQ(load(before).format, eng::AdFormat::Interstitial);
            EXPECT_EQ(load(before + 1).format, eng::AdFormat::RewardedInterstitial);
        }
    }
}

TEST_F(RewardedTest, RepeatedRewardReportOfOneVideoPaysOnce) {
    load_rewarded(0);
    m->ShowRewardBasedVideo();
    // Taken after the show, so the replacement it requests is left out and only the request caused
    // by the reward is counted.
    const std::size_t before = ads->loads().size();
    ads->earn_reward();
    ads->earn_reward();
    tw->run_frames(1);
    EXPECT_EQ(count("Reward"), 2) << "one payment and its handler line";
    EXPECT_EQ(rewarded_units_since(before).size(), 1u) << "one re-request";
    EXPECT_EQ(count("AdmobManager: a repeated reward report of rewarded advert " +
                    std::to_string(ads->shown()[0]->id()) + " was ignored"),
              1);
}

TEST_F(RewardedTest, RewardWithNoReceiverInTheScenePaysNothingAndSaysSoOnce) {
    const char* options[] = {"Coins", "Credit", "CoinsG", "Continue", "DoubleCoins"};
    for (const char* option : options) {
        SCOPED_TRACE(option);
        // Emptied for each option, so the count of one below belongs to this option alone.
        log.clear();
        AdmobManager::rewardOption = option;
        // Called directly with no ad shown, which isolates the payout step from loading and
        // presenting.
        m->AllRewardsOnWatchingRewardedAds();
        EXPECT_EQ(count(std::string("AdmobManager: reward \"") + option +
                        "\" earned with no screen to receive it; nothing paid"),
                  1);
        EXPECT_EQ(AdmobManager::rewardOption, "");
    }
    EXPECT_EQ(tw->prefs().get_int("coins"), 0);
    EXPECT_EQ(tw->prefs().get_int("credit"), 0);
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_FALSE(shown("Congrats"));
}

TEST_F(RewardedTest, CongratulationsOperationsBothShowThePanel) {
    m->CongratsOkButtonFunc();
    EXPECT_TRUE(shown("Congrats"));
    // Hidden again, so the second operation has to show the panel by itself.
    m->congratesPanel->set_active(false);
    m->CongratesPanel();
    EXPECT_TRUE(shown("Congrats"));
}

TEST_F(RewardedTest, RatingPanelIsOfferedOnEverySecondCallAndHiddenWithoutNetwork) {
    std::vector<bool> offered;
    for (int call = 1; call <= 4; ++call) {
        // The panel is hidden and a star lit before each call, so what is seen afterwards is this
        // call's doing.
        m->reviewPanel->set_active(false);
        m->starImage[0]->set_active(true);
        m->ShowTheReview();
        offered.push_back(shown("Review"));
        if (shown("Review")) {
            EXPECT_FALSE(m->starImage[0]->active_self()) << "stars start dark";
        }
    }
    EXPECT_EQ(offered, (std::vector<bool>{false, true, false, true}));
    eng::set_network_reachable_override(false);
    m->reviewPanel->set_active(true);
    // Called twice because only every second call makes an offer: whichever turn the count has
    // reached, one of the two would have offered the panel.
    m->ShowTheReview();
    m->ShowTheReview();
    EXPECT_FALSE(shown("Review"));
}

TEST_F(RewardedTest, StarsLightUpAndCloseThePanelOneRealSecondLater) {
    struct Case {
        int stars;
        bool store_page;
    } cases[] = {{5, true}, {3, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.stars);
        opened.clear();
        m->reviewPanel->set_active(true);
        for (auto& s : m->starImage)
            s->set_active(false);
        // With game time stopped, a delay measured in scaled time would never end, so the panel's
        // wait has to run on real time.
        tw->time().time_scale = 0; // the panel also works over a frozen game
        m->Stars(c.stars);
        EXPECT_TRUE(m->reviewPaneltext->active_self());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(m->starImage[i]->active_self(), i < c.stars) << "star " << i + 1;
        // The checks bracket the one-second delay: at 0.9 s the panel is still open and no page
        // has opened, and at 0.9 + 0.2 = 1.1 s it has closed. Five stars also open the store page;
        // three do not.
        tw->run_for(0.9f);
        EXPECT_TRUE(shown("Review"));
        EXPECT_TRUE(opened.empty());
        tw->run_for(0.2f);
        EXPECT_FALSE(shown("Review"));
        EXPECT_EQ(opened, c.store_page ? std::vector<std::string>{"https://store.example/details?id=" +
                                                                  tw->app_identifier}
                                       : std::vector<std::string>{});
        tw->time().time_scale = 1;
    }
}

TEST_F(RewardedTest, StoreLinksComeFromSettings) {
    // With both flags set the studio page wins, the publisher page needs the first flag off, and
    // the plain link is used when both are off.
    struct Case {
        bool quelvar, ostrelplay;
        std::string expected;
    } cases[] = {{true, true, m->studioDeveloperPage},
                 {false, true, m->publisherDeveloperPage},
                 {false, false, "https://example.org/more"}};
    m->MoreGamesLink = "https://example.org/more";
    for (auto& c : cases) {
        opened.clear();
        m->isQuelvar = c.quelvar;
        m->isOstrelplay = c.ostrelplay;
        m->MoreGames();
        EXPECT_EQ(opened, std::vector<std::string>{c.expected});
    }
    opened.clear();
    m->RateUs();
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/details?id=" + tw->app_identifier});
}

TEST_F(RewardedTest, InAppReviewRequestsAFlowAndLaunchesIt) {
    auto review = std::shared_ptr<eng::DesktopReview>(eng::make_desktop_review());
    tw->review = review;
    m->StartInAppReview();
    // The request and the launch are spread over frames by a routine, so the counts are read only
    // after it has had time to run.
    tw->run_frames(2);
    EXPECT_EQ(m->_reviewManager, review);
    EXPECT_EQ(review->requests(), 1);
    EXPECT_EQ(review->launches(), 1);
    ASSERT_TRUE(review->sheet_open());
    review->choose_stars(5);
    review->send();
    tw->run_frames(2);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].first, "InAppReview");

    review->fail_requests_with("store unavailable");
    m->StartInAppReview();
    tw->run_frames(2);
    EXPECT_EQ(review->requests(), 2);
    // The launch count stays at the first run's value while the request count grows, which shows
    // that the routine stops between the two steps.
    EXPECT_EQ(review->launches(), 1) << "a refused request ends the routine silently";
}
