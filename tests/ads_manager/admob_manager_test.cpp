/*
 * Drives AdmobManager against a scripted ad network and a recording analytics, checking which slot
 * is requested, shown and reloaded, and how the cover, the banner backing and the time scale
 * follow. The fixture puts both fakes into the world before start() loads the scene and creates
 * the manager. Tests then settle requests by hand through succeed, fail or close, and step frames
 * or seconds so that the manager reacts. Slot counters are static, so they carry over between
 * managers unless reset.
 */
#include <gtest/gtest.h>

#include "ads/AdmobManager.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/prefs/prefs.h"
#include "support/scripted_ads.h"
#include "support/test_world.h"

namespace {

// Each unit id spells its format and slot, so a recorded "ri1" can only be the rewarded
// interstitial of slot 1. Cover and Back start inactive, which lets a test see the manager switch
// them on.
constexpr const char* kScene = R"({"objects": [
  {"name": "Cover", "id": "cover", "active": false},
  {"name": "Back", "id": "back", "active": false},
  {"name": "Ads", "components": {"AdmobManager": {
     "ANDROID_InterstitialId0": "i0", "ANDROID_InterstitialId1": "i1", "ANDROID_InterstitialId2": "i2",
     "ANDROID_BannerId0": "b0", "ANDROID_BannerId1": "b1", "ANDROID_BannerId2": "b2",
     "ANDROID_RewardedIdMy0": "r0", "ANDROID_RewardedIdMy1": "r1", "ANDROID_RewardedIdMy2": "r2",
     "ANDROID_RewardedInterstitialId0": "ri0", "ANDROID_RewardedInterstitialId1": "ri1",
     "ANDROID_RewardedInterstitialId2": "ri2",
     "loadingAdvertPanel": "@cover", "bannerBack": "@back"}}}
]})";

struct Recorded : eng::Analytics {
    std::vector<std::pair<std::string, eng::EventParams>> events;
    eng::DependencyStatus status = eng::DependencyStatus::Available;
    // Answers within the call itself, so a test that wants another status must set it before
    // start().
    void check_dependencies(std::function<void(eng::DependencyStatus)> done) override { done(status); }
    void log_event(const std::string& n, const eng::EventParams& p) override { events.push_back({n, p}); }
};

class AdmobManagerTest : public ::testing::Test {
public:
    void SetUp() override {
        // Statics outlive a test; without this the next one would begin at the slot the last one
        // reached.
        AdmobManager::intersNo = 0;
        AdmobManager::bannerNo = 0;
        AdmobManager::rewardBasedVideoNo = 0;
        AdmobManager::rewardInterBasedVideoNo = 0;
        ads = std::make_shared<eng::ScriptedAds>();
        analytics = std::make_shared<Recorded>();
        // Must be in place before start(), because the manager sends its first requests as it
        // starts.
        tw->ads_network = ads;
        tw->analytics = analytics;
        eng::log_set_sink([this](std::string_view l) { log.emplace_back(l); });
        eng::log_set_quiet(true);
    }
    // The sink captures `this`, so it has to go before the fixture is destroyed.
    void TearDown() override { eng::log_set_sink(nullptr); }
    // Can be called again after the manager was destroyed; `m` is then read anew from the
    // instance.
    void start() {
        tw.load(kScene);
        tw->run_frames(1);
        m = AdmobManager::instance.get();
        ASSERT_NE(m, nullptr);
    }
    // Gives indexes into the list of all requests, not positions within the format; pass them to
    // load().
    std::vector<std::size_t> loads(eng::AdFormat f) const { return ads->loads_of(f); }
    const eng::ScriptedAds::LoadRecord& load(std::size_t i) const { return ads->loads()[i]; }
    // Tells shown from hidden because the lookup by name finds active objects only.
    bool cover() { return tw->find_by_name("Cover") != nullptr; }
    bool back() { return tw->find_by_name("Back") != nullptr; }
    // Matches whole lines, so a line with anything before or after the text is not counted.
    int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }

    test::TestWorld tw;
    std::shared_ptr<eng::ScriptedAds> ads;
    std::shared_ptr<Recorded> analytics;
    AdmobManager* m = nullptr;
    std::vector<std::string> log;
};

} // namespace

