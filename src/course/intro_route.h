// The intro fly-through planned over the level's own roads: on the intro camera, beside its WayPoints,
// it lays the fly-through out at the start of the level, from high above the end of the level's route,
// over its middle, down to just behind the car at the start, and keeps the camera looking at the car,
// so the way to it lies in the picture. The WayPoints on the same object fly it and end the intro at the
// second point. Without a route (races, a level that has none) it swoops down from behind the car.
#pragma once
#include "platform/core/describe.h"

class intro_route : public eng::Component {
public:
    static constexpr float kPlanDelay = 0.1f; // s: the car stands at its spawn point by then
    float flight_seconds = 6;                 // s from the first point to the end of the intro
    float height = 30;                        // m above the route's end where the flight begins
    float cruise_height = 14;                 // m above the middle of the route
    float behind = 9;                         // m behind the car where the flight ends
    float end_height = 4;                     // m above the car there

    void start() override;
    void plan_flight();
    void update() override;
    static void describe(eng::Describe<intro_route>& d);

private:
    bool planned_ = false;
    eng::Handle<eng::Object> car_; // the player's car, found by its tag once
};
