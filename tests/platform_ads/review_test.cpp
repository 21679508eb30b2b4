/*
 * Plays the player's part against the review sheet: a flow is requested, launched and answered by
 * pressing buttons in a test world. Callbacks come once the main queue is drained or a frame has
 * run, and carry a string that is empty on success and a failure code otherwise. A sent review is
 * also logged as an analytics event, which KeptEvents holds for inspection. The helpers build on
 * each other: launch obtains its flow from granted, and press needs the sheet that launch opened.
 */
#include "test_helpers.h"

#include "platform/ads/ads.h"
#include "platform/analytics/analytics.h"
#include "platform/core/ui.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace eng::testing {
namespace {

struct KeptEvents : Analytics {
    std::vector<std::pair<std::string, EventParams>> events;
    void check_dependencies(std::function<void(DependencyStatus)> done) override {
        done(DependencyStatus::Available);
    }
    void log_event(const std::string& n, const EventParams& p) override { events.push_back({n, p}); }
};

class DesktopReviewTest : public MainQueueTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the queue is emptied only if it is called
        // here.
        MainQueueTest::SetUp();
        tw->analytics = analytics;
    }
    ReviewFlow granted() {
        std::optional<ReviewFlow> flow;
        review->request_review_flow([&](std::optional<ReviewFlow> f, const std::string&) { flow = f; });
        drain_main_queue();
        EXPECT_TRUE(flow);
        // A fatal assertion cannot be used in a function that returns a value, so a missing flow
        // is recorded as a failure and a default one is returned.
        return flow.value_or(ReviewFlow{});
    }
    // Launches a granted flow; the outcome lands in `outcome` once the player answered.
    void launch() {
        review->launch_review_flow(granted(), [this](const std::string& e) { outcome = e; });
        tw->run_frames(1);
    }
    // Looks the sheet up afresh on each call, so no pointer outlives it. "Send" becomes the path
    // "Card/Send"; the result is null when the sheet is closed.
    Object* sheet(const char* path) {
        Object* root = tw->find_by_name(DesktopReview::kSheetName);
        return root ? root->find_child(std::string("Card/") + path) : nullptr;
    }
    void press(const char* path) {
        Object* o = sheet(path);
        // Leaves only this helper, not the calling test, which goes on with the failure recorded.
        ASSERT_NE(o, nullptr) << path;
        o->get_component<Button>()->press();
    }

    test::TestWorld tw;
    std::shared_ptr<KeptEvents> analytics = std::make_shared<KeptEvents>();
    // Declared after tw and therefore destroyed before it.
    std::unique_ptr<DesktopReview> review = make_desktop_review();
    // Empty until the player has answered, which keeps "no answer yet" apart from the empty string
    // that means success.
    std::optional<std::string> outcome;
};

TEST_F(DesktopReviewTest, SentReviewCompletesWithSuccessAndIsKeptAsAnEvent) {
    launch();
    ASSERT_TRUE(review->sheet_open());
    ASSERT_NE(sheet("Send"), nullptr);
    EXPECT_FALSE(sheet("Send")->get_component<Button>()->usable()) << "nothing to send before a star";
    // Pressing a button that is not usable must do nothing, so the sheet stays open.
    press("Send");
    EXPECT_TRUE(review->sheet_open());

    press("Star_4");
    EXPECT_EQ(sheet("Star_4")->get_component<Image>()->sprite.name, "star_yellow");
    EXPECT_EQ(sheet("Star_5")->get_component<Image>()->sprite.name, "star_grey");
    sheet("Comment")->get_component<InputField>()->set_text("Clear lessons");
    press("Send");
    tw->run_frames(1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "");
    EXPECT_FALSE(review->sheet_open());
    EXPECT_EQ(tw->find_by_name(DesktopReview::kSheetName), nullptr);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].first, "InAppReview");
    EXPECT_EQ(analytics->events[0].second, (EventParams{{"Stars", "4"}, {"Comment", "Clear lessons"}}));
}

TEST_F(DesktopReviewTest, DismissedSheetEndsWithAFailureCodeAndKeepsNothing) {
    launch();
    press("Star_2");
    press("NotNow");
    tw->run_frames(1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, kReviewDismissed);
    // A star was chosen before the dismissal, yet it must not be logged.
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_FALSE(review->sheet_open());
}

TEST_F(DesktopReviewTest, SheetOutlivesASceneLoad) {
    launch();
    // Replaces the scene while the sheet is up. The sheet and its pending callback must both
    // survive.
    tw->load_scene_now("Sandbox");
    tw->run_frames(1);
    ASSERT_TRUE(review->sheet_open());
    press("Star_5");
    press("Send");
    tw->run_frames(1);
    EXPECT_EQ(outcome, std::optional<std::string>(""));
}

TEST_F(DesktopReviewTest, FlowIsGoodForOneLaunch) {
    const ReviewFlow flow = granted();
    std::vector<std::string> done;
    review->launch_review_flow(flow, [&](const std::string& e) { done.push_back(e); });
    // Ends the first launch with the dismissed code. The flow is used up by then, so launching it
    // again is refused just like the number 999, which was never granted.
    review->dismiss();
    review->launch_review_flow(flow, [&](const std::string& e) { done.push_back(e); });
    review->launch_review_flow(ReviewFlow{999}, [&](const std::string& e) { done.push_back(e); });
    drain_main_queue();
    EXPECT_EQ(done, (std::vector<std::string>{kReviewDismissed, kReviewNoFlow, kReviewNoFlow}))
        << "the caller always hears the flow finished";
    EXPECT_EQ(log.lines_with("never granted or is used up").size(), 2u);
    // Refused launches are counted too.
    EXPECT_EQ(review->launches(), 3);
}

TEST_F(DesktopReviewTest, OfflineStoreRefusesTheRequest) {
    review->fail_requests_with("store unavailable");
    bool called = false;
    review->request_review_flow([&](std::optional<ReviewFlow> f, const std::string& e) {
        called = true;
        EXPECT_FALSE(f);
        EXPECT_EQ(e, "store unavailable");
    });
    drain_main_queue();
    EXPECT_TRUE(called);
    EXPECT_EQ(review->requests(), 1);
}

} // namespace
} // namespace eng::testing
