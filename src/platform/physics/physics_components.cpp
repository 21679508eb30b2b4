// The physics components: rigid bodies and the collider shapes.
#include <algorithm>
#include <cstring>

#include "platform/base/log.h"
#include "platform/physics/physics_parts.h"

namespace eng {

using namespace physics_parts;

// ---------------------------------------------------------------------------------------------------
// RigidBody

Vec3 RigidBody::velocity() const {
    // Until rebuild_body has made the Bullet body, which takes at least one child collider, this
    // returns the stored value that the new body will start with.
    return impl_ && impl_->body ? from_bt(impl_->body->getLinearVelocity()) : pending_velocity_;
}
void RigidBody::set_velocity(Vec3 v) {
    pending_velocity_ = v;
    // The linear factor zeroes frozen axes: with Y frozen, (3, 5, 0) reaches Bullet as (3, 0, 0).
    if (impl_ && impl_->body) impl_->body->setLinearVelocity(to_bt(v) * impl_->body->getLinearFactor());
}
Vec3 RigidBody::angular_velocity() const {
    return impl_ && impl_->body ? from_bt(impl_->body->getAngularVelocity()) : pending_angular_;
}
void RigidBody::set_angular_velocity(Vec3 w) {
    pending_angular_ = w;
    // Bullet integrates the velocity as given; frozen axes must not turn even when code spins the body.
    if (impl_ && impl_->body) impl_->body->setAngularVelocity(to_bt(w) * impl_->body->getAngularFactor());
}
Vec3 RigidBody::point_velocity(Vec3 p) const {
    // Without a Bullet body there is no centre of mass to turn about, so the stored spin is left
    // out.
    if (!impl_ || !impl_->body) return pending_velocity_;
    // Adds spin times offset to the linear velocity. Moving at (0, 0, 10) and turning at (0, 1,
    // 0), a point 2 m along X from the centre of mass has (0, 0, 8).
    return from_bt(impl_->body->getVelocityInLocalPoint(to_bt(p) - impl_->body->getCenterOfMassPosition()));
}

void RigidBody::add_force(Vec3 f, ForceMode mode) {
    // A force given before the Bullet body exists is dropped, not stored as velocities are.
    if (!impl_ || !impl_->body || is_kinematic) return;
    btRigidBody& b = *impl_->body;
    // Bullet keeps the inverse mass. Acceleration and VelocityChange multiply by the mass so that
    // Bullet's division cancels it: 2 m/s² on 1200 kg is applied as 2400 N.
    float m = b.getInvMass() > 0 ? 1.0f / b.getInvMass() : 0.0f;
    switch (mode) {
    case ForceMode::Force:
        // Forces add up until the next simulation step consumes them; impulses change the velocity
        // at once.
        b.applyCentralForce(to_bt(f));
        break;
    case ForceMode::Impulse:
        b.applyCentralImpulse(to_bt(f));
        break;
    case ForceMode::Acceleration:
        b.applyCentralForce(to_bt(f * m));
        break;
    case ForceMode::VelocityChange:
        b.applyCentralImpulse(to_bt(f * m));
        break;
    }
}

void RigidBody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    btRigidBody& b = *impl_->body;
    // Bullet takes the offset from the centre of mass in world axes, not the world point; a force
    // whose line misses that centre also turns the body.
    btVector3 rel = to_bt(p) - b.getCenterOfMassPosition();
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
        b.applyImpulse(to_bt(f), rel);
    else
        b.applyForce(to_bt(f), rel);
}

void RigidBody::add_torque(Vec3 t, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
        impl_->body->applyTorqueImpulse(to_bt(t));
    else
        impl_->body->applyTorque(to_bt(t));
}

