/*
 * A starting contact halts the cycle's wheels through road_user, and an ending one releases them.
 */
#include "course/bicycle_AI.h"

#include "gameplay/road_user.h"

void bicycle_AI::on_collision_enter(const eng::Collision&) {
    road_user::halt(object(), road_user::kCycleWheels, true);
}
void bicycle_AI::on_collision_exit(const eng::Collision&) {
    road_user::release(object(), road_user::kCycleWheels, true);
}
