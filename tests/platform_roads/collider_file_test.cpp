// The places' colliders made ahead (<place>.colliders): current with the meshes they were made from,
// answering rays and contacts exactly as colliders built on the spot, and refused by name when a file
// is cut, foreign, damaged or from another build of the place, with the place's colliders still right.
#include "build_paths.h"
#include "platform/roads/collider_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <unistd.h>

#include "platform/base/log.h"
#include "platform/core/describe.h"
#include "platform/roads/road_world.h"
#include "support/physics_world.h"
#include "support/places.h"

using namespace eng;

namespace {

namespace fs = std::filesystem;

const fs::path kWorlds = fs::path(DS_GENERATED_DIR) / "worlds";
constexpr const char* kPlaces[] = {"city",         "jungle",       "desert",         "city_track",
                                   "jungle_track", "desert_track", "learning_ground"};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Json world_file(const std::string& place) {
    std::ifstream in(kWorlds / (place + ".world.json"));
    return Json::parse(in);
}

std::vector<NamedMesh> collide_meshes(const std::string& place) {
    std::string error;
    auto meshes = read_glb((kWorlds / (place + ".glb")).string(), error);
    EXPECT_TRUE(meshes) << error;
    std::vector<NamedMesh> out;
    if (meshes)
        for (auto& m : *meshes)
            if (m.first.ends_with("/collide")) out.push_back(std::move(m));
    return out;
}

// Rays down, slanted and level at a car's height over the whole of a place, on a grid.
std::vector<RaycastQuery> rays_over(const Json& doc) {
    const Json& e = doc["extent"];
    const float x0 = e[0], z0 = e[1], x1 = e[2], z1 = e[3];
    std::vector<RaycastQuery> rays;
    const int n = 40;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const Vec3 p{x0 + (x1 - x0) * float(i) / n, 0, z0 + (z1 - z0) * float(j) / n};
            for (Vec3 dir : {Vec3{0, -1, 0}, Vec3{0.3f, -1, 0.2f}, Vec3{1, 0, 0.05f}, Vec3{-0.2f, 0, -1}}) {
                RaycastQuery q;
                q.origin = p + Vec3{0, dir.y < 0 ? 60.0f : 0.6f, 0};
                q.direction = dir;
                q.max_distance = dir.y < 0 ? 150.0f : 40.0f;
                rays.push_back(q);
            }
        }
    return rays;
}

struct Answer {
    bool hit = false;
    Vec3 point{}, normal{};
    float distance = 0;
    std::string object;
    bool operator==(const Answer&) const = default;
};

std::vector<Answer> answers(test::PhysicsTestWorld& w, const std::vector<RaycastQuery>& rays) {
    std::vector<Answer> out;
    for (const RaycastQuery& q : rays) {
        RaycastHit h;
        Answer a;
        a.hit = w.physics().raycast(q, h);
        if (a.hit)
            a.point = h.point, a.normal = h.normal, a.distance = h.distance, a.object = h.object->name();
        out.push_back(a);
    }
    return out;
}

// Boxes dropped on the place from above the rays' grid, settling for a second: where each comes to rest
// is decided by every contact with the place's triangles.
void drop_boxes(test::PhysicsTestWorld& w, const std::vector<RaycastQuery>& rays) {
    for (std::size_t i = 0; i < rays.size(); i += 97) {
        Object* o = w->create_object("box " + std::to_string(i));
        o->set_position(rays[i].origin + Vec3{0, -56, 0});
        o->set_euler({10, float(i % 90), 5});
        o->add_component<RigidBody>()->mass = 50;
        o->add_component<BoxCollider>()->size = {1.6f, 1.2f, 3.8f};
    }
    w->run_for(1.0f, 0.02f);
}

