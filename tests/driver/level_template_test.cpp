// Level templates are resolved against the road network; broken ones are refused with their place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "course/level_template.h"
#include "support/test_world.h"

namespace {

// Resolves a level given as text and returns its problems. The file name is the one the messages
// are expected to carry, while the content comes from the string, which must be valid JSON. It
// also checks for every caller that a result comes back exactly when there are no problems.
std::vector<std::string> problems_of(const std::string& text) {
    std::vector<std::string> problems;
    auto out = course::resolve_level(eng::Json::parse(text), "levels/city/99.json", test::content_dir(), problems);
    EXPECT_EQ(out.has_value(), problems.empty());
    return problems;
}

// One problem to a line, so a single search covers them all and a failed check prints the whole
// list.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& p : v)
        s += p + "\n";
    return s;
}

} // namespace

TEST(LevelTemplate, RefusesBrokenLevelsNamingFileAndPlace) {
    // Shared members without their braces: a case puts "{" before them and adds its own members
    // and the closing brace. Road 1 at s = 20 in lane -1 is a good start, so the fault lies in
    // what the case adds. Cases that need another world write out their own spawn.
    const std::string spawn = R"("world": "city", "spawn": {"road": "1", "s": 20, "lane": -1})";
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // The expected text is a part of the message, so a case can check the place alone or the
    // wording too. The odd numbers are chosen so that a careless conversion would land on
    // something that exists: 4294967297 is 2^32 + 1 and would wrap to road 1, -1.5 would truncate
    // to lane -1, and 9.5 to bay 9. Bays count from 0, so in a row of 18 bay 17 is the last and 18
    // is past the end.
    const Case cases[] = {
        {"a missing road", "{" + spawn + R"(, "route": [{"road": "999", "s": 5, "lane": -1}],
            "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1}})",
         "levels/city/99.json: /route/0: no road '999' in city"},
        {"s past the road's end", "{" + spawn + R"(, "finish": {"kind": "finish", "road": "1", "s": 400, "lane": -1}})",
         "levels/city/99.json: /finish: s=400"},
        {"a zone off the road", "{" + spawn + R"(, "zones": [{"kind": "stop", "road": "1", "s": 60, "t": -30}],
            "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1}})",
         "levels/city/99.json: /zones/0: off the road"},
        {"no finish", "{" + spawn + "}", "levels/city/99.json: /finish: no way to win"},
        {"an unknown zone", "{" + spawn + R"(, "zones": [{"kind": "teleport", "road": "1", "s": 60}],
            "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1}})",
         "/zones/0/kind"},
        {"an unknown world", R"({"world": "atlantis", "spawn": {"road": "1", "s": 1}})", "/world:"},
        {"a place that is not a name", R"({"world": {"road": "3"}, "spawn": {"road": "1", "s": 1}})",
         "levels/city/99.json: a value of the wrong kind (type must be string, but is object)"},
        {"a loop flag that is not a flag", "{" + spawn + R"(, "loop": "yes",
            "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1}})",
         "levels/city/99.json: a value of the wrong kind"},
        {"a lesson actor's speed past any int", R"({"world": "learning_ground", "spawn": {"road": "speed", "s": 10, "lane": -1},
            "lesson": {"trigger": {"road": "speed", "s": 50, "lane": -1}, "crossing": {"road": "speed", "s": 100},
                       "actors": [{"kind": "man", "speed": 1e30}]},
            "finish": {"kind": "finish", "road": "speed", "s": 150, "lane": -1}})",
         "/lesson/actors/0/speed: speed must be a whole number, got 1e+30"},
        {"a lane to the bay between two lanes", "{" + spawn + R"(, "finish": {"kind": "park", "lot": "o40", "bay": 9, "from_lane": -0.5}})",
         "levels/city/99.json: /finish/from_lane: from_lane must be a whole number, got -0.5"},
        {"a car park the place lacks", "{" + spawn + R"(, "finish": {"kind": "park", "lot": "o999", "bay": 9}})",
         "levels/city/99.json: /finish/lot: no car park 'o999' in city"},
        {"a car-park bay beside its entrance", "{" + spawn + R"(, "finish": {"kind": "park", "lot": "o40", "bay": 2}})",
         "levels/city/99.json: /finish/bay: expected a far-row bay of car park 'o40' from"},
        {"a car-park bay past the row's end", "{" + spawn + R"(, "finish": {"kind": "park", "lot": "o40", "bay": 18}})",
         "/finish/bay: expected a far-row bay"},
        {"backing into the car park's last bay", "{" + spawn + R"(, "finish": {"kind": "reverse_park", "lot": "o40", "bay": 17}})",
         "/finish/bay: bay 17 of car park 'o40' leaves no room past it"},
        {"backing into a bay beside a lane that is not for driving", "{" + spawn + R"(, "finish": {"kind": "reverse_park",
            "road": "7", "s": 70, "lane": -2, "t": -0.6}})",
         "levels/city/99.json: /finish: road 7 has no driving lane -2"},
        // Numbers that an int cannot hold are refused, not wrapped or truncated into another place.
        {"a lane past any int", "{" + spawn + R"(, "zones": [{"kind": "stop", "road": "1", "s": 60, "lane": 1.111e26}],
            "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1}})",
         "levels/city/99.json: /zones/0: lane must be a whole number, got 1.111e+26"},
        {"a lane between two lanes", "{" + spawn + R"(, "finish": {"kind": "finish", "road": "1", "s": 150, "lane": -1.5}})",
         "levels/city/99.json: /finish: lane must be a whole number, got -1.5"},
        {"a road number past any int", "{" + spawn + R"(, "finish": {"kind": "finish", "road": 4294967297, "s": 150}})",
         "levels/city/99.json: /finish: no road '4294967297' in city"},
        {"a car-park bay between two bays", "{" + spawn + R"(, "finish": {"kind": "park", "lot": "o40", "bay": 9.5}})",
         "levels/city/99.json: /finish/bay: bay must be a whole number, got 9.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto problems = problems_of(c.text);
        // A case without problems ends the whole test here, while a wrong message below only fails
        // its own case and lets the rest run.
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(joined(problems).find(c.expected), std::string::npos) << joined(problems);
    }
}

