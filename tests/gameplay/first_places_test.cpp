// The places a launch reads while its window opens are the ones the gameplay scene then switches on:
// a wrong guess would leave the real place to be read in the first frame, as before.
#include <fstream>
#include <set>

#include "build_paths.h"
#include "gameplay/run_choice.h"
#include "gameplay_fixture.h"
#include "platform/roads/road_world.h"

namespace {

eng::Json scene_file(const char* name) {
    std::ifstream in(std::string(DS_SOURCE_DIR) + "/content/scenes/" + name + ".json");
    return eng::Json::parse(in);
}

std::set<std::string> as_set(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

class FirstPlaces : public GameplayTest {
public:
    // The places switched on once the scene's first frame has run.
    std::set<std::string> shown_places() {
        std::set<std::string> out;
        for (eng::RoadWorld* rw : tw->find_components<eng::RoadWorld>())
            if (rw->object().active_in_hierarchy()) out.insert(rw->place);
        return out;
    }
};

TEST_F(FirstPlaces, TheGuessIsWhatTheFirstFrameSwitchesOn) {
    const eng::Json doc = scene_file("GamePlay");
    struct Case {
        const char* run; // empty: no run chosen, the scene's demo_run picks
        std::set<std::string> places;
    };
    const Case cases[] = {
        {"career:city:3", {"city"}},
        {"career:desert:0", {"desert"}},
        {"free:jungle", {"jungle"}},
        {"race:jungle", {"jungle", "jungle_track"}},
        {"race:city", {"city", "city_track"}},
        {"lesson:2", {"learning_ground"}},
        {"", {"city"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        reset_statics();
        level_manager::menu_started = false;
        std::optional<RunChoice> run;
        if (*c.run) {
            std::string error;
            run = parse_run(c.run, error);
            ASSERT_TRUE(run) << error;
            apply_run(*run, 0, prefs());
            // As the level menu leaves its flags: the guess it makes when a level is picked.
            EXPECT_EQ(as_set(places_shown_first(chosen_run(), doc)), c.places);
        } else {
            EXPECT_FALSE(chosen_run());
        }
        EXPECT_EQ(as_set(places_shown_first(run, doc)), c.places);
        start_scene();
        EXPECT_EQ(shown_places(), c.places);
    }
}

TEST(FirstPlacesGuess, ScenesWithoutPlacesOrWithBrokenFieldsGuessNothing) {
    auto with_demo = [](eng::Json demo) {
        eng::Json doc = scene_file("GamePlay");
        for (eng::Json& o : doc["objects"])
            if (o.contains("components") && o["components"].contains("demo_run"))
                o["components"]["demo_run"] = demo;
        return doc;
    };
    struct Case {
        const char* what;
        eng::Json doc;
        std::set<std::string> places;
    };
    const Case cases[] = {
        {"the first screen", scene_file("Start"), {}},
        {"not a scene", eng::Json::array({1, 2}), {}},
        {"a demo race in the desert",
         with_demo({{"mode", "race"}, {"environment", "desert"}}),
         {"desert", "desert_track"}},
        {"a demo lesson", with_demo({{"mode", "learn"}, {"level", 4}}), {"learning_ground"}},
        {"a level that is not a number", with_demo({{"mode", "career"}, {"level", "five"}}), {}},
        {"an environment that is not one", with_demo({{"mode", "free"}, {"environment", "moon"}}), {}},
        {"a mode that is not text", with_demo({{"mode", 3}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(as_set(places_shown_first(std::nullopt, c.doc)), c.places);
    }
}

} // namespace
