/*
 * Advances the current World's Bullet world directly and keeps the state needed to do so
 * repeatedly from one starting point. SavedMotion copies wheels and non-kinematic bodies when it
 * is constructed and writes them back in put_back(). KinematicTrack stores kinematic poses step by
 * step with take() and hands them out again with give(). Both hold raw pointers into the physics
 * layer, so prepare() has to run before give() whenever bodies may have gone since they were
 * recorded.
 */
#include "platform/roads/bullet_alone.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <vector>

#include "platform/physics/physics_internal.h"

namespace eng {

bool step_bullet_alone(float dt, bool with_vehicles) {
    PhysicsWorld* p = physics_world();
    if (!p) return false;
    btDiscreteDynamicsWorld& w = p->impl().world;
    if (with_vehicles)
        for (btActionInterface* a : p->impl().pre_step_actions)
            a->updateAction(&w, dt);
    // With a sub-step limit of 0 Bullet advances by exactly dt, so no left-over time is carried
    // from one call into the next.
    w.stepSimulation(dt, 0); // one step of dt, as the physics layer steps it
    return true;
}

struct SavedMotion::Impl {
    struct Vehicle {
        btRaycastVehicle* vehicle;
        std::vector<btWheelInfo> wheels;
    };
    struct Body {
        btRigidBody* body;
        KinematicPose* motion;
        btTransform pose, interpolation_pose, motion_pose;
        btVector3 velocity, angular_velocity, interpolation_velocity, interpolation_angular_velocity;
        int activation;
        btScalar deactivation_time;
    };
    std::vector<Vehicle> vehicles;
    std::vector<Body> bodies;
};

SavedMotion::SavedMotion() : impl_(std::make_unique<Impl>()) {
    PhysicsWorld* p = physics_world();
    if (!p) return;
    for (btActionInterface* a : p->impl().pre_step_actions)
        if (auto* v = dynamic_cast<btRaycastVehicle*>(a)) {
            Impl::Vehicle saved{v, {}};
            for (int i = 0; i < v->getNumWheels(); ++i)
                saved.wheels.push_back(v->getWheelInfo(i));
            impl_->vehicles.push_back(std::move(saved));
        }
    for (BodyImpl* b : p->impl().body_order) {
        if (!b->body || !b->in_world || b->owner->is_kinematic) continue;
        const btRigidBody& r = *b->body;
        KinematicPose* m = b->motion.get();
        // A body without a motion state gets the identity as a filler, which put_back() never uses
        // because it checks the motion pointer first.
        impl_->bodies.push_back({b->body.get(), m, r.getWorldTransform(), r.getInterpolationWorldTransform(),
                                 m ? m->pose : btTransform::getIdentity(),
                                 r.getLinearVelocity(), r.getAngularVelocity(),
                                 r.getInterpolationLinearVelocity(), r.getInterpolationAngularVelocity(),
                                 r.getActivationState(), r.getDeactivationTime()});
    }
}

SavedMotion::~SavedMotion() = default;

void SavedMotion::put_back() const {
    for (const Impl::Vehicle& s : impl_->vehicles)
        for (int i = 0; i < int(s.wheels.size()) && i < s.vehicle->getNumWheels(); ++i)
            s.vehicle->getWheelInfo(i) = s.wheels[std::size_t(i)];
    PhysicsWorld* p = physics_world();
    if (!p) return;
    for (const Impl::Body& s : impl_->bodies) {
        btRigidBody& r = *s.body;
        r.setWorldTransform(s.pose);
        r.setInterpolationWorldTransform(s.interpolation_pose);
        if (s.motion) s.motion->pose = s.motion_pose;
        r.setLinearVelocity(s.velocity);
        r.setAngularVelocity(s.angular_velocity);
        r.setInterpolationLinearVelocity(s.interpolation_velocity);
        r.setInterpolationAngularVelocity(s.interpolation_angular_velocity);
        // The plain setter refuses to leave Bullet's "disable" states, so the saved state is
        // forced.
        r.forceActivationState(s.activation);
        r.setDeactivationTime(s.deactivation_time);
        // Setting the transform leaves the broadphase box where the steps took the body; this
        // moves it back too.
        p->impl().world.updateSingleAabb(&r);
    }
}

struct KinematicTrack::Impl {
    struct Pose {
        BodyImpl* body;
        btTransform pose;
    };
    std::vector<Pose> poses;         // every step's, one after the other
    // Steps that record 3 and then 2 bodies give starts 0 and 3 with five poses, so step 1 covers
    // poses 3 and 4.
    std::vector<std::size_t> starts; // where each step's begin
};

KinematicTrack::KinematicTrack() : impl_(std::make_unique<Impl>()) {}
KinematicTrack::~KinematicTrack() = default;

void KinematicTrack::take() {
    PhysicsWorld* p = physics_world();
    if (!p) return;
    // Pushed even if no kinematic body follows, so step numbers keep matching the calls of take().
    impl_->starts.push_back(impl_->poses.size());
    for (BodyImpl* b : p->impl().body_order)
        if (b->body && b->in_world && b->motion && b->owner->is_kinematic) {
            btTransform tf;
            b->motion->getWorldTransform(tf);
            impl_->poses.push_back({b, tf});
        }
}

void KinematicTrack::clear() {
    impl_->poses.clear();
    impl_->starts.clear();
}

void KinematicTrack::prepare() {
    PhysicsWorld* p = physics_world();
    // Without physics the list is empty and every pose loses its body. Entries are nulled rather
    // than erased, because erasing would shift the offsets in starts.
    const auto& live = p ? p->impl().body_order : std::vector<BodyImpl*>{};
    for (Impl::Pose& s : impl_->poses)
        if (s.body && (std::find(live.begin(), live.end(), s.body) == live.end() || !s.body->motion))
            s.body = nullptr;
}

std::size_t KinematicTrack::steps() const {
    return impl_->starts.size();
}

void KinematicTrack::give(std::size_t step) const {
    if (step >= impl_->starts.size()) return;
    // The last step has no successor in starts and runs to the end of the poses.
    const std::size_t end = step + 1 < impl_->starts.size() ? impl_->starts[step + 1] : impl_->poses.size();
    for (std::size_t i = impl_->starts[step]; i < end; ++i)
        if (BodyImpl* b = impl_->poses[i].body) b->motion->setWorldTransform(impl_->poses[i].pose);
}

} // namespace eng
