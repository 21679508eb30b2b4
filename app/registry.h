// The composition of the game: every component type the scene files may name, and what the engine is
// handed at start (the registry filler, the scene build list, the opening fallback, the player's tag).
// The executable and the tests start the game through these, so both see the same registry.
#pragma once
#include "platform/core/describe.h"
#include "platform/runtime.h"

namespace eng {

// Adds the engine's own components, then the game's, in folder order. Filling the process's registry
// twice is a no-op.
void register_all_types(Registry& r);
inline void register_all_types() {
    register_all_types(registry());
}

GameSetup game_setup();

} // namespace eng