// The second manager appears while the first is alive. Three interstitial requests in total are
// the first one's own, one for each slot.
TEST_F(AdmobManagerTest, SecondManagerDestroysItselfAndTheFirstSurvivesSceneLoads) {
    start();
    tw.load(R"({"objects": [{"name": "Ads2", "components": {"AdmobManager": {}}}]})");
    tw->run_frames(1);
    EXPECT_EQ(AdmobManager::instance.get(), m);
    EXPECT_EQ(tw->find_by_name("Ads2"), nullptr);
    EXPECT_EQ(loads(eng::AdFormat::Interstitial).size(), 3u); // the newcomer requested nothing
    EXPECT_TRUE(m->object().kept());
}

TEST_F(AdmobManagerTest, StartRequestsEverySlotWithTheConsentExtra) {
    // `npa` is the value expected in the requests: "1" while no key is stored, "0" once 0 is
    // stored ahead of the start.
    struct Case {
        const char* name;
        bool set_before_start;
        const char* npa;
    } cases[] = {{"absent key", false, "1"}, {"key 0 before start", true, "0"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set_before_start) tw->prefs().set_int("npa", 0);
        const std::size_t before = ads->loads().size();
        start();
        auto inter = loads(eng::AdFormat::Interstitial);
        // The network keeps its records over both rounds: 3 - 0 in the first, 6 - 3 in the second.
        ASSERT_EQ(inter.size() - (before ? 3 : 0), 3u);
        // Looks at the last three records only, which are this round's: indexes 0 to 2, then 3 to
        // 5.
        for (std::size_t k = inter.size() - 3, slot = 0; k < inter.size(); ++k, ++slot) {
            EXPECT_EQ(load(inter[k]).unit_id, "i" + std::to_string(slot));
            EXPECT_EQ(load(inter[k]).extra("npa"), c.npa);
        }
        // The counter stays on the last slot requested, which later requests without a loaded
        // advert build on.
        EXPECT_EQ(AdmobManager::intersNo, 2);
        EXPECT_TRUE(loads(eng::AdFormat::Banner).empty());
        auto rewarded = loads(eng::AdFormat::Rewarded);
        ASSERT_GE(rewarded.size(), 3u);
        for (std::size_t k = rewarded.size() - 3, slot = 0; k < rewarded.size(); ++k, ++slot) {
            EXPECT_EQ(load(rewarded[k]).unit_id, "r" + std::to_string(slot));
            EXPECT_EQ(load(rewarded[k]).extra("npa"), c.npa);
        }
        EXPECT_EQ(AdmobManager::rewardBasedVideoNo, 2);
        // One rewarded interstitial for slot 0, asked without the consent extra.
        auto ri = loads(eng::AdFormat::RewardedInterstitial);
        ASSERT_FALSE(ri.empty());
        EXPECT_EQ(load(ri.back()).unit_id, "ri0");
        EXPECT_TRUE(load(ri.back()).extras.empty());
        // The frame after it completes the removal; with the old manager still registered, the
        // next one would destroy itself.
        m->object().world().destroy(&m->object());
        tw->run_frames(1);
    }
}

TEST_F(AdmobManagerTest, ConsentChangedWhileRunningCountsOnlyAfterTheNextStart) {
    start();
    // The manager read the setting at its start, so the requests below still carry "1".
    tw->prefs().set_int("npa", 0);
    m->RequestInterstitial(false);
    m->RequestBanner();
    m->RequestRewardedVideo();
    for (auto& l : ads->loads())
        if (l.format != eng::AdFormat::RewardedInterstitial) {
            EXPECT_EQ(l.extra("npa"), "1");
        }
}

TEST_F(AdmobManagerTest, ShowWithNothingLoadedReRequestsTheLastSlotAndShowsNoCover) {
    start();
    m->ShowInterstitial();
    auto inter = loads(eng::AdFormat::Interstitial);
    // Three requests come from the start and the fourth from the failed show. It asks for "i2"
    // because intersNo was left at 2.
    ASSERT_EQ(inter.size(), 4u);
    EXPECT_EQ(load(inter[3]).unit_id, "i2");
    EXPECT_FALSE(cover());
    // Well past the two seconds after which a loaded advert would appear, so nothing was merely
    // late.
    tw->run_for(5);
    EXPECT_TRUE(ads->shown().empty());
}

