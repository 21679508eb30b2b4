// Scene objects: the named, tagged things of a scene with a place in the hierarchy, a transform and
// components. Objects are created and owned by the World; game code holds Handle<Object>.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/math.h"

namespace eng {

class Component;
class World;

class alignas(64) Object {
public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    World& world() const { return *world_; }
    Handle<Object> handle() { return {this, life_}; }

    const std::string& name() const { return name_; }
    void set_name(std::string n);
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t);
    bool compare_tag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void set_layer(int l) { layer_ = l; }

    // Own flag and the effective one (this and every ancestor active).
    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    // The physics reports some component of this object listens for (ReportTriggerEnter...), so a pair
    // can pass over an object that hears none of a report without walking its components.
    std::uint8_t report_bits() const { return report_bits_; }
    void set_active(bool active);

    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    // Keeps the local pose unless keep_world_pose is true.
    void set_parent(Object* parent, bool keep_world_pose = false);
    Object* find_child(std::string_view name) const; // direct child by name; "a/b" walks down

    // Transform. Local values are relative to the parent.
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    // A write of the very value held (bit for bit) changes nothing, so nothing is told or forgotten.
    void set_local_position(Vec3 p) { put_local_position(p); }
    void set_local_rotation(Quat q) { put_local_rotation(q.normalized()); }
    void set_local_scale(Vec3 s) {
        if (same_bits(s, local_scale_)) return;
        local_scale_ = s, note_moved(), forget_pose();
    }
    Vec3 local_euler() const { return local_rotation_.to_euler(); }
    void set_local_euler(Vec3 degrees) { set_local_rotation(Quat::euler(degrees)); }
    // Roots and poses already worked out answer here, without a call.
    Vec3 position() const {
        return !parent_ ? local_position_ : position_known_ ? world_position_ : work_out_position();
    }
    Quat rotation() const {
        return !parent_ ? local_rotation_ : rotation_known_ ? world_rotation_ : work_out_rotation();
    }
    Vec3 euler() const { return rotation().to_euler(); }
    void set_position(Vec3 world_pos);
    void set_rotation(Quat world_rot);
    void set_euler(Vec3 degrees) { set_rotation(Quat::euler(degrees)); }
    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 transform_point(Vec3 local) const;
    Vec3 inverse_transform_point(Vec3 world_pos) const;
    void translate(Vec3 world_delta) { set_position(position() + world_delta); }
    void rotate(Vec3 local_euler_degrees) {
        set_local_rotation(local_rotation_ * Quat::euler(local_euler_degrees));
    }
    void look_at(Vec3 world_target, Vec3 up = Vec3::up());

    // Change notification for whoever keeps something computed from world poses (the physics world's
    // resting static colliders): once this object is watched, it and its ancestors are listed in
    // World::take_moved() whenever their local position, rotation, scale or parent change, so a watcher
    // looks only at the subtrees of listed objects instead of at all its objects every step. The mark
    // stays for the object's life; a stale one costs a listing, never a missed change.
    void watch_transform();
    bool transform_watched() const { return transform_watched_; }

    // Components, in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T> T* get_component() const;
    template <class T> T* get_component_in_children(bool include_inactive = false) const;
    template <class T> T* get_component_in_parent() const;
    template <class T>
    void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const;
    template <class T> T* add_component();
    Component* add_component_by_type(const struct TypeInfo& type);

    // Survives scene loads (moved to the kept set of the world).
    void keep_across_scenes();
    bool kept() const { return kept_; }
    bool destroy_pending() const { return destroy_pending_; }
    int scene_generation() const { return scene_generation_; }

private:
    friend class World;
    void refresh_active(bool parent_active);
    void attach(Component* c);
    void put_local_position(Vec3 p) {
        if (same_bits(p, local_position_)) return;
        local_position_ = p, note_moved(), forget_pose();
    }
    void put_local_rotation(Quat q) {
        if (same_bits(q, local_rotation_)) return;
        local_rotation_ = q, note_moved(), forget_pose();
    }
    void note_moved() {
        if (transform_watched_ && !transform_listed_) list_moved();
    }
    void list_moved();
    Vec3 work_out_position() const;
    Quat work_out_rotation() const;
    // The world pose is kept once worked out, until this object's local pose or parent changes, or an
    // ancestor's does: it is read far more often than it changes (every frame for every watched road
    // user, parked car and lamp), and each read would otherwise walk up the whole chain of parents.
    // Worked out by the same steps from the same values, so a kept pose is the very pose a fresh
    // walk would give. An object that knows any of its pose has parents that know their rotation, so
    // forgetting stops at the first descendant that knows nothing. A parent also knows whether any child
    // worked its pose out since the last forgetting: a car moved every step whose wheels, lamps and
    // meshes nobody read in between does not visit them.
    void forget_pose() {
        position_known_ = rotation_known_ = false;
        if (!child_knows_pose_) return;
        child_knows_pose_ = false;
        for (Object* c : children_)
            if (c->position_known_ || c->rotation_known_) c->forget_pose();
    }

    // Laid out by how often a step reads them: the parent link, the flags, the local pose and the
    // worked-out position fill the object's first cache line (the object starts on one), so any
    // object's position is read from one line; a child's worked-out rotation, the world and the
    // components come in the second; what only loading, lookups and the hierarchy read comes after. A
    // step's components and bodies each touch their object right after the physics step pushed it out
    // of the caches.
    Object* parent_ = nullptr;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false; // becomes true when the world activates it
    bool destroy_pending_ = false;
    mutable bool position_known_ = false, rotation_known_ = false; // roots use their local pose
    mutable bool child_knows_pose_ = false; // a child worked out its world pose since the last forgetting
    bool transform_watched_ = false;        // it or an object below it is watched
    bool transform_listed_ = false;         // in the world's moved list
    Vec3 local_position_{};
    Quat local_rotation_{};
    mutable Vec3 world_position_{};
    std::uint8_t report_bits_ = 0; // see report_bits(); kept up as components come and go
    int layer_ = 0;
    mutable Quat world_rotation_{};
    World* world_;
    Vec3 local_scale_{1, 1, 1};
    std::vector<std::unique_ptr<Component>> components_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool registered_ = false; // the world has run its awake pass
    bool kept_ = false;
    int scene_generation_ = 0;
    std::uint64_t index_order_ = 0; // when the world took it: the order of the world's lookups
    int tag_slot_ = -1;             // where it stands in the world's list of its tag; −1: not listed
    int name_slot_ = -1;            // the same for its name
    std::vector<Object*> children_;
    std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
};

} // namespace eng

#include "platform/core/component.h"

namespace eng {

template <class T> T* Object::get_component() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> T* Object::get_component_in_children(bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (auto* ch : children_)
        if (auto* t = ch->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
}

template <class T>
void Object::get_components_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* ch : children_)
        ch->get_components_in_children<T>(out, include_inactive);
}

template <class T> T* Object::get_component_in_parent() const {
    for (const Object* o = this; o; o = o->parent_)
        if (auto* t = o->get_component<T>()) return t;
    return nullptr;
}

template <class T> T* Object::add_component() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    components_.push_back(std::move(owned));
    attach(raw);
    return raw;
}

} // namespace eng
