// Every scene and template the game ships must load without a single problem, and every component name
// they use must be registered.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/registry.h"
#include "support/test_world.h"

namespace {

TEST(ShippedContent, EverySceneLoadsWithoutProblems) {
    test::TestWorld tw;
    // One world serves every scene in turn, so each load also has to work on top of the scene
    // loaded before it.
    int scenes = 0;
    for (auto& entry : std::filesystem::directory_iterator(test::content_dir() + "/scenes")) {
        if (entry.path().extension() != ".json") continue;
        ++scenes;
        auto errors = tw->load_scene_now(entry.path().stem().string());
        // A non-fatal failure for each error, so a single run lists the problems of all scenes.
        for (auto& e : errors)
            ADD_FAILURE() << e;
        tw->run_frames(2); // the first frames run every start step
    }
    // Without this an empty folder would pass, the loop body never having run.
    EXPECT_GT(scenes, 0);
}

// Walks the whole document, so nested children are found at any depth. A key such as
// "AudioSource#2" is cut at the '#' to "AudioSource"; a key without one is kept whole.
void collect_types(const eng::Json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        if (j.contains("components") && j["components"].is_object())
            for (auto& [k, v] : j["components"].items())
                out.insert(k.substr(0, k.find('#')));
        for (auto& [k, v] : j.items())
            collect_types(v, out);
    } else if (j.is_array()) {
        for (auto& v : j)
            collect_types(v, out);
    }
}

TEST(ShippedContent, EveryComponentNameIsRegistered) {
    eng::register_all_types();
    std::set<std::string> used;
    for (const char* dir : {"/scenes", "/prefabs"}) {
        std::string path = test::content_dir() + dir;
        if (!std::filesystem::exists(path)) continue;
        for (auto& entry : std::filesystem::directory_iterator(path)) {
            std::ifstream in(entry.path());
            // With exceptions off, bad JSON comes back as a discarded value, which the next line
            // turns into a failure naming the file.
            auto doc = eng::Json::parse(in, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << entry.path();
            collect_types(doc, used);
        }
    }
    for (auto& name : used)
        EXPECT_NE(eng::registry().find(name), nullptr) << name << " is not registered";
}

} // namespace
