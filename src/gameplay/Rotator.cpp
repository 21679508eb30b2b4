#include "gameplay/Rotator.h"

#include "platform/core/world.h"

void Rotator::update() {
    const float step = speed * world().time().delta;
    eng::Object& o = object();
    // Each flag turns on its own, in this order, so opposite flags cancel.
    if (ForwardX) o.rotate({step, 0, 0});
    if (ForwardY) o.rotate({0, step, 0});
    if (ForwardZ) o.rotate({0, 0, step});
    if (ReverseX) o.rotate({-step, 0, 0});
    if (ReverseY) o.rotate({0, -step, 0});
    if (ReverseZ) o.rotate({0, 0, -step});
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
