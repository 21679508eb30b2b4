// The run the level menu chose, read from its environment flags in one place: a career level, a free
// drive or a race, in the city, the jungle or the desert. The gameplay controller asks this instead of
// going through the nine flags one by one. Lessons and the mode flags stay as the menu sets them.
#pragma once
#include "data/keys.h"
#include "menus/level_manager.h"

struct RunKind {
    enum Kind { None, Career, Free, Race };
    enum Env { NoEnv = -1, City = 0, Jungle = 1, Desert = 2 };

    Kind kind = None;
    Env env = NoEnv;

    // In the menu's order: career levels, free drives, races; city, jungle, desert.
    static RunKind current() {
        auto env_of = [](int city, int jungle, int desert) {
            return city == 1 ? City : jungle == 1 ? Jungle : desert == 1 ? Desert : NoEnv;
        };
        using L = level_manager;
        if (Env e = env_of(L::city, L::jungle, L::desert); e != NoEnv) return {Career, e};
        if (Env e = env_of(L::city_free, L::jungle_free, L::desert_free); e != NoEnv) return {Free, e};
        if (Env e = env_of(L::city_race, L::jungle_race, L::desert_race); e != NoEnv) return {Race, e};
        return {};
    }

    bool career() const { return kind == Career; }
    bool free() const { return kind == Free; }
    bool race() const { return kind == Race; }

    // One of three values by environment; `none` without one.
    template <class T> T pick(T city, T jungle, T desert, T none) const {
        return env == City ? city : env == Jungle ? jungle : env == Desert ? desert : none;
    }
    const char* env_word() const { return pick<const char*>("city", "jungle", "desert", ""); }
    const char* env_title() const { return pick<const char*>("City", "Jungle", "Desert", nullptr); }

    // Keys of the environment's career: the level being played and the highest unlocked.
    const char* level_key() const {
        return pick<const char*>(keys::level_update_city, keys::level_update_jungle,
                                 keys::level_update_desert, nullptr);
    }
    const char* unlocked_key() const {
        return pick<const char*>(keys::level_update_city1, keys::level_update_jungle1,
                                 keys::level_update_desert1, nullptr);
    }
    // Keys of the environment's races: the best time and the number of starts.
    const char* best_time_key() const {
        return pick<const char*>(keys::new_sec1, keys::new_sec2, keys::new_sec3, nullptr);
    }
    const char* race_starts_key() const {
        return pick<const char*>(keys::once, keys::once1, keys::once2, nullptr);
    }
};
