// The level menu. For now it carries the run selection: the choice of the next run that the menu hands
// to the gameplay scene through process-wide statics (not persisted; a new process starts cleared).
#pragma once
#include "platform/core/describe.h"

class level_manager : public eng::Component {
public:
    // Career environment of the run (1 = chosen).
    static int city;
    static int jungle;
    static int desert;
    // Free-drive environment.
    static int city_free;
    static int jungle_free;
    static int desert_free;
    // Race environment.
    static int city_race;
    static int jungle_race;
    static int desert_race;

    // Exactly one mode flag is true for a run.
    static bool carrier_mode;
    static bool learn_env;
    static bool check_racemode;
    static bool free_mode;

    // The level played is the frontier of its progress key, so a win advances the progress.
    static bool check_old;
    static int set_weather; // 0 sunny, 1 rainy, 2 night
    static bool back_check; // the garage was re-entered through the menu's back operation

    // Clears the mode and environment flags, as the menu does whenever it is enabled.
    static void ResetLevels();

    static void describe(eng::Describe<level_manager>& d);
};
