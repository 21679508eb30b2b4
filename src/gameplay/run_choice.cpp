/*
 * Turns a run written as text into a RunChoice, writes a choice into the level menu's static flags
 * and the preference store, and works out which generated places a scene shows for it. parse_run
 * does the range checks that name and apply_run rely on when they index arrays by environment. In
 * the other direction chosen_run reads the flags back, and read_places_of_chosen_run_ahead passes
 * that result and the scene's JSON to places_shown_first, then starts one read per place. The
 * flags must be set before that call, or it returns without reading.
 */
#include "gameplay/run_choice.h"

#include <array>
#include <charconv>
#include <vector>

#include "data/keys.h"
#include "gameplay/run_kind.h"
#include "menus/level_manager.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/roads/road_world.h"

namespace {

// The position of a word is its environment number, and the key arrays in apply_run follow the
// same order, so a change here must be made there too.
constexpr std::array<std::string_view, 3> kEnvironments{"city", "jungle", "desert"};

std::optional<int> environment_of(std::string_view s) {
    for (std::size_t i = 0; i < kEnvironments.size(); ++i)
        if (s == kEnvironments[i]) return int(i);
    return std::nullopt;
}

// Accepts the text only if the number uses all of it: "5" gives 5, while "5x", " 5", "+5", an
// empty part and a value past int's range give nullopt. "-1" does parse, so callers check the
// range themselves.
std::optional<int> whole_number(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

std::string RunChoice::name() const {
    // Indexed before the kind is looked at, so environment must be 0..2 even for a lesson;
    // parse_run leaves it at 0 there.
    const std::string env(kEnvironments[std::size_t(environment)]);
    switch (kind) {
    case Kind::career:
        return "career:" + env + ":" + std::to_string(index);
    case Kind::lesson:
        return "lesson:" + std::to_string(index);
    case Kind::race:
        return "race:" + env;
    case Kind::free:
        return "free:" + env;
    }
    return {};
}

std::optional<RunChoice> parse_run(std::string_view text, std::string& error) {
    std::vector<std::string_view> part;
    // Splits at each colon and keeps empty parts: "career:city:5" gives three, "lesson:" gives two
    // with the second empty. Even empty text gives one part, so part[0] below exists.
    for (std::size_t start = 0;;) {
        auto colon = text.find(':', start);
        part.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    const std::size_t n = part.size();
    // Writes the reason and yields the nullopt to return. A successful parse leaves `error` as the
    // caller had it.
    auto fail = [&](const std::string& why) {
        error = "--run " + std::string(text) + ": " + why +
                " (expected career:ENV:0..19, lesson:0..9, race:ENV or free:ENV with ENV city, jungle or desert)";
        return std::nullopt;
    };
    if (n > 3) return fail("too many parts");
    RunChoice r;
    if (part[0] == "lesson") {
        if (n != 2) return fail("a lesson takes its number only");
        auto i = whole_number(part[1]);
        if (!i || *i < 0 || *i >= RunChoice::kLessons) return fail("no lesson '" + std::string(part[1]) + "'");
        r.kind = RunChoice::Kind::lesson;
        r.index = *i;
        return r;
    }
    if (part[0] == "career")
        r.kind = RunChoice::Kind::career;
    else if (part[0] == "race")
        r.kind = RunChoice::Kind::race;
    else if (part[0] == "free")
        r.kind = RunChoice::Kind::free;
    else
        return fail("unknown kind '" + std::string(part[0]) + "'");
    // Must come before part[1] is read: plain "race" has one part only.
    if (n < 2) return fail("no environment");
    auto env = environment_of(part[1]);
    if (!env) return fail("unknown environment '" + std::string(part[1]) + "'");
    r.environment = *env;
    if (r.kind == RunChoice::Kind::career) {
        if (n != 3) return fail("a career run needs a level number");
        auto i = whole_number(part[2]);
        if (!i || *i < 0 || *i >= RunChoice::kCareerLevels)
            return fail("no career level '" + std::string(part[2]) + "'");
        r.index = *i;
    } else if (n != 2) {
        return fail("a race or free drive takes no level number");
    }
    return r;
}

// The match is exact and case-sensitive: "Sunny" or "00" gives nullopt.
std::optional<int> parse_weather(std::string_view text) {
    if (text == "sunny" || text == "0") return 0;
    if (text == "rainy" || text == "rain" || text == "1") return 1;
    if (text == "night" || text == "2") return 2;
    return std::nullopt;
}

void apply_run(const RunChoice& run, int weather, eng::PrefStore& prefs) {
    // The reset comes first because the code below sets only the flags of the new run; a flag left
    // from an earlier run could make RunKind::current name the wrong one.
    level_manager::ResetLevels();
    level_manager::check_old = false;
    level_manager::back_check = false;
    level_manager::set_weather = weather;
    const int e = run.environment;
    switch (run.kind) {
    case RunChoice::Kind::career: {
        static constexpr const char* kLevelKey[3] = {keys::level_update_city, keys::level_update_jungle,
                                                     keys::level_update_desert};
        static constexpr const char* kProgressKey[3] = {keys::level_update_city1, keys::level_update_jungle1,
                                                        keys::level_update_desert1};
        level_manager::carrier_mode = true;
        (e == 0 ? level_manager::city : e == 1 ? level_manager::jungle : level_manager::desert) = 1;
        prefs.set_int(kLevelKey[e], run.index);
        // With a stored progress of 4, level 4 or higher sets the flag and level 3 leaves it
        // false.
        if (run.index >= prefs.get_int(kProgressKey[e])) level_manager::check_old = true;
        break;
    }
    case RunChoice::Kind::lesson:
        level_manager::learn_env = true;
        prefs.set_int(keys::level_learn, run.index);
        if (run.index >= prefs.get_int(keys::level_learn1)) level_manager::check_old = true;
        break;
    case RunChoice::Kind::race:
        level_manager::check_racemode = true;
        (e == 0 ? level_manager::city_race : e == 1 ? level_manager::jungle_race : level_manager::desert_race) = 1;
        break;
    case RunChoice::Kind::free:
        level_manager::free_mode = true;
        (e == 0 ? level_manager::city_free : e == 1 ? level_manager::jungle_free : level_manager::desert_free) = 1;
        break;
    }
}

namespace {

using SceneJson = nlohmann::ordered_json;

// The object of the scene file with this id, among the roots and their children.
const SceneJson* object_with_id(const SceneJson& objects, const std::string& id, int depth = 0) {
    // The depth limit bounds the recursion on deeply nested scenes. A `children` value that is not
    // an array also ends here, with null.
    if (!objects.is_array() || depth > 32) return nullptr;
    for (const SceneJson& o : objects) {
        if (!o.is_object()) continue;
        // An object is tested before its children, and these before its next sibling, so with
        // duplicate ids the first in document order wins.
        if (auto it = o.find("id"); it != o.end() && it->is_string() && it->get_ref<const std::string&>() == id)
            return &o;
        if (auto it = o.find("children"); it != o.end())
            if (const SceneJson* found = object_with_id(*it, id, depth + 1)) return found;
    }
    return nullptr;
}

// A component's fields by its type name, on the first object carrying one.
const SceneJson* component_named(const SceneJson& objects, const char* type, int depth = 0) {
    if (!objects.is_array() || depth > 32) return nullptr;
    for (const SceneJson& o : objects) {
        if (!o.is_object()) continue;
        // A component entry that is not an object does not count as found; the search goes on into
        // the children.
        if (auto c = o.find("components"); c != o.end() && c->is_object())
            if (auto it = c->find(type); it != c->end() && it->is_object()) return &*it;
        if (auto it = o.find("children"); it != o.end())
            if (const SceneJson* found = component_named(*it, type, depth + 1)) return found;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> places_shown_first(const std::optional<RunChoice>& run, const SceneJson& scene) {
    std::vector<std::string> places;
    // Indexing a const JSON object with a missing key is undefined, so the key is checked before
    // it is read.
    if (!scene.is_object() || !scene.contains("objects")) return places;
    const SceneJson& objects = scene["objects"];
    const SceneJson* manager = component_named(objects, "gameManager");
    if (!manager) return places;
    std::optional<RunChoice> chosen = run;
    // Without a run from the command line the scene's stand-in for the level menu picks one.
    if (!chosen)
        if (const SceneJson* demo = component_named(objects, "demo_run")) {
            // Fields of the wrong kind make no guess rather than throw: the scene load reports them.
            auto text = [&](const char* key, const char* fallback) {
                // A missing field takes the fallback, but one of the wrong kind becomes empty
                // text, which parse_run then refuses: an empty mode with city gives ":city", an
                // unknown kind.
                auto it = demo->find(key);
                return it == demo->end() ? std::string(fallback) : it->is_string() ? it->get<std::string>() : "";
            };
            auto level = demo->find("level");
            const std::string number =
                level == demo->end() ? "0" : level->is_number_integer() ? std::to_string(level->get<long long>()) : "";
            const std::string mode = text("mode", "career"), env = text("environment", "city");
            std::string error;
            // The scene says "learn" where parse_run expects "lesson"; other modes go through as
            // written. Building text lets parse_run apply its range checks, and a refused choice
            // ends in an empty list.
            chosen = parse_run(mode == "learn"    ? "lesson:" + number
                               : mode == "career" ? "career:" + env + ":" + number
                                                  : mode + ":" + env,
                               error);
        }
    if (!chosen) return places;
    // Follows a reference such as "@12" to the object with id "12" and adds the place of its
    // RoadWorld. Any step that does not fit adds nothing.
    auto place_of = [&](const SceneJson* ref) {
        if (!ref || !ref->is_string()) return;
        const std::string& r = ref->get_ref<const std::string&>();
        if (r.size() < 2 || r[0] != '@') return;
        const SceneJson* o = object_with_id(objects, r.substr(1));
        if (!o || !o->contains("components")) return;
        const SceneJson& c = (*o)["components"];
        if (auto w = c.find("RoadWorld"); w != c.end() && w->is_object())
            if (auto p = w->find("place"); p != w->end() && p->is_string()) places.push_back(p->get<std::string>());
    };
    // Gives null for a missing field, a non-array or a list that is too short, which place_of
    // accepts.
    auto listed = [&](const char* field, std::size_t i) -> const SceneJson* {
        auto it = manager->find(field);
        return it != manager->end() && it->is_array() && i < it->size() ? &(*it)[i] : nullptr;
    };
    constexpr std::size_t kRaceTracksFrom = 3; // in `envirnoment`, the race tracks follow the three worlds
    if (chosen->kind == RunChoice::Kind::lesson) {
        auto it = manager->find("learnMode_envirnoment");
        place_of(it != manager->end() ? &*it : nullptr);
        return places;
    }
    // A jungle race adds entry 1, the world, and then entry 4, its track (3 + 1); career and free
    // runs add the world alone.
    place_of(listed("envirnoment", std::size_t(chosen->environment)));
    if (chosen->kind == RunChoice::Kind::race)
        place_of(listed("envirnoment", kRaceTracksFrom + std::size_t(chosen->environment)));
    return places;
}

std::optional<RunChoice> chosen_run() {
    // Lessons are tested first because RunKind does not cover them.
    if (level_manager::learn_env) return RunChoice{RunChoice::Kind::lesson, 0, 0};
    const RunKind run = RunKind::current();
    if (run.kind == RunKind::None) return std::nullopt;
    RunChoice r;
    r.kind = run.career() ? RunChoice::Kind::career
             : run.free() ? RunChoice::Kind::free
                          : RunChoice::Kind::race;
    // RunKind::current gives each kind other than None together with an environment, so this is
    // 0..2 and never NoEnv.
    r.environment = int(run.env);
    return r;
}

void read_places_of_chosen_run_ahead(eng::World& world, const std::string& scene) {
    const std::optional<RunChoice> run = chosen_run();
    // Without this return, places_shown_first would fall back to the scene's demo_run and read
    // places for a run the menu did not choose.
    if (!run) return;
    std::string error;
    // A small file read on this thread; the places' meshes are the long part, and they go to workers.
    const eng::Json doc = eng::read_json_file(world.scene_path(scene), error);
    if (doc.is_discarded()) return; // the scene load reports it
    for (const std::string& place : places_shown_first(run, doc))
        eng::read_place_ahead(world.config().content_dir, place, !world.config().headless);
}
