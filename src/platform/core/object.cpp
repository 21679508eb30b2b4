/*
 * Keeps an object's place in the hierarchy, its effective active state and its cached world pose
 * in step with the world's lookups. Changes of name or tag take the object out of the world's
 * lookup first and file it again after. Activation runs down the tree through refresh_active,
 * which wakes components and tells the world which ones start or stop. World poses are pulled: a
 * read fills the cache through the parents, and a write only clears it downward, so nothing is
 * worked out until somebody asks.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/core/world.h"

namespace eng {

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

Object::~Object() {
    life_->alive = false;
    world_->note_object_gone();
    for (auto& c : components_)
        world_->unindex_component(c.get());
    world_->untag(this);
    world_->unname(this);
    // The world was handed this object by pointer when it was listed, so it has to let go of it
    // before the memory does.
    if (transform_listed_) world_->forget_moved(this);
}

void Object::set_name(std::string n) {
    if (n == name_) return;
    world_->unname(this);
    name_ = std::move(n);
    world_->rename(this);
}

void Object::set_tag(std::string t) {
    if (t == tag_) return;
    world_->untag(this);
    tag_ = std::move(t);
    world_->retag(this);
}

void Object::watch_transform() {
    // Stops at the first object already marked, because a marked object has marked ancestors;
    // set_parent keeps that true when a marked subtree moves.
    for (Object* o = this; o && !o->transform_watched_; o = o->parent_)
        o->transform_watched_ = true;
}

void Object::list_moved() {
    transform_listed_ = true;
    world_->note_moved(this);
}

void Object::set_active(bool active) {
    // Cars set their lamps every frame, mostly to what they are: when the flag and what the object is
    // already agree, refresh_active would return at once, so it is not called.
    if (active == active_self_ &&
        (!registered_ || active_in_hierarchy_ ==
                             ((!parent_ || parent_->active_in_hierarchy_) && active && !destroy_pending_)))
        return;
    active_self_ = active;
    if (registered_) refresh_active(parent_ ? parent_->active_in_hierarchy_ : true);
}

void Object::refresh_active(bool parent_active) {
    // Children depend on this object only through this result, so an unchanged one ends the walk.
    // Switching an object on under an inactive parent gives false again, and its subtree is not
    // visited.
    bool now = parent_active && active_self_ && !destroy_pending_;
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    // Index loops: a component's step may add components or children.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (now) {
            // Runs once in a component's life, even for a disabled one. The flag goes up before
            // the call so that a switch made inside awake does not run it again.
            if (!c->awoken_) {
                c->awoken_ = true;
                c->awake();
            }
            if (c->enabled_ && active_in_hierarchy_ && !c->enabled_called_) world_->on_component_active(c);
        } else if (c->enabled_called_) {
            world_->on_component_inactive(c);
        }
        // The nested call has already brought components and children to the newer state; going on
        // would lay the old one over it.
        if (active_in_hierarchy_ != now) return; // the step switched this object again
    }
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->refresh_active(active_in_hierarchy_);
}

void Object::attach(Component* c) {
    c->object_ = this;
    c->world_ = world_;
    const TypeInfo* t = registry().find(std::type_index(typeid(*c)));
    static const TypeInfo unregistered = [] {
        TypeInfo t;
        t.name = "(unregistered)";
        t.has_update = t.has_fixed_update = true;
        t.reports = ReportAll;
        return t;
    }();
    c->type_ = t ? t : &unregistered;
    report_bits_ |= c->type_->reports;
    world_->index_component(c);
    if (registered_ && active_in_hierarchy_) {
        c->awoken_ = true;
        c->awake();
        if (c->enabled_ && active_in_hierarchy_ && c->object_ == this) world_->on_component_active(c);
    }
}

Component* Object::add_component_by_type(const TypeInfo& type) {
    auto owned = type.create();
    Component* raw = owned.get();
    // The list owns the component before attach, since attach may run awake, which can already
    // look it up on this object.
    components_.push_back(std::move(owned));
    attach(raw);
    return raw;
}

void Object::set_parent(Object* parent, bool keep_world_pose) {
    if (parent == parent_) return;
    // Meeting this object on the way up means the link would close a loop, and walks along parent_
    // would never end.
    for (Object* p = parent; p; p = p->parent_)
        if (p == this) {
            log_warning("object: refused to parent '" + name_ + "' under its own child");
            return;
        }
    Vec3 wp = position();
    Quat wr = rotation();
    if (parent_)
        std::erase(parent_->children_, this);
    else
        world_->set_root(this, false);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    else
        world_->set_root(this, true);
    // The new ancestors carry the watch of this subtree; the subtree's world poses changed.
    if (transform_watched_ && parent_) {
        // watch_transform stops at a marked object, so without clearing this mark it would end
        // here and leave the new ancestors unmarked.
        transform_watched_ = false;
        watch_transform();
    }
    note_moved();
    forget_pose();
    // These go through the new parent: world x 5 under an unturned, unscaled parent at x 3 becomes
    // local x 2. The local scale stays as it was.
    if (keep_world_pose) {
        set_position(wp);
        set_rotation(wr);
    }
    if (registered_) refresh_active(parent_ ? parent_->active_in_hierarchy_ : true);
}

// An empty path gives this object itself. A missing step gives null, and among children of one
// name the first wins.
Object* Object::find_child(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty() && cur) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (auto* ch : cur->children_)
            if (ch->name_ == part) {
                next = ch;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(cur);
}

Vec3 Object::work_out_position() const {
    world_position_ = parent_->transform_point(local_position_);
    position_known_ = true;
    // Without this mark the parent's forget_pose would skip its children, and this value would go
    // stale when the parent moves.
    parent_->child_knows_pose_ = true;
    return world_position_;
}

Quat Object::work_out_rotation() const {
    world_rotation_ = (parent_->rotation() * local_rotation_).normalized();
    rotation_known_ = true;
    parent_->child_knows_pose_ = true;
    return world_rotation_;
}

Vec3 Object::transform_point(Vec3 local) const {
    return position() + rotation() * scale(local_scale_, local);
}

Vec3 Object::inverse_transform_point(Vec3 world_pos) const {
    // Undoes transform_point in reverse order: move, turn, then scale. An axis scaled to about
    // zero gives 0 instead of a division by it.
    Vec3 d = rotation().inverse() * (world_pos - position());
    auto safe = [](float v, float s) { return std::fabs(s) > 1e-9f ? v / s : 0.0f; };
    return {safe(d.x, local_scale_.x), safe(d.y, local_scale_.y), safe(d.z, local_scale_.z)};
}

void Object::set_position(Vec3 p) {
    put_local_position(parent_ ? parent_->inverse_transform_point(p) : p);
}

void Object::set_rotation(Quat q) {
    put_local_rotation(parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized());
}

void Object::look_at(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    if (d.length_sq() < 1e-12f) return;
    set_rotation(Quat::look_rotation(d, up));
}

void Object::keep_across_scenes() {
    Object* root = this;
    while (root->parent_)
        root = root->parent_;
    // Only whole trees survive; keeping a child keeps its root, as the engine's convention is.
    std::vector<Object*> stack{root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->kept_ = true;
        for (auto* c : o->children_)
            stack.push_back(c);
    }
}

} // namespace eng
