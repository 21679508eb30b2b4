// The rules every ads backend shares (delivery, destroy, dropped handles), driven through the scripted
// network, which is also checked here as the double the game's ad manager is tested against.
#include "ad_recorder.h"
#include "test_helpers.h"

#include "support/scripted_ads.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace eng::testing {
namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

// Joins the scripted network with the main queue and log capture of the base fixture. Unless a
// test chooses an answer, loads stay held, and answers reach handlers only when the queue is
// drained.
class AdHandlesTest : public MainQueueTest {
protected:
    ScriptedAds ads;
    // attach() subscribes handlers that hold a plain pointer to the recorder, so it has to outlive
    // every drain that can still deliver an event to an attached ad.
    AdRecorder rec;
};

TEST_F(AdHandlesTest, EveryLoadIsRecordedWithFormatUnitAndExtrasInOrder) {
    auto inter = ads.create_interstitial("inter-0");
    inter->load(AdRequest::Builder().add_extra("npa", "1").add_extra("max_rating", "G").build());
    auto banner = ads.create_banner("banner-2", AdSize::leaderboard(), AdPosition::top_left());
    banner->load(AdRequest::Builder().add_extra("npa", "0").add_extra("npa", "1").build());
    auto rewarded = ads.create_rewarded("rewarded-1");
    rewarded->load(AdRequest::Builder().build());
    // This format has no handle to load through: the network itself takes the request and would
    // hand the ad to the callback. The load stays held here, so a null callback is enough.
    ads.load_rewarded_interstitial("ri-0", AdRequest::Builder().add_extra("npa", "1").build(), nullptr);

    const auto& l = ads.loads();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].format, AdFormat::Interstitial);
    EXPECT_EQ(l[0].unit_id, "inter-0");
    EXPECT_EQ(l[0].extras, (Extras{{"npa", "1"}, {"max_rating", "G"}}));
    EXPECT_EQ(l[1].format, AdFormat::Banner);
    // Both values of a repeated key stay in the recorded list, in the order given; only the lookup
    // by key picks the last one.
    EXPECT_EQ(l[1].extras, (Extras{{"npa", "0"}, {"npa", "1"}}));
    EXPECT_EQ(l[1].extra("npa"), "1") << "the last value given wins";
    EXPECT_EQ(l[2].format, AdFormat::Rewarded);
    EXPECT_TRUE(l[2].extras.empty());
    EXPECT_EQ(l[3].format, AdFormat::RewardedInterstitial);
    EXPECT_EQ(l[3].unit_id, "ri-0");
    // loads_of() gives positions in the list of all loads, not the records themselves; the banner
    // was the second request, hence 1.
    EXPECT_EQ(ads.loads_of(AdFormat::Banner), std::vector<std::size_t>{1});
    for (const auto& r : l)
        EXPECT_EQ(r.state, ScriptedAds::LoadState::held);
}

TEST_F(AdHandlesTest, HeldLoadsAnswerWhenTheTestSaysAndOnlyAfterTheDrain) {
    auto a = ads.create_interstitial("a");
    auto b = ads.create_interstitial("b");
    AdRecorder rec_b;
    rec.attach(*a);
    rec_b.attach(*b);
    a->load(AdRequest::Builder().build());
    b->load(AdRequest::Builder().build());
    drain_main_queue();
    EXPECT_TRUE(rec.events.empty());

    // The number is the position in loads(), in order of request. Answering b before a shows that
    // each answer finds its own ad, whichever comes first.
    ads.fail(1, "no fill");
    ads.succeed(0);
    // An answer only queues its delivery: until the drain no event has been heard and is_loaded()
    // still says false.
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(a->is_loaded());
    drain_main_queue();
    EXPECT_EQ(rec.events, Events{"loaded"});
    EXPECT_EQ(rec_b.events, Events{"failed_to_load:no fill"});
    EXPECT_TRUE(a->is_loaded());
    EXPECT_FALSE(b->is_loaded());
    EXPECT_EQ(ads.loads()[0].state, ScriptedAds::LoadState::succeeded);
    EXPECT_EQ(ads.loads()[1].state, ScriptedAds::LoadState::failed);
}

