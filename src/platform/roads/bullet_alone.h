// The yardstick of the world benchmarks: the current World's own Bullet world stepped with nothing of
// our layer around it — no components, no poses copied in or out, no pair bookkeeping, no reports. The
// bodies, shapes, broadphase and the car's ray-cast vehicle are the very ones the game built for the
// loaded level, so the difference to a game frame is what the game and its runtime add.
#pragma once
#include <cstddef>
#include <memory>

namespace eng {

// One Bullet step of `dt` seconds (no sub-steps), the cars' ray-cast vehicles updated first as the
// physics layer updates them (a plain Bullet program steps them as actions of the world); with
// `with_vehicles` false, the world's bodies alone. False when the current World has no physics.
bool step_bullet_alone(float dt, bool with_vehicles = true);

// What steps of Bullet alone change of the current World's moving bodies, taken before them and put back
// after them, so that the game goes on from its own state and the next lap of Bullet alone starts where
// the game left the world, not where the lap before it left it: each dynamic body's pose, its velocities
// and its sleep, and each ray-cast vehicle's wheels (contact, suspension and spin). The kinematic bodies
// are the game's to place (see KinematicTrack).
class SavedMotion {
public:
    SavedMotion();
    ~SavedMotion();
    void put_back() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The poses the game gave its kinematic bodies (the traffic cars) step by step, taken after each game
// step and given to the same bodies again before each step of Bullet alone, as a plain Bullet program
// that drove the same traffic would give them.
class KinematicTrack {
public:
    KinematicTrack();
    ~KinematicTrack();
    void take();  // after a game step
    void clear(); // before the next game lap
    // Drops the bodies that went away since they were taken; before the steps that give() them.
    void prepare();
    std::size_t steps() const;
    void give(std::size_t step) const; // before that Bullet step

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