TEST_F(AdmobManagerTest, ShowWhilePausedRunsInRealTimeAndReloadsItsSlot) {
    start();
    ads->succeed_all_held();
    tw->run_frames(1);
    EXPECT_EQ(count("HandleInterstitialLoaded event received"), 3);
    // At scale 0 game time stands still, so the cover and the show can only advance on real time.
    tw->time().time_scale = 0;
    m->ShowInterstitial();
    EXPECT_EQ(count("<color=red>Show: </color> 0"), 1);
    EXPECT_TRUE(cover());
    // Brackets the two-second wait: nothing at 1.95 s, the advert by 2.05 s.
    tw->run_for(1.95f);
    EXPECT_TRUE(ads->shown().empty());
    tw->run_for(0.1f);
    ASSERT_EQ(ads->shown().size(), 1u);
    EXPECT_EQ(ads->shown()[0]->unit_id(), "i0");
    EXPECT_TRUE(cover());
    // The cover outlasts the moment of showing and is gone by 3.05 s.
    tw->run_for(1.0f);
    EXPECT_FALSE(cover());
    ads->close_on_screen();
    // Counted before any frame runs after the close, so the reload falls into the stretch that
    // follows.
    const std::size_t before = loads(eng::AdFormat::Interstitial).size();
    tw->run_for(2.0f);
    auto inter = loads(eng::AdFormat::Interstitial);
    ASSERT_EQ(inter.size(), before + 1);
    EXPECT_EQ(load(inter.back()).unit_id, "i0");
    // Reloading moved the counter from 2 back to the slot that was shown.
    EXPECT_EQ(AdmobManager::intersNo, 0);
    EXPECT_EQ(tw->time().time_scale, 0) << "the pause the advert came in stays";
}

// The unpaused counterpart of the test above: scale 1 under the cover, 0 under the advert, and 1
// again after the close.
TEST_F(AdmobManagerTest, TheGameStandsStillUnderAnInterstitialAndItsSlotReloadsOnceItIsClosed) {
    start();
    ads->succeed_all_held();
    tw->run_frames(1);
    m->ShowInterstitial();
    tw->run_for(1.0f);
    EXPECT_EQ(tw->time().time_scale, 1) << "the game runs on under the cover";
    tw->run_for(1.05f);
    ASSERT_EQ(ads->shown().size(), 1u);
    EXPECT_EQ(tw->time().time_scale, 0) << "held under the advert";
    // Taken while the advert is up; the same count ten seconds later proves that closing, not
    // time, triggers the reload.
    const std::size_t before = loads(eng::AdFormat::Interstitial).size();
    // The player takes their time: the advert stays, the game stays held and its slot is kept.
    tw->run_for(10);
    EXPECT_FALSE(cover());
    EXPECT_EQ(tw->time().time_scale, 0);
    EXPECT_EQ(loads(eng::AdFormat::Interstitial).size(), before);
    ads->close_on_screen();
    tw->run_frames(2);
    EXPECT_EQ(tw->time().time_scale, 1) << "the game goes on where it was";
    ASSERT_EQ(loads(eng::AdFormat::Interstitial).size(), before + 1);
    EXPECT_EQ(load(loads(eng::AdFormat::Interstitial).back()).unit_id, "i0");
}

