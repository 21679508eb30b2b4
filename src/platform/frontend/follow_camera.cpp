#include "platform/frontend/follow_camera.h"

#include <cmath>

#include "platform/core/render.h"
#include "platform/core/world.h"

namespace eng {

void FollowCamera::describe(Describe<FollowCamera>& d) {
    d.field("target", &FollowCamera::target)
        .field("view", &FollowCamera::view)
        .field("chase_offset", &FollowCamera::chase_offset)
        .field("near_offset", &FollowCamera::near_offset)
        .field("cockpit_offset", &FollowCamera::cockpit_offset)
        .field("look_ahead", &FollowCamera::look_ahead)
        .field("position_smoothing", &FollowCamera::position_smoothing)
        .field("rotation_smoothing", &FollowCamera::rotation_smoothing)
        .op("toggle_view", &FollowCamera::toggle_view);
}

Object* FollowCamera::find_target() {
    if (target_seen_ && target.raw() == target_seen_ && target.life().get() == life_seen_ &&
        world().objects_gone() == gone_seen_)
        return target_seen_;
    target_seen_ = nullptr;
    Object* found = target.get();
    if (!found) {
        const std::string& tag = world().config().player_tag;
        if (tag.empty()) return nullptr;
        found = world().find_with_tag(tag);
        if (!found) return nullptr;
        target = found->handle();
    }
    target_seen_ = found;
    life_seen_ = target.life().get();
    gone_seen_ = world().objects_gone();
    return found;
}

Camera* FollowCamera::camera() {
    if (Camera* c = camera_.get()) return c;
    Camera* c = object().get_component<Camera>();
    camera_ = c ? c->handle<Camera>() : Handle<Camera>{};
    return c;
}

Vec3 FollowCamera::offset() const {
    switch (view) {
    case Near:
        return near_offset;
    case Cockpit:
        return cockpit_offset;
    default:
        return chase_offset;
    }
}

void FollowCamera::toggle_view() {
    view = (view + 1) % ViewCount;
    snap();
}

void FollowCamera::snap() {
    placed_ = false;
    update();
}

void FollowCamera::update() {
    Object* t = find_target();
    if (!t) return;
    const Vec3 car = t->position();
    const Quat car_rotation = t->rotation();
    if (view == Cockpit) {
        // Inside the car the camera is part of it: no lag, or the car's body would swing into view.
        object().set_position(car + car_rotation * offset());
        object().set_rotation(Quat::look_rotation(car_rotation * Vec3::forward(), car_rotation * Vec3::up()));
        placed_ = true;
        return;
    }
    // Only the car's heading counts: the camera should not roll and pitch with every bump. The heading
    // turns about the vertical alone, so its right is (f.z, 0, -f.x) and its up is straight up: the
    // offset is turned by those axes directly rather than through a rotation built every frame.
    Vec3 f = car_rotation * Vec3::forward();
    f.y = 0;
    f = f.length_sq() > 1e-6f ? f.normalized() : Vec3::forward();
    const Vec3 o = offset();
    const Vec3 want = car + Vec3{f.z * o.x + f.x * o.z, o.y, f.z * o.z - f.x * o.x};
    const Vec3 look = car + f * look_ahead + Vec3{0, 0.8f, 0};
    const float dt = world().time().delta;
    if (!placed_ || dt <= 0) {
        object().set_position(want);
        object().set_rotation(Quat::look_rotation((look - want).normalized()));
        placed_ = true;
        return;
    }
    // Frame-rate independent easing: the same share of the gap closes per second at any frame rate.
    // The shares change only with the frame time or the smoothing, so they are worked out again only then.
    if (dt != eased_dt_ || position_smoothing != eased_position_ || rotation_smoothing != eased_rotation_) {
        eased_dt_ = dt, eased_position_ = position_smoothing, eased_rotation_ = rotation_smoothing;
        position_share_ = 1 - std::exp(-position_smoothing * dt);
        rotation_share_ = 1 - std::exp(-rotation_smoothing * dt);
    }
    Vec3 p = lerp(object().position(), want, position_share_);
    object().set_position(p);
    Quat r = Quat::look_rotation((look - p).normalized());
    object().set_rotation(slerp(object().rotation(), r, rotation_share_));
}

} // namespace eng
