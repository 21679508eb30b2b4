#include "test_helpers.h"

#include "platform/ads/ads.h"

#include <gtest/gtest.h>

namespace eng::testing {
namespace {

class DesktopReviewTest : public MainQueueTest {
protected:
    std::unique_ptr<DesktopReview> review = make_desktop_review();
};

TEST_F(DesktopReviewTest, FlowIsGrantedThenLaunchedOnTheMainQueue) {
    std::optional<ReviewFlow> flow;
    std::string error = "unset";
    review->request_review_flow([&](std::optional<ReviewFlow> f, const std::string& e) {
        flow = f;
        error = e;
    });
    EXPECT_FALSE(flow);
    drain_main_queue();
    ASSERT_TRUE(flow);
    EXPECT_EQ(error, "");
    EXPECT_EQ(review->requests(), 1);

    bool done = false;
    review->launch_review_flow(*flow, [&] { done = true; });
    EXPECT_FALSE(done);
    drain_main_queue();
    EXPECT_TRUE(done);
    EXPECT_EQ(review->launches(), 1);
    EXPECT_EQ(log.lines_with("nothing opens").size(), 1u);
}

TEST_F(DesktopReviewTest, FlowIsGoodForOneLaunch) {
    std::optional<ReviewFlow> flow;
    review->request_review_flow([&](std::optional<ReviewFlow> f, const std::string&) { flow = f; });
    drain_main_queue();
    ASSERT_TRUE(flow);
    int done = 0;
    review->launch_review_flow(*flow, [&] { ++done; });
    review->launch_review_flow(*flow, [&] { ++done; });
    review->launch_review_flow(ReviewFlow{999}, [&] { ++done; });
    drain_main_queue();
    EXPECT_EQ(done, 3) << "the caller always hears the flow finished";
    EXPECT_EQ(log.lines_with("never granted or is used up").size(), 2u);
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
