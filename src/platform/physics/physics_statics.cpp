// Static colliders and triggers: placed again only when their object, an ancestor or the centre moved.
#include <algorithm>
#include <cstring>

#include "platform/base/log.h"
#include "platform/physics/physics_parts.h"

namespace eng {

using namespace physics_parts;

namespace {
ShapeImpl::LocalPose local_pose_of(const Object& o) {
    return {o.local_position(), o.local_rotation(), o.local_scale()};
}

// True while the collider's object, its ancestors and its centre are as they were when its pose was
// last computed, so that pose still holds. Only live parent links are followed. Values are compared bit
// for bit: equal bits give the same pose, and any other difference has the pose computed and compared
// as before.
bool placed_pose_holds(const ShapeImpl& s) {
    Vec3 center = s.owner->center();
    if (s.placed_from.empty() || std::memcmp(&center, &s.placed_center, sizeof center) != 0) return false;
    const Object* o = &s.owner->object();
    for (const ShapeImpl::Link& l : s.placed_from) {
        if (o != l.object) return false;
        ShapeImpl::LocalPose now = local_pose_of(*o);
        if (std::memcmp(&now, &l.pose, sizeof now) != 0) return false;
        o = o->parent();
    }
    return o == nullptr;
}

void remember_placement(ShapeImpl& s) {
    s.placed_from.clear();
    for (const Object* o = &s.owner->object(); o; o = o->parent())
        s.placed_from.push_back({o, local_pose_of(*o)});
    s.placed_center = s.owner->center();
}
} // namespace

void PhysicsWorld::Impl::place_static(ShapeImpl& s) {
    // Most static colliders (zones, kerbs, the road) never move: skip the world pose of those.
    if (s.in_world && placed_pose_holds(s)) return;
    btTransform tf = collider_pose(*s.owner);
    remember_placement(s);
    if (s.in_world && tf == s.written) return;
    s.written = tf;
    s.object->setWorldTransform(tf);
    s.object->setInterpolationWorldTransform(tf);
    if (s.in_world) world.updateSingleAabb(s.object.get());
    if (s.obstacle) place_obstacle(s);
}

namespace {
bool zero_bits(const Vec3& v) {
    constexpr Vec3 kZero{};
    return std::memcmp(&v, &kZero, sizeof v) == 0;
}

// Copies what place_static last computed from into the side-by-side entry.
void mirror(PhysicsWorld::Impl::Placement& p) {
    const ShapeImpl& s = *p.shape;
    p.quick = s.placed_from.size() == 1 && zero_bits(s.placed_center);
    if (p.quick)
        p.position = s.placed_from.front().pose.position, p.rotation = s.placed_from.front().pose.rotation;
}
} // namespace

void PhysicsWorld::Impl::place_statics() {
    if (placements_dirty) {
        placements.clear();
        placed_on.clear();
        placement_centers.clear();
        for (ShapeImpl* s : shape_order)
            if (s->object && s->in_world) {
                Object& o = s->owner->object();
                o.watch_transform();
                placed_on[&o].push_back(std::uint32_t(placements.size()));
                placements.push_back({s, &o, s->owner, {}, {}, false});
                placement_centers.push_back(s->owner->center());
                mirror(placements.back());
            }
        placements_dirty = false;
        seen_centre_changes = Collider::centre_changes();
        // Kept apart from the placements: the object of any one of them may go before the next rebuild.
        placements_world = placements.empty() ? nullptr : &placements.front().object->world();
        if (placements_world) placements_world->take_moved(moved);
        // Changes before the objects were watched went unlisted: look at every placement once.
        for (Placement& p : placements) {
            // place_static's own test, on the side-by-side copy: with no parent and no centre offset
            // the collider's pose is its object's local position and rotation (the scale moves
            // nothing).
            if (p.quick && !p.object->parent() && zero_bits(p.collider->center())) {
                Vec3 at = p.object->local_position();
                Quat turn = p.object->local_rotation();
                if (std::memcmp(&at, &p.position, sizeof at) == 0 &&
                    std::memcmp(&turn, &p.rotation, sizeof turn) == 0)
                    continue;
            }
            place_static(*p.shape);
            mirror(p);
        }
        return;
    }
    // The moved objects are listed by their own world (the placements' objects all live in one).
    moved.clear();
    if (!placements_world) return;
    placements_world->take_moved(moved);
    due.clear();
    // A moved object moves every placement in its subtree; only watched children hold any.
    for (Object* m : moved) {
        walk.assign(1, m);
        while (!walk.empty()) {
            Object* o = walk.back();
            walk.pop_back();
            if (auto it = placed_on.find(o); it != placed_on.end())
                due.insert(due.end(), it->second.begin(), it->second.end());
            for (Object* c : o->children())
                if (c->transform_watched()) walk.push_back(c);
        }
    }
    if (Collider::centre_changes() != seen_centre_changes) {
        seen_centre_changes = Collider::centre_changes();
        for (std::uint32_t i = 0; i < placements.size(); ++i) {
            if (!placements[i].shape) continue; // its collider went
            Vec3 now = placements[i].collider->center();
            if (std::memcmp(&now, &placement_centers[i], sizeof now) != 0)
                placement_centers[i] = now, due.push_back(i);
        }
    }
    // In placement order, as a walk over all of them would have placed them.
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    for (std::uint32_t i : due) {
        place_static(*placements[i].shape);
        mirror(placements[i]);
    }
}
void PhysicsWorld::Impl::forget_placement(ShapeImpl& s) {
    if (placements_dirty) return; // the rebuild will not see it
    auto it = placed_on.find(&s.owner->object());
    if (it == placed_on.end()) return;
    // Its entry stays as a gap, so the other placements keep their numbers until the next rebuild:
    // a checkpoint passed mid-level must not have every resting zone of the place listed again.
    std::erase_if(it->second, [&](std::uint32_t i) {
        if (placements[i].shape != &s) return false;
        placements[i] = {};
        return true;
    });
}
} // namespace eng
