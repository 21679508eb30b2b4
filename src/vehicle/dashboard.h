// What the player switched on with the dashboard's head-light and indicator buttons. The turn rules and
// the head-light lesson judge these flags rather than the lamps, so a lamp lit by other means (the
// hazard lights, a reset) earns nothing.
#pragma once

class dashboard {
public:
    static bool is_LeftIndicator;
    static bool is_RightIndicator;
    static bool head_light;

    // Delay before every dashboard button puts the car into neutral after the scene starts (s).
    static constexpr float kNeutralDelay = 0.6f;

    // All three flags false, as at the start of every gameplay scene.
    static void reset_flags();
    // Gives the vehicle controller's dashboard buttons the game's head-light cycle, its indicator
    // switching and the neutral-gear step. Called once for the process by the registry.
    static void install();
};
