// Timed routines written as C++20 coroutines. A component starts one with start_routine(); inside it
// waits with
//     co_await wait(1.0f);            // scaled game time (held while the time scale is 0)
//     co_await wait_realtime(2.0f);   // real time
//     co_await next_frame();
//     co_await end_of_frame();
//     auto r = co_await some_async;   // an Async<T> resolved on the main thread
// The scheduler resumes routines after the frame's per-frame step; a routine ends with its body or when
// its component is destroyed or its object switched off.
#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eng {

class Scheduler;

enum class WaitKind { None, Scaled, Realtime, NextFrame, EndOfFrame, Until };

struct RoutineState {
    WaitKind wait = WaitKind::None;
    double due = 0;              // seconds on the clock the wait counts
    std::uint64_t frame = 0;     // for NextFrame
    std::function<bool()> ready; // for Until
    bool done = false;
};

class Routine {
public:
    struct promise_type {
        RoutineState state;
        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            state.done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using handle_type = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(handle_type h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    handle_type release() { return std::exchange(h_, {}); }
    bool valid() const { return bool(h_); }

private:
    handle_type h_;
};

// Awaitables. Each records what the routine waits for; the scheduler decides when to resume.
struct WaitAwaiter {
    WaitKind kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) noexcept;
    void await_resume() const noexcept {}
};
inline WaitAwaiter wait(float seconds) {
    return {WaitKind::Scaled, seconds};
}
inline WaitAwaiter wait_realtime(float seconds) {
    return {WaitKind::Realtime, seconds};
}
inline WaitAwaiter next_frame() {
    return {WaitKind::NextFrame, 0};
}
inline WaitAwaiter end_of_frame() {
    return {WaitKind::EndOfFrame, 0};
}

struct UntilAwaiter {
    std::function<bool()> ready;
    bool await_ready() const { return ready(); }
    void await_suspend(Routine::handle_type h) noexcept {
        h.promise().state.wait = WaitKind::Until;
        h.promise().state.ready = ready;
    }
    void await_resume() const noexcept {}
};
inline UntilAwaiter wait_until(std::function<bool()> ready) {
    return {std::move(ready)};
}

// A result that arrives later on the main thread (a web request, an ad answer). The producer calls
// resolve() on the main thread; an awaiting routine resumes in the next scheduler pass.
template <class T> class Async {
public:
    Async() : state_(std::make_shared<std::optional<T>>()) {}
    void resolve(T value) const { *state_ = std::move(value); }
    bool ready() const { return state_->has_value(); }
    const T& value() const { return **state_; }

    bool await_ready() const { return ready(); }
    void await_suspend(Routine::handle_type h) const {
        auto s = state_;
        h.promise().state.wait = WaitKind::Until;
        h.promise().state.ready = [s] { return s->has_value(); };
    }
    T await_resume() const { return **state_; }

private:
    std::shared_ptr<std::optional<T>> state_;
};

} // namespace eng
