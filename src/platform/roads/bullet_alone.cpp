#include "platform/roads/bullet_alone.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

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
    w.stepSimulation(dt, 0); // one step of dt, as the physics layer steps it
    return true;
}

struct SavedVehicles::Impl {
    struct Vehicle {
        btRaycastVehicle* vehicle;
        std::vector<btWheelInfo> wheels;
    };
    std::vector<Vehicle> vehicles;
};

SavedVehicles::SavedVehicles() : impl_(std::make_unique<Impl>()) {
    if (PhysicsWorld* p = physics_world())
        for (btActionInterface* a : p->impl().pre_step_actions)
            if (auto* v = dynamic_cast<btRaycastVehicle*>(a)) {
                Impl::Vehicle saved{v, {}};
                for (int i = 0; i < v->getNumWheels(); ++i)
                    saved.wheels.push_back(v->getWheelInfo(i));
                impl_->vehicles.push_back(std::move(saved));
            }
}

SavedVehicles::~SavedVehicles() = default;

void SavedVehicles::put_back() const {
    for (const Impl::Vehicle& s : impl_->vehicles)
        for (int i = 0; i < int(s.wheels.size()) && i < s.vehicle->getNumWheels(); ++i)
            s.vehicle->getWheelInfo(i) = s.wheels[std::size_t(i)];
}

} // namespace eng
