// A run chosen on the command line ("career:city:5", "lesson:3", "race:jungle", "free:desert"), set up
// exactly as the level menu leaves it for the gameplay scene: the mode and environment flags, the
// level key, the frontier flag and the weather preset.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {
class PrefStore;
class World;
} // namespace eng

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

// The generated places (RoadWorld `place` names) the gameplay scene switches on for `run` as its first
// frame starts, read from the scene's own file: the game controller's `envirnoment` and
// `learnMode_envirnoment` objects, and without a run the scene's demo_run choice. Empty for a scene
// without them. A guess made before the world exists, so a launch can read those places while the
// window opens; it touches nothing but its arguments (any thread).
std::vector<std::string> places_shown_first(const std::optional<RunChoice>& run,
                                            const nlohmann::ordered_json& scene);

// The run the level menu's flags name now (a lesson's index is left at 0); nullopt without one.
std::optional<RunChoice> chosen_run();

// Starts reading the places `scene` will show for the chosen run on workers (eng::read_place_ahead), so
// that they are in memory when the scene's first frame switches them on. The menus call it as a level is
// picked, while the loading screen and the interstitial play.
void read_places_of_chosen_run_ahead(eng::World& world, const std::string& scene);

// What the level menu does for this choice: clears the run selection, then sets the mode, the
// environment, the level key and `check_old` (the level is the frontier of its progress), and the weather.
void apply_run(const RunChoice& run, int weather, eng::PrefStore& prefs);
