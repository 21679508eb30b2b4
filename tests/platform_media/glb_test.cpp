// Binary glTF as the places' meshes are read back: a file whose JSON names views, buffers or ranges the
// file lacks is refused with the file's name instead of being read out of bounds.
#include "platform/render/gltf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

void put_u32(std::string& s, std::uint32_t v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
}

// The file's JSON chunk changed by `edit`, its binary chunk kept as it was.
std::string with_json(const std::string& glb, const std::function<void(json&)>& edit) {
    const std::uint32_t json_length = u32(glb, 12);
    json doc = json::parse(glb.substr(20, json_length));
    edit(doc);
    std::string text = doc.dump();
    while (text.size() % 4)
        text += ' ';
    const std::string rest = glb.substr(20 + json_length);
    std::string out = "glTF";
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + rest.size()));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    out += rest;
    return out;
}

class Glb : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ds-glb-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(eng::write_glb((dir / "box.glb").string(), {{"box", eng::make_primitive("box")}}, error)) << error;
        good = read_all(dir / "box.glb");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string good;
};

TEST_F(Glb, WrittenMeshesReadBack) {
    std::string error;
    const auto meshes = eng::read_glb((dir / "box.glb").string(), error);
    ASSERT_TRUE(meshes) << error;
    ASSERT_EQ(meshes->size(), 1u);
    EXPECT_EQ((*meshes)[0].first, "box");
    EXPECT_EQ((*meshes)[0].second.indices.size(), eng::make_primitive("box").indices.size());
}

TEST_F(Glb, NamesOfThingsTheFileLacksAreRefused) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* expected;
    };
    const std::uint64_t huge = std::uint64_t(1) << 62;
    const Case cases[] = {
        {"a view past the views", [](json& d) { d["accessors"][0]["bufferView"] = 40; }, "unreadable positions"},
        {"a buffer past the buffers", [](json& d) { d["bufferViews"][0]["buffer"] = 7; }, "unreadable positions"},
        {"a view starting past its buffer", [&](json& d) { d["bufferViews"][0]["byteOffset"] = huge; },
         "unreadable positions"},
        {"an accessor starting past its view", [&](json& d) { d["accessors"][0]["byteOffset"] = huge; },
         "unreadable positions"},
        {"a count that wraps around", [&](json& d) { d["accessors"][0]["count"] = huge; }, "unreadable positions"},
        // The glTF reader refuses a stride outside 4..252 itself.
        {"a stride larger than the buffer", [](json& d) { d["bufferViews"][0]["byteStride"] = 1 << 30; },
         "byteStride"},
        {"indices past the buffer",
         [&](json& d) {
             const int i = d["meshes"][0]["primitives"][0]["indices"].get<int>();
             d["accessors"][i]["count"] = huge;
         },
         "unreadable indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "bad.glb";
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out << with_json(good, c.edit);
        }
        std::string error;
        const auto meshes = eng::read_glb(p.string(), error);
        EXPECT_FALSE(meshes);
        EXPECT_EQ(error.rfind(p.string(), 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

} // namespace