TEST_F(AdHandlesTest, QueuedAnswersComeFirstThenTheDefault) {
    // The default applies once the queued answers are used up: load 0 takes the failure, load 1
    // the hold, and load 2 finds the queue empty and succeeds.
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    ads.queue_answer(ScriptedAds::Answer::fail, "offline");
    ads.queue_answer(ScriptedAds::Answer::hold);
    // Keeps the handles alive through the drain, so that a dropped ad cannot affect the states
    // checked below.
    std::vector<std::shared_ptr<RewardedAd>> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(ads.create_rewarded("r"));
        made.back()->load(AdRequest::Builder().build());
    }
    drain_main_queue();
    using S = ScriptedAds::LoadState;
    EXPECT_EQ(ads.loads()[0].state, S::failed);
    EXPECT_EQ(ads.loads()[1].state, S::held);
    EXPECT_EQ(ads.loads()[2].state, S::succeeded);
    EXPECT_TRUE(made[2]->is_loaded());
}

TEST_F(AdHandlesTest, ShowEarnAndCloseAreDrivenByTheTest) {
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    auto ad = ads.create_rewarded("r");
    ad->load(AdRequest::Builder().build());
    drain_main_queue();
    // Attached after the load was delivered, so the list starts at "opening" and not at "loaded".
    rec.attach(*ad);
    ad->show();
    drain_main_queue();
    EXPECT_EQ(ads.on_screen(), ad);
    EXPECT_EQ(ads.shown().size(), 1u);
    ads.earn_reward({"coins", 3});
    // The reward and the close are queued one after the other and delivered by a single drain,
    // which must keep their order.
    ads.close_on_screen();
    drain_main_queue();
    EXPECT_EQ(rec.events, (Events{"opening", "reward:coins:3", "closed"}));
    EXPECT_FALSE(ads.on_screen());
}

TEST_F(AdHandlesTest, RefusedShowKeepsTheAdLoadedAndReportsTheMessage) {
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    std::shared_ptr<RewardedInterstitialAd> ri;
    ads.load_rewarded_interstitial(
        "ri", AdRequest::Builder().build(),
        [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string&) { ri = ad; });
    drain_main_queue();
    ASSERT_TRUE(ri);
    rec.attach(*ri);
    int paid = 0;
    // Applies to one show only: the second one below goes through without a new load, because the
    // refusal left the ad loaded.
    ads.refuse_next_show("presentation failed");
    ri->show([&](const AdReward&) { ++paid; });
    drain_main_queue();
    EXPECT_EQ(rec.events, Events{"failed_to_show:presentation failed"});
    EXPECT_TRUE(ri->is_loaded());

    ri->show([&](const AdReward&) { ++paid; });
    ads.earn_reward();
    ads.earn_reward(); // a network that reports twice still pays the show's callback once
    drain_main_queue();
    // The counter covers both shows: the refused one adds 0 and the accepted one adds 1, even
    // though the reward is reported twice.
    EXPECT_EQ(paid, 1);
}

TEST_F(AdHandlesTest, RefusedRepeatShowDoesNotStealTheRewardOfTheAdOnScreen) {
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    std::shared_ptr<RewardedInterstitialAd> ri;
    ads.load_rewarded_interstitial(
        "ri", AdRequest::Builder().build(),
        [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string&) { ri = ad; });
    drain_main_queue();
    std::vector<std::string> paid;
    ri->show([&](const AdReward&) { paid.push_back("first"); });
    // No drain lies between the two shows, so the ad is still up with its reward pending. If a
    // refused show stored its callback anyway, "second" would be paid in place of "first".
    ri->show([&](const AdReward&) { paid.push_back("second"); }); // refused: already shown
    ads.earn_reward();
    drain_main_queue();
    EXPECT_EQ(paid, std::vector<std::string>{"first"});
}

TEST_F(AdHandlesTest, DestroyBeforeTheDrainDropsAnswersAlreadyOnTheirWay) {
    auto ad = ads.create_interstitial("a");
    rec.attach(*ad);
    ad->load(AdRequest::Builder().build());
    // The success is already queued when destroy() runs, so the check for a destroyed ad has to
    // happen at delivery and not only when the answer is given.
    ads.succeed(0);
    ad->destroy();
    drain_main_queue();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(ad->is_loaded());
    EXPECT_TRUE(ad->is_destroyed());

    ad->load(AdRequest::Builder().build());
    ad->show();
    drain_main_queue();
    EXPECT_EQ(ads.loads().size(), 1u) << "a destroyed ad asks for nothing";
    // One line for the refused load and one for the refused show; neither throws.
    EXPECT_EQ(log.lines_with("destroyed").size(), 2u);
}

TEST_F(AdHandlesTest, DestroyWhileHeldCancelsTheLoad) {
    auto ad = ads.create_banner("b", AdSize::banner(), AdPosition::bottom());
    ad->load(AdRequest::Builder().build());
    ad->destroy();
    // The state changes inside destroy() itself, with no drain needed.
    EXPECT_EQ(ads.loads()[0].state, ScriptedAds::LoadState::cancelled);
}

