// The watchdog runs on its own thread, so these tests wait for its log lines with a generous limit
// rather than for a fixed time; the thresholds are short so the waits stay short.
#include "test_helpers.h"

#include "platform/bridge/bridge.h"

#include <gtest/gtest.h>

namespace eng::testing {
namespace {

// The tests match these pieces of the log text. If the wording of the log changes, the waits fail,
// but the checks that no stall was logged would still pass, so change both together.
constexpr const char* stall_line = "has not finished a frame";
constexpr const char* recovery_line = "running frames again";

class WatchdogTest : public ::testing::Test {
protected:
    // The default test stall of 0.6 s is three times the 0.2 s threshold, which leaves the
    // watchdog's thread room to notice it.
    void SetUp() override {
        bridge_clear();
        register_desktop_bridge(
            {.data_dir = dir.str(), .watchdog_threshold = 0.2f, .watchdog_test_stall = 0.6f});
    }
    // Stops the watchdog before log and dir are destroyed, since fixture members outlive TearDown.
    // The threshold is set through a free function and not held in the fixture, so the default is
    // put back for whichever test runs next.
    void TearDown() override {
        watchdog_stop();
        bridge_clear();
        watchdog_set_threshold(DesktopBridgeSettings{}.watchdog_threshold);
    }
    static void tick_for(std::chrono::milliseconds total) {
        const auto until = std::chrono::steady_clock::now() + total;
        while (std::chrono::steady_clock::now() < until) {
            watchdog_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    LogCapture log;
    ScratchDir dir;
};

TEST_F(WatchdogTest, StalledMainThreadIsReportedOnceAndItsRecoveryToo) {
    ASSERT_EQ(call_static(kWatchdogClass, "create"), "");
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    EXPECT_TRUE(watchdog_running());
    watchdog_tick();
    ASSERT_EQ(call_static(kWatchdogClass, "generateANROnMainThreadTEST", {"0.8"}), "");
    EXPECT_TRUE(log.wait_for(stall_line)) << "the stall went unnoticed";
    // The recovery line is expected only once ticks arrive again, so a few frames are run before
    // waiting for it.
    tick_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(log.wait_for(recovery_line));
    // Counted after the recovery line, when the stall is over, so a second report of the same
    // stall would be included.
    EXPECT_EQ(log.lines_with(stall_line).size(), 1u) << "one stall, one report";
    const auto stall = log.lines_with(stall_line).front();
    EXPECT_NE(stall.find("ANRSupervisor"), std::string::npos) << stall;
    EXPECT_NE(stall.find("limit 0.2 s"), std::string::npos) << stall;
}

TEST_F(WatchdogTest, DefaultTestStallComesFromTheSettings) {
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    watchdog_tick();
    ASSERT_EQ(call_static(kWatchdogClass, "generateANROnMainThreadTEST"), "");
    EXPECT_TRUE(log.wait_for(stall_line));
}

TEST_F(WatchdogTest, SilentWhileTheFrameLoopTicks) {
    // Ticks every 5 ms against half a second: a busy test machine cannot make that look like a stall.
    watchdog_set_threshold(0.5f);
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    // This is three times the 0.5 s threshold, long enough for a watchdog that ignored the ticks
    // to report.
    tick_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(call_static(kWatchdogClass, "stop"), "");
    EXPECT_TRUE(log.lines_with(stall_line).empty());
    EXPECT_FALSE(watchdog_running());
}

TEST_F(WatchdogTest, StoppedWatchdogSaysNothing) {
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    ASSERT_EQ(call_static(kWatchdogClass, "stop"), "");
    // The stall is longer than the 0.2 s threshold, so a watchdog still running would have had
    // something to report.
    ASSERT_EQ(call_static(kWatchdogClass, "generateANROnMainThreadTEST", {"0.5"}), "");
    EXPECT_TRUE(log.lines_with(stall_line).empty());
}

TEST_F(WatchdogTest, StartTwiceRunsOneWatchdogAndItCanStartAgainAfterStop) {
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    // One stop must be enough after two starts.
    watchdog_stop();
    EXPECT_FALSE(watchdog_running());
    ASSERT_EQ(call_static(kWatchdogClass, "start"), "");
    EXPECT_TRUE(watchdog_running());
    watchdog_tick();
    ASSERT_EQ(call_static(kWatchdogClass, "generateANROnMainThreadTEST", {"0.6"}), "");
    EXPECT_TRUE(log.wait_for(stall_line));
}

TEST_F(WatchdogTest, BadStallOrThresholdIsRefusedWithALine) {
    // Covers text, a negative, a huge number, nothing at all and a number with a unit after it. A
    // refusal is nullopt, while an accepted call answers with an empty string.
    for (const char* bad : {"soon", "-1", "1e9", "", "2s"}) {
        log.clear();
        EXPECT_EQ(call_static(kWatchdogClass, "generateANROnMainThreadTEST", {bad}), std::nullopt) << bad;
        EXPECT_EQ(log.lines_with("generateANROnMainThreadTEST").size(), 1u) << bad;
    }
    log.clear();
    // Zero is refused like a negative threshold, and each call logs its own line, hence two.
    watchdog_set_threshold(-1);
    watchdog_set_threshold(0);
    EXPECT_EQ(log.lines_with("not a positive time").size(), 2u);
}

} // namespace
} // namespace eng::testing
