#include "platform/roads/bullet_alone.h"

#include "platform/physics/physics_internal.h"

namespace eng {

bool step_bullet_alone(float dt) {
    btDiscreteDynamicsWorld* w = bullet_world();
    if (!w) return false;
    w->stepSimulation(dt, 0); // one step of dt, as the physics layer steps it
    return true;
}

} // namespace eng