TEST_F(AdHandlesTest, HandlerMayDestroyItsOwnAdAndStartAnother) {
    // The ad manager's failure handler moves to the next slot and requests again at once.
    ads.answer_loads_with(ScriptedAds::Answer::fail, "no fill");
    std::shared_ptr<BannerView> current = ads.create_banner("slot0", AdSize::banner(), AdPosition::bottom());
    int failures = 0;
    std::function<void()> request;
    // A handler ends up here while its own ad is delivering the failure: destroy() acts on that
    // ad, and the assignment then drops the test's handle to it. Delivery must therefore not rely
    // on the caller to keep the ad alive. Declaring the function before assigning it lets the body
    // call it again.
    request = [&] {
        if (current) current->destroy();
        current =
            ads.create_banner("slot" + std::to_string(failures), AdSize::banner(), AdPosition::bottom());
        current->events.failed_to_load.subscribe([&](const std::string&) {
            ++failures;
            if (failures < 3) request();
        });
        current->load(AdRequest::Builder().build());
    };
    request();
    // Each failure starts a new request from within a drain, and five rounds leave room for the
    // chain of three.
    for (int frame = 0; frame < 5; ++frame)
        drain_main_queue();
    EXPECT_EQ(failures, 3);
    // The banner made before the first request() is destroyed without ever loading, so only the
    // three made inside request() count: failures goes from 0 to 3 and the third handler stops.
    EXPECT_EQ(ads.loads().size(), 3u);
}

TEST_F(AdHandlesTest, ThrowingHandlerIsLoggedAndTheOthersStillRun) {
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    auto ad = ads.create_interstitial("a");
    // Subscribed ahead of the recorder, so the exception is thrown before the recorder's turn and
    // would silence it if it ended the round.
    ad->events.loaded.subscribe([] { throw std::runtime_error("boom"); });
    rec.attach(*ad);
    ad->load(AdRequest::Builder().build());
    EXPECT_NO_THROW(drain_main_queue());
    EXPECT_EQ(rec.events, Events{"loaded"});
    EXPECT_EQ(log.lines_with("boom").size(), 1u);
    EXPECT_TRUE(ad->is_loaded());
}

TEST_F(AdHandlesTest, DroppedHandleStillHearsTheAdOnScreen) {
    ads.answer_loads_with(ScriptedAds::Answer::succeed);
    auto ad = ads.create_rewarded("r");
    ad->load(AdRequest::Builder().build());
    drain_main_queue();
    rec.attach(*ad);
    ad->show();
    // Replaces the handle before "opening" has been delivered; the network has to keep the shown
    // ad and its subscribers until it is closed.
    ad = ads.create_rewarded("r"); // the slot's next ad replaces the shown one
    ads.earn_reward();
    ads.close_on_screen();
    drain_main_queue();
    // earn_reward() without an argument reports 10 coins, which is where this amount comes from.
    EXPECT_EQ(rec.events, (Events{"opening", "reward:coins:10", "closed"}));
}

TEST_F(AdHandlesTest, RewardedInterstitialFailureHandsBackNoAd) {
    ads.queue_answer(ScriptedAds::Answer::fail, "timeout");
    int calls = 0;
    ads.load_rewarded_interstitial("ri", AdRequest::Builder().build(),
                                   [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string& e) {
                                       ++calls;
                                       // The callback is the only channel for the result here, so
                                       // a null ad marks the failure and the string carries the
                                       // reason.
                                       EXPECT_FALSE(ad);
                                       EXPECT_EQ(e, "timeout");
                                   });
    drain_main_queue();
    EXPECT_EQ(calls, 1);
}

TEST_F(AdHandlesTest, InitialiseAndTestUnits) {
    bool done = false;
    ads.initialise([&] { done = true; });
    // The call is counted at once, while the completion is checked only after a drain.
    EXPECT_EQ(ads.initialise_calls(), 1);
    drain_main_queue();
    EXPECT_TRUE(done);
    ads.set_test_unit_id(AdFormat::Rewarded, "test-r");
    EXPECT_EQ(ads.test_unit_id(AdFormat::Rewarded), "test-r");
    // A format with no unit set falls back to a name built into the scripted network.
    EXPECT_EQ(ads.test_unit_id(AdFormat::Banner), "scripted-test/banner");
}

} // namespace
} // namespace eng::testing
