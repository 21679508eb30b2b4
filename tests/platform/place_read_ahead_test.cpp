// A place's files read ahead on workers while the main thread goes on: whoever asks first gets the one
// copy, a broken file is reported with its name and read again once mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/render/gltf.h"
#include "platform/roads/road_world.h"

namespace {

namespace fs = std::filesystem;

class PlaceReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // A content folder of its own per test, so the process-wide store starts empty for it.
        content =
            fs::temp_directory_path() / ("ds-ahead-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(content / "worlds");
    }
    void TearDown() override { fs::remove_all(content); }
    void write_place(const std::string& place, int meshes) {
        std::vector<eng::NamedMesh> all;
        for (int i = 0; i < meshes; ++i)
            all.emplace_back("c" + std::to_string(i) + "/road",
                             eng::make_primitive(i % 2 ? "box" : "cylinder"));
        std::string error;
        ASSERT_TRUE(eng::write_glb((content / "worlds" / (place + ".glb")).string(), all, error)) << error;
        std::ofstream(content / "worlds" / (place + ".world.json")) << R"({"chunks": []})";
    }
    fs::path content;
};

TEST_F(PlaceReadAhead, WorkersAndTheMainThreadShareOneRead) {
    write_place("yard", 200);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] { eng::read_place_ahead(content.string(), "yard"); });
    std::string error;
    const auto* first = eng::world_meshes(content.string(), "yard", error);
    for (auto& t : workers)
        t.join();
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->size(), 200u);
    EXPECT_EQ(first->front().second.indices.size(), eng::make_primitive("cylinder").indices.size());
    EXPECT_EQ(eng::world_meshes(content.string(), "yard", error), first);
    eng::read_place_ahead(content.string(), "yard"); // read already: nothing happens
    EXPECT_EQ(eng::world_meshes(content.string(), "yard", error), first);
}

TEST_F(PlaceReadAhead, ABrokenFileIsNamedAndReadAgainOnceMended) {
    std::ofstream(content / "worlds" / "yard.glb", std::ios::binary) << "glTF but no more";
    eng::read_place_ahead(content.string(), "yard");
    std::string error;
    EXPECT_EQ(eng::world_meshes(content.string(), "yard", error), nullptr);
    EXPECT_NE(error.find((content / "worlds" / "yard.glb").string() + ": "), std::string::npos) << error;

    write_place("yard", 3);
    eng::read_place_ahead(content.string(), "yard");
    error.clear();
    const auto* meshes = eng::world_meshes(content.string(), "yard", error);
    ASSERT_NE(meshes, nullptr) << error;
    EXPECT_EQ(meshes->size(), 3u);
}

TEST_F(PlaceReadAhead, APlaceWithoutFilesIsNoErrorUntilItIsLoaded) {
    eng::read_place_ahead(content.string(), "atlantis");
    std::string error;
    EXPECT_EQ(eng::world_meshes(content.string(), "atlantis", error), nullptr);
    EXPECT_NE(error.find("no generated meshes for 'atlantis'"), std::string::npos) << error;
}

// A headless run never draws a place, so its read ahead leaves the meshes on the disk: what is there when
// they are first asked for is what is read.
TEST_F(PlaceReadAhead, AReadAheadWithoutMeshesLeavesThemUnread) {
    write_place("yard", 3);
    eng::read_place_ahead(content.string(), "yard", false);
    std::ofstream(content / "worlds" / "yard.glb", std::ios::binary) << "glTF but no more";
    std::string error;
    EXPECT_EQ(eng::world_meshes(content.string(), "yard", error), nullptr);
    EXPECT_NE(error.find("yard.glb: "), std::string::npos) << error;
}

} // namespace