void RigidBody::set_constraints(int bits) {
    // Stored even without a Bullet body, since rebuild_body reads the field when it makes one. The
    // bits must map to factors there as they do here.
    constraints = bits;
    if (!impl_ || !impl_->body) return;
    btRigidBody& b = *impl_->body;
    int k = bits;
    b.setLinearFactor(
        btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.setAngularFactor(
        btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    // A frozen axis also stops what is already moving about it.
    btVector3 w = b.getAngularVelocity() * b.getAngularFactor();
    btVector3 v = b.getLinearVelocity() * b.getLinearFactor();
    b.setAngularVelocity(w);
    b.setLinearVelocity(v);
}

// Position bits are kept. With 4 (position Y), on gives 116 and off gives 4 again; off also clears
// rotation axes that were frozen singly.
void RigidBody::freeze_rotation(bool on) {
    set_constraints(on ? (constraints | FreezeRotation) : (constraints & ~FreezeRotation));
}

// Needs a full rebuild, because mass, motion state, collision flags and broadphase group all
// depend on it.
void RigidBody::set_kinematic(bool on) {
    is_kinematic = on;
    if (impl_) {
        impl_->dirty = true;
        // Flush lets waiting colliders join first. The explicit rebuild follows because flush does
        // nothing when its lists are empty.
        if (auto* p = physics_world()) p->impl().flush(), p->impl().rebuild_body(*impl_);
    }
}

void RigidBody::set_mass(float kg) {
    mass = kg;
    if (impl_) {
        impl_->dirty = true;
        // Rebuilding works out the inertia anew from the shape and the new mass. A body without
        // colliders just keeps the field until it gets one.
        if (auto* p = physics_world()) p->impl().rebuild_body(*impl_);
    }
}

void RigidBody::sync_from_object() {
    // No pose is written in this call; it clears the same flag that rebuild_body clears after
    // building.
    if (impl_) impl_->written_valid = false;
}

bool RigidBody::sleeping() const {
    // False as well while there is no Bullet body.
    return impl_ && impl_->body && !impl_->body->isActive();
}
void RigidBody::wake_up() {
    if (impl_ && impl_->body) impl_->body->activate(true);
}

void RigidBody::on_enable() {
    // With no physics world installed the component stays unregistered and impl_ stays null, which
    // the methods above allow for.
    if (auto* p = physics_world()) p->add_body(*this);
}
void RigidBody::on_disable() {
    if (auto* p = physics_world()) p->remove_body(*this);
}
void RigidBody::on_destroy() {
    if (auto* p = physics_world()) p->remove_body(*this);
}

void RigidBody::describe(Describe<RigidBody>& d) {
    d.field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angular_drag", &RigidBody::angular_drag);
    d.field("use_gravity", &RigidBody::use_gravity).field("is_kinematic", &RigidBody::is_kinematic);
    d.field("center_of_mass", &RigidBody::center_of_mass).field("constraints", &RigidBody::constraints);
}

// ---------------------------------------------------------------------------------------------------
// Colliders

RigidBody* Collider::attached_rigidbody() const {
    // The search starts at the collider's own object and the nearest enabled body wins. A disabled
    // one is passed over, so a wheel under a disabled body attaches to the next enabled body
    // further up.
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* rb = find_component<RigidBody>(*o); rb && rb->is_active_and_enabled()) return rb;
    return nullptr;
}

void Collider::bounds(Vec3& mn, Vec3& mx) const {
    // Without a built shape both corners are the object's position, a box of no size.
    mn = mx = object().position();
    if (!impl_) return;
    btVector3 a, b;
    // Colliders with their own Bullet object use its transform; children of a compound have none,
    // so their shape is placed at the collider's pose.
    if (impl_->object)
        impl_->object->getCollisionShape()->getAabb(impl_->object->getWorldTransform(), a, b);
    else if (impl_->shape)
        impl_->shape->getAabb(collider_pose(*this), a, b);
    else
        return;
    mn = from_bt(a), mx = from_bt(b);
}

void Collider::on_enable() {
    if (auto* p = physics_world()) p->add_collider(*this);
}
void Collider::on_disable() {
    if (auto* p = physics_world()) p->remove_collider(*this);
}
void Collider::on_destroy() {
    if (auto* p = physics_world()) p->remove_collider(*this);
}

void Collider::set_center(Vec3 c) {
    center_ = c;
    // One counter serves all colliders: a change tells that some centre was set, not which, and
    // setting the same value again counts too.
    ++centre_changes_;
}

void Collider::describe(Describe<Collider>& d) {
    d.field("is_trigger", &Collider::is_trigger).field("center", &Collider::center_);
    d.field("friction", &Collider::friction).field("restitution", &Collider::restitution);
}
void BoxCollider::describe(Describe<BoxCollider>& d) {
    // The base call adds the fields shared by all colliders; each shape's describe then lists its
    // own.
    d.base<Collider>();
    d.field("size", &BoxCollider::size);
}
void SphereCollider::describe(Describe<SphereCollider>& d) {
    d.base<Collider>();
    d.field("radius", &SphereCollider::radius);
}
void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
    d.base<Collider>();
    d.field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height);
    d.field("direction", &CapsuleCollider::direction);
}
void MeshCollider::describe(Describe<MeshCollider>& d) {
    d.base<Collider>();
    // The baked mesh is not among the described fields, so code has to assign it.
    d.field("vertices", &MeshCollider::vertices).field("triangles", &MeshCollider::triangles);
}
void PlaneCollider::describe(Describe<PlaneCollider>& d) {
    d.base<Collider>();
}
} // namespace eng
