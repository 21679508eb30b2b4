/*
 * Plans a two-leg camera flight shortly after the start and, once planned, turns the camera to the
 * car on each update. start() only schedules plan_flight(), which works out the beginning, middle
 * and end of the flight and hands the last two to the WayPoints on the same object. update() does
 * nothing until planned_ is set, so the view is left alone if the WayPoints or the car were not
 * found.
 */
#include "course/intro_route.h"

#include <algorithm>

#include "course/WayPoints.h"
#include "course/level_route.h"
#include "gameplay/rules.h"

namespace {

// Levels the vector and scales it to length 1; one with almost no horizontal part gives forward
// instead of a division by nearly zero.
eng::Vec3 flat(eng::Vec3 v) {
    v.y = 0;
    float l = v.length();
    return l > 1e-4f ? v * (1.0f / l) : eng::Vec3::forward();
}

} // namespace

void intro_route::start() {
    invoke("plan_flight", kPlanDelay);
}

void intro_route::plan_flight() {
    auto* fly = object().get_component<WayPoints>();
    eng::Object* car = world().find_with_tag(scenes::player_tag);
    if (!fly || !car) return;
    const eng::Vec3 up = eng::Vec3::up();
    eng::Vec3 car_at = car->position();
    eng::Vec3 heading = flat(car->forward());
    eng::Vec3 from, over;
    const level_route* route = world().find_component<level_route>();
    if (route && route->path.size() >= 2) {
        const auto& p = route->path;
        heading = flat(p[1] - p[0]);
        from = p.back() + up * height;
        over = p[p.size() / 2] + up * cruise_height;
    } else {
        // With behind at 9 the flight begins 45 m back, passes 22.5 m back and ends 9 m back.
        from = car_at - heading * (behind * 5) + up * height;
        over = car_at - heading * (behind * 2.5f) + up * cruise_height;
    }
    const eng::Vec3 to = car_at - heading * behind + up * end_height;
    // The points are objects of their own: the flight must not carry them along with the camera.
    eng::Object* a = world().create_object("IntroPoint_1");
    eng::Object* b = world().create_object("IntroPoint_2");
    a->set_position(over);
    b->set_position(to);
    object().set_position(from);
    fly->wayPointList = {a->handle(), b->handle()};
    fly->currentWayPoint = 0;
    fly->targetWayPoint.reset();
    const float length = eng::distance(from, over) + eng::distance(over, to);
    // Total length over duration: 120 m in 6 s gives 20. The inner floor prevents division by
    // zero, the outer keeps the speed at 1 or more.
    fly->speed = std::max(1.0f, length / std::max(0.5f, flight_seconds));
    planned_ = true;
}

void intro_route::update() {
    if (!planned_) return;
    if (!car_)
        if (eng::Object* found = world().find_with_tag(scenes::player_tag)) car_ = found->handle();
    eng::Object* car = car_.get();
    if (!car) return;
    // Look at the car from wherever the flight is, so the way to it lies in the picture.
    object().look_at(car->position() + eng::Vec3::up());
}

void intro_route::describe(eng::Describe<intro_route>& d) {
    d.field("flight_seconds", &intro_route::flight_seconds)
        .field("height", &intro_route::height)
        .field("cruise_height", &intro_route::cruise_height)
        .field("behind", &intro_route::behind)
        .field("end_height", &intro_route::end_height)
        .op("plan_flight", &intro_route::plan_flight);
}
