// The main-thread watchdog. A frozen frame loop looks to the player like a crashed game; on a phone the
// system would kill it. Here a thread notices the freeze and says so in the device log, which is what a
// bug report needs.
#include "platform/bridge/bridge.h"

#include "platform/base/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;

// How often the thread looks, as a share of the threshold, so a stall is reported soon after it
// crosses the threshold without the thread waking needlessly often.
constexpr double kPollsPerThreshold = 4.0;
constexpr double kMinPollSeconds = 0.005;
constexpr double kMaxPollSeconds = 0.25;
constexpr float kDefaultThresholdSeconds = 5.0f;

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

class Watchdog {
public:
    ~Watchdog() { stop(); }

    // The frame loop only counts its frames: reading the clock every frame cost more than the rest of
    // the frame's own bookkeeping. The thread notes the time at which it first sees the count move, so
    // what it measures is late by at most one of its polls (a quarter of the threshold, at most 0.25 s).
    void tick() { ticks_.store(ticks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

    void set_threshold(float seconds) {
        if (!std::isfinite(seconds) || seconds <= 0) {
            log_line("ANRSupervisor: threshold " + std::to_string(seconds) +
                     " s is not a positive time; kept " + seconds_text(threshold_.load()) + " s");
            return;
        }
        threshold_.store(seconds, std::memory_order_relaxed);
    }

    void create() {
        std::lock_guard lock(mutex_);
        created_ = true;
        tick();
    }

    void start() {
        std::lock_guard lock(mutex_);
        if (!created_) {
            created_ = true;
            tick();
        }
        if (thread_.joinable()) return;
        stopping_ = false;
        tick();
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            t = std::move(thread_);
        }
        wake_.notify_all();
        if (t.joinable()) t.join();
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

private:
    void run() {
        bool stalled = false;
        Clock::rep stall_from = 0; // the last tick before the stall
        // The count last seen and when it was first seen: a tick's time to within a poll. The thread
        // starts just after its start ticked.
        std::uint64_t seen_ticks = ticks_.load(std::memory_order_relaxed);
        Clock::rep last = Clock::now().time_since_epoch().count();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const double threshold = threshold_.load(std::memory_order_relaxed);
            const double poll = std::clamp(threshold / kPollsPerThreshold, kMinPollSeconds, kMaxPollSeconds);
            wake_.wait_for(lock, std::chrono::duration<double>(poll), [this] { return stopping_; });
            if (stopping_) break;

            const Clock::rep now = Clock::now().time_since_epoch().count();
            const std::uint64_t ticks = ticks_.load(std::memory_order_relaxed);
            if (ticks != seen_ticks) seen_ticks = ticks, last = now;
            const double since = std::chrono::duration<double>(Clock::duration(now - last)).count();
            std::string line;
            if (!stalled && since > threshold) {
                stalled = true;
                stall_from = last;
                line = "ANRSupervisor: the main thread has not finished a frame for " + seconds_text(since) +
                       " s (limit " + seconds_text(threshold) + " s); the game is not responding";
            } else if (stalled && last != stall_from) {
                stalled = false;
                const double stall =
                    std::chrono::duration<double>(Clock::duration(last - stall_from)).count();
                line = "ANRSupervisor: the main thread is running frames again after a stall of " +
                       seconds_text(stall) + " s";
            }
            if (!line.empty()) {
                // Not under our lock: a log sink may well ask the watchdog something.
                lock.unlock();
                log_line(line);
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool created_ = false;
    bool stopping_ = false;
    std::atomic<std::uint64_t> ticks_{0};
    std::atomic<float> threshold_{kDefaultThresholdSeconds};
};

Watchdog& watchdog() {
    static Watchdog w;
    return w;
}

} // namespace

void watchdog_tick() {
    watchdog().tick();
}
void watchdog_set_threshold(float seconds) {
    watchdog().set_threshold(seconds);
}
void watchdog_create() {
    watchdog().create();
}
void watchdog_start() {
    watchdog().start();
}
void watchdog_stop() {
    watchdog().stop();
}
bool watchdog_running() {
    return watchdog().running();
}

} // namespace eng
