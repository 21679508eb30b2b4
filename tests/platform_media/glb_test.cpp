// Binary glTF as the places' meshes are read back: a file whose JSON names views, buffers or ranges the
// file lacks is refused with the file's name instead of being read out of bounds.
#include "build_paths.h"
#include "platform/render/gltf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Opened as binary so that no byte is translated, which the byte-for-byte comparison of written
// files relies on. The empty braces are the end-of-stream iterator. A file that cannot be opened
// reads as an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Copies the bytes because the offset need not be aligned for a 32-bit read. The caller must make
// sure that four bytes exist at `at`. The value is taken in the machine's own byte order, which
// matches the file on little-endian machines.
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
    // A binary glTF file starts with 12 bytes of header: magic, version and total length. The JSON
    // chunk's length follows at 12 and its type at 16, so its text starts at 20.
    const std::uint32_t json_length = u32(glb, 12);
    json doc = json::parse(glb.substr(20, json_length));
    edit(doc);
    std::string text = doc.dump();
    // Chunks have to end on a multiple of four bytes, and JSON is padded with spaces, which a
    // parser ignores: 101 bytes of text become 104.
    while (text.size() % 4)
        text += ' ';
    // This still holds the binary chunk's own 8-byte header, so it can be appended unchanged.
    const std::string rest = glb.substr(20 + json_length);
    std::string out = "glTF";
    put_u32(out, 2);
    // The lengths are worked out again so that the reader gets as far as the edited JSON instead
    // of refusing the file for a wrong size. With 104 bytes of text and 200 of rest the total is
    // 12 + 8 + 104 + 200 = 324.
    put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + rest.size()));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    out += rest;
    return out;
}

// Gives each test its own folder with a sound box.glb, and keeps that file's bytes in `good`. The
// broken files are made from copies of those bytes, so each case differs from a readable file in
// one respect.
class Glb : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ds-glb-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(eng::write_glb((dir / "box.glb").string(), {{"box", eng::make_primitive("box")}}, error))
            << error;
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
    // Only a quick check by count; the vertices themselves are compared in the tests at the end.
    EXPECT_EQ((*meshes)[0].second.indices.size(), eng::make_primitive("box").indices.size());
}