// A content folder whose worlds/ holds a place's network and generated files, with its collider file
// replaced by `colliders` (the game looks there before the build's own folder).
fs::path content_with(const std::string& place, const std::string& colliders, const std::string& label) {
    fs::path dir = fs::temp_directory_path() / ("ds-colliders-" + std::to_string(::getpid()) + "-" + label);
    fs::remove_all(dir);
    fs::create_directories(dir / "worlds");
    fs::copy_file(fs::path(DS_SOURCE_DIR) / "content/worlds" / (place + ".xodr"),
                  dir / "worlds" / (place + ".xodr"));
    for (const char* ext : {".glb", ".world.json"})
        fs::copy_file(kWorlds / (place + ext), dir / "worlds" / (place + ext));
    std::ofstream(dir / "worlds" / (place + ".colliders"), std::ios::binary) << colliders;
    return dir;
}

using test::add_place;

} // namespace

// Each place's collider file is what the generator makes today from the place's own collision meshes
// with the Bullet the game runs on, and its world file names that file's checksum.
TEST(ColliderFile, TheGeneratedFilesAreCurrent) {
    const fs::path dir = fs::temp_directory_path() / ("ds-colliders-current-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* place : kPlaces) {
        SCOPED_TRACE(place);
        const std::vector<NamedMesh> meshes = collide_meshes(place);
        ASSERT_FALSE(meshes.empty());
        std::vector<const NamedMesh*> ptrs;
        for (const NamedMesh& m : meshes)
            ptrs.push_back(&m);
        std::string error;
        std::uint64_t sum = 0;
        const fs::path again = dir / (std::string(place) + ".colliders");
        ASSERT_TRUE(write_collider_file(again.string(), ptrs, sum, error)) << error;
        EXPECT_TRUE(read_all(again) == read_all(kWorlds / (std::string(place) + ".colliders")))
            << "the collider file differs from the one made from the place's meshes now";
        EXPECT_EQ(world_file(place).value("colliders_checksum", ""), checksum_text(sum));
        const auto file = ColliderFile::read(again.string(), error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->size(), meshes.size());
    }
    fs::remove_all(dir);
}

// The city's chunks as colliders from the file and as colliders built from the meshes, each in a world
// of its own (one at a time: components join the world made last): every ray meets the same point of the
// same chunk with the same normal, and boxes dropped on them come to rest in the same poses, to the bit.
TEST(ColliderFile, BakedCollidersAnswerAsCollidersBuiltFromTheMeshes) {
    const std::vector<NamedMesh> meshes = collide_meshes("city");
    std::string error;
    const std::shared_ptr<const ColliderFile> file =
        ColliderFile::read((kWorlds / "city.colliders").string(), error);
    ASSERT_TRUE(file) << error;
    const std::vector<RaycastQuery> rays = rays_over(world_file("city"));
    struct Outcome {
        std::vector<Answer> rays;
        std::uint64_t poses = 0;
    };
    auto play = [&](bool from_file) {
        test::PhysicsTestWorld w;
        for (const auto& [name, mesh] : meshes) {
            auto* c = w->create_object(name)->add_component<MeshCollider>();
            if (from_file) {
                c->baked = ColliderFile::find(file, name);
                EXPECT_TRUE(c->baked) << name;
                continue;
            }
            for (const MeshVertex& v : mesh.vertices)
                c->vertices.push_back({v.px, v.py, v.pz});
            c->triangles.assign(mesh.indices.begin(), mesh.indices.end());
        }
        w->run_for(0.02f, 0.02f);
        Outcome o;
        o.rays = answers(w, rays);
        drop_boxes(w, rays);
        o.poses = w.pose_hash();
        return o;
    };
    const Outcome baked = play(true), built = play(false);
    int hits = 0, differ = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        const Answer &a = baked.rays[i], &b = built.rays[i];
        hits += b.hit;
        if (!(a == b) && differ++ < 5)
            ADD_FAILURE() << "ray " << i << " from " << rays[i].origin.x << ", " << rays[i].origin.y << ", "
                          << rays[i].origin.z << ": baked " << a.hit << " " << a.distance << " on '"
                          << a.object << "', built " << b.hit << " " << b.distance << " on '" << b.object
                          << "'";
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(hits, int(rays.size()) / 3) << "the rays missed the city";
    EXPECT_EQ(baked.poses, built.poses);
}

