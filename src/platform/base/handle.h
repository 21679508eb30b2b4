// References to objects and components that know whether their target still lives. A handle to a
// destroyed target reads as empty, so game code can test "a live instance" the way the rules say.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace eng {

// How many lives (objects' and components') have ended in the process so far. A life that ends grows
// it, so while it keeps the value a handle saw its target alive at, that target is alive still.
inline std::atomic<std::uint64_t> g_lives_ended{0};

struct LifeToken {
    bool alive = true;
    // The one way a life ends: the count grows with it, before any handle can look again.
    void end() {
        alive = false;
        g_lives_ended.fetch_add(1, std::memory_order_relaxed);
    }
};

template <class T> class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target, std::shared_ptr<LifeToken> life) : target_(target), life_(std::move(life)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& o) : target_(o.raw()), life_(o.life()) {}
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;
    // A handle moved from has no life token left: it must look again (and find nothing).
    Handle(Handle&& o) noexcept : target_(o.target_), life_(std::move(o.life_)), seen_alive_at_(o.seen_alive_at_) {
        o.seen_alive_at_ = kNever;
    }
    Handle& operator=(Handle&& o) noexcept {
        target_ = o.target_, life_ = std::move(o.life_), seen_alive_at_ = o.seen_alive_at_;
        o.seen_alive_at_ = kNever;
        return *this;
    }

    // Components read their handles every frame, and after the physics step each life token read is a
    // cache miss of its own: a handle that found its target alive answers from its own memory until
    // some life ends anywhere.
    T* get() const {
        const std::uint64_t ended = g_lives_ended.load(std::memory_order_relaxed);
        if (seen_alive_at_ == ended) return target_;
        if (!life_ || !life_->alive) return nullptr;
        seen_alive_at_ = ended;
        return target_;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool is_set() const { return life_ != nullptr; } // was ever assigned, even if now dead
    void reset() { target_ = nullptr, life_.reset(), seen_alive_at_ = kNever; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

    T* raw() const { return target_; }
    const std::shared_ptr<LifeToken>& life() const { return life_; }

private:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0}; // a count never reached
    T* target_ = nullptr;
    std::shared_ptr<LifeToken> life_;
    mutable std::uint64_t seen_alive_at_ = kNever; // the count at which the target was last seen alive
};

} // namespace eng
