/*
 * Switches a component on and off, rests and wakes its per-frame step, and hands planned calls and
 * routines to the world's scheduler under the component's own pointer. State changes are written
 * to the component first and then reported to the world, and only when they are real changes.
 */
#include "platform/core/component.h"

#include "platform/base/log.h"
#include "platform/core/describe.h"
#include "platform/core/scheduler.h"
#include "platform/core/world.h"

namespace eng {

Component::~Component() {
    // Handles share this token and can outlive the component, so the flag is how they learn that
    // it is gone.
    life_->alive = false;
}

bool Component::is_active_and_enabled() const {
    return enabled_ && object_ && object_->active_in_hierarchy();
}

void Component::set_enabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (!object_ || !object_->active_in_hierarchy()) return;
    // enabled_called_ keeps on_enable and on_disable paired: neither is asked for twice in a row.
    if (e && !enabled_called_)
        world().on_component_active(this);
    else if (!e && enabled_called_)
        world().on_component_inactive(this);
}

void Component::rest_update() {
    if (update_resting_) return;
    update_resting_ = true;
    if (object_) world().on_update_resting(this);
}

void Component::wake_update() {
    if (!update_resting_) return;
    update_resting_ = false;
    // Resting and waking are reported by the same call, so update_resting_ must already hold the
    // new state.
    if (object_) world().on_update_resting(this);
}

void Component::invoke(std::string_view operation, float seconds) {
    const OpInfo* op = type_ ? type_->find_op(operation) : nullptr;
    if (!op) {
        log_line("invoke: " + (type_ ? type_->name : std::string("?")) + " has no operation '" +
                 std::string(operation) + "'");
        return;
    }
    // The operation runs with an empty argument, so one that takes an int gets 0.
    world().scheduler().invoke(this, std::string(operation), seconds, [this, op] { op->call(*this, {}); });
}

void Component::invoke(std::string_view name, float seconds, std::function<void()> fn) {
    world().scheduler().invoke(this, std::string(name), seconds, std::move(fn));
}

void Component::cancel_invoke(std::string_view name) {
    world().scheduler().cancel(this, name);
}
void Component::cancel_invoke() {
    world().scheduler().cancel(this, {});
}
bool Component::is_invoking(std::string_view name) const {
    return object_ && object_->world().scheduler().is_invoking(this, name);
}

void Component::start_routine(Routine r) {
    world().scheduler().start(this, std::move(r));
}
void Component::stop_all_routines() {
    world().scheduler().stop_routines(this);
}

} // namespace eng