// A collider file that cannot be trusted is refused with its name and why, and the place builds its
// colliders from its meshes: a ray down the first lane meets the road as it does with the shipped file.
TEST(ColliderFile, AnUntrustworthyFileIsRefusedByNameAndThePlaceStillCollides) {
    const std::string place = "learning_ground";
    const std::string good = read_all(kWorlds / (place + ".colliders"));
    ASSERT_GT(good.size(), 200u);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string s = good;
        std::memcpy(s.data() + at, &value, 4);
        return s;
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
    const struct {
        const char* label;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "truncated: 0 bytes"},
        {"cut", good.substr(0, good.size() - 1000), "truncated: the header says"},
        {"foreign", read_all(kWorlds / (place + ".glb")).substr(0, 4096), "not a collider file"},
        {"format", patched(8, 7), "collider file format 7, the game reads 2"},
        {"bullet", patched(12, 299), "made with Bullet 2.99, the game runs on Bullet"},
        {"machine", patched(16, 0x04030201), "made for another kind of machine"},
        {"damaged", flipped, "damaged: its contents do not match its checksum"},
        {"stale", read_all(kWorlds / "city_track.colliders"), "stale: made for another build of the place"},
    };
    // The answer with the shipped file, for comparison.
    std::string error;
    const roads::RoadNetwork* net = roads::shipped_network(test::content_dir(), place, error);
    ASSERT_NE(net, nullptr) << error;
    const auto& lanes = net->traffic_lanes();
    ASSERT_FALSE(lanes.empty());
    const Vec3 p = lanes.front().points[lanes.front().points.size() / 2];
    auto ray_down = [&](test::PhysicsTestWorld& w) {
        RaycastHit hit;
        RaycastQuery q;
        q.origin = p + Vec3{0, 20, 0};
        q.direction = {0, -1, 0};
        q.max_distance = 40;
        EXPECT_TRUE(w.physics().raycast(q, hit)) << "nothing under the lane";
        return hit.point;
    };
    Vec3 shipped;
    {
        std::vector<std::string> lines;
        log_set_sink([&](std::string_view line) { lines.emplace_back(line); });
        test::PhysicsTestWorld w;
        ASSERT_TRUE(add_place(*w.world, place)->loaded());
        w->run_for(0.05f);
        shipped = ray_down(w);
        log_set_sink(nullptr);
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("the colliders are built from the meshes"), std::string::npos) << l;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path dir = content_with(place, c.bytes, c.label);
        std::vector<std::string> lines;
        log_set_sink([&](std::string_view line) { lines.emplace_back(line); });
        {
            test::PhysicsTestWorld w(dir.string());
            RoadWorld* rw = add_place(*w.world, place);
            w->run_for(0.05f);
            EXPECT_TRUE(rw->loaded());
            const Vec3 hit = ray_down(w);
            EXPECT_EQ(hit.x, shipped.x);
            EXPECT_EQ(hit.y, shipped.y);
            EXPECT_EQ(hit.z, shipped.z);
        }
        log_set_sink(nullptr);
        const std::string path = (dir / "worlds" / (place + ".colliders")).string();
        bool named = false;
        for (const std::string& l : lines)
            named |= l.find(path + ": " + c.reason) != std::string::npos &&
                     l.find("the colliders are built from the meshes") != std::string::npos;
        EXPECT_TRUE(named) << "no line names " << path << " and '" << c.reason
                           << "'; lines: " << (lines.empty() ? "" : lines.back());
        fs::remove_all(dir);
    }
}

