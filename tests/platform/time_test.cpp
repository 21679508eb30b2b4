/*
 * Drives a test world through frames of chosen length and checks when planned calls, coroutine
 * routines and fixed steps run. The component under test writes a word through a global pointer
 * into the fixture's log, so each test compares what happened, and in what order, as a list of
 * strings. Game time moves only while a test runs frames, which makes the moments exact. Scaled
 * time, real time, cancelling, destroying and switching off are each checked against that log.
 */
#include <gtest/gtest.h>

#include "support/test_world.h"

namespace {

// Points at the running fixture's log and is null outside it; note() then drops its words, so
// calls made while the world is torn down write nothing.
std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

struct Timed : eng::Component {
    int steps = 0;
    void fixed_update() override { ++steps; }
    void ping() { note("ping"); }
    static void describe(eng::Describe<Timed>& d) { d.op("ping", &Timed::ping); }

    eng::Routine scaled(float s) {
        co_await eng::wait(s);
        note("scaled");
    }
    eng::Routine realtime(float s) {
        co_await eng::wait_realtime(s);
        note("real");
    }
    eng::Routine frames() {
        note("f0");
        co_await eng::next_frame();
        note("f1");
        co_await eng::end_of_frame();
        note("eof");
    }
    // The parameter is a copy, yet the test resolves its own Async, so copies must share one
    // result.
    eng::Routine awaiting(eng::Async<int> a) {
        int v = co_await a;
        note("got " + std::to_string(v));
    }
};

struct Scheduling : ::testing::Test {
    std::vector<std::string> log;
    test::TestWorld tw;
    Timed* t = nullptr;
    Scheduling() {
        eng::registry().add<Timed>("Timed");
        g_log = &log;
        t = tw->create_object("timed")->add_component<Timed>();
    }
    ~Scheduling() override { g_log = nullptr; }
};

TEST_F(Scheduling, PlannedCallFiresOnTheFrameItIsDue) {
    // The expectations fit frames of 1/60 s: after 59 of them about 0.983 s has passed, and the
    // 60th makes the call due.
    t->invoke("ping", 1.0f);
    tw->run_frames(59);
    EXPECT_TRUE(log.empty());
    tw->frame(1.0f / 60);
    EXPECT_EQ(log, std::vector<std::string>{"ping"});
}

TEST_F(Scheduling, CancelAndRestartByName) {
    t->invoke("ping", 0.5f);
    t->cancel_invoke("ping");
    tw->run_for(1.0f);
    EXPECT_TRUE(log.empty());
    t->invoke("hold", 3.0f, [] { note("hold"); });
    tw->run_for(2.0f);
    t->cancel_invoke("hold"); // restart: the 3 s count again from now
    t->invoke("hold", 3.0f, [] { note("hold"); });
    // By now 4 s have passed since the first call was planned, so a cancel that failed would show
    // here; the second call is only 2 s old and fires in the next run, at 3.05 s.
    tw->run_for(2.0f);
    EXPECT_TRUE(log.empty());
    tw->run_for(1.05f);
    EXPECT_EQ(log, std::vector<std::string>{"hold"});
}

TEST_F(Scheduling, TimeScaleZeroHoldsScaledTimeAndPhysicsButNotRealTime) {
    t->invoke("ping", 1.0f);
    t->start_routine(t->scaled(1.0f));
    t->start_routine(t->realtime(1.0f));
    tw->run_for(0.5f);
    int steps_before = t->steps;
    tw->time().time_scale = 0;
    // Scaled waits stand at 0.5 s throughout this run, while the real-time wait passes its 1 s;
    // the later 0.55 s brings the scaled ones to 1.05 s.
    tw->run_for(5.0f);
    EXPECT_EQ(log, std::vector<std::string>{"real"});
    EXPECT_EQ(t->steps, steps_before);
    tw->time().time_scale = 1;
    tw->run_for(0.55f);
    EXPECT_EQ(log, (std::vector<std::string>{"real", "ping", "scaled"}));
    EXPECT_GT(t->steps, steps_before);
}

TEST_F(Scheduling, FrameWaitsAndAsyncResults) {
    eng::Async<int> answer;
    t->start_routine(t->frames());
    t->start_routine(t->awaiting(answer));
    EXPECT_EQ(log, std::vector<std::string>{"f0"}); // runs at once up to the first wait
    tw->frame(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"f0", "f1", "eof"}));
    // Frames without an answer must leave the awaiting routine suspended; it resumes in the frame
    // after resolve().
    tw->run_frames(3);
    answer.resolve(42);
    tw->frame(0.02f);
    EXPECT_EQ(log.back(), "got 42");
}

TEST_F(Scheduling, FrameTimeCapAndStepCap) {
    tw->frame(1.0f); // a one-second hitch counts as a third of a second of game time
    EXPECT_NEAR(tw->time().time, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(tw->time().real_time, 1.0, 1e-6);
    EXPECT_EQ(t->steps, 8); // 16 steps were due; at most 8 a frame
}

TEST_F(Scheduling, DestroyingTheObjectDropsItsCallsAndRoutines) {
    t->invoke("ping", 0.1f);
    t->start_routine(t->scaled(0.1f));
    tw->destroy(&t->object());
    tw->run_for(1.0f);
    EXPECT_TRUE(log.empty());
    // Zero counts show that the entries are gone from the scheduler, not merely skipped when due.
    EXPECT_EQ(tw->scheduler().planned_count(), 0u);
    EXPECT_EQ(tw->scheduler().routine_count(), 0u);
}

TEST_F(Scheduling, SwitchingTheObjectOffEndsRoutinesButNotPlannedCalls) {
    t->invoke("ping", 0.1f);
    t->start_routine(t->scaled(0.1f));
    t->object().set_active(false);
    tw->run_for(0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"ping"});
}

} // namespace
