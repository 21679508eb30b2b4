#include "gameplay/Rotator.h"

#include <bit>
#include <cstdint>

#include "platform/core/world.h"

void Rotator::update() {
    const float step = speed * world().time().delta;
    // At a steady speed and frame time every frame turns by the same step: its turns are made again only
    // when the step changes (compared bit for bit, so a step of -0 or NaN gets turns of its own).
    if (std::bit_cast<std::uint32_t>(step) != std::bit_cast<std::uint32_t>(turn_step_))
        turn_step_ = step, turns_made_ = 0;
    eng::Object& o = object();
    auto turn = [&](unsigned i, eng::Vec3 degrees) {
        if (!(turns_made_ & (1u << i))) turns_[i] = eng::Quat::euler(degrees), turns_made_ |= 1u << i;
        o.set_local_rotation(o.local_rotation() * turns_[i]);
    };
    // Each flag turns on its own, in this order, so opposite flags cancel.
    if (ForwardX) turn(0, {step, 0, 0});
    if (ForwardY) turn(1, {0, step, 0});
    if (ForwardZ) turn(2, {0, 0, step});
    if (ReverseX) turn(3, {-step, 0, 0});
    if (ReverseY) turn(4, {0, -step, 0});
    if (ReverseZ) turn(5, {0, 0, -step});
}

void set_wheel_speeds(eng::Object& road_user, int wheels, float speed) {
    if (road_user.children().empty()) return;
    const auto& body = road_user.children()[0]->children();
    for (int i = 0; i < wheels && i < static_cast<int>(body.size()); ++i)
        if (auto* r = body[static_cast<std::size_t>(i)]->get_component<Rotator>()) r->speed = speed;
}

void Rotator::describe(eng::Describe<Rotator>& d) {
    d.field("speed", &Rotator::speed)
        .field("ForwardX", &Rotator::ForwardX)
        .field("ForwardY", &Rotator::ForwardY)
        .field("ForwardZ", &Rotator::ForwardZ)
        .field("ReverseX", &Rotator::ReverseX)
        .field("ReverseY", &Rotator::ReverseY)
        .field("ReverseZ", &Rotator::ReverseZ);
}
