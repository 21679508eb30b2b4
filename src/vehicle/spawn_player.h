// A spawn point of the player's car: right after the scene starts it moves the car onto itself.
#pragma once
#include "platform/core/describe.h"

struct spawn_player : eng::Component {
    static constexpr float kSpawnDelay = 0.001f; // s after start
    static constexpr float kDropBelow = 0.34f;   // m below the point, along world Y

    eng::Handle<eng::Object> player;

    void start() override;
    void spawn();
    static void describe(eng::Describe<spawn_player>& d);
};
