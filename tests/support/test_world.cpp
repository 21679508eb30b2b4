/*
 * Builds and tears down the world a test runs in. The constructor makes a fresh data directory,
 * registers the component types and only then creates the world over the content and data
 * directories. load goes through try_load, which hands problems back as strings, and turns each
 * string into a test failure.
 */
#include "build_paths.h"
#include "support/test_world.h"

#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/registry.h"
#include "data/scenes.h"

namespace test {

std::string temp_dir(const std::string& label) {
    static std::atomic<int> counter{0};
    auto p = std::filesystem::temp_directory_path() /
             ("ds-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string content_dir() {
    return std::string(DS_SOURCE_DIR) + "/content";
}

TestWorld::TestWorld(std::string content) : data_dir(temp_dir("data")) {
    eng::register_all_types();
    world = std::make_unique<eng::World>(
        eng::WorldConfig{content, data_dir, true, 12345, scenes::player_tag, scenes::fallback});
}

TestWorld::~TestWorld() {
    // The world goes before its data directory, so it is gone when the files are deleted; the
    // error_code form keeps a failed delete from throwing out of the destructor.
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(data_dir, ec);
}

std::vector<std::string> TestWorld::try_load(const std::string& json_text) {
    auto doc = eng::Json::parse(json_text, nullptr, false);
    if (doc.is_discarded()) return {"test: malformed JSON"};
    return world->instantiate(doc, "test.json");
}

void TestWorld::load(const std::string& json_text) {
    auto errors = try_load(json_text);
    for (auto& e : errors)
        ADD_FAILURE() << e;
}

} // namespace test
