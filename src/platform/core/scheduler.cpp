/*
 * Runs delayed calls and coroutines for components once their time, frame or condition comes. tick
 * runs due calls first, then resumes due routines; end_of_frame resumes those waiting for that
 * point. An awaiter writes the wait into the routine's promise, where is_due reads it. Code run in
 * a pass may add or stop entries, so stopping only marks them, keeping indexes stable until
 * compact erases them.
 */
#include "platform/core/scheduler.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace eng {
namespace {
// Sums of frame times carry rounding; a wait that is due within this margin counts as due, so
// "1 s later" at 60 frames a second fires on frame 60, not 61.
constexpr double kDueEpsilon = 1e-5;
} // namespace

void WaitAwaiter::await_suspend(Routine::handle_type h) noexcept {
    auto& s = h.promise().state;
    const Time& t = World::current()->time();
    s.wait = kind;
    if (kind == WaitKind::Scaled)
        s.due = t.time + seconds;
    else if (kind == WaitKind::Realtime)
        s.due = t.real_time + seconds;
    // Stored for every kind, but only NextFrame reads it: a wait begun on frame 10 is due from
    // frame 11.
    s.frame = t.frame_count;
}

Scheduler::~Scheduler() {
    clear();
}

void Scheduler::clear() {
    for (auto& r : runs_)
        destroy_run(r);
    runs_.clear();
    calls_.clear();
}

void Scheduler::invoke(Component* owner, std::string name, float seconds, std::function<void()> fn) {
    calls_.push_back(
        {owner, owner->life(), std::move(name), world_.time().time + seconds, seq_++, std::move(fn)});
}

void Scheduler::cancel(const Component* owner, std::string_view name) {
    for (auto& c : calls_)
        if (c.owner == owner && (name.empty() || c.name == name)) c.dead = calls_died_ = true;
}

bool Scheduler::is_invoking(const Component* owner, std::string_view name) const {
    for (auto& c : calls_)
        if (!c.dead && c.owner == owner && (name.empty() || c.name == name) && c.life->alive) return true;
    return false;
}

void Scheduler::start(Component* owner, Routine r) {
    if (!r.valid()) return;
    runs_.push_back({owner, owner->life(), r.release()});
    // Run at once up to the first wait, as a routine start does.
    std::size_t i = runs_.size() - 1;
    // The routine may start others and so reallocate runs_, so the handle is resumed from a copy
    // and the entry is looked up again by index afterwards.
    Run copy = runs_[i];
    runs_[i].running = true;
    ++walking_;
    copy.h.resume();
    --walking_;
    Run& self = runs_[i];
    self.running = false;
    if (self.h.promise().state.done || self.kill) destroy_run(self);
}

void Scheduler::stop_routines(const Component* owner) {
    for (auto& r : runs_) {
        if (r.owner != owner || !r.h) continue;
        // A routine may stop its own owner's routines while it runs, and destroying a coroutine
        // that is not suspended is undefined. It is flagged, and whoever resumed it destroys it
        // afterwards.
        if (r.running)
            r.kill = true;
        else
            destroy_run(r);
    }
}

void Scheduler::drop_owner(const Component* owner) {
    cancel(owner, {});
    stop_routines(owner);
}

void Scheduler::destroy_run(Run& r) {
    if (r.h) r.h.destroy();
    // The slot stays with an empty handle, so indexes held by a running pass remain valid and a
    // second call destroys nothing.
    r.h = {};
    runs_ended_ = true;
}

bool Scheduler::is_due(const RoutineState& s) const {
    const Time& t = world_.time();
    switch (s.wait) {
    case WaitKind::Scaled:
        return t.time + kDueEpsilon >= s.due;
    case WaitKind::Realtime:
        return t.real_time + kDueEpsilon >= s.due;
    case WaitKind::NextFrame:
        return t.frame_count > s.frame;
    case WaitKind::Until:
        // An unset condition is never due.
        return s.ready && s.ready();
    case WaitKind::EndOfFrame:
        return false;
    case WaitKind::None:
        return true;
    }
    return false;
}

void Scheduler::tick() {
    if (calls_.empty() && runs_.empty()) return; // most frames of play plan nothing
    const double now = world_.time().time;
    // Planned calls due now, earliest first; ties in planning order.
    std::vector<std::size_t> due;
    for (std::size_t i = 0, n = calls_.size(); i < n; ++i) {
        auto& c = calls_[i];
        if (!c.dead && !c.life->alive) c.dead = calls_died_ = true;
        if (!c.dead && now + kDueEpsilon >= c.due) due.push_back(i);
    }
    // Calls due at 1.0 (seq 5), 0.5 (seq 7) and 1.0 (seq 3) run as seq 7, 3, 5.
    std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        return calls_[a].due != calls_[b].due ? calls_[a].due < calls_[b].due : calls_[a].seq < calls_[b].seq;
    });
    ++walking_;
    for (std::size_t i : due) {
        // An earlier call in this pass may have cancelled this one or ended its owner.
        if (calls_[i].dead || !calls_[i].life->alive) continue;
        // Marked before it runs, so is_invoking no longer reports it and the function can plan
        // itself again under the same name.
        calls_[i].dead = calls_died_ = true;
        auto fn = std::move(calls_[i].fn);
        fn(); // may plan more calls: they go to the end and wait for the next pass
    }
    --walking_;

    // A routine started by one of the calls above is already in the list, and is resumed here if
    // its wait is due, such as one of zero seconds.
    resume_routines([this](const RoutineState& s) { return is_due(s); });
}

void Scheduler::end_of_frame() {
    if (runs_.empty()) return;
    resume_routines([](const RoutineState& s) { return s.wait == WaitKind::EndOfFrame; });
}

void Scheduler::resume_routines(const std::function<bool(const RoutineState&)>& due) {
    // Routines started while resuming others are appended and wait for the next pass.
    for (std::size_t i = 0, n = runs_.size(); i < n; ++i) {
        if (!runs_[i].h) continue;
        if (!runs_[i].life->alive) {
            destroy_run(runs_[i]);
            continue;
        }
        if (!due(runs_[i].h.promise().state)) continue;
        auto h = runs_[i].h;
        runs_[i].running = true;
        h.promise().state.wait = WaitKind::None;
        ++walking_;
        h.resume();
        --walking_;
        Run& r = runs_[i]; // the vector may have grown while the routine ran
        r.running = false;
        if (r.h.promise().state.done || r.kill) destroy_run(r);
    }
    compact();
}

void Scheduler::compact() {
    // A pass nested inside a running call or routine must not shift entries the outer pass still
    // addresses by index.
    if (walking_) return;
    if (calls_died_) std::erase_if(calls_, [](const Call& c) { return c.dead; }), calls_died_ = false;
    if (runs_ended_) std::erase_if(runs_, [](const Run& r) { return !r.h; }), runs_ended_ = false;
}

std::size_t Scheduler::planned_count() const {
    return std::count_if(calls_.begin(), calls_.end(),
                         [](const Call& c) { return !c.dead && c.life->alive; });
}
std::size_t Scheduler::routine_count() const {
    return std::count_if(runs_.begin(), runs_.end(), [](const Run& r) { return bool(r.h); });
}

} // namespace eng
