// A run chosen on the command line ("career:city:5", "lesson:3", "race:jungle", "free:desert"), set up
// exactly as the level menu leaves it for the gameplay scene: the mode and environment flags, the
// level key, the frontier flag and the weather preset.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eng {
class PrefStore;
}

struct RunChoice {
    enum class Kind { career, lesson, race, free };
    Kind kind = Kind::career;
    int environment = 0; // 0 city, 1 jungle, 2 desert (lessons: the learning ground)
    int index = 0;       // career level 0..19 or lesson 0..9

    static constexpr int kCareerLevels = 20;
    static constexpr int kLessons = 10;

    // "career:city:5" and so on; the inverse of parse_run.
    std::string name() const;
};

// Nullopt with the reason in `error` for anything that names no run of the level menu.
std::optional<RunChoice> parse_run(std::string_view text, std::string& error);
// 0 sunny, 1 rainy, 2 night from a name or a digit; nullopt otherwise.
std::optional<int> parse_weather(std::string_view text);

// What the level menu does for this choice: clears the run selection, then sets the mode, the
// environment, the level key and `check_old` (the level is the frontier of its progress), and the weather.
void apply_run(const RunChoice& run, int weather, eng::PrefStore& prefs);