// A small content folder is written for this, holding a single world, and is passed to the
// resolver in place of the game's own.
TEST(LevelTemplate, AFinishNoLaneLeadsToHasNoWayToWin) {
    // One straight road with no junction: its oncoming lane cannot be reached from the lane the car starts in.
    const auto dir = std::filesystem::temp_directory_path() / ("ds_levels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "worlds");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // resolver reads it. The road is 200 m long with one 3.5 m driving lane each way, lane 1 on
    // the left and lane -1 on the right.
    std::ofstream(dir / "worlds" / "strip.xodr") << R"(<?xml version="1.0"?><OpenDRIVE><header name="strip"/>
        <road id="1" length="200" junction="-1"><planView><geometry s="0" x="0" y="0" hdg="0" length="200"><line/>
        </geometry></planView><lanes><laneSection s="0">
        <left><lane id="1" type="driving"><width sOffset="0" a="3.5" b="0" c="0" d="0"/></lane></left>
        <center><lane id="0" type="none"/></center>
        <right><lane id="-1" type="driving"><width sOffset="0" a="3.5" b="0" c="0" d="0"/></lane></right>
        </laneSection></lanes></road></OpenDRIVE>)";
    std::vector<std::string> problems;
    // Both places are sound by themselves: s = 20 and s = 150 lie on the 200 m road and both lanes
    // exist. Only the change from lane -1 to lane 1 is impossible, so that is what gets refused.
    auto out = course::resolve_level(eng::Json::parse(R"({"world": "strip", "spawn": {"road": "1", "s": 20, "lane": -1},
        "finish": {"kind": "finish", "road": "1", "s": 150, "lane": 1}})"),
                                     "levels/strip/00.json", dir.string(), problems);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(out);
    // The same message as for a level that has no finish at all.
    EXPECT_NE(joined(problems).find("levels/strip/00.json: /finish: no way to win"), std::string::npos) << joined(problems);
}

