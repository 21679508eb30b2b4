/*
 * Drives HouseAds by feeding it time by hand. Two steps move everything: tick advances the
 * network's clock, which answers due loads and runs countdowns, and drain_main_queue then delivers
 * the resulting events, so handlers see nothing until the second step. The fixture owns the
 * network and wraps these steps in frames, step and loaded, while AdRecorder turns events into
 * strings that are compared in order. The tests go through loading, full-screen shows, rewards and
 * banners, and through handles that are destroyed, dropped or left without their network.
 */
#include "ad_recorder.h"
#include "test_helpers.h"

#include "platform/ads/ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace eng::testing {
namespace {

constexpr float frame = 1.0f / 60.0f; // seconds, the frame time of a headless run

AdRequest npa_request(const char* value = "1") {
    return AdRequest::Builder().add_extra("npa", value).build();
}

class HouseAdsTest : public MainQueueTest {
protected:
    // Must run before frames, step or loaded, because net is null until then. Calling it again
    // destroys the previous network and starts with a fresh clock and random sequence, which the
    // tests that loop over several settings rely on.
    HouseAds& make(HouseAdsSettings s = {}) {
        net = std::make_unique<HouseAds>(std::move(s));
        return *net;
    }
    // One frame as the frame loop runs it: the network's clock, then the main queue.
    void frames(float seconds) {
        // Rounds instead of truncating because the division is inexact: 0.5 s less one frame
        // should give 29, and a quotient just under that would otherwise lose a frame.
        const int n = static_cast<int>(std::lround(seconds / frame));
        for (int i = 0; i < n; ++i) {
            net->tick(frame);
            drain_main_queue();
        }
    }
    // Moves the clock in one jump, for tests that don't care about single frames. Zero is a useful
    // argument too, since it answers loads whose latency is 0.
    void step(float seconds) {
        net->tick(seconds);
        drain_main_queue();
    }
    // Takes any handle type with load and is_loaded, and hands it back so that creating and
    // loading fit in one expression. It needs rates that guarantee a fill, as the defaults do. The
    // loaded event is delivered in here, so a recorder attached to the result starts with what
    // follows, such as "opening". The clock moves by one latency, which also counts for other
    // pending loads.
    template <class Ad> std::shared_ptr<Ad> loaded(std::shared_ptr<Ad> ad) {
        ad->load(npa_request());
        step(net->settings().load_latency);
        EXPECT_TRUE(ad->is_loaded());
        return ad;
    }

    std::unique_ptr<HouseAds> net;
    // TearDown drains the queue before the members are destroyed, so an event still waiting then
    // finds this recorder alive.
    AdRecorder rec;
};

struct LoadCase {
    const char* name;
    float fill_rate;
    float failure_rate;
    const char* expected;
};

class HouseAdsLoadTest : public HouseAdsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HouseAdsLoadTest, AnswerFollowsTheRates) {
    const auto& c = GetParam();
    HouseAdsSettings s;
    s.fill_rate = c.fill_rate;
    s.failure_rate = c.failure_rate;
    make(s);
    for (auto format : {AdFormat::Interstitial, AdFormat::Banner, AdFormat::Rewarded}) {
        // The create functions return different handle types, so each branch loads through its own
        // type and then keeps the ad as the common base for the checks below.
        std::shared_ptr<AdHandle> ad;
        if (format == AdFormat::Interstitial) {
            auto a = net->create_interstitial("unit");
            a->load(npa_request());
            ad = a;
        } else if (format == AdFormat::Banner) {
            auto a = net->create_banner("unit", AdSize::banner(), AdPosition::bottom());
            a->load(npa_request());
            ad = a;
        } else {
            auto a = net->create_rewarded("unit");
            a->load(npa_request());
            ad = a;
        }
        // The recorder is shared by the three rounds, so the previous format's answer has to go
        // first. Attaching after load loses nothing, since no answer is delivered before step.
        rec.clear();
        rec.attach(*ad);
        step(s.load_latency);
        EXPECT_EQ(rec.events, Events{c.expected}) << ad_format_name(format);
        EXPECT_EQ(ad->is_loaded(), std::string(c.expected) == "loaded") << ad_format_name(format);
        EXPECT_FALSE(ad->is_loading());
    }
}

