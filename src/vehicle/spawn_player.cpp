#include "vehicle/spawn_player.h"

#include "data/scenes.h"
#include "platform/core/world.h"

void spawn_player::start() {
    invoke("spawn", kSpawnDelay);
}

void spawn_player::spawn() {
    eng::Object* car = world().find_with_tag(scenes::player_tag);
    player = car ? car->handle() : eng::Handle<eng::Object>();
    if (!car) return;
    // The car keeps its velocity; the physics takes the new pose at its next step as a teleport.
    car->set_position(object().position() - eng::Vec3::up() * kDropBelow);
    car->set_rotation(object().rotation());
}

void spawn_player::describe(eng::Describe<spawn_player>& d) {
    d.field("player", &spawn_player::player).op("spawn", &spawn_player::spawn);
}