// The problem has to come up through the scene loader, not only from the resolver called directly.
// The short name in the scene, "city/no_such_level", appears in the message as the full path under
// levels with its .json ending.
TEST(LevelTemplate, ASceneNamingABrokenTemplateIsRefusedWithIt) {
    test::TestWorld tw;
    auto problems = tw.try_load(R"({"objects": [{"name": "Level", "level": "city/no_such_level"}]})");
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(joined(problems).find("levels/city/no_such_level.json: no such level template"), std::string::npos)
        << joined(problems);
}

TEST(LevelTemplate, PlacesTheRouteAlongTheLanesToTheFinish) {
    std::vector<std::string> problems;
    auto out = course::resolve_level(eng::Json::parse(R"({"world": "city", "goal": "Turn left",
        "spawn": {"road": "1", "s": 30, "lane": -1}, "route": [{"road": "36", "s": 50, "lane": -1}],
        "finish": {"kind": "finish", "road": "36", "s": 130, "lane": -1}})"),
                                     "levels/city/99.json", test::content_dir(), problems);
    ASSERT_TRUE(out) << joined(problems);
    const auto& path = (*out)["components"]["level_route"]["path"];
    // Only three places are given, the spawn, one route point and the finish, so more than ten
    // points show that the way between them was filled in along the lanes. It also makes the front
    // and back below valid to read.
    ASSERT_GT(path.size(), 10u);
    // Road 1 runs east along the bottom row; road 36 north from the junction at its end.
    EXPECT_LT(path.front()[0].get<float>(), path.back()[0].get<float>());
    // Points are x, y, z. The finish lies 130 m along the northbound road, so z must grow by well
    // over 100 from start to end.
    EXPECT_LT(path.front()[2].get<float>() + 100, path.back()[2].get<float>());
    // The goal text is handed on unchanged.
    EXPECT_EQ((*out)["components"]["level_route"]["goal"], "Turn left");
}

// Checks one resolved car-park level from several sides: where the path ends, how it gets there,
// which spots are kept clear and which way the bay zone faces.
TEST(LevelTemplate, ACarParkBayIsReachedFromTheLaneAndKeptFree) {
    std::vector<std::string> problems;
    auto out = course::resolve_level(eng::Json::parse(R"({"world": "city", "spawn": {"road": "4", "s": 10, "lane": -1},
        "finish": {"kind": "park", "lot": "o40", "bay": 9, "free_beside": 1}})"),
                                     "levels/city/99.json", test::content_dir(), problems);
    ASSERT_TRUE(out) << joined(problems);
    // Road 4 runs east from x = 104.5 at z = -450; its car park lies south of it, 30 m deep from 8.5 m off
    // the road's middle, with 18 bays a row from s = 53.5. Bay 9 of the far row: s = 78.2, 35.9 m south.
    const auto& route = (*out)["components"]["level_route"];
    const auto& end = route["path"].back();
    // Bay 9 has nine bays before it, and its middle is half a bay further: 53.5 + 9.5 * 2.6 = 78.2
    // along the road, so x = 182.7. South is towards smaller z, so the depth is subtracted: z =
    // -485.9.
    EXPECT_NEAR(end[0].get<float>(), 104.5f + 78.2f, 0.05f);
    EXPECT_NEAR(end[2].get<float>(), -450 - 35.9f, 0.05f);
    // The way into it never cuts the corner of the lot's near row: it stays on the lane or inside the lot.
    for (const auto& p : route["path"]) {
        const float x = p[0].get<float>(), z = p[2].get<float>();
        // Only points more than 4 m south of the road's middle are tested, as those have left the
        // lane. They must have x above 157, which is 1 m short of where the row of bays begins at
        // 104.5 + 53.5 = 158.
        if (z < -450 - 4) {
            EXPECT_GT(x, 104.5f + 52.5f) << "off the lane before the car park at x=" << x;
        }
    }
    // The bay, its neighbours and the entrance are cleared of the place's parked cars.
    const auto& clear = route["keep_clear"];
    ASSERT_GE(clear.size(), 6u);
    // The order of the cleared spots is not relied on: one within 5 cm of the path's end in both x
    // and z is enough.
    bool bay_cleared = false;
    for (const auto& c : clear)
        bay_cleared = bay_cleared || (std::abs(c[0].get<float>() - end[0].get<float>()) < 0.05f &&
                                      std::abs(c[2].get<float>() - end[2].get<float>()) < 0.05f);
    EXPECT_TRUE(bay_cleared);
    // The bay faces away from the road (south: 180 degrees).
    bool bay_faces_south = false;
    // Children without a prefab fall back to an empty name and are passed over. If no parking zone
    // is found the flag stays false and the test fails. With several, the last one decides. The
    // angle is compared as a plain number, so -180 would not pass although it is the same heading.
    for (const auto& c : (*out)["children"])
        if (c.value("prefab", std::string()) == "zone_parking")
            bay_faces_south = std::abs(c["rotation"][1].get<float>() - 180) < 0.5f;
    EXPECT_TRUE(bay_faces_south);
}

