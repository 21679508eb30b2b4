// Base of every scene component. The world calls the lifecycle steps in the frame order of the game
// loop; components override only what they use (the registry notes which types have a per-frame or
// per-physics-step override, so idle components cost nothing per frame).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "platform/core/routine.h"

namespace eng {

class Object;
class World;
struct TypeInfo;

struct Collision {
    Object* other = nullptr;  // the other collider's object
    Vec3 relative_velocity{}; // m/s
    float relative_speed() const { return relative_velocity.length(); }
};

class alignas(64) Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Lifecycle. awake: when the object first becomes active (or at creation if active); on_enable /
    // on_disable: whenever it becomes (in)active and enabled; start: once, before its first physics step
    // and frame; on_destroy: when destroyed, if awake ran.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void fixed_update() {}
    virtual void update() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}

    // Physics reports, delivered after the physics step. `other` is the other collider's object.
    virtual void on_trigger_enter(Object& /*other*/) {}
    virtual void on_trigger_stay(Object& /*other*/) {}
    virtual void on_trigger_exit(Object& /*other*/) {}
    virtual void on_collision_enter(const Collision& /*c*/) {}
    virtual void on_collision_exit(const Collision& /*c*/) {}

    bool enabled() const { return enabled_; }
    void set_enabled(bool e);
    bool is_active_and_enabled() const;

    Object& object() const { return *object_; }
    // Its object's world, kept beside it: most components ask for the clock every frame, and going
    // through the object would touch the object's memory for nothing else.
    World& world() const { return *world_; }
    const TypeInfo& type() const { return *type_; }
    template <class T> Handle<T> handle() { return {static_cast<T*>(this), life_}; }
    const std::shared_ptr<LifeToken>& life() const { return life_; }

    // Planned calls: a bindable operation of this component by name, `seconds` of scaled time later.
    void invoke(std::string_view operation, float seconds);
    // A planned call of code under a name, so it can be cancelled or restarted by that name.
    void invoke(std::string_view name, float seconds, std::function<void()> fn);
    void cancel_invoke(std::string_view name);
    void cancel_invoke(); // all of this component's planned calls
    bool is_invoking(std::string_view name) const;

    // A component whose per-frame step has nothing to do until something happens to it may rest: the
    // frame loop passes it by, keeping its place among the others, until it is woken (by whatever
    // happened: a call, an event). Resting is kept while it is switched off and on again.
    void rest_update();
    void wake_update();
    bool update_resting() const { return update_resting_; }

    // Starts a routine: it runs at once up to its first wait.
    void start_routine(Routine r);
    void stop_all_routines();

private:
    friend class World;
    friend class Object;
    const TypeInfo* type_ = nullptr;
    std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabled_called_ = false; // on_enable ran and on_disable has not
    bool started_ = false;
    bool start_queued_ = false;
    bool update_resting_ = false;
    int update_index_ = -1;
    int fixed_index_ = -1;
    // Its entry in the world's index by type: when it was added (orders it among its object's
    // components) and where it stands in its type's list; bucket −1: not listed.
    std::uint64_t index_order_ = 0;
    int index_bucket_ = -1;
    int index_slot_ = -1;
    // Last, and the component starts a cache line: with its object and world it is what a step reads
    // of the base, and so it shares the second line with the first fields of the component's own type
    // (the frame loop calls an update without the vtable).
    Object* object_ = nullptr;
    World* world_ = nullptr; // its object's, set with it
};

} // namespace eng
