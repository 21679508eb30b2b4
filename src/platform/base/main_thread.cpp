#include "platform/base/main_thread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace eng {
namespace {
std::mutex g_mutex;
std::vector<std::function<void()>> g_tasks;
// Whether g_tasks may hold something: most frames nothing was posted, and the drain then skips the lock.
// Set and cleared under the lock; a task posted just as the drain looks waits for the next frame, as
// it would had the drain taken the lock a moment before the post.
std::atomic<bool> g_posted{false};
} // namespace

void post_to_main(std::function<void()> task) {
    std::lock_guard lock(g_mutex);
    g_tasks.push_back(std::move(task));
    g_posted.store(true, std::memory_order_release);
}

void drain_main_queue() {
    if (!g_posted.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(g_mutex);
        tasks.swap(g_tasks);
        g_posted.store(false, std::memory_order_relaxed);
    }
    for (auto& t : tasks)
        t();
}

} // namespace eng
