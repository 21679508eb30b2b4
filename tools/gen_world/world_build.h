// The generator's working state, shared by the files that build each kind of thing: the land, the roads
// and their signs and junctions, and what stands beside the roads.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "world_builder.h"

namespace gen::detail {

using eng::Color;
using eng::MeshData;
using eng::Vec2;
using eng::Vec3;
using namespace eng::roads;

inline constexpr double kPi = std::numbers::pi;
inline constexpr float kKerb = 0.15f;             // m, pavement above the carriageway
inline constexpr float kMarkLift = 0.015f;        // m, paint above asphalt
inline constexpr float kMarkWidth = 0.15f;        // m
inline constexpr float kDash = 3, kGap = 6;       // m, broken lines
inline constexpr float kTerrainBelowRoad = 0.12f; // m, keeps the ground out of the asphalt
inline constexpr float kLodDistance = 90;         // m (written into the world file)

inline Color hex(const char* s) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(s, "#%02x%02x%02x", &r, &g, &b);
    return {r / 255.f, g / 255.f, b / 255.f, 1};
}
inline Color shade(Color c, float k) {
    return {std::min(1.f, c.r * k), std::min(1.f, c.g * k), std::min(1.f, c.b * k), 1};
}

// Deterministic on every platform (the standard distributions are not).
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float uniform(float a = 0, float b = 1) { return a + (b - a) * float(next() >> 40) / float(1 << 24); }
    int pick(int n) { return int(next() % std::uint64_t(n)); }
};
inline std::uint64_t hash_text(const std::string& t) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : t)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Smooth value noise for hills and dunes.
inline float lattice(int x, int z, std::uint64_t seed) {
    Rng r(seed ^ (std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(z)));
    return r.uniform(-1, 1);
}
inline float value_noise(float x, float z, std::uint64_t seed) {
    int ix = int(std::floor(x)), iz = int(std::floor(z));
    float fx = x - ix, fz = z - iz;
    fx = fx * fx * (3 - 2 * fx), fz = fz * fz * (3 - 2 * fz);
    float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed), c = lattice(ix, iz + 1, seed),
          d = lattice(ix + 1, iz + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fz;
}
inline float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

struct RoadSample {
    float x, z, y, half; // world x, z, height and half width of the paved surface
    bool bridge;
};

struct Builder {
    const RoadNetwork& net;
    World w;
    std::string terrain, scenery;
    Color ground;
    std::uint64_t seed = 1;
    float hill = 0;
    std::vector<RoadSample> samples;
    std::map<std::pair<int, int>, std::vector<int>> sample_grid; // 20 m cells
    struct Bridge {
        Vec3 centre;
        Vec2 along; // road direction, x z
        float half_length, deck;
    };
    std::vector<Bridge> bridges;
    std::vector<std::array<Vec2, 4>> lots; // car parks and forecourts, kept free of buildings and trees

    explicit Builder(const RoadNetwork& n) : net(n) {}

    // ---- emitting ----
    MeshData& sink(Layer l, Vec3 anchor);
    static void vert(MeshData& m, Vec3 p, Vec3 n, Color c);
    // A flat quad a b c d (in order round its edge) facing `hint`'s side.
    void quad(Layer l, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col, Vec3 hint, const Vec3* anchor = nullptr);
    void tri(Layer l, Vec3 a, Vec3 b, Vec3 c, Color col, Vec3 hint, const Vec3* anchor = nullptr);
    // An upright box on the ground at `foot` (centre of its bottom), turned by yaw degrees.
    void box(Layer l, Vec3 foot, Vec3 size, float yaw, Color col, bool bottom = false,
             const Vec3* anchor = nullptr);
    // A four-sided pyramid (tree crowns, cones, roofs of the jungle huts).
    void pyramid(Layer l, Vec3 foot, float width, float height, float yaw, Color col,
                 const Vec3* anchor = nullptr);
    // Untagged solids join the chunk's static mesh collider (one collider a chunk keeps the physics
    // load small); tagged ones (parked cars the rules watch) stay boxes of their own.
    void collider(Vec3 foot, Vec3 size, float yaw, const std::string& tag = "");

    // ---- road frame helpers ----
    Vec3 at(const Road& r, double s, double t, float lift = 0) const;
    float yaw_at(const Road& r, double s) const { return heading_degrees(RoadNetwork::reference(r, s).hdg); }
    std::vector<double> stations(const Road& r, double s0, double s1, double max_step = 5) const;
    // A strip along the road between s0 and s1, from t0 to t1, `lift` above the reference surface.
    void strip(Layer l, const Road& r, double s0, double s1, double t0, double t1, float lift, Color col,
               double step = 5);
    // The kerb's collider: from the carriageway at t0 up to the pavement's height at t1.
    void ramp(const Road& r, double s0, double s1, double t0, double t1);
    // A vertical face along the road at t, from lift0 up to lift1 above the reference, facing `side`.
    void wall(Layer l, const Road& r, double s0, double s1, double t, float lift0, float lift1, Color col,
              float side, bool collide);

    // ---- the place ----
    void read_settings();
    bool is_bridge(const Road& r, double s) const;
    std::vector<const RoadNetwork*> clear_of; // other networks laid over this place (its race track)
    void sample_roads();
    // Distance from (x, z) to the nearest paved edge, and that road's height; false when none is near.
    bool near_road(float x, float z, float reach, float& dist, float& height) const;
    float natural_height(float x, float z) const;
    float ground_height(float x, float z) const;
    Color ground_colour(float x, float z, float h, float slope) const;
    void build_terrain();

    // ---- roads ----
    Color lane_colour(LaneType t) const;
    void build_road(const Road& r);
    bool is_bridge_only(const Road&) const { return false; }
    void mark(const Road& r, double s0, double s1, double t, const std::string& type, Color col);

    // ---- signs ----
    // Digits drawn as seven-segment bars on a sign face: a, b, c, d, e, f, g.
    void digits(Layer l, Vec3 centre, Vec3 right, float size, const std::string& text, Color col,
                Vec3 facing);
    void build_signal(const Road& r, const Signal& sg);

    // ---- roadside objects ----
    bool in_lot(Vec3 p, float margin) const;
    void collect_lots();
    float ground_at(Vec3 p) const;
    void build_object(const Road& r, const RoadObject& o);
    void place(const Road& r, const RoadObject& o, double s, double t, Rng& rng, int index);
    void tree(Vec3 foot, float h, Rng& rng, bool broad, bool solid = true);
    // Parked cars are objects of their own in the scene (not baked into the chunks), so a level can
    // clear one out of a crossing road user's way and the rules can tell a parked car was hit.
    void parked_car(Vec3 foot, float yaw, Rng& rng);
    void parking_lot(const Road& r, const RoadObject& o, double s, double t, Rng& rng);
    void fuel_station(const Road& r, const RoadObject& o, double s, double t);
    void bridge(const Road& r, const RoadObject& o);

    // ---- junctions ----
    void build_junctions();

    // ---- scenery that fills the land between the roads ----
    void build_scenery();
    bool near_house(float x, float z) const;
    float bridges_bed(float x, float z) const;
};

} // namespace gen::detail