// The last row fixes the order of the two decisions: with a failure rate of 1 and a fill rate of 0
// both would refuse the load, and the answer must be the network error, not "no fill".
INSTANTIATE_TEST_SUITE_P(
    Rates, HouseAdsLoadTest,
    ::testing::Values(LoadCase{"full_fill", 1.0f, 0.0f, "loaded"},
                      LoadCase{"no_fill", 0.0f, 0.0f, "failed_to_load:no fill"},
                      LoadCase{"always_dropped", 1.0f, 1.0f, "failed_to_load:network error"},
                      LoadCase{"dropped_before_fill", 0.0f, 1.0f, "failed_to_load:network error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HouseAdsTest, PartialRatesComeOutNearTheirShareAndRepeatWithTheSeed) {
    HouseAdsSettings s;
    s.fill_rate = 0.5f;
    s.failure_rate = 0.2f;
    // With no latency all 2000 loads fall due in the single step(0) below.
    s.load_latency = 0;
    // Builds a new network on each call, so the random sequence starts from the given seed again.
    // Returns one entry per load, in the order the answers arrived.
    auto run = [&](std::uint32_t seed) {
        s.seed = seed;
        make(s);
        std::vector<std::string> outcome;
        std::vector<std::shared_ptr<InterstitialAd>> ads;
        for (int i = 0; i < 2000; ++i) {
            auto ad = net->create_interstitial("unit");
            ad->events.loaded.subscribe([&] { outcome.push_back("loaded"); });
            ad->events.failed_to_load.subscribe([&](const std::string& m) { outcome.push_back(m); });
            ad->load(npa_request());
            // Keeps each handle alive until step has delivered its answer.
            ads.push_back(ad);
        }
        step(0);
        return outcome;
    };
    const auto first = run(7);
    ASSERT_EQ(first.size(), 2000u);
    const auto count = [&](const char* what) { return std::count(first.begin(), first.end(), what); };
    // 20 % dropped, then half of the remaining 80 % filled: 40 % loaded, 40 % no fill.
    EXPECT_NEAR(count("network error"), 400, 80);
    // A 40 % share of 2000 loads is 800 with a standard deviation of about 22, so a tolerance of
    // 100 leaves more than four deviations of room.
    EXPECT_NEAR(count("loaded"), 800, 100);
    EXPECT_NEAR(count("no fill"), 800, 100);
    // Compares the whole sequence, not just the totals: equal seeds must give the same answer for
    // each load in turn.
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

TEST_F(HouseAdsTest, AnswerComesOnlyOnceTheLatencyHasPassedInFrames) {
    HouseAdsSettings s;
    s.load_latency = 0.5f;
    make(s);
    auto ad = net->create_interstitial("unit");
    rec.attach(*ad);
    ad->load(npa_request());
    EXPECT_TRUE(ad->is_loading());
    frames(0.5f - frame); // 29 frames
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(ad->is_loaded());
    // A sixtieth has no exact float value, so thirty of them may add up to slightly less than 0.5.
    // The answer must still come in this frame and not one later.
    frames(frame); // the 30th frame reaches 0.5 s
    EXPECT_EQ(rec.events, Events{"loaded"});
    EXPECT_TRUE(ad->is_loaded());
}

TEST_F(HouseAdsTest, LoadsAnswerInTheOrderTheyWereMadeWhenDueTogether) {
    make();
    std::vector<int> order;
    std::vector<std::shared_ptr<InterstitialAd>> ads;
    for (int i = 0; i < 3; ++i) {
        ads.push_back(net->create_interstitial("unit" + std::to_string(i)));
        // The index is captured by value because the loop variable changes and is gone by the time
        // the handler runs.
        ads.back()->events.loaded.subscribe([&order, i] { order.push_back(i); });
        ads.back()->load(npa_request());
    }
    // One jump of 1 s passes the default latency of 0.5 s for all three loads at once, so only the
    // order of the calls can decide the order of the answers.
    step(1.0f);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(HouseAdsTest, EventsArriveOnTheMainThreadOnlyWhenTheQueueIsDrained) {
    HouseAdsSettings s;
    s.load_latency = 0;
    make(s);
    auto ad = net->create_interstitial("unit");
    rec.attach(*ad);
    ad->load(npa_request());
    // The answer is due after this tick but only queued. Both the event and the is_loaded flag
    // have to wait for the drain.
    net->tick(frame);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(ad->is_loaded()) << "the flag must agree with the events the game has seen";
    drain_main_queue();
    EXPECT_EQ(rec.events, Events{"loaded"});
    EXPECT_EQ(rec.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(HouseAdsTest, ShowBeforeLoadIsRefusedAndNothingComesUp) {
    make();
    auto never_loaded = net->create_interstitial("unit");
    // Stays in the loading state because nothing ticks the clock in this test, which gives a
    // second way of not being ready beside the ad that was never asked to load.
    auto still_loading = net->create_rewarded("unit");
    still_loading->load(npa_request());
    for (AdHandle* ad :
         {static_cast<AdHandle*>(never_loaded.get()), static_cast<AdHandle*>(still_loading.get())}) {
        rec.clear();
        rec.attach(*ad);
        // Cleared for each ad so that the count of one refusal below belongs to this round alone.
        log.clear();
        if (ad == never_loaded.get())
            never_loaded->show();
        else
            still_loading->show();
        drain_main_queue();
        EXPECT_EQ(rec.events, Events{"failed_to_show:no ad loaded"});
        EXPECT_FALSE(net->view().current);
        EXPECT_EQ(log.lines_with("refused").size(), 1u);
    }
}

TEST_F(HouseAdsTest, InterstitialClosesOnlyAfterItsCountdown) {
    HouseAdsSettings s;
    s.interstitial_countdown = 5.0f;
    make(s);
    auto ad = loaded(net->create_interstitial("unit"));
    rec.attach(*ad);
    ad->show();
    drain_main_queue();
    // The paid event comes with the opening, not with the close.
    EXPECT_EQ(rec.events, (Events{"opening", "paid:USD"}));
    EXPECT_FALSE(ad->is_loaded()) << "a shown interstitial is used up";
    ASSERT_TRUE(net->view().current);
    EXPECT_EQ(net->view().current->ad_id, ad->id());
    EXPECT_FLOAT_EQ(net->view().current->countdown_left, 5.0f);

    // That is 299 of the 300 frames in 5 s. One frame short, the close must be refused and the ad
    // must stay up.
    frames(5.0f - frame);
    EXPECT_FALSE(net->view().current->closable());
    EXPECT_FALSE(net->close_current());
    frames(frame);
    EXPECT_TRUE(net->view().current->closable());
    EXPECT_TRUE(net->close_current());
    drain_main_queue();
    EXPECT_EQ(rec.events, (Events{"opening", "paid:USD", "closed"}));
    EXPECT_FALSE(net->view().current);
    // With nothing on screen a close is refused as well, so a false result does not by itself mean
    // that a countdown is running.
    EXPECT_FALSE(net->close_current());
}

struct RewardedCase {
    const char* name;
    float close_at;     // seconds after the show; negative: never closed by the player
    bool with_escape;   // Esc instead of the close control
    // Not looked at when close_at is negative, because no early close is tried then.
    bool close_works;   // whether the close was taken
    const char* events; // after the ad has gone or the run ended
};

class HouseRewardedTest : public HouseAdsTest, public ::testing::WithParamInterface<RewardedCase> {};

// A rewarded ad of 3 s with a 1 s grace: the reward comes when the 3 s have run, and only then.
TEST_P(HouseRewardedTest, RewardIsEarnedOnlyByPlayingToTheEnd) {
    const auto& c = GetParam();
    HouseAdsSettings s;
    s.rewarded_countdown = 3.0f;
    s.rewarded_close_grace = 1.0f;
    s.reward_type = "gems";
    s.reward_amount = 4;
    make(s);
    auto ad = loaded(net->create_rewarded("unit"));
    rec.attach(*ad);
    ad->show();
    if (c.close_at >= 0) {
        frames(c.close_at);
        // Both ways of leaving are asked at the same moment but answer differently within the
        // grace: the close control is refused, Esc is taken.
        EXPECT_EQ(c.with_escape ? net->dismiss_current() : net->close_current(), c.close_works);
    }
    // Longer than the whole 3 s ad, so whatever is still up has finished by now, including an ad
    // whose early close was refused.
    frames(4.0f);
    // Entered only when the early close was refused, or never tried. An ad that went early leaves
    // nothing on screen, and its events must already be complete.
    if (net->view().current) {
        EXPECT_TRUE(net->view().current->reward_earned);
        EXPECT_TRUE(net->view().current->closable());
        EXPECT_TRUE(net->close_current());
        drain_main_queue();
    }
    std::string seen;
    for (auto& e : rec.events)
        seen += (seen.empty() ? "" : " ") + e;
    EXPECT_EQ(seen, c.events);
}

// With 3 s to play and 1 s of grace, a close at 0.5 s is refused and the ad pays later, while Esc
// at 0.5 s ends it unpaid. A close at 2 s is past the grace but before the end, so it is taken and
// the reward is lost. Esc at 3.5 s comes after the reward was earned and keeps it.
INSTANTIATE_TEST_SUITE_P(
    CloseTimes, HouseRewardedTest,
    ::testing::Values(
        RewardedCase{"watched_then_closed", -1, false, true, "opening paid:USD reward:gems:4 closed"},
        RewardedCase{"close_refused_in_the_grace", 0.5f, false, false,
                     "opening paid:USD reward:gems:4 closed"},
        RewardedCase{"closed_after_the_grace", 2.0f, false, true, "opening paid:USD closed"},
        RewardedCase{"escape_in_the_grace", 0.5f, true, true, "opening paid:USD closed"},
        RewardedCase{"escape_after_the_end", 3.5f, true, true, "opening paid:USD reward:gems:4 closed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HouseAdsTest, HeadlessRunsTakeEveryFullScreenAdDownOnceItHasRun) {
    HouseAdsSettings s;
    s.rewarded_countdown = 2.0f;
    s.interstitial_countdown = 1.0f;
    make(s);
    // Makes the network close an ad itself when its countdown ends, so close_current is not called
    // anywhere in this test.
    net->set_close_when_finished(true);
    auto rewarded = loaded(net->create_rewarded("r"));
    rec.attach(*rewarded);
    rewarded->show();
    frames(2.0f - frame);
    EXPECT_TRUE(net->view().current);
    frames(frame);
    EXPECT_FALSE(net->view().current);
    EXPECT_EQ(rec.events, (Events{"opening", "paid:USD", "reward:coins:10", "closed"}));
    EXPECT_EQ(log.lines_with("played to its end; reward earned").size(), 1u);

    // A recorder of its own keeps the second ad's events apart from those of the rewarded ad.
    AdRecorder inter_rec;
    auto inter = loaded(net->create_interstitial("i"));
    inter_rec.attach(*inter);
    inter->show();
    frames(1.0f);
    EXPECT_FALSE(net->view().current);
    EXPECT_EQ(inter_rec.events, (Events{"opening", "paid:USD", "closed"}));
}

TEST_F(HouseAdsTest, RewardedInterstitialLoadsThroughItsCompletionAndPaysItsShowCallback) {
    make();
    std::shared_ptr<RewardedInterstitialAd> got;
    // Starts with a text that no answer gives, because an empty string already means success and
    // could not be told from a completion that never ran.
    std::string error = "not called";
    net->load_rewarded_interstitial("unit", AdRequest::Builder().build(),
                                    [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string& e) {
                                        got = std::move(ad);
                                        error = e;
                                    });
    // Only 0.1 s of the default 0.5 s latency, so the completion must not have run yet.
    net->tick(0.1f);
    drain_main_queue();
    EXPECT_EQ(error, "not called");
    step(1.0f);
    ASSERT_TRUE(got);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(got->is_loaded());

    rec.attach(*got);
    // The reward arrives by two routes, the recorder's event and this callback given to show, and
    // each must report it once.
    std::vector<double> paid;
    got->show([&](const AdReward& r) { paid.push_back(r.amount); });
    frames(net->settings().rewarded_countdown);
    ASSERT_TRUE(net->close_current());
    drain_main_queue();
    EXPECT_EQ(rec.events, (Events{"opening", "paid:USD", "reward:coins:10", "closed"}));
    EXPECT_EQ(paid, std::vector<double>{10});

    // Used up: a second show is refused and pays nobody.
    got->show([&](const AdReward& r) { paid.push_back(r.amount); });
    drain_main_queue();
    EXPECT_EQ(rec.events.back(), "failed_to_show:no ad loaded");
    EXPECT_EQ(paid.size(), 1u);
}

TEST_F(HouseAdsTest, RewardedInterstitialThatFailsGivesNoAdAndTheMessage) {
    HouseAdsSettings s;
    s.fill_rate = 0;
    make(s);
    // The checks inside the completion would pass unnoticed if it were never called, hence the
    // flag.
    bool called = false;
    net->load_rewarded_interstitial("unit", AdRequest::Builder().build(),
                                    [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string& e) {
                                        called = true;
                                        EXPECT_FALSE(ad);
                                        EXPECT_EQ(e, "no fill");
                                    });
    step(1.0f);
    EXPECT_TRUE(called);
}

TEST_F(HouseAdsTest, OnlyOneFullScreenAdAtATimeAndTheRefusedOneStaysLoaded) {
    make();
    auto first = loaded(net->create_interstitial("a"));
    auto second = loaded(net->create_interstitial("b"));
    rec.attach(*second);
    first->show();
    second->show();
    drain_main_queue();
    EXPECT_EQ(rec.events, Events{"failed_to_show:another ad is on screen"});
    // Unlike a show that succeeds, a refused one does not use the ad up, so it can be shown later
    // without another load.
    EXPECT_TRUE(second->is_loaded());
    EXPECT_EQ(net->view().current->unit_id, "a");
}

TEST_F(HouseAdsTest, RewardedDroppedByTheGameWhileOnScreenStillPays) {
    // The game replaces a slot's rewarded ad by a fresh one right after showing it; the ad on screen
    // must still report the reward.
    make();
    auto ad = loaded(net->create_rewarded("unit"));
    rec.attach(*ad);
    ad->show();
    // Lets go of the only handle the test holds, while the recorder is still waiting for the ad's
    // events.
    ad.reset();
    frames(net->settings().rewarded_countdown);
    ASSERT_TRUE(net->close_current());
    drain_main_queue();
    EXPECT_EQ(rec.events, (Events{"opening", "paid:USD", "reward:coins:10", "closed"}));
}

TEST_F(HouseAdsTest, DestroyedAdReportsNothingButStaysUpUntilClosed) {
    make();
    auto loading = net->create_interstitial("loading");
    AdRecorder loading_rec;
    loading_rec.attach(*loading);
    loading->load(npa_request());
    // Destroyed with its load still pending. The clock passes that load's latency inside loaded()
    // below, and the answer must then go nowhere.
    loading->destroy();

    auto showing = loaded(net->create_interstitial("showing"));
    rec.attach(*showing);
    showing->show();
    // Comes before any drain, so the events of the show are still queued when the handle is
    // destroyed.
    showing->destroy();
    // The countdown goes on for a destroyed ad. Otherwise the panel could not be closed and would
    // block the next full-screen ad.
    step(net->settings().interstitial_countdown);
    EXPECT_TRUE(loading_rec.events.empty());
    EXPECT_FALSE(loading->is_loaded());
    ASSERT_TRUE(net->view().current) << "the player still sees the panel";
    EXPECT_TRUE(net->close_current());
    drain_main_queue();
    EXPECT_TRUE(rec.events.empty()) << "not even the opening queued before the destroy";
    EXPECT_EQ(loading->events.loaded.size(), 0u) << "handlers are let go at destroy";
}

// The clock passes by the frames with nothing loading and nothing on screen: whatever starts after such
// a stretch (or after the clock's last work ended) must still be answered and counted down on time.
TEST_F(HouseAdsTest, WorkThatStartsAfterIdleFramesIsStillAnsweredAndCountedDown) {
    struct Case {
        const char* name;
        int loads_before; // loads answered (and so ended) before the idle stretch
        bool show;        // the ad is shown once loaded, and its countdown must run out
    };
    const Case cases[] = {{"a first load", 0, false},
                          {"a load after earlier ones ended", 2, false},
                          {"a show after idle frames", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HouseAdsSettings s;
        s.load_latency = 0.5f;
        s.interstitial_countdown = 2.0f;
        make(s);
        // Each call loads an ad and steps until it is answered, so the network has had work and
        // run out of it before the idle stretch begins.
        for (int i = 0; i < c.loads_before; ++i)
            loaded(net->create_interstitial("before"));
        frames(3.0f); // nothing pending, nothing up
        auto ad = net->create_interstitial("unit");
        AdRecorder r;
        r.attach(*ad);
        ad->load(npa_request());
        // Stops at 29 of 30 frames: a clock that counted the idle 3 s towards the new load would
        // already have answered it.
        frames(0.5f - frame);
        EXPECT_FALSE(ad->is_loaded());
        frames(frame);
        ASSERT_TRUE(ad->is_loaded());
        if (!c.show) continue;
        // A second idle stretch, longer than the 2 s countdown, shows that the countdown starts at
        // the show and not at the load.
        frames(3.0f);
        ad->show();
        drain_main_queue();
        ASSERT_TRUE(net->view().current);
        frames(2.0f - frame);
        EXPECT_FALSE(net->view().current->closable());
        frames(frame);
        EXPECT_TRUE(net->view().current->closable());
    }
}

// Gone banners leave the list when another loads: listed once each, the gone ones never shown.
TEST_F(HouseAdsTest, ABannerLoadedAfterOthersWentIsListedOnceBesideTheLiveOnes) {
    make();
    auto kept = net->create_banner("kept", AdSize::smart(), AdPosition::top());
    auto gone = net->create_banner("gone", AdSize::smart(), AdPosition::bottom());
    kept->load(npa_request());
    gone->load(npa_request());
    step(1.0f);
    // Destroying frees the entry, and the later load must neither bring it back nor list the
    // surviving banner twice.
    gone->destroy();
    frames(1.0f);
    auto late = net->create_banner("late", AdSize::smart(), AdPosition::bottom());
    late->load(npa_request());
    kept->load(npa_request()); // again: still one entry
    step(1.0f);
    const auto v = net->view();
    // Fatal because the entries are indexed below. They come in the order the banners were first
    // loaded, so the second load of "kept" does not move it.
    ASSERT_EQ(v.banners.size(), 2u);
    EXPECT_EQ(v.banners[0].unit_id, "kept");
    EXPECT_EQ(v.banners[1].unit_id, "late");
    EXPECT_TRUE(v.banners[1].loaded);
}

TEST_F(HouseAdsTest, BannersReportSizePositionAndVisibility) {
    make();
    auto top = net->create_banner("top", AdSize::smart(), AdPosition::top());
    auto custom = net->create_banner("custom", AdSize::custom(250, 40), AdPosition::at(12, 30));
    top->hide(); // hidden before it loads: it loads hidden
    top->load(npa_request());
    custom->load(npa_request());
    // Banners are listed from the call to load onwards, before any answer, with loaded still
    // false.
    auto v = net->view();
    ASSERT_EQ(v.banners.size(), 2u);
    EXPECT_FALSE(v.banners[0].loaded);
    step(1.0f);
    // Since auto makes v a value of its own, it is fetched again after each change.
    v = net->view();
    ASSERT_EQ(v.banners.size(), 2u);
    EXPECT_EQ(v.banners[0].unit_id, "top");
    EXPECT_EQ(v.banners[0].size, AdSize::smart());
    EXPECT_EQ(v.banners[0].position, AdPosition::top());
    EXPECT_TRUE(v.banners[0].loaded);
    // Loaded but hidden: drawn needs both, so the hide made before the load must still hold.
    EXPECT_FALSE(v.banners[0].drawn());
    EXPECT_EQ(v.banners[1].size, AdSize::custom(250, 40));
    EXPECT_EQ(v.banners[1].position, AdPosition::at(12, 30));
    EXPECT_TRUE(v.banners[1].drawn());

    // Showing, hiding and destroying a banner change the view at once, without a tick or a drain
    // in between.
    top->show();
    custom->hide();
    v = net->view();
    EXPECT_TRUE(v.banners[0].drawn());
    EXPECT_FALSE(v.banners[1].drawn());

    custom->destroy();
    v = net->view();
    ASSERT_EQ(v.banners.size(), 1u);
    EXPECT_EQ(v.banners[0].unit_id, "top");
}

TEST_F(HouseAdsTest, TappedBannerOpensAndClosesAndAHiddenOneCannotBeTapped) {
    make();
    auto banner = loaded(net->create_banner("unit", AdSize::banner(), AdPosition::bottom()));
    rec.attach(*banner);
    net->click_banner(banner->id());
    drain_main_queue();
    EXPECT_EQ(rec.events, (Events{"opening", "closed"}));
    banner->hide();
    net->click_banner(banner->id());
    drain_main_queue();
    // Still the two events of the first tap: tapping the hidden banner only leaves a log line.
    EXPECT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(log.lines_with("not on screen").size(), 1u);
}

TEST_F(HouseAdsTest, RequestsTheHouseCannotServeFail) {
    make();
    auto no_unit = net->create_interstitial("");
    auto zero_size = net->create_banner("unit", AdSize::custom(0, 50), AdPosition::top());
    AdRecorder banner_rec;
    rec.attach(*no_unit);
    banner_rec.attach(*zero_size);
    // The default rates fill each load, so both failures come from the requests themselves. They
    // arrive as ordinary events after the step, and the size message gives width, then height:
    // 0x50.
    no_unit->load(npa_request());
    zero_size->load(npa_request());
    step(1.0f);
    EXPECT_EQ(rec.events, Events{"failed_to_load:empty ad-unit identifier"});
    EXPECT_EQ(banner_rec.events, Events{"failed_to_load:invalid banner size 0x50"});
}

TEST_F(HouseAdsTest, SecondLoadWhileLoadingIsIgnored) {
    make();
    auto ad = net->create_interstitial("unit");
    rec.attach(*ad);
    ad->load(npa_request());
    ad->load(npa_request());
    step(1.0f);
    EXPECT_EQ(rec.events, Events{"loaded"});
    EXPECT_EQ(log.lines_with("already loading").size(), 1u);
}

TEST_F(HouseAdsTest, BadFrameTimesDoNotMoveTheClock) {
    make();
    auto ad = net->create_interstitial("unit");
    ad->load(npa_request());
    // Each value would spoil the clock in its own way: -1 would push the answer a second away, NaN
    // would make later comparisons false, and infinity would make the load due at once.
    for (float bad : {-1.0f, NAN, INFINITY})
        net->tick(bad);
    drain_main_queue();
    EXPECT_FALSE(ad->is_loaded());
    // Exactly one default latency, so the load is answered here only if none of the three ticks
    // moved the clock.
    step(0.5f);
    EXPECT_TRUE(ad->is_loaded());
}

TEST_F(HouseAdsTest, InitialiseCompletesOnTheMainQueueAndTestUnitsComeFromSettings) {
    HouseAdsSettings s;
    s.test_banner_id = "my-test-banner";
    make(s);
    bool ready = false;
    net->initialise([&] { ready = true; });
    // The callback must not run inside initialise itself, so that callers can finish their own
    // setup first.
    EXPECT_FALSE(ready);
    drain_main_queue();
    EXPECT_TRUE(ready);
    EXPECT_EQ(net->test_unit_id(AdFormat::Banner), "my-test-banner");
    EXPECT_EQ(net->test_unit_id(AdFormat::Interstitial), HouseAdsSettings{}.test_interstitial_id);
}

TEST_F(HouseAdsTest, HandlesOutlivingTheirNetworkIgnoreCalls) {
    make();
    auto ad = net->create_interstitial("unit");
    auto banner = net->create_banner("unit", AdSize::banner(), AdPosition::top());
    // The handles stay valid objects after this, but there is no network left to serve them.
    net.reset();
    ad->load(npa_request());
    ad->show();
    banner->hide();
    ad->destroy();
    drain_main_queue();
    EXPECT_TRUE(ad->is_destroyed());
    // Two of the four calls above leave a line. Destroy still does its work on the handle, as the
    // flag shows.
    EXPECT_EQ(log.lines_with("network is gone").size(), 2u);
}

} // namespace
} // namespace eng::testing
