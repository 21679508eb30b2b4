// References to objects and components that know whether their target still lives. A handle to a
// destroyed target reads as empty, so game code can test "a live instance" the way the rules say.
#pragma once
#include <memory>

namespace eng {

struct LifeToken {
    bool alive = true;
};

template <class T> class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target, std::shared_ptr<LifeToken> life) : target_(target), life_(std::move(life)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& o) : target_(o.raw()), life_(o.life()) {}

    T* get() const { return life_ && life_->alive ? target_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool is_set() const { return life_ != nullptr; } // was ever assigned, even if now dead
    void reset() { target_ = nullptr, life_.reset(); }
    friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

    T* raw() const { return target_; }
    const std::shared_ptr<LifeToken>& life() const { return life_; }

private:
    T* target_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

} // namespace eng
