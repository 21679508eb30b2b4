// The yardstick of the world benchmarks: the current World's own Bullet world stepped with nothing of
// our layer around it — no components, no poses copied in or out, no pair bookkeeping, no reports. The
// bodies, shapes, broadphase and the car's ray-cast vehicle are the very ones the game built for the
// loaded level, so the difference to a game frame is what the game and its runtime add.
#pragma once

namespace eng {

// One Bullet step of `dt` seconds (no sub-steps); false when the current World has no physics.
bool step_bullet_alone(float dt);

} // namespace eng
