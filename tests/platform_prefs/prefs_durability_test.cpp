// Saved data survives the process dying at any moment, and a failing disk loses nothing that is still
// in memory.
#include "platform/prefs/prefs.h"
#include "prefs_test_support.h"
#include "support/file_size_cap.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace prefs_test {
namespace {

using test::FileSizeCap;

bool mentions(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

// Frames as the game runs them (60 a second) for as long as the durability promise allows a write to wait.
void run_frames_for_durability_bound(PrefStore& store) {
    constexpr auto frame = std::chrono::microseconds(16667);
    const auto until = std::chrono::steady_clock::now() + PrefStore::kDurableWithin;
    while (std::chrono::steady_clock::now() < until) {
        store.end_frame();
        std::this_thread::sleep_for(frame);
    }
    store.end_frame();
}

TEST(PrefDurability, FrameWritesAreOnDiskWithinTheDurabilityBound) {
    ScratchDir scratch(Backing::Memory);
    const std::string path = scratch.file(store_name);
    auto game = PrefStore::open(path);
    game->set_int("credit", 1500);
    game->set_string("user_name", "Ali");
    game->end_frame();
    run_frames_for_durability_bound(*game);
    // A second reader sees only what is committed; the game's store is neither flushed nor closed.
    auto other = PrefStore::open(path);
    EXPECT_EQ(other->get_int("credit"), 1500);
    EXPECT_EQ(other->get_string("user_name"), "Ali");
}

// A game that wrote nothing for a while lets the writer fall asleep (after about a second); the first
// write after that must still be committed in time.
TEST(PrefDurability, FirstWriteAfterALongPauseIsCommittedInTime) {
    constexpr auto pause = std::chrono::milliseconds(1500);
    ScratchDir scratch(Backing::Memory);
    const std::string path = scratch.file(store_name);
    auto game = PrefStore::open(path);
    game->set_int("coins", 1);
    game->end_frame();
    std::this_thread::sleep_for(pause);
    game->end_frame();
    game->set_int("coins", 2);
    game->end_frame();
    run_frames_for_durability_bound(*game);
    EXPECT_EQ(PrefStore::open(path)->get_int("coins"), 2);
}

// --- killed at random moments -------------------------------------------------------------------------

// Every frame rewrites the same keys of all three types with values derived from the frame number, plus
// one key of its own, so the state on disk tells exactly which frames were committed.
constexpr int burst_keys = 40;

std::string text_for(int frame) {
    return "frame " + std::to_string(frame) + " 'quoted' \"q\" \xc3\xbc;--";
}

void write_frame(PrefStore& store, int frame) {
    store.set_int("frame", -1); // overwritten within the frame: only the last write may reach the disk
    for (int i = 0; i < burst_keys; ++i)
        store.set_int("burst_" + std::to_string(i), frame * (i + 1));
    store.set_int("negative", -frame);
    store.set_float("half", static_cast<float>(frame) * 0.5f);
    store.set_float("third", static_cast<float>(frame) / 3.0f);
    store.set_string("text", text_for(frame));
    store.set_string("Text", std::to_string(-frame));
    if (frame % 2 == 0)
        store.set_int("mixed", frame);
    else
        store.set_string("mixed", std::to_string(frame));
    store.set_int("at_" + std::to_string(frame), frame);
    store.set_int("frame", frame);
}

// Empty if the store holds exactly the state after `frame` with every earlier frame's own key, else the
// first difference.
std::string check_state(const PrefStore& store, int frame) {
    auto differs = [](const std::string& key) { return "wrong value of \"" + key + "\""; };
    for (int i = 0; i < burst_keys; ++i)
        if (store.get_int("burst_" + std::to_string(i)) != frame * (i + 1))
            return differs("burst_" + std::to_string(i));
    if (frame == 0) return {};
    if (store.get_int("negative") != -frame) return differs("negative");
    if (store.get_float("half") != static_cast<float>(frame) * 0.5f) return differs("half");
    if (store.get_float("third") != static_cast<float>(frame) / 3.0f) return differs("third");
    if (store.get_string("text") != text_for(frame)) return differs("text");
    if (store.get_string("Text") != std::to_string(-frame)) return differs("Text");
    if (frame % 2 == 0 ? store.get_int("mixed") != frame : store.get_string("mixed") != std::to_string(frame))
        return differs("mixed");
    for (int f = 1; f <= frame; ++f)
        if (store.get_int("at_" + std::to_string(f)) != f) return differs("at_" + std::to_string(f));
    return {};
}

// What the frame loop reports after each end_frame(): the frame that just ended, when (the monotonic
// clock, the same in every process), and how long the process's threads had waited for a processor so
// far (read just before the time, so the wait counted from this frame on is never too small).
struct FrameEnd {
    std::int32_t frame;
    std::int64_t ended_ns;
    std::int64_t waited_ns;
};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds the threads of process `pid` have spent ready to run but waiting for a processor, summed
// (the kernel's run delay); 0 where the kernel does not count it, which leaves the check at its strictest.
// The promise holds for a game that gets to run: a frame loop or writer kept off the processors by a
// busy machine cannot end frames or commit, and that time is not the store's.
std::int64_t waited_for_processor_ns(pid_t pid) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        std::int64_t on_cpu = 0, waited = 0;
        if (in >> on_cpu >> waited) total += waited;
    }
    return total;
}