// A scene loads every level of its lists each time, so a resolved template is kept and handed out again
// while its file reads the same; an edited file is resolved anew, and a broken one is refused each time.
TEST(LevelTemplate, AResolvedTemplateIsKeptUntilItsFileChanges) {
    namespace fs = std::filesystem;
    // The test edits its level file, so it works on copies in a folder of its own. The folder has
    // the layout of the content folder, because both the level and its world are looked up below
    // the root passed in.
    const fs::path dir = fs::temp_directory_path() / ("ds_levels_kept_" + std::to_string(::getpid()));
    fs::create_directories(dir / "worlds");
    fs::create_directories(dir / "levels" / "city");
    fs::copy_file(fs::path(test::content_dir()) / "worlds" / "city.xodr", dir / "worlds" / "city.xodr");
    const fs::path level = dir / "levels" / "city" / "01.json";
    fs::copy_file(fs::path(test::content_dir()) / "levels" / "city" / "01.json", level);
    std::vector<std::string> problems;
    const auto first = course::expand_level("city/01", dir.string(), problems);
    ASSERT_TRUE(first) << joined(problems);
    // Equality here is that of the returned handles, not of the levels behind them: the second
    // call must hand out the very object the first one made.
    EXPECT_EQ(course::expand_level("city/01", dir.string(), problems), first);

    // A trailing newline means nothing in JSON, so the file's text changes while the level does
    // not. The stream closes at the end of the statement, which puts the change on disk before the
    // next call.
    std::ofstream(level, std::ios::app) << "\n"; // the same level, other text
    const auto edited = course::expand_level("city/01", dir.string(), problems);
    ASSERT_TRUE(edited) << joined(problems);
    // A different handle shows that the file was resolved anew; the equal contents below show that
    // the result came out the same.
    EXPECT_NE(edited, first);
    EXPECT_EQ(*edited, *first);

    // Opened without append, the stream empties the file first, so this text replaces the level.
    // The spawn names a road the city lacks.
    std::ofstream(level) << R"({"world": "city", "spawn": {"road": "no such road", "s": 20, "lane": -1}})";
    // Asked twice, because the second call could go wrong where the first did not: it must neither
    // hand out the earlier good level nor fail without saying why.
    for (int i = 0; i < 2; ++i) {
        // Emptied on each pass, so the message found below comes from this call and not from the
        // one before.
        problems.clear();
        EXPECT_FALSE(course::expand_level("city/01", dir.string(), problems));
        EXPECT_NE(joined(problems).find("levels/city/01.json: /spawn"), std::string::npos)
            << joined(problems);
    }
    fs::remove_all(dir);
}
