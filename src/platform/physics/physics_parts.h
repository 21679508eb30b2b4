// What the physics sources share among themselves: collision groups, contact distances and the poses
// Bullet is given. Included only by src/platform/physics/physics*.cpp.
#pragma once
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace eng::physics_parts {

// Solid contacts count as touching up to this separation (Bullet keeps points a little apart), m.
inline constexpr float kTouchDistance = 0.01f;
// Trigger overlaps need real penetration, so a car resting beside a zone is not "inside" it, m.
inline constexpr float kOverlapDistance = 0.0f;

inline constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
inline constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
inline constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
inline constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
inline constexpr int kAll = btBroadphaseProxy::AllFilter;

inline Vec3 world_scale(const Object& o) {
    Vec3 s = o.local_scale();
    for (const Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

inline btTransform make_tf(Vec3 p, Quat q) {
    return btTransform(to_bt(q), to_bt(p));
}

// The collider's own frame in the world: its object's pose moved by the scaled centre.
inline btTransform collider_pose(const Collider& c) {
    const Object& o = c.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * scale(c.center(), world_scale(o)), r);
}

inline btTransform body_pose(const RigidBody& b) {
    const Object& o = b.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * b.center_of_mass, r);
}

// body_pose written straight into `out`: built elsewhere and copied, the matrix would be read back as
// whole rows right after it was stored a float at a time, which stalls the copy.
// `offset` gets the centre of mass as rotated into the world.
inline void set_body_pose(const RigidBody& b, btTransform& out, Vec3& offset) {
    const Object& o = b.object();
    Quat r = o.rotation();
    out.setRotation(to_bt(r));
    offset = r * b.center_of_mass;
    out.setOrigin(to_bt(o.position() + offset));
}

inline World* current_world() {
    return World::current();
}

} // namespace eng::physics_parts