TEST_F(Glb, NamesOfThingsTheFileLacksAreRefused) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* expected;
    };
    // Chosen to overflow. A position is three floats, 12 bytes, and 12 * 2^62 is a multiple of
    // 2^64, so an unchecked 64-bit size comes out as 0 and would seem to fit any buffer.
    const std::uint64_t huge = std::uint64_t(1) << 62;
    // The edits count on accessor 0 and view 0 holding the box's positions. If the writer changes
    // its order, the expected messages change too.
    const Case cases[] = {
        {"a view past the views", [](json& d) { d["accessors"][0]["bufferView"] = 40; },
         "unreadable positions"},
        {"a buffer past the buffers", [](json& d) { d["bufferViews"][0]["buffer"] = 7; },
         "unreadable positions"},
        {"a view starting past its buffer", [&](json& d) { d["bufferViews"][0]["byteOffset"] = huge; },
         "unreadable positions"},
        {"an accessor starting past its view", [&](json& d) { d["accessors"][0]["byteOffset"] = huge; },
         "unreadable positions"},
        {"a count that wraps around", [&](json& d) { d["accessors"][0]["count"] = huge; },
         "unreadable positions"},
        // The glTF reader refuses a stride outside 4..252 itself.
        {"a stride larger than the buffer", [](json& d) { d["bufferViews"][0]["byteStride"] = 1 << 30; },
         "byteStride"},
        {"indices past the buffer",
         [&](json& d) {
             // The number of the index accessor is looked up through the primitive, so this case
             // does not depend on where the writer puts it.
             const int i = d["meshes"][0]["primitives"][0]["indices"].get<int>();
             d["accessors"][i]["count"] = huge;
         },
         "unreadable indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "bad.glb";
        {
            // The inner braces close the stream, and so flush it, before read_glb opens the file.
            // Truncating matters because each case reuses the same name, and a shorter file would
            // otherwise keep the tail of the last one.
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out << with_json(good, c.edit);
        }
        std::string error;
        const auto meshes = eng::read_glb(p.string(), error);
        EXPECT_FALSE(meshes);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the path.
        EXPECT_EQ(error.rfind(p.string(), 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Bytes of `glb` with the 4 bytes at `at` replaced by `v`.
std::string patched(std::string glb, std::size_t at, std::uint32_t v) {
    // The string is taken by value, so the caller's bytes stay as they were. Four bytes must exist
    // at `at`, as the length does not change.
    std::memcpy(glb.data() + at, &v, 4);
    return glb;
}

// Where the binary chunk's bytes start in `glb`.
std::size_t bin_start(const std::string& glb) {
    // Skips the file header, the JSON chunk's header, its text and the binary chunk's header. With
    // 600 bytes of JSON the data starts at 628, and the binary chunk's length is 8 bytes earlier,
    // at 620.
    return 20 + u32(glb, 12) + 8;
}

TEST_F(Glb, BrokenFilesAreRefusedWithTheFileAndTheReason) {
    struct Case {
        const char* what;
        // Works on the whole file and not only on its JSON, so a case can also cut the file short
        // or overwrite a header field.
        std::function<std::string(const std::string&)> make;
        const char* expected;
    };
    // The cases go roughly from the outer file inwards: header, chunks, buffers and views,
    // accessors, then the values themselves. The expected text shows which check refused the file,
    // so a case cannot pass because some other check happened to fail.
    const Case cases[] = {
        {"empty", [](const std::string&) { return std::string(); }, "truncated"},
        {"cut inside the binary chunk", [](const std::string& g) { return g.substr(0, g.size() - 40); },
         "truncated: the header says"},
        {"not glTF at all", [](const std::string& g) { return "JUNK" + g.substr(4); },
         "not a glTF binary file"},
        {"version 1", [](const std::string& g) { return patched(g, 4, 1); }, "glTF version 1"},
        {"the JSON chunk's length past the file",
         [](const std::string& g) { return patched(g, 12, std::uint32_t(g.size())); }, "chunk 0 says"},
        {"the binary chunk's length past the file",
         [](const std::string& g) { return patched(g, bin_start(g) - 8, std::uint32_t(g.size())); },
         "chunk 1 says"},
        {"the binary chunk first", [](const std::string& g) { return patched(g, 16, 0x004E4942); },
         "the first chunk is not the JSON chunk"},
        {"JSON that is not JSON",
         [](const std::string& g) {
             std::string b = g;
             // Byte 20 is the first one of the JSON text, so the opening brace is lost while all
             // the lengths stay right.
             b[20] = '[';
             return b;
         },
         "not a JSON object"},
        {"buffer 0 longer than the binary chunk",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["buffers"][0]["byteLength"] = 1 << 20; });
         },
         "binary chunk holds"},
        {"a buffer outside the file",
         [](const std::string& g) {
             // The added buffer is a valid entry by itself, but its bytes are in another file.
             // Pointing view 0 at it makes the reader need them.
             return with_json(g, [](json& d) {
                 d["buffers"].push_back({{"byteLength", 64}, {"uri", "other.bin"}});
                 d["bufferViews"][0]["buffer"] = 1;
             });
         },
         "outside the file"},
        {"a view past the end of its buffer",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["bufferViews"][0]["byteLength"] = 1 << 20; });
         },
         "run past the end of its buffer"},
        {"an accessor outside its view",
         [](const std::string& g) {
             // Twelve bytes is one position, so the start is still inside the view and only the
             // last of the 24 positions falls outside. This catches a check that looks at the
             // start alone.
             return with_json(g, [](json& d) { d["accessors"][0]["byteOffset"] = 12; });
         },
         "run past the end of its buffer view"},
        {"an accessor longer than its view",
         [](const std::string& g) { return with_json(g, [](json& d) { d["accessors"][0]["count"] = 25; }); },
         "run past the end of its buffer view"},
        {"a stride shorter than an element",
         [](const std::string& g) {
             // A position takes 12 bytes, so with a stride of 8 neighbouring positions would
             // overlap.
             return with_json(g, [](json& d) { d["bufferViews"][0]["byteStride"] = 8; });
         },
         "shorter than an element"},
        {"a count past the limit",
         [](const std::string& g) {
             // Times 12 bytes this does not overflow 64 bits, unlike the 2^62 above, so it has to
             // be stopped by the limit on counts and not by a wrap-around check.
             return with_json(g, [](json& d) { d["accessors"][0]["count"] = std::uint64_t(1) << 40; });
         },
         "past the limit"},
        {"a negative count",
         [](const std::string& g) { return with_json(g, [](json& d) { d["accessors"][0]["count"] = -1; }); },
         "count is missing or not a size"},
        {"positions of whole numbers",
         [](const std::string& g) {
             // This is a component type glTF does have, so the refusal comes from what positions
             // must be and not from the check for unknown types, which the case with 7 covers.
             return with_json(g, [](json& d) { d["accessors"][0]["componentType"] = 5123; });
         },
         "positions are not three floats"},
        {"positions of two numbers",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["accessors"][0]["type"] = "VEC2"; });
         },
         "positions are not three floats"},
        {"a component type glTF lacks",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["accessors"][0]["componentType"] = 7; });
         },
         "componentType 7"},
        {"a matrix where a vector belongs",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["accessors"][0]["type"] = "MAT4"; });
         },
         "'MAT4' is not a vector"},
        {"indices of floats",
         [](const std::string& g) {
             return with_json(g, [](json& d) {
                 const int i = d["meshes"][0]["primitives"][0]["indices"].get<int>();
                 d["accessors"][i]["componentType"] = 5126;
             });
         },
         "indices are not unsigned integers"},
        {"normals for fewer vertices",
         [](const std::string& g) {
             return with_json(g, [](json& d) {
                 const int i = d["meshes"][0]["primitives"][0]["attributes"]["NORMAL"].get<int>();
                 // Three normals would make a valid accessor by themselves. The mismatch shows
                 // only against the 24 positions, and a reader that took one normal per vertex
                 // would run on past them.
                 d["accessors"][i]["count"] = 3;
             });
         },
         "unreadable normals: 3 of them for 24 positions"},
        {"colours of two numbers",
         [](const std::string& g) {
             return with_json(g, [](json& d) {
                 const int i = d["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"].get<int>();
                 d["accessors"][i]["type"] = "VEC2";
             });
         },
         "unreadable colours"},
        {"a sparse accessor",
         [](const std::string& g) {
             return with_json(g, [](json& d) { d["accessors"][0]["sparse"] = {{"count", 1}}; });
         },
         "sparse"},
        {"an accessor the file lacks",
         [](const std::string& g) {
             return with_json(
                 g, [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 99; });
         },
         "names an accessor the file lacks"},
        {"a mesh name that is not text",
         [](const std::string& g) { return with_json(g, [](json& d) { d["meshes"][0]["name"] = 5; }); },
         "its name is not text"},
        {"an index past the vertices",
         [](const std::string& g) {
             // The box's indices are its last view, at the end of the binary chunk.
             const std::string b = with_json(g, [](json&) {});
             // The JSON and all the sizes stay right, so only a look at the index values can find
             // this. The box's 24 vertices are numbered 0 to 23.
             return patched(b, b.size() - 4, 9999);
         },
         "index 9999 points past the 24 vertices"},
        {"JSON nested past any glTF",
         [](const std::string& g) {
             return with_json(g, [](json& d) {
                 // Each turn wraps the value in one more array, giving 200 levels. json::array is
                 // spelled out because plain braces around a single json value may copy it instead
                 // of nesting it. The result goes into extras, where glTF allows any data, so the
                 // depth is the only thing wrong.
                 json deep = 1;
                 for (int i = 0; i < 200; ++i)
                     deep = json::array({deep});
                 d["extras"] = deep;
             });
         },
         "nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "bad.glb";
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out << c.make(good);
        }
        std::string error;
        const auto meshes = eng::read_glb(p.string(), error);
        EXPECT_FALSE(meshes);
        // Stricter than the test above: the path must be followed by a colon and the reason.
        EXPECT_EQ(error.rfind(p.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Vertices are compared as raw bytes, so the match is exact and even 0.0 and -0.0 count as
// different. The sizes are asserted first because the loop indexes both meshes. A failed ASSERT
// leaves only this function; the calling test carries on.
void expect_same_mesh(const eng::MeshData& got, const eng::MeshData& want) {
    ASSERT_EQ(got.vertices.size(), want.vertices.size());
    EXPECT_EQ(got.indices, want.indices);
    for (std::size_t i = 0; i < want.vertices.size(); ++i)
        ASSERT_EQ(std::memcmp(&got.vertices[i], &want.vertices[i], sizeof(eng::MeshVertex)), 0)
            << "vertex " << i;
    EXPECT_EQ(got.bounds_min, want.bounds_min);
    EXPECT_EQ(got.bounds_max, want.bounds_max);
}

// The files kept as fuzzing seeds were written by the game's earlier glTF writer (a library's) from the
// built-in primitives: they read back as those primitives, vertex for vertex.
TEST(GlbFromEarlierWriter, ReadsAsTheMeshesWritten) {
    struct Case {
        const char* file;
        std::vector<const char*> meshes;
    };
    const Case cases[] = {{"quad.glb", {"quad"}}, {"box_and_plane.glb", {"box", "plane"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const auto meshes =
            eng::read_glb(std::string(DS_SOURCE_DIR) + "/tools/fuzz/seeds/glb/" + c.file, error);
        ASSERT_TRUE(meshes) << error;
        // The order counts as well: meshes are compared by position with the names listed for the
        // file.
        ASSERT_EQ(meshes->size(), c.meshes.size());
        for (std::size_t i = 0; i < c.meshes.size(); ++i) {
            EXPECT_EQ((*meshes)[i].first, c.meshes[i]);
            eng::MeshData want = eng::make_primitive(c.meshes[i]);
            // Meshes that were read carry bounds, so the expected one needs its own worked out
            // before the two can be compared.
            want.compute_bounds();
            expect_same_mesh((*meshes)[i].second, want);
        }
    }
}

// A generated place, as the game draws it: every mesh its world file names is there and sound, and the
// meshes written again read back the same (vertex for vertex, bounds included).
TEST_F(Glb, GeneratedPlaceReadsWholeAndWritesBackTheSame) {
    const fs::path worlds = fs::path(DS_GENERATED_DIR) / "worlds";
    std::string error;
    const auto meshes = eng::read_glb((worlds / "learning_ground.glb").string(), error);
    ASSERT_TRUE(meshes) << error;
    std::set<std::string> names;
    for (const auto& [name, d] : *meshes) {
        SCOPED_TRACE(name);
        // A set keeps a repeated name once, so comparing its size with the number of meshes
        // further down shows whether any name occurs twice.
        names.insert(name);
        ASSERT_FALSE(d.vertices.empty());
        // Indices come in threes, one triangle each, and each must be below the number of
        // vertices.
        ASSERT_EQ(d.indices.size() % 3, 0u);
        for (std::uint32_t i : d.indices)
            ASSERT_LT(i, d.vertices.size());
        // Works on a copy, so the bounds that came from reading stay available to be checked
        // against ones made from the vertices.
        eng::MeshData recomputed = d;
        recomputed.compute_bounds();
        EXPECT_EQ(d.bounds_min, recomputed.bounds_min);
        EXPECT_EQ(d.bounds_max, recomputed.bounds_max);
    }
    EXPECT_EQ(names.size(), meshes->size()) << "mesh names repeat";
    std::ifstream in(worlds / "learning_ground.world.json");
    const json world = json::parse(in);
    std::size_t named = 0;
    for (const json& chunk : world["chunks"])
        for (const json& layer : chunk["layers"]) {
            // A mesh is named after its chunk and layer: a chunk "c1" with a layer "road" needs a
            // mesh called "c1/road".
            const std::string name = chunk["id"].get<std::string>() + "/" + layer.get<std::string>();
            EXPECT_TRUE(names.count(name)) << name;
            ++named;
        }
    // The loop shows that each named mesh exists. Equal counts cover the other direction, that the
    // file holds no mesh the world does not name.
    EXPECT_EQ(named, meshes->size());

    ASSERT_TRUE(eng::write_glb((dir / "again.glb").string(), *meshes, error)) << error;
    // Writing what was read must give the same bytes, so both the order of the meshes and the
    // layout of the file have to survive the round trip.
    EXPECT_EQ(read_all(dir / "again.glb"), read_all(worlds / "learning_ground.glb"));
    const auto again = eng::read_glb((dir / "again.glb").string(), error);
    ASSERT_TRUE(again) << error;
    ASSERT_EQ(again->size(), meshes->size());
    for (std::size_t i = 0; i < meshes->size(); ++i) {
        SCOPED_TRACE((*meshes)[i].first);
        EXPECT_EQ((*again)[i].first, (*meshes)[i].first);
        expect_same_mesh((*again)[i].second, (*meshes)[i].second);
    }
}

} // namespace