// The checksum sees every byte where it lies: bytes moved within the file's last few words, as damage
// can move them, change it (once the last bytes were folded into one word by shifts past its width).
TEST(ColliderFile, TheChecksumTellsWhereEachByteLies) {
    for (std::size_t size : {std::size_t(7), std::size_t(16), std::size_t(40), std::size_t(47)}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> a(size, 0), b(size, 0);
        a[size - 1] = 1;
        b[size - 1 - std::min<std::size_t>(size - 1, 8)] = 1; // the same byte a word earlier
        EXPECT_NE(collider_file_checksum(a.data(), size), collider_file_checksum(b.data(), size));
    }
}

// A tree is made for its mesh as it is: under a scaled object the baked mesh is built anew to the scale,
// and answers as the same mesh given as vertices does (not as the scenes' plane an empty mesh stands for).
TEST(ColliderFile, AScaledBakedColliderIsBuiltToItsScale) {
    const std::vector<NamedMesh> meshes = collide_meshes("learning_ground");
    std::string error;
    const auto file = ColliderFile::read((kWorlds / "learning_ground.colliders").string(), error);
    ASSERT_TRUE(file) << error;
    Json doc = world_file("learning_ground");
    for (int k = 0; k < 4; ++k)
        doc["extent"][k] = doc["extent"][k].get<float>() * 2;
    const std::vector<RaycastQuery> rays = rays_over(doc);
    auto play = [&](bool from_file) {
        test::PhysicsTestWorld w;
        for (const auto& [name, mesh] : meshes) {
            Object* o = w->create_object(name);
            o->set_local_scale({2, 1.5f, 2});
            auto* c = o->add_component<MeshCollider>();
            if (from_file) {
                c->baked = ColliderFile::find(file, name);
                continue;
            }
            for (const MeshVertex& v : mesh.vertices)
                c->vertices.push_back({v.px, v.py, v.pz});
            c->triangles.assign(mesh.indices.begin(), mesh.indices.end());
        }
        w->run_for(0.02f, 0.02f);
        return answers(w, rays);
    };
    const std::vector<Answer> baked = play(true), built = play(false);
    int hits = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        hits += built[i].hit;
        EXPECT_TRUE(baked[i] == built[i]) << "ray " << i;
    }
    EXPECT_GT(hits, int(rays.size()) / 4);
}

// A file made to pass its checksum with a tree that leads outside itself is still refused, naming the
// mesh and the node: Bullet walks a tree trusting every index in it.
TEST(ColliderFile, AForgedTreeIsRefusedEvenWithItsChecksumRight) {
    const std::string good = read_all(kWorlds / "learning_ground.colliders");
    std::uint32_t triangles = 0;
    std::uint64_t tree_at = 0;
    std::memcpy(&triangles, good.data() + kColliderHeaderBytes + 36, 4); // the first mesh's record
    std::memcpy(&tree_at, good.data() + kColliderHeaderBytes + 56, 8);
    // The root of a tree over t triangles escapes past all 2t - 1 nodes: an internal node stores -escape.
    const std::int32_t root = -std::int32_t(2 * triangles - 1);
    std::size_t at = 0;
    for (std::size_t k = tree_at; k + 4 <= good.size() && !at; k += 4)
        if (std::int32_t v; std::memcpy(&v, good.data() + k, 4), v == root) at = k;
    ASSERT_NE(at, 0u) << "no root node in the first tree";
    const struct {
        const char* label;
        std::int32_t value;
    } cases[] = {{"past the end", root - 1000}, {"smallest int", std::numeric_limits<std::int32_t>::min()}};
    const fs::path path = fs::temp_directory_path() / ("ds-colliders-forged-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &c.value, 4);
        const auto* payload = reinterpret_cast<const unsigned char*>(bytes.data()) + kColliderHeaderBytes;
        const std::uint64_t sum = collider_file_checksum(payload, bytes.size() - kColliderHeaderBytes);
        std::memcpy(bytes.data() + 48, &sum, 8);
        std::ofstream(path, std::ios::binary) << bytes;
        std::string error;
        EXPECT_FALSE(ColliderFile::read(path.string(), error));
        EXPECT_NE(error.find(": tree node 0 leads outside the tree"), std::string::npos) << error;
    }
    fs::remove(path);
}
