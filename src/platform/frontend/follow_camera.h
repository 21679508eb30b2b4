// The driving camera: follows the car smoothly from behind and can be switched between three views
// (chase, near, cockpit). Sits on the camera object whose Camera component the game enables at skip.
#pragma once
#include <cstdint>

#include "platform/core/describe.h"

namespace eng {

struct Camera;

struct FollowCamera : Component {
    enum View { Chase = 0, Near = 1, Cockpit = 2, ViewCount = 3 };
    Handle<Object> target; // the car; the object with the game's player tag when empty
    int view = Chase;
    Vec3 chase_offset{0, 2.6f, -6.5f}; // m, in the car's frame
    Vec3 near_offset{0, 1.8f, -4.0f};
    Vec3 cockpit_offset{-0.35f, 1.25f, 0.3f}; // the driver's eyes
    float look_ahead = 4;                     // m in front of the car the camera looks at
    float position_smoothing = 6;             // 1/s: how fast the camera closes the gap to where it should be
    float rotation_smoothing = 8;             // 1/s

    void toggle_view(); // chase → near → cockpit → chase
    // Puts the camera where it should be at once (after a reset or at skip).
    void snap();
    void on_enable() override { snap(); }
    void update() override;
    static void describe(Describe<FollowCamera>& d);
    // The Camera on this object, looked up once and again only after it went away (asked every frame).
    Camera* camera();

private:
    Object* find_target();
    Vec3 offset() const;
    bool placed_ = false;
    // The target as last found alive, and the world's count of objects gone then: while no object went
    // since, it still lives and its handle need not be asked (a frame's first read of it is a miss).
    Object* target_seen_ = nullptr;
    const LifeToken* life_seen_ = nullptr; // the handle it was read through
    std::uint64_t gone_seen_ = 0;
    Handle<Camera> camera_;
    // The easing shares of the last frame time and smoothing they were worked out for.
    float eased_dt_ = -1, eased_position_ = 0, eased_rotation_ = 0;
    float position_share_ = 0, rotation_share_ = 0;
};

} // namespace eng