TEST_F(AdmobManagerTest, FirstLoadedSlotInOrderIsShown) {
    struct Case {
        std::vector<int> loaded;
        // With slots 1 and 2 loaded the expected one is 1: the lowest loaded slot wins, not the
        // latest requested.
        int shown;
    } cases[] = {{{0, 1, 2}, 0}, {{1, 2}, 1}, {{2}, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A fresh network per round empties the records, so inter[slot] is that slot's request and
        // shown() holds this round's advert alone.
        ads = std::make_shared<eng::ScriptedAds>();
        tw->ads_network = ads;
        // `m` is null in the first round; later the old manager must be gone before start() makes
        // another.
        if (m) m->object().world().destroy(&m->object());
        tw->run_frames(1);
        start();
        auto inter = loads(eng::AdFormat::Interstitial);
        for (int slot : c.loaded)
            ads->succeed(inter[slot]);
        // Lets the load results reach the manager before it picks a slot.
        tw->run_frames(1);
        m->ShowInterstitial();
        tw->run_for(2.1f);
        ASSERT_EQ(ads->shown().size(), 1u);
        EXPECT_EQ(ads->shown()[0]->unit_id(), "i" + std::to_string(c.shown));
    }
}

TEST_F(AdmobManagerTest, BannerFailureMovesToTheNextSlotAndRequestsAgain) {
    start();
    // Fractions are cut, not rounded: 320.7 becomes 320 and 10.9 becomes 10.
    m->RequestBanner(eng::Vec2{320.7f, 50.2f}, eng::Vec2{10.9f, 20.1f});
    auto banners = loads(eng::AdFormat::Banner);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(load(banners[0]).unit_id, "b0");
    EXPECT_EQ(m->bannerView0->size(), eng::AdSize::custom(320, 50));
    EXPECT_EQ(m->bannerView0->position(), eng::AdPosition::at(10, 20));
    // The failure alone must move bannerNo from 0 to 1 and send the request for "b1"; the test
    // asks for nothing more.
    ads->fail(banners[0]);
    tw->run_frames(1);
    EXPECT_EQ(count("HandleFailedToReceiveAd event received with message: "), 1);
    EXPECT_EQ(AdmobManager::bannerNo, 1);
    banners = loads(eng::AdFormat::Banner);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(load(banners[1]).unit_id, "b1");
    EXPECT_EQ(load(banners[1]).extra("npa"), "1");
    EXPECT_TRUE(m->bannerView0); // the failed view stays in its slot
}

TEST_F(AdmobManagerTest, BannerBackShowsOnlyForTheFormsWithArguments) {
    struct Case {
        const char* form;
        std::function<void(AdmobManager&)> request;
        bool back_after_load;
    } cases[] = {
        {"parameterless", [](AdmobManager& a) { a.RequestBanner(); }, false},
        {"custom size",
         [](AdmobManager& a) {
             a.RequestBanner(eng::Vec2{300, 250}, eng::Vec2{0, 0});
         },
         true},
        {"network size",
         [](AdmobManager& a) { a.RequestBanner(eng::AdSize::leaderboard(), eng::AdPosition::top(), false); },
         true},
    };
    // One manager serves all three forms, so the backing is switched off by hand before each
    // request.
    for (auto& c : cases) {
        SCOPED_TRACE(c.form);
        if (!m) start();
        m->bannerBack->set_active(false);
        c.request(*m);
        // The newest banner request is the one this round just made.
        ads->succeed(loads(eng::AdFormat::Banner).back());
        tw->run_frames(1);
        EXPECT_EQ(m->bannerBack->active_self(), c.back_after_load);
        m->HandleAdClosed();
        EXPECT_FALSE(m->bannerBack->active_self());
    }
}

TEST_F(AdmobManagerTest, ShowHideDestroyActOnTheFirstViewAndHideTheBacking) {
    start();
    m->bannerBack->set_active(true);
    // Without a view the call still hides the backing and writes its log line.
    m->ShowBannerAd(); // no view yet
    EXPECT_FALSE(m->bannerBack->active_self());
    EXPECT_EQ(count("Banner Hidden"), 1);
    // Sends the next request to slot 1 while slot 0 stays empty, so the first existing view is
    // bannerView1.
    AdmobManager::bannerNo = 1;
    m->RequestBanner(eng::AdSize::banner(), eng::AdPosition::bottom(), true);
    ASSERT_TRUE(m->bannerView1);
    // Requested with `true` as the last argument, the view stays hidden until ShowBannerAd().
    EXPECT_FALSE(m->bannerView1->is_visible());
    m->ShowBannerAd();
    EXPECT_TRUE(m->bannerView1->is_visible());
    m->DestroyBannerAd();
    // Destroying ends the view but does not empty its slot, so a set slot alone doesn't mean a
    // usable banner.
    EXPECT_TRUE(m->bannerView1);
    EXPECT_TRUE(m->bannerView1->is_destroyed());
}

TEST_F(AdmobManagerTest, AnalyticsCallsKeepArgumentOrder) {
    start();
    m->OneParamAnalyticsFunc("ButtonPressed", "ButtonName", "Pause");
    // After the event name the arguments run key, value, key, value; a swapped pair would fail the
    // comparison below.
    m->ThreeParamAnalyticsFunc("ButtonPressed", "ScreenName", "LevelSelection", "ModeName", "CareerJungle",
                               "LevelNumber", "7");
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].second, (eng::EventParams{{"ButtonName", "Pause"}}));
    EXPECT_EQ(analytics->events[1].second,
              (eng::EventParams{
                  {"ScreenName", "LevelSelection"}, {"ModeName", "CareerJungle"}, {"LevelNumber", "7"}}));
}

TEST_F(AdmobManagerTest, FailedAnalyticsCheckIsLoggedAndEventsStillGo) {
    // Set ahead of start(), since the check is answered as soon as the manager asks.
    analytics->status = eng::DependencyStatus::UnavailableOther;
    start();
    EXPECT_EQ(count("Could not resolve all analytics dependencies: UnavailableOther"), 1);
    m->TwoParamAnalyticsFunc("GiveReward", "ScreenName", "Failed", "RewardType", "ContinuePlay");
    // A failed check is only reported; it doesn't hold events back.
    EXPECT_EQ(analytics->events.size(), 1u);
}
