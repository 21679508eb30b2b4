#include "course/car_AI.h"

#include "gameplay/road_user.h"

void car_AI::on_collision_enter(const eng::Collision&) {
    road_user::halt(object(), road_user::kCarWheels, false);
}
// Every contact that ends releases the car, even while another one lasts.
void car_AI::on_collision_exit(const eng::Collision&) {
    road_user::release(object(), road_user::kCarWheels, false);
}