// Runs frames at 60 a second until killed, reporting each frame's end.
[[noreturn]] void run_frames(const std::string& path, int report_fd) {
    eng::log_set_quiet(true);
    auto store = PrefStore::open(path);
    auto next = std::chrono::steady_clock::now();
    for (std::int32_t frame = store->get_int("frame") + 1;; ++frame) {
        write_frame(*store, frame);
        store->end_frame();
        const std::int64_t waited = waited_for_processor_ns(getpid());
        const FrameEnd end{frame, now_ns(), waited};
        if (write(report_fd, &end, sizeof end) != sizeof end) _exit(1);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

// Every fourth kill comes at a random moment from the start of the process (while the store opens or
// makes its first commit); the others at a random moment after the first frame ended, so how long a busy
// machine takes to start a process does not decide how many kills find frames old enough to check.
// The process is stopped first and killed once stopped, so what is on disk at the kill is what was there
// when its threads stopped, and their time spent waiting for a processor is known up to that moment. A
// frame must be on disk when it ended at least the bound before the stop, not counting that waiting.
TEST(PrefDurability, KilledAtRandomMomentsLosesNoWriteOlderThanTheDurabilityBound) {
    constexpr int kills = 40;
    // Kills that found a frame old enough to check, at the least: on a busy machine, where the waiting
    // pushes frames out of reach more often, more kills are made to reach them, up to a limit.
    constexpr int runs_to_check = kills / 4;
    constexpr int most_kills = 4 * kills;
    constexpr int longest_start_ms = 300;
    constexpr int longest_run_ms = 1000;
    const std::int64_t bound_ns = std::chrono::nanoseconds(PrefStore::kDurableWithin).count();
    ScratchDir scratch(Backing::Memory);
    const std::string path = scratch.file(store_name);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> start_ms(0, longest_start_ms);
    std::uniform_int_distribution<int> run_ms(0, longest_run_ms);
    std::int32_t required = 0; // newest frame that ended at least the bound before a kill
    int runs_with_progress = 0;

    std::int64_t waited_ns = 0, ran_ns = 0; // by the frame loops, from their first frame to their stop
    int kill_no = 0;
    for (; kill_no < most_kills && (kill_no < kills || runs_with_progress < runs_to_check); ++kill_no) {
        SCOPED_TRACE("kill " + std::to_string(kill_no));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            run_frames(path, fds[1]);
        }
        close(fds[1]);
        std::vector<FrameEnd> ends;
        FrameEnd end;
        if (kill_no % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(start_ms(random)));
        } else {
            ASSERT_EQ(read(fds[0], &end, sizeof end), static_cast<ssize_t>(sizeof end)) << "no first frame";
            ends.push_back(end);
            std::this_thread::sleep_for(std::chrono::milliseconds(run_ms(random)));
        }
        ASSERT_EQ(kill(child, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the frame loop stopped by itself";
        const std::int64_t stopped_ns = now_ns();
        const std::int64_t waited_at_stop_ns = waited_for_processor_ns(child);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        while (read(fds[0], &end, sizeof end) == sizeof end)
            ends.push_back(end);
        close(fds[0]);
        const std::int32_t before = required;
        std::int64_t required_ended_ns = 0, required_waited_ns = 0; // of a frame this run made required
        for (const FrameEnd& e : ends) {
            const std::int64_t waited_since_ns = std::max<std::int64_t>(0, waited_at_stop_ns - e.waited_ns);
            if (e.ended_ns + bound_ns + waited_since_ns <= stopped_ns && e.frame > required) {
                required = e.frame;
                required_ended_ns = e.ended_ns;
                required_waited_ns = waited_since_ns;
            }
        }
        if (required > before) ++runs_with_progress;
        if (!ends.empty()) {
            waited_ns += waited_at_stop_ns - ends.front().waited_ns;
            ran_ns += stopped_ns - ends.front().ended_ns;
        }

        LogRecorder log;
        auto store = PrefStore::open(path);
        ASSERT_TRUE(log.lines().empty()) << "reopening after a kill: " << log.lines().front();
        ASSERT_TRUE(scratch.names_starting(aside_prefix).empty());
        const int stored = store->get_int("frame");
        const std::string age = required_ended_ns == 0
                                    ? "saved by an earlier run"
                                    : "ended " + std::to_string((stopped_ns - required_ended_ns) / 1000000) +
                                          " ms before the kill, " +
                                          std::to_string(required_waited_ns / 1000000) +
                                          " ms of it waiting for a processor,";
        ASSERT_GE(stored, required) << "frame " << required << " " << age << " is missing";
        // Frames are committed whole and in order: the state is exactly that after some frame.
        ASSERT_EQ(check_state(*store, stored), "") << "after frame " << stored;
    }
    // Guards against a run where every kill came too early and nothing was tested: about half the kills
    // come more than the bound after a first frame.
    EXPECT_GE(runs_with_progress, runs_to_check)
        << kill_no << " kills; the frame loops waited for a processor " << waited_ns / 1000000 << " ms of "
        << ran_ns / 1000000 << " ms";
    EXPECT_GT(required, kills);
}

// --- a disk that refuses writes ------------------------------------------------------------------------

// A store with one value safely on disk before the disk starts refusing writes.
std::unique_ptr<PrefStore> open_with_a_saved_value(const std::string& path) {
    auto store = PrefStore::open(path);
    store->set_int("saved_before", 1);
    store->flush();
    return store;
}

TEST(PrefDurability, FailedWritesStayInMemoryAndAreRetriedEveryFrame) {
    constexpr rlim_t cap_bytes = 1 << 20;
    const std::string big(4 << 20, 'x'); // cannot fit under the cap
    ScratchDir scratch;
    const std::string path = scratch.file(store_name);
    LogRecorder log;
    {
        auto store = open_with_a_saved_value(path);
        FileSizeCap cap(cap_bytes);
        store->set_string("user_name", big);
        store->set_int("credit", 5);
        store->end_frame();
        store->flush();
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(mentions(log.lines()[0], path)) << log.lines()[0];
        EXPECT_EQ(store->get_string("user_name"), big);
        EXPECT_EQ(store->get_int("credit"), 5);

        // Still failing: retried each frame without a new line each time; newer writes replace queued ones.
        store->set_int("credit", 6);
        for (int frame = 0; frame < 5; ++frame)
            store->end_frame();
        store->flush();
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(store->get_int("credit"), 6);

        cap.lift();
        store->end_frame();
        store->flush();
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(mentions(log.lines()[1], "works again")) << log.lines()[1];
    }
    auto reopened = PrefStore::open(path);
    EXPECT_EQ(reopened->get_int("saved_before"), 1);
    EXPECT_EQ(reopened->get_int("credit"), 6);
    EXPECT_EQ(reopened->get_string("user_name").size(), big.size());
    EXPECT_EQ(log.lines().size(), 2u);
}

// Closing while the disk still refuses writes reports what was lost instead of hanging or crashing.
TEST(PrefDurability, ClosingWhileWritesFailSaysWhatIsLost) {
    ScratchDir scratch;
    const std::string path = scratch.file(store_name);
    LogRecorder log;
    {
        auto store = open_with_a_saved_value(path);
        FileSizeCap cap(1 << 20);
        store->set_string("user_name", std::string(4 << 20, 'x'));
        store.reset();
    }
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(mentions(log.lines()[1], "could not be saved")) << log.lines()[1];
    auto reopened = PrefStore::open(path);
    EXPECT_EQ(reopened->get_int("saved_before"), 1);
    EXPECT_FALSE(reopened->has_key("user_name"));
}

} // namespace
} // namespace prefs_test
