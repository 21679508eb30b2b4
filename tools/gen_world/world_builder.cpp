#include "world_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <sstream>

namespace gen {

using eng::Color;
using eng::MeshData;
using eng::Vec2;
using eng::Vec3;
using namespace eng::roads;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kKerb = 0.15f;             // m, pavement above the carriageway
constexpr float kMarkLift = 0.015f;        // m, paint above asphalt
constexpr float kMarkWidth = 0.15f;        // m
constexpr float kDash = 3, kGap = 6;       // m, broken lines
constexpr float kTerrainBelowRoad = 0.12f; // m, keeps the ground out of the asphalt
constexpr float kLodDistance = 90;         // m (written into the world file)

Color hex(const char* s) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(s, "#%02x%02x%02x", &r, &g, &b);
    return {r / 255.f, g / 255.f, b / 255.f, 1};
}
Color shade(Color c, float k) {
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
std::uint64_t hash_text(const std::string& t) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : t)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Smooth value noise for hills and dunes.
float lattice(int x, int z, std::uint64_t seed) {
    Rng r(seed ^ (std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(z)));
    return r.uniform(-1, 1);
}
float value_noise(float x, float z, std::uint64_t seed) {
    int ix = int(std::floor(x)), iz = int(std::floor(z));
    float fx = x - ix, fz = z - iz;
    fx = fx * fx * (3 - 2 * fx), fz = fz * fz * (3 - 2 * fz);
    float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed), c = lattice(ix, iz + 1, seed),
          d = lattice(ix + 1, iz + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fz;
}
float smoothstep(float a, float b, float x) {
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
    MeshData& sink(Layer l, Vec3 anchor) {
        auto key = std::make_pair(int(std::floor((anchor.x - w.extent_min.x) / w.chunk_size)),
                                  int(std::floor((anchor.z - w.extent_min.y) / w.chunk_size)));
        return w.chunks[key][int(l)];
    }
    static void vert(MeshData& m, Vec3 p, Vec3 n, Color c) {
        m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, 0, 0, c.r, c.g, c.b});
    }
    // A flat quad a b c d (in order round its edge) facing `hint`'s side.
    void quad(Layer l, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col, Vec3 hint, const Vec3* anchor = nullptr) {
        Vec3 cr = eng::cross(b - a, c - a);
        if (cr.length() < 1e-9f) cr = eng::cross(c - a, d - a);
        if (cr.length() < 1e-9f) return;
        Vec3 centre = anchor ? *anchor : (a + b + c + d) * 0.25f;
        MeshData& m = sink(l, centre);
        auto base = std::uint32_t(m.vertices.size());
        Vec3 n = cr.normalized();
        bool flip = eng::dot(cr, hint) > 0;
        if (flip) {
            // front faces wind the other way in this world: emit a d c b
            vert(m, a, n, col), vert(m, d, n, col), vert(m, c, n, col), vert(m, b, n, col);
        } else {
            n = n * -1.f;
            vert(m, a, n, col), vert(m, b, n, col), vert(m, c, n, col), vert(m, d, n, col);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    void tri(Layer l, Vec3 a, Vec3 b, Vec3 c, Color col, Vec3 hint, const Vec3* anchor = nullptr) {
        Vec3 cr = eng::cross(b - a, c - a);
        if (cr.length() < 1e-9f) return;
        Vec3 centre = anchor ? *anchor : (a + b + c) * (1.f / 3);
        MeshData& m = sink(l, centre);
        auto base = std::uint32_t(m.vertices.size());
        Vec3 n = cr.normalized();
        if (eng::dot(cr, hint) > 0)
            vert(m, a, n, col), vert(m, c, n, col), vert(m, b, n, col);
        else
            vert(m, a, n * -1.f, col), vert(m, b, n * -1.f, col), vert(m, c, n * -1.f, col);
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    }
    // An upright box on the ground at `foot` (centre of its bottom), turned by yaw degrees.
    void box(Layer l, Vec3 foot, Vec3 size, float yaw, Color col, bool bottom = false,
             const Vec3* anchor = nullptr) {
        float r = float(yaw * kPi / 180);
        Vec3 ax{std::cos(r), 0, -std::sin(r)}, az{std::sin(r), 0, std::cos(r)};
        Vec3 hx = ax * (size.x / 2), hz = az * (size.z / 2), up{0, size.y, 0};
        Vec3 c[4] = {foot - hx - hz, foot + hx - hz, foot + hx + hz, foot - hx + hz};
        Vec3 an = anchor ? *anchor : foot;
        for (int i = 0; i < 4; ++i) {
            Vec3 a = c[i], b = c[(i + 1) % 4];
            Vec3 out = ((a + b) * 0.5f - foot);
            quad(l, a, b, b + up, a + up, shade(col, 0.8f + 0.1f * float(i % 2)), out, &an);
        }
        quad(l, c[0] + up, c[1] + up, c[2] + up, c[3] + up, col, {0, 1, 0}, &an);
        if (bottom) quad(l, c[0], c[1], c[2], c[3], shade(col, 0.5f), {0, -1, 0}, &an);
    }
    // A four-sided pyramid (tree crowns, cones, roofs of the jungle huts).
    void pyramid(Layer l, Vec3 foot, float width, float height, float yaw, Color col,
                 const Vec3* anchor = nullptr) {
        float r = float(yaw * kPi / 180);
        Vec3 ax{std::cos(r), 0, -std::sin(r)}, az{std::sin(r), 0, std::cos(r)};
        Vec3 hx = ax * (width / 2), hz = az * (width / 2), top = foot + Vec3{0, height, 0};
        Vec3 c[4] = {foot - hx - hz, foot + hx - hz, foot + hx + hz, foot - hx + hz};
        Vec3 an = anchor ? *anchor : foot;
        for (int i = 0; i < 4; ++i) {
            Vec3 a = c[i], b = c[(i + 1) % 4];
            Vec3 out = (a + b) * 0.5f - foot + Vec3{0, width * 0.3f, 0};
            tri(l, a, b, top, shade(col, 0.85f + 0.1f * float(i % 2)), out, &an);
        }
    }
    // Untagged solids join the chunk's static mesh collider (one collider a chunk keeps the physics
    // load small); tagged ones (parked cars the rules watch) stay boxes of their own.
    void collider(Vec3 foot, Vec3 size, float yaw, const std::string& tag = "") {
        if (!tag.empty()) {
            w.boxes.push_back({foot + Vec3{0, size.y / 2, 0}, size, yaw, tag});
            return;
        }
        box(Layer::Collide, foot, size, yaw, Color::white(), false);
    }

    // ---- road frame helpers ----
    Vec3 at(const Road& r, double s, double t, float lift = 0) const {
        auto lp = RoadNetwork::reference(r, s);
        return eng::roads::to_world(lp.x - t * std::sin(lp.hdg), lp.y + t * std::cos(lp.hdg), lp.z + lift);
    }
    float yaw_at(const Road& r, double s) const { return heading_degrees(RoadNetwork::reference(r, s).hdg); }
    std::vector<double> stations(const Road& r, double s0, double s1, double max_step = 5) const {
        std::vector<double> out{s0};
        while (out.back() < s1 - 1e-6) {
            double s = out.back();
            const Geometry* g = &r.plan.front();
            for (const Geometry& x : r.plan)
                if (x.s <= s + 1e-9) g = &x;
            double step = max_step;
            if (std::fabs(g->curvature) > 1e-9) step = std::min(step, 0.05 / std::fabs(g->curvature));
            if (g->curvature == 0 && r.elevation.empty()) step = std::max(step, 10.0);
            // Keep stations on geometry boundaries so straight pieces stay straight.
            double next = std::min(s1, s + step);
            for (const Geometry& x : r.plan)
                if (x.s > s + 1e-6 && x.s < next) next = x.s;
            out.push_back(next);
        }
        return out;
    }
    // A strip along the road between s0 and s1, from t0 to t1, `lift` above the reference surface.
    void strip(Layer l, const Road& r, double s0, double s1, double t0, double t1, float lift, Color col,
               double step = 5) {
        auto ss = stations(r, s0, s1, step);
        for (std::size_t i = 1; i < ss.size(); ++i) {
            Vec3 a = at(r, ss[i - 1], t0, lift), b = at(r, ss[i], t0, lift), c = at(r, ss[i], t1, lift),
                 d = at(r, ss[i - 1], t1, lift);
            quad(l, a, b, c, d, col, {0, 1, 0});
            if (l == Layer::Base) quad(Layer::Collide, a, b, c, d, col, {0, 1, 0});
        }
    }
    // The kerb's collider: from the carriageway at t0 up to the pavement's height at t1.
    void ramp(const Road& r, double s0, double s1, double t0, double t1) {
        auto ss = stations(r, s0, s1);
        for (std::size_t i = 1; i < ss.size(); ++i) {
            Vec3 a = at(r, ss[i - 1], t0, 0), b = at(r, ss[i], t0, 0), c = at(r, ss[i], t1, kKerb),
                 d = at(r, ss[i - 1], t1, kKerb);
            quad(Layer::Collide, a, b, c, d, Color::white(), {0, 1, 0});
        }
    }
    // A vertical face along the road at t, from lift0 up to lift1 above the reference, facing `side`.
    void wall(Layer l, const Road& r, double s0, double s1, double t, float lift0, float lift1, Color col,
              float side, bool collide) {
        auto ss = stations(r, s0, s1);
        for (std::size_t i = 1; i < ss.size(); ++i) {
            Vec3 a = at(r, ss[i - 1], t, lift0), b = at(r, ss[i], t, lift0), c = at(r, ss[i], t, lift1),
                 d = at(r, ss[i - 1], t, lift1);
            Vec3 out = at(r, ss[i - 1], t + side, lift0) - a;
            quad(l, a, b, c, d, col, out);
            if (collide) quad(Layer::Collide, a, b, c, d, col, out);
        }
    }

    // ---- the place ----
    void read_settings() {
        w.place = net.name();
        terrain = net.user("terrain", "flat");
        scenery = net.user("scenery", "");
        ground = hex(net.user("ground", "#6b7a58").c_str());
        seed = std::uint64_t(std::atoll(net.user("seed", "1").c_str()));
        hill = float(std::atof(net.user("hill_height", "0").c_str()));
        std::istringstream ex(net.user("extent", "-500 -500 500 500"));
        float x0, y0, x1, y1;
        ex >> x0 >> y0 >> x1 >> y1;
        w.extent_min = {x0, y0}; // world x, z
        w.extent_max = {x1, y1};
    }

    bool is_bridge(const Road& r, double s) const {
        for (const RoadObject& o : r.objects)
            if (o.type == "bridge" && s >= o.s - 1 && s <= o.s + o.length + 1) return true;
        return false;
    }

    std::vector<const RoadNetwork*> clear_of; // other networks laid over this place (its race track)
    void sample_roads() {
        std::vector<const RoadNetwork*> all{&net};
        all.insert(all.end(), clear_of.begin(), clear_of.end());
        for (const RoadNetwork* n : all)
            for (const Road& r : n->roads()) {
                for (double s = 0; s <= r.length; s += 2) {
                    double right = 0, left = 0;
                    RoadNetwork::carriageway(r, s, right, left);
                    const LaneSection& sec = r.section_at(s);
                    double full = 0;
                    for (const Lane& l : sec.right)
                        full += l.width_at(s - sec.s);
                    double fl = 0;
                    for (const Lane& l : sec.left)
                        fl += l.width_at(s - sec.s);
                    Vec3 c = at(r, s, 0);
                    RoadSample rs{c.x, c.z, c.y, float(std::max(full, fl)), is_bridge(r, s)};
                    sample_grid[{int(std::floor(c.x / 20)), int(std::floor(c.z / 20))}].push_back(
                        int(samples.size()));
                    samples.push_back(rs);
                }
                for (const RoadObject& o : r.objects)
                    if (o.type == "bridge") {
                        double mid = o.s + o.length / 2;
                        auto lp = RoadNetwork::reference(r, mid);
                        bridges.push_back({at(r, mid, 0),
                                           {float(std::cos(lp.hdg)), float(std::sin(lp.hdg))},
                                           float(o.length / 2),
                                           float(lp.z)});
                    }
            }
    }
    // Distance from (x, z) to the nearest paved edge, and that road's height; false when none is near.
    bool near_road(float x, float z, float reach, float& dist, float& height) const {
        bool found = false;
        dist = reach;
        int cx = int(std::floor(x / 20)), cz = int(std::floor(z / 20)), n = int(std::ceil(reach / 20));
        for (int i = cx - n; i <= cx + n; ++i)
            for (int k = cz - n; k <= cz + n; ++k) {
                auto it = sample_grid.find({i, k});
                if (it == sample_grid.end()) continue;
                for (int idx : it->second) {
                    const RoadSample& s = samples[idx];
                    if (s.bridge) continue;
                    float d = std::max(0.f, std::hypot(s.x - x, s.z - z) - s.half);
                    if (d < dist) dist = d, height = s.y, found = true;
                }
            }
        return found;
    }
    float natural_height(float x, float z) const {
        if (terrain == "hills")
            return hill * (0.55f * value_noise(x / 260, z / 260, seed) +
                           0.3f * value_noise(x / 90, z / 90, seed + 7) +
                           0.15f * value_noise(x / 35, z / 35, seed + 9));
        if (terrain == "dunes") {
            float ridge = std::sin(x * 0.011f + 2.2f * value_noise(x / 300, z / 300, seed) + z * 0.004f);
            return hill * (0.5f + 0.5f * ridge) * (0.6f + 0.4f * value_noise(x / 120, z / 120, seed + 3)) +
                   1.5f * value_noise(x / 40, z / 40, seed + 5);
        }
        return 0;
    }
    float ground_height(float x, float z) const {
        float h = natural_height(x, z);
        for (const Bridge& b : bridges) {
            // A river under each bridge, running across the road.
            float dx = x - b.centre.x, dz = z - b.centre.z;
            float across = std::fabs(dx * b.along.x + dz * b.along.y);
            float along = std::fabs(-dx * b.along.y + dz * b.along.x);
            float bed = b.deck - 7.5f;
            float k = smoothstep(b.half_length - 4, b.half_length - 16, across) * smoothstep(420, 300, along);
            h = h + (std::min(h, bed) - h) * k;
        }
        float d = 0, ry = 0;
        if (near_road(x, z, 40, d, ry)) {
            float k = smoothstep(1.5f, 28, d);
            h = (ry - kTerrainBelowRoad) + (h - (ry - kTerrainBelowRoad)) * k;
        }
        return h;
    }
    Color ground_colour(float x, float z, float h, float slope) const {
        float v = 0.9f + 0.2f * value_noise(x / 13, z / 13, seed + 11);
        Color c = shade(ground, v);
        if (terrain == "hills" && h < -3) c = hex("#6b5a3c"); // river banks
        if (terrain == "hills" && slope > 0.5f) c = shade(hex("#5b5a3a"), v);
        if (terrain == "dunes") c = shade(ground, v + 0.06f * std::sin(h));
        return c;
    }

    void build_terrain() {
        float step = terrain == "flat" ? 25.f : (terrain == "hills" ? 8.f : 12.f);
        int nx = int(std::ceil((w.extent_max.x - w.extent_min.x) / step)),
            nz = int(std::ceil((w.extent_max.y - w.extent_min.y) / step));
        std::vector<float> hgt(std::size_t(nx + 1) * (nz + 1));
        auto idx = [&](int i, int k) { return std::size_t(k) * (nx + 1) + i; };
        for (int k = 0; k <= nz; ++k)
            for (int i = 0; i <= nx; ++i) {
                float x = w.extent_min.x + i * step, z = w.extent_min.y + k * step;
                hgt[idx(i, k)] = terrain == "flat" ? -0.05f : ground_height(x, z);
            }
        for (int k = 0; k < nz; ++k)
            for (int i = 0; i < nx; ++i) {
                float x0 = w.extent_min.x + i * step, z0 = w.extent_min.y + k * step;
                Vec3 a{x0, hgt[idx(i, k)], z0}, b{x0 + step, hgt[idx(i + 1, k)], z0},
                    c{x0 + step, hgt[idx(i + 1, k + 1)], z0 + step}, d{x0, hgt[idx(i, k + 1)], z0 + step};
                float slope = (std::fabs(b.y - a.y) + std::fabs(d.y - a.y)) / step;
                Color col = ground_colour(x0, z0, a.y, slope);
                quad(Layer::Base, a, b, c, d, col, {0, 1, 0});
                quad(Layer::Collide, a, b, c, d, col, {0, 1, 0});
            }
        for (const Bridge& b : bridges) {
            // Water in the river bed.
            Vec2 n{-b.along.y, b.along.x};
            float y = b.deck - 5.5f, half = b.half_length - 6;
            for (int seg = -8; seg < 8; ++seg) {
                float a0 = seg * 50.f, a1 = a0 + 50;
                auto p = [&](float across, float along) {
                    return Vec3{b.centre.x + b.along.x * across + n.x * along, y,
                                b.centre.z + b.along.y * across + n.y * along};
                };
                quad(Layer::Base, p(-half, a0), p(half, a0), p(half, a1), p(-half, a1), hex("#2f5f7a"),
                     {0, 1, 0});
            }
        }
    }

    // ---- roads ----
    Color lane_colour(LaneType t) const {
        switch (t) {
        case LaneType::Parking:
            return hex("#47474b");
        case LaneType::Shoulder:
            return terrain == "dunes" ? hex("#8c7b5c") : hex("#55524c");
        case LaneType::Border:
            return hex("#8a8a86");
        default:
            return hex("#38383b");
        }
    }
    void build_road(const Road& r) {
        const Color white = hex("#e8e8e2"), kerb = hex("#b9b7ae"), pave = hex("#9c988e");
        for (std::size_t si = 0; si < r.sections.size(); ++si) {
            const LaneSection& sec = r.sections[si];
            double s0 = sec.s, s1 = si + 1 < r.sections.size() ? r.sections[si + 1].s : r.length;
            double w0 = 0;
            for (int sign : {-1, 1}) {
                const auto& side = sign < 0 ? sec.right : sec.left;
                double inner = 0;
                bool raised = false;
                for (const Lane& l : side) {
                    double wd = l.width_at(0);
                    double ta = sign * inner, tb = sign * (inner + wd);
                    if (l.type == LaneType::Sidewalk) {
                        if (!raised) {
                            // Drawn as a step, felt as a short ramp: a wheel that runs onto it rides up
                            // instead of snagging the car's body on a vertical face.
                            wall(Layer::Base, r, s0, s1, ta, 0, kKerb, kerb, -sign, false);
                            strip(Layer::Base, r, s0, s1, ta, ta + sign * 0.3, kKerb, kerb);
                            ramp(r, s0, s1, ta - sign * 0.25, ta + sign * 0.3);
                            ta += sign * 0.3;
                        }
                        raised = true;
                        strip(Layer::Base, r, s0, s1, ta, tb, kKerb, pave);
                        wall(Layer::Base, r, s0, s1, tb, -0.6f, kKerb, pave, sign, false);
                    } else {
                        strip(Layer::Base, r, s0, s1, ta, tb, 0, lane_colour(l.type));
                    }
                    // The lane's road mark on its outer edge.
                    if (!l.mark.empty() && !is_bridge_only(r))
                        mark(r, s0, s1, tb - sign * 0.25, l.mark, white);
                    if (l.type == LaneType::Parking) {
                        for (double s = s0 + 6; s < s1 - 3; s += 6)
                            strip(Layer::Detail, r, s, s + 0.12, ta, tb, kMarkLift, white, 1);
                    }
                    inner += wd;
                }
                if (!raised) {
                    // Skirt down into the ground so no gap shows on slopes.
                    wall(Layer::Base, r, s0, s1, sign * inner, -1.2f, 0, lane_colour(LaneType::Shoulder),
                         sign, false);
                }
                w0 = std::max(w0, inner);
            }
            if (!sec.centre_mark.empty())
                mark(r, s0, s1, 0, sec.centre_mark,
                     sec.centre_mark == "solid solid" ? hex("#e8c84a") : white);
        }
        for (const Signal& sg : r.signals)
            build_signal(r, sg);
        for (const RoadObject& o : r.objects)
            build_object(r, o);
        // Minimap: the paved width along the reference line.
        World::Shape sh;
        double right = 0, left = 0;
        RoadNetwork::carriageway(r, r.length / 2, right, left);
        sh.width = float(left - right);
        for (double s : stations(r, 0, r.length, 10)) {
            Vec3 p = at(r, s, (left + right) / 2);
            sh.points.push_back({p.x, p.z});
        }
        w.minimap.push_back(sh);
    }
    bool is_bridge_only(const Road&) const { return false; }
    void mark(const Road& r, double s0, double s1, double t, const std::string& type, Color col) {
        auto line = [&](double tc) {
            if (type.find("broken") != std::string::npos) {
                for (double s = s0 + 1; s < s1 - 1; s += kDash + kGap)
                    strip(Layer::Detail, r, s, std::min(s1 - 1, s + kDash), tc - kMarkWidth / 2,
                          tc + kMarkWidth / 2, kMarkLift, col);
            } else {
                strip(Layer::Detail, r, s0 + 0.5, s1 - 0.5, tc - kMarkWidth / 2, tc + kMarkWidth / 2,
                      kMarkLift, col);
            }
        };
        if (type == "solid solid") {
            line(t - 0.12), line(t + 0.12);
        } else {
            line(t);
        }
    }

    // ---- signs ----
    // Digits drawn as seven-segment bars on a sign face: a, b, c, d, e, f, g.
    void digits(Layer l, Vec3 centre, Vec3 right, float size, const std::string& text, Color col,
                Vec3 facing) {
        static const char* seg[10] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                      "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
        float dw = size * 0.5f, dh = size, th = size * 0.12f, gap = size * 0.2f;
        float total = text.size() * dw + (text.size() - 1) * gap;
        Vec3 up{0, 1, 0};
        Vec3 lift = facing * 0.02f;
        for (std::size_t i = 0; i < text.size(); ++i) {
            int dgt = text[i] - '0';
            if (dgt < 0 || dgt > 9) continue;
            float x0 = -total / 2 + i * (dw + gap);
            auto bar = [&](float ax, float ay, float bx, float by) {
                Vec3 p0 = centre + right * ax + up * ay + lift, p1 = centre + right * bx + up * by + lift;
                Vec3 along = (p1 - p0).normalized();
                Vec3 side = eng::cross(along, facing).normalized() * (th / 2);
                quad(l, p0 - side, p1 - side, p1 + side, p0 + side, col, facing, &centre);
            };
            for (const char* c = seg[dgt]; *c; ++c) {
                float L = x0, R = x0 + dw, T = dh / 2, M = 0, B = -dh / 2;
                switch (*c) {
                case 'a':
                    bar(L, T, R, T);
                    break;
                case 'b':
                    bar(R, T, R, M);
                    break;
                case 'c':
                    bar(R, M, R, B);
                    break;
                case 'd':
                    bar(L, B, R, B);
                    break;
                case 'e':
                    bar(L, M, L, B);
                    break;
                case 'f':
                    bar(L, T, L, M);
                    break;
                case 'g':
                    bar(L, M, R, M);
                    break;
                }
            }
        }
    }
    void build_signal(const Road& r, const Signal& sg) {
        bool along = sg.orientation != "-";
        double right = 0, left = 0;
        RoadNetwork::carriageway(r, sg.s, right, left);
        if (sg.type == "294") {
            // The stop line across the lanes it stops.
            double t0 = along ? right : 0, t1 = along ? 0 : left;
            strip(Layer::Detail, r, sg.s - 0.25, sg.s + 0.25, t0 + 0.2, t1 - 0.2, kMarkLift, hex("#f0f0ea"),
                  1);
            return;
        }
        Vec3 foot = at(r, sg.s, sg.t, 0);
        // Signs face the traffic they speak to.
        float yaw = yaw_at(r, sg.s) + (along ? 180 : 0);
        float rad = float(yaw * kPi / 180);
        Vec3 facing{std::sin(rad), 0, std::cos(rad)}, rightv{std::cos(rad), 0, -std::sin(rad)};
        float lift = terrain == "flat" || std::fabs(sg.t) > 0 ? kKerb : 0;
        foot.y += lift;
        box(Layer::Detail, foot, {0.08f, 2.4f, 0.08f}, yaw, hex("#8a8d90"));
        Vec3 face = foot + Vec3{0, 2.35f, 0};
        if (sg.type == "206") {
            // An octagon-ish red plate.
            box(Layer::Detail, face - Vec3{0, 0.35f, 0}, {0.7f, 0.7f, 0.04f}, yaw, hex("#c0201c"));
            box(Layer::Detail, face - Vec3{0, 0.28f, 0} + facing * 0.025f, {0.5f, 0.14f, 0.01f}, yaw,
                hex("#f4f4f4"));
            collider(foot, {0.2f, 2.4f, 0.2f}, yaw);
            return;
        }
        if (sg.type == "274") {
            box(Layer::Detail, face - Vec3{0, 0.4f, 0}, {0.8f, 0.8f, 0.04f}, yaw, hex("#c8201c"));
            box(Layer::Detail, face - Vec3{0, 0.34f, 0} + facing * 0.022f, {0.62f, 0.68f, 0.01f}, yaw,
                hex("#f6f6f6"));
            Vec3 c = face + facing * 0.035f;
            int kmh = int(std::lround(sg.unit == "mph" ? sg.value * 1.609344 : sg.value));
            int mph = int(std::lround(sg.unit == "mph" ? sg.value : sg.value / 1.609344 / 5) *
                          (sg.unit == "mph" ? 1 : 5));
            digits(Layer::Kmh, c, rightv, 0.24f, std::to_string(kmh), hex("#111111"), facing);
            digits(Layer::Mph, c, rightv, 0.24f, std::to_string(mph), hex("#111111"), facing);
            collider(foot, {0.2f, 2.4f, 0.2f}, yaw);
        }
    }

    // ---- roadside objects ----
    bool in_lot(Vec3 p, float margin) const {
        for (const auto& q : lots) {
            // Inside the convex quad, grown by margin.
            bool inside = true;
            for (int i = 0; i < 4 && inside; ++i) {
                Vec2 a = q[i], b = q[(i + 1) % 4];
                float cr = (b.x - a.x) * (p.z - a.y) - (b.y - a.y) * (p.x - a.x);
                float len = std::hypot(b.x - a.x, b.y - a.y);
                inside = cr / len > -margin;
            }
            // Either winding of the quad.
            bool inside2 = true;
            for (int i = 0; i < 4 && inside2; ++i) {
                Vec2 a = q[i], b = q[(i + 1) % 4];
                float cr = (b.x - a.x) * (p.z - a.y) - (b.y - a.y) * (p.x - a.x);
                float len = std::hypot(b.x - a.x, b.y - a.y);
                inside2 = cr / len < margin;
            }
            if (inside || inside2) return true;
        }
        return false;
    }
    void collect_lots() {
        for (const Road& r : net.roads())
            for (const RoadObject& o : r.objects)
                if (o.type == "parkingLot" || o.type == "fuelStation") {
                    double s0 = o.s - o.length / 2, s1 = o.s + o.length / 2, t0 = o.t - o.width / 2,
                           t1 = o.t + o.width / 2;
                    Vec3 a = at(r, s0, t0), b = at(r, s1, t0), c = at(r, s1, t1), d = at(r, s0, t1);
                    lots.push_back({Vec2{a.x, a.z}, Vec2{b.x, b.z}, Vec2{c.x, c.z}, Vec2{d.x, d.z}});
                }
    }
    float ground_at(Vec3 p) const {
        return terrain == "flat" || terrain == "none" ? p.y : ground_height(p.x, p.z);
    }

    void build_object(const Road& r, const RoadObject& o) {
        Rng rng(seed ^ hash_text(r.id + "/" + o.id));
        if (o.repeat) {
            const auto& rp = *o.repeat;
            int n = int(std::floor(rp.length / rp.distance)) + 1;
            for (int i = 0; i < n; ++i) {
                double s = rp.s + i * rp.distance;
                if (s > r.length) break;
                double t =
                    rp.t_start + (rp.t_end - rp.t_start) * (rp.length > 0 ? (s - rp.s) / rp.length : 0);
                place(r, o, s, t, rng, i);
            }
        } else {
            place(r, o, o.s, o.t, rng, 0);
        }
    }
    void place(const Road& r, const RoadObject& o, double s, double t, Rng& rng, int index) {
        Vec3 p = at(r, s, t);
        float yaw = yaw_at(r, s) + float(o.hdg * 180 / kPi);
        const std::string& ty = o.type;
        float pave = terrain == "flat" ? kKerb : 0; // city pavements are raised
        if (ty == "building") {
            if (in_lot(p, 10)) return;
            float height = float(o.height) * rng.uniform(0.45f, 1.7f);
            float wdt = float(o.width) * rng.uniform(0.8f, 1.0f),
                  len = float(o.length) * rng.uniform(0.85f, 1.05f);
            static const char* palette[] = {"#b7a48a", "#9ca3ab", "#c9b79c", "#8e7f73",
                                            "#a9b4b8", "#c2a28a", "#7d868f", "#d1c7b5"};
            Color col = hex(palette[rng.pick(8)]);
            Vec3 foot{p.x, 0, p.z};
            box(Layer::Base, foot, {len, height, wdt}, yaw, col);
            // Window bands facing the street and a roof rim.
            float rad = float(yaw * kPi / 180);
            Vec3 ax{std::cos(rad), 0, -std::sin(rad)}, az{std::sin(rad), 0, std::cos(rad)};
            for (float y = 3; y < height - 1.5f; y += 3.2f) {
                for (int side : {-1, 1}) {
                    Vec3 c = foot + az * (side * (wdt / 2 + 0.03f)) + Vec3{0, y, 0};
                    Vec3 h = ax * (len * 0.42f), v{0, 1.1f, 0};
                    quad(Layer::Detail, c - h, c + h, c + h + v, c - h + v, hex("#3d4a57"), az * float(side),
                         &foot);
                    if (rng.uniform() < 0.35f)
                        quad(Layer::Glow, c - h * 0.4f, c + h * 0.2f, c + h * 0.2f + v, c - h * 0.4f + v,
                             hex("#ffd98a"), az * float(side), &foot);
                }
            }
            box(Layer::Detail, foot + Vec3{0, height, 0}, {len + 0.3f, 0.4f, wdt + 0.3f}, yaw,
                shade(col, 0.7f));
            collider(foot, {len, height, wdt}, yaw);
        } else if (ty == "house") {
            if (in_lot(p, 6)) return;
            float g = ground_at(p);
            Vec3 foot{p.x, g - 0.3f, p.z};
            float h = float(o.height) * rng.uniform(0.8f, 1.1f);
            static const char* walls[] = {"#d9c9a8", "#c6b08a", "#e0d6c0", "#b89f7d"};
            static const char* roofs[] = {"#8a3b2a", "#6b4a30", "#7a6a58", "#9a5b3a"};
            box(Layer::Base, foot, {float(o.length), h * 0.6f, float(o.width)}, yaw, hex(walls[rng.pick(4)]));
            pyramid(Layer::Base, foot + Vec3{0, h * 0.6f, 0},
                    std::max(float(o.length), float(o.width)) * 1.1f, h * 0.5f, yaw, hex(roofs[rng.pick(4)]));
            collider(foot, {float(o.length), h * 0.6f, float(o.width)}, yaw);
        } else if (ty == "streetLamp") {
            Vec3 foot{p.x, p.y + pave, p.z};
            float h = o.height > 0 ? float(o.height) : 7;
            box(Layer::Detail, foot, {0.16f, h, 0.16f}, yaw, hex("#5d6166"));
            // The arm leans over the road (towards the reference line).
            Vec3 toward = (at(r, s, 0) - p);
            toward.y = 0;
            toward = toward.length() > 0.01f ? toward.normalized() : Vec3{1, 0, 0};
            Vec3 head = foot + Vec3{0, h, 0} + toward * 1.4f;
            box(Layer::Detail, foot + Vec3{0, h - 0.1f, 0} + toward * 0.7f, {0.1f, 0.1f, 1.5f},
                float(std::atan2(toward.x, toward.z) * 180 / kPi), hex("#5d6166"));
            box(Layer::Detail, head - Vec3{0, 0.25f, 0}, {0.5f, 0.22f, 0.5f}, 0, hex("#c8c8b8"));
            box(Layer::Glow, head - Vec3{0, 0.3f, 0}, {0.46f, 0.08f, 0.46f}, 0, hex("#fff2c0"), true);
            w.lamps.push_back(head - Vec3{0, 0.4f, 0});
            collider(foot, {0.25f, h, 0.25f}, yaw);
        } else if (ty == "tree") {
            Vec3 foot{p.x, p.y + pave, p.z};
            tree(foot, float(o.height > 0 ? o.height : 6), rng, true);
        } else if (ty == "car") {
            if (rng.uniform() < 0.22f) return; // gaps between parked cars
            Vec3 foot{p.x, p.y, p.z};
            parked_car(foot, yaw + (rng.uniform() < 0.5f ? 0 : 180), rng);
        } else if (ty == "crosswalk") {
            double half = o.width / 2;
            for (double tc = -half + 0.5; tc < half - 0.4; tc += 1.0)
                strip(Layer::Detail, r, s - o.length / 2, s + o.length / 2, tc, tc + 0.5, kMarkLift,
                      hex("#f2f2ec"), 1);
        } else if (ty == "parkingLot") {
            parking_lot(r, o, s, t, rng);
        } else if (ty == "cone") {
            Vec3 foot{p.x, p.y, p.z};
            pyramid(Layer::Detail, foot, 0.36f, 0.7f, yaw, hex("#f06a12"));
            box(Layer::Detail, foot, {0.42f, 0.04f, 0.42f}, yaw, hex("#f06a12"));
            box(Layer::Detail, foot + Vec3{0, 0.35f, 0}, {0.22f, 0.1f, 0.22f}, yaw, hex("#f4f4f4"));
        } else if (ty == "barrier") {
            Vec3 foot{p.x, p.y, p.z};
            float yawr = yaw_at(r, s);
            box(Layer::Base, foot, {0.5f, 0.9f, 4.05f}, yawr, index % 2 ? hex("#d8d8d4") : hex("#c83a2a"));
            collider(foot, {0.5f, 0.9f, 4.0f}, yawr);
        } else if (ty == "trackKerb") {
            double t0 = t - o.width / 2, t1 = t + o.width / 2;
            strip(Layer::Detail, r, s, std::min(r.length, s + 1.0), t0, t1, 0.03f, hex("#d02a20"), 1);
            strip(Layer::Detail, r, std::min(r.length, s + 1.0), std::min(r.length, s + 2.0), t0, t1, 0.03f,
                  hex("#f2f2f2"), 1);
        } else if (ty == "startLine") {
            for (int row = 0; row < 2; ++row)
                for (double tc = -o.width / 2; tc < o.width / 2 - 0.1; tc += 1.0) {
                    bool black = (int(std::lround((tc + o.width / 2))) + row) % 2;
                    strip(Layer::Detail, r, s + row, s + row + 1, tc, tc + 1, kMarkLift,
                          black ? hex("#111111") : hex("#f4f4f4"), 1);
                }
            // The gantry over the line.
            float yawr = yaw_at(r, s);
            for (double side : {-o.width / 2 - 1.5, o.width / 2 + 1.5}) {
                Vec3 f = at(r, s, side);
                box(Layer::Base, f, {0.4f, 6, 0.4f}, yawr, hex("#2a2a30"));
                collider(f, {0.4f, 6, 0.4f}, yawr);
            }
            Vec3 mid = at(r, s, 0) + Vec3{0, 5.2f, 0};
            box(Layer::Base, mid, {float(o.width) + 3.4f, 0.8f, 0.5f}, yawr + 90, hex("#2a2a30"));
            box(Layer::Glow, mid + Vec3{0, 0.2f, 0}, {float(o.width), 0.3f, 0.55f}, yawr + 90,
                hex("#f4f4f4"));
        } else if (ty == "bridge") {
            bridge(r, o);
        } else if (ty == "post") {
            Vec3 foot{p.x, ground_at(p) - 0.2f, p.z};
            if (foot.y < p.y - 2) return; // over a drop: the bridge carries its own rail
            box(Layer::Detail, foot, {0.15f, 1.2f, 0.15f}, yaw, hex("#f0f0ea"));
            box(Layer::Detail, foot + Vec3{0, 0.95f, 0}, {0.17f, 0.12f, 0.17f}, yaw, hex("#d02a20"));
        } else if (ty == "fuelStation") {
            fuel_station(r, o, s, t);
        }
    }
    void tree(Vec3 foot, float h, Rng& rng, bool broad, bool solid = true) {
        float k = rng.uniform(0.75f, 1.3f);
        h *= k;
        box(Layer::Detail, foot, {0.35f * k, h * 0.45f, 0.35f * k}, rng.uniform(0, 90), hex("#5a4330"));
        Color leaf = shade(terrain == "hills" ? hex("#2f6a2a") : hex("#4a7a34"), rng.uniform(0.8f, 1.15f));
        float yaw = rng.uniform(0, 90);
        if (broad) {
            box(Layer::Base, foot + Vec3{0, h * 0.4f, 0}, {h * 0.55f, h * 0.5f, h * 0.55f}, yaw, leaf);
            pyramid(Layer::Detail, foot + Vec3{0, h * 0.9f, 0}, h * 0.5f, h * 0.25f, yaw + 45, leaf);
        } else {
            pyramid(Layer::Base, foot + Vec3{0, h * 0.25f, 0}, h * 0.6f, h * 0.8f, yaw, leaf);
        }
        if (solid) collider(foot, {0.4f * k, h * 0.45f, 0.4f * k}, 0);
    }
    // Parked cars are objects of their own in the scene (not baked into the chunks), so a level can
    // clear one out of a crossing road user's way and the rules can tell a parked car was hit.
    void parked_car(Vec3 foot, float yaw, Rng& rng) {
        static const char* colours[] = {"#a02424", "#2a4a8a", "#d8d8d8", "#303034",
                                        "#5a7a3a", "#c8a030", "#7a7f86", "#1f6f7a"};
        w.parked.push_back({foot, yaw, colours[rng.pick(8)]});
    }
    void parking_lot(const Road& r, const RoadObject& o, double s, double t, Rng& rng) {
        float yaw = yaw_at(r, s);
        float rad = float(yaw * kPi / 180);
        Vec3 ax{std::cos(rad), 0, -std::sin(rad)}, az{std::sin(rad), 0, std::cos(rad)}; // ax across, az along
        Vec3 c = at(r, s, t);
        c.y = 0.02f;
        float L = float(o.length), W = float(o.width);
        auto pt = [&](float along, float across) { return c + az * along + ax * across; };
        // The lot's surface (a kerbless pad a little above the ground).
        Vec3 a = pt(-L / 2, -W / 2), b = pt(L / 2, -W / 2), d = pt(L / 2, W / 2), e = pt(-L / 2, W / 2);
        quad(Layer::Base, a, b, d, e, hex("#3e3e42"), {0, 1, 0});
        quad(Layer::Collide, a, b, d, e, hex("#3e3e42"), {0, 1, 0});
        // Bays along the side away from the road (and the near side in wide lots), 2.6 m wide, 5.2 m deep.
        const float bay = 2.6f, depth = 5.2f;
        // ax points to the left of the road: the far side is the one with larger |t|.
        float far_sign = t < 0 ? 1.f : -1.f; // across sign pointing back toward the road... flipped below
        far_sign = -far_sign;
        std::vector<float> rows{far_sign * (W / 2)};
        if (W >= 24) rows.push_back(-far_sign * (W / 2));
        const Color white = hex("#f0f0ea");
        for (float edge : rows) {
            float inward = edge > 0 ? -1.f : 1.f;
            for (float al = -L / 2 + 1; al + bay <= L / 2 - 1 + 1e-3f; al += bay) {
                // the line between bays
                Vec3 p0 = pt(al, edge), p1 = pt(al, edge + inward * depth);
                Vec3 side = az * 0.06f;
                quad(Layer::Detail, p0 - side + Vec3{0, kMarkLift, 0}, p1 - side + Vec3{0, kMarkLift, 0},
                     p1 + side + Vec3{0, kMarkLift, 0}, p0 + side + Vec3{0, kMarkLift, 0}, white, {0, 1, 0});
                bool occupied = (o.name != "forward" && o.name != "reverse") && rng.uniform() < 0.45f;
                if (occupied) {
                    Vec3 cp = pt(al + bay / 2, edge + inward * depth / 2);
                    cp.y = 0.02f;
                    parked_car(cp, yaw + 90 + (rng.uniform() < 0.5f ? 0 : 180), rng);
                }
            }
            Vec3 q0 = pt(L / 2 - 1, edge), q1 = pt(L / 2 - 1, edge + inward * depth);
            Vec3 side = az * 0.06f;
            quad(Layer::Detail, q0 - side + Vec3{0, kMarkLift, 0}, q1 - side + Vec3{0, kMarkLift, 0},
                 q1 + side + Vec3{0, kMarkLift, 0}, q0 + side + Vec3{0, kMarkLift, 0}, white, {0, 1, 0});
        }
        // Lamps at the lot's corners.
        for (float al : {-L / 2 + 1, L / 2 - 1}) {
            Vec3 f = pt(al, far_sign * (W / 2 + 0.6f));
            box(Layer::Detail, f, {0.16f, 6, 0.16f}, 0, hex("#5d6166"));
            box(Layer::Glow, f + Vec3{0, 5.9f, 0}, {0.5f, 0.12f, 0.5f}, 0, hex("#fff2c0"), true);
            w.lamps.push_back(f + Vec3{0, 5.8f, 0});
            collider(f, {0.25f, 6, 0.25f}, 0);
        }
    }
    void fuel_station(const Road& r, const RoadObject& o, double s, double t) {
        float yaw = yaw_at(r, s);
        float rad = float(yaw * kPi / 180);
        Vec3 ax{std::cos(rad), 0, -std::sin(rad)}, az{std::sin(rad), 0, std::cos(rad)};
        Vec3 c = at(r, s, t);
        c.y = 0.02f;
        float L = float(o.length), W = float(o.width);
        auto pt = [&](float along, float across) { return c + az * along + ax * across; };
        // Forecourt joined to the road.
        double right = 0, left = 0;
        RoadNetwork::carriageway(r, s, right, left);
        double t_road = t < 0 ? right : left;
        Vec3 a = at(r, s - L / 2, t_road), b = at(r, s + L / 2, t_road),
             d = pt(L / 2, t < 0 ? -W / 2 : W / 2), e = pt(-L / 2, t < 0 ? -W / 2 : W / 2);
        a.y = b.y = d.y = e.y = 0.02f;
        quad(Layer::Base, a, b, d, e, hex("#4a4a4e"), {0, 1, 0});
        quad(Layer::Collide, a, b, d, e, hex("#4a4a4e"), {0, 1, 0});
        // Canopy on four pillars, pumps under it, the shop behind.
        for (float al : {-L / 4, L / 4})
            for (float ac : {-W / 6, W / 6}) {
                box(Layer::Base, pt(al, ac), {0.5f, 5, 0.5f}, yaw, hex("#e8e8e8"));
                collider(pt(al, ac), {0.5f, 5, 0.5f}, yaw);
            }
        box(Layer::Base, pt(0, 0) + Vec3{0, 5, 0}, {W / 2.2f, 0.8f, L / 1.6f}, yaw, hex("#d23a2a"), true);
        box(Layer::Glow, pt(0, 0) + Vec3{0, 4.95f, 0}, {W / 2.6f, 0.06f, L / 1.8f}, yaw, hex("#fff6d8"),
            true);
        for (float al : {-L / 8, L / 8}) {
            box(Layer::Detail, pt(al, 0), {0.8f, 1.6f, 0.5f}, yaw, hex("#f2f2f2"));
            collider(pt(al, 0), {0.8f, 1.6f, 0.5f}, yaw);
        }
        float back = t < 0 ? -W / 2 + 4 : W / 2 - 4;
        box(Layer::Base, pt(0, back), {7, 4, 14}, yaw, hex("#e6dcc4"));
        collider(pt(0, back), {7, 4, 14}, yaw);
        w.lamps.push_back(pt(0, 0) + Vec3{0, 4.8f, 0});
    }
    void bridge(const Road& r, const RoadObject& o) {
        double right = 0, left = 0;
        RoadNetwork::carriageway(r, o.s, right, left);
        const Color concrete = hex("#9a968c"), rail = hex("#c8c8c0");
        double s0 = o.s, s1 = std::min(r.length, o.s + o.length);
        // The deck's underside and its edges, and railings both sides.
        wall(Layer::Base, r, s0, s1, right, -1.2f, 0, concrete, -1, false);
        wall(Layer::Base, r, s0, s1, left, -1.2f, 0, concrete, 1, false);
        strip(Layer::Base, r, s0, s1, left, right, -1.2f, shade(concrete, 0.6f));
        for (double tt : {right - 0.1, left + 0.1}) {
            for (double s = s0; s < s1; s += 2.5) {
                Vec3 f = at(r, s, tt);
                box(Layer::Detail, f, {0.12f, 1.0f, 0.12f}, yaw_at(r, s), rail);
            }
            wall(Layer::Detail, r, s0, s1, tt, 0.85f, 1.05f, rail, tt > 0 ? 1.f : -1.f, false);
            wall(Layer::Detail, r, s0, s1, tt, 0.85f, 1.05f, rail, tt > 0 ? -1.f : 1.f, false);
            // The railing stops cars going over.
            for (double s = s0; s < s1; s += 5) {
                Vec3 f = at(r, s + 2.5, tt);
                collider(f, {0.3f, 1.1f, 5.0f}, yaw_at(r, s + 2.5));
            }
        }
        // Piers down to the river bed.
        for (double s = s0 + o.length / 3; s < s1 - 1; s += o.length / 3) {
            Vec3 top = at(r, s, 0);
            float bed = top.y - 9;
            box(Layer::Base, {top.x, bed, top.z}, {float(left - right) * 0.8f, top.y - 1.2f - bed, 1.5f},
                yaw_at(r, s) + 90, concrete);
        }
    }

    // ---- junctions ----
    void build_junctions() {
        const Color asphalt = hex("#38383b"), pave = hex("#9c988e"), kerb = hex("#b9b7ae");
        for (const Junction& j : net.junctions()) {
            struct End {
                Vec2 u;               // out of the junction, x z
                Vec3 kr, kl, orr, ol; // carriageway corners (right and left looking out) and pavement corners
                bool pavement = false;
                float angle = 0;
                float y = 0;
            };
            std::vector<End> ends;
            Vec3 centre{};
            for (const Road& r : net.roads()) {
                for (int which = 0; which < 2; ++which) {
                    const Link& l = which == 0 ? r.predecessor : r.successor;
                    if (l.kind != Link::Kind::Junction || l.id != j.id) continue;
                    double s = which == 0 ? 0 : r.length;
                    auto lp = RoadNetwork::reference(r, s);
                    double hdg = lp.hdg + (which == 1 ? kPi : 0); // out of the junction
                    double right = 0, left = 0;
                    RoadNetwork::carriageway(r, s, right, left);
                    const LaneSection& sec = r.section_at(s);
                    double full_r = 0, full_l = 0;
                    bool pr = false, pl = false;
                    for (const Lane& ln : sec.right)
                        full_r += ln.width_at(s - sec.s), pr |= ln.type == LaneType::Sidewalk;
                    for (const Lane& ln : sec.left)
                        full_l += ln.width_at(s - sec.s), pl |= ln.type == LaneType::Sidewalk;
                    End e;
                    e.u = {float(std::cos(hdg)), float(std::sin(hdg))};
                    // Looking out along u, "right" is the road's right side only for a predecessor end.
                    bool along = which == 0;
                    e.kr = at(r, s, along ? right : left);
                    e.kl = at(r, s, along ? left : right);
                    e.orr = at(r, s, along ? -full_r : full_l, kKerb);
                    e.ol = at(r, s, along ? full_l : -full_r, kKerb);
                    e.pavement = pr && pl;
                    e.y = float(lp.z);
                    ends.push_back(e);
                    centre = centre + (e.kr + e.kl) * 0.5f;
                }
            }
            if (ends.size() < 2) continue;
            centre = centre * (1.f / float(ends.size()));
            for (End& e : ends) {
                Vec3 m = (e.kr + e.kl) * 0.5f - centre;
                e.angle = std::atan2(m.z, m.x);
            }
            std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.angle < b.angle; });
            // The asphalt: a fan over the carriageway corners, in angle order round the centre.
            std::vector<Vec3> ring;
            for (const End& e : ends) {
                Vec3 a = e.kr, b = e.kl;
                // Order each pair by angle too.
                float aa = std::atan2(a.z - centre.z, a.x - centre.x),
                      ab = std::atan2(b.z - centre.z, b.x - centre.x);
                float da = aa - e.angle, db = ab - e.angle;
                auto wrap = [](float v) { return std::remainder(v, float(2 * kPi)); };
                if (wrap(da) > wrap(db)) std::swap(a, b);
                ring.push_back(a), ring.push_back(b);
            }
            for (std::size_t i = 0; i < ring.size(); ++i) {
                Vec3 a = ring[i], b = ring[(i + 1) % ring.size()];
                Vec3 c0{centre.x, (a.y + b.y) * 0.5f, centre.z};
                tri(Layer::Base, c0, a, b, asphalt, {0, 1, 0}, &centre);
                tri(Layer::Collide, c0, a, b, asphalt, {0, 1, 0}, &centre);
            }
            // Pavement corners between neighbouring roads that both have pavements.
            bool pavements = true;
            for (const End& e : ends)
                pavements &= e.pavement;
            if (!pavements) continue;
            for (std::size_t i = 0; i < ends.size(); ++i) {
                const End& A = ends[i];
                const End& B = ends[(i + 1) % ends.size()];
                // A's corner on B's side and B's corner on A's side.
                auto side_of = [&](const End& e, const End& other, Vec3& k, Vec3& o) {
                    Vec3 om = (other.kr + other.kl) * 0.5f;
                    if (distance(e.kr, om) < distance(e.kl, om))
                        k = e.kr, o = e.orr;
                    else
                        k = e.kl, o = e.ol;
                };
                Vec3 ak, ao, bk, bo;
                side_of(A, B, ak, ao);
                side_of(B, A, bk, bo);
                ak.y += kKerb, bk.y += kKerb;
                // Where the pavements' outer lines meet.
                float cr = A.u.x * B.u.y - A.u.y * B.u.x;
                std::vector<Vec3> poly{ak, ao};
                if (std::fabs(cr) > 0.3f) {
                    Vec2 d{bo.x - ao.x, bo.z - ao.z};
                    float lam = (d.x * B.u.y - d.y * B.u.x) / cr;
                    Vec3 x{ao.x + A.u.x * lam, (ao.y + bo.y) / 2, ao.z + A.u.y * lam};
                    if (std::fabs(lam) < 40) poly.push_back(x);
                }
                poly.push_back(bo), poly.push_back(bk);
                for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
                    tri(Layer::Base, poly[0], poly[k], poly[k + 1], pave, {0, 1, 0}, &centre);
                    tri(Layer::Collide, poly[0], poly[k], poly[k + 1], pave, {0, 1, 0}, &centre);
                }
                // The kerb face along the corner.
                Vec3 down{0, -kKerb, 0};
                Vec3 out = ((ak + bk) * 0.5f) - centre;
                quad(Layer::Base, ak + down, bk + down, bk, ak, kerb, out * -1.f, &centre);
                Vec3 in = (centre - (ak + bk) * 0.5f);
                in.y = 0;
                in = in.normalized() * 0.3f;
                quad(Layer::Collide, ak + down + in, bk + down + in, bk, ak, kerb, {0, 1, 0}, &centre);
            }
        }
    }

    // ---- scenery that fills the land between the roads ----
    void build_scenery() {
        Rng rng(seed * 7919);
        float x0 = w.extent_min.x, z0 = w.extent_min.y, x1 = w.extent_max.x, z1 = w.extent_max.y;
        if (scenery == "jungle") {
            for (float z = z0 + 6; z < z1 - 6; z += 14)
                for (float x = x0 + 6; x < x1 - 6; x += 14) {
                    float px = x + rng.uniform(-6, 6), pz = z + rng.uniform(-6, 6);
                    float keep = rng.uniform();
                    float d = 0, ry = 0;
                    bool near = near_road(px, pz, 25, d, ry);
                    if (near && d < 7) continue;
                    if (in_lot({px, 0, pz}, 4) || near_house(px, pz)) continue;
                    float h = ground_height(px, pz);
                    if (h < bridges_bed(px, pz)) continue;
                    // Only trees a car can reach from the road get a trunk to hit.
                    if (keep < 0.85f)
                        tree({px, h - 0.2f, pz}, rng.uniform(9, 15), rng, rng.uniform() < 0.5f, near);
                }
        } else if (scenery == "desert") {
            for (float z = z0 + 20; z < z1 - 20; z += 45)
                for (float x = x0 + 20; x < x1 - 20; x += 45) {
                    float px = x + rng.uniform(-18, 18), pz = z + rng.uniform(-18, 18);
                    float d = 0, ry = 0;
                    if (near_road(px, pz, 12, d, ry) && d < 8) continue;
                    if (in_lot({px, 0, pz}, 6) || near_house(px, pz)) continue;
                    float h = ground_height(px, pz);
                    float pick = rng.uniform();
                    if (pick < 0.35f) {
                        float sz = rng.uniform(1.5f, 6);
                        Color c = shade(hex("#8a6a4a"), rng.uniform(0.8f, 1.2f));
                        box(Layer::Base, {px, h - 0.5f, pz},
                            {sz * rng.uniform(0.8f, 1.6f), sz * rng.uniform(0.5f, 1.1f), sz},
                            rng.uniform(0, 90), c);
                        pyramid(Layer::Detail, {px, h - 0.5f + sz * 0.5f, pz}, sz * 0.9f, sz * 0.5f,
                                rng.uniform(0, 90), c);
                        collider({px, h - 0.5f, pz}, {sz, sz * 0.8f, sz}, 0);
                    } else if (pick < 0.5f) {
                        // a cactus
                        Color c = hex("#4f7a3a");
                        float ht = rng.uniform(2, 4);
                        box(Layer::Detail, {px, h - 0.2f, pz}, {0.45f, ht, 0.45f}, 0, c);
                        box(Layer::Detail, {px + 0.45f, h + ht * 0.45f, pz}, {0.35f, ht * 0.35f, 0.35f}, 0,
                            c);
                        collider({px, h - 0.2f, pz}, {0.45f, ht, 0.45f}, 0);
                    }
                }
        } else if (scenery == "city") {
            // Block interiors: small parks with trees.
            for (float z = z0 + 10; z < z1 - 10; z += 30)
                for (float x = x0 + 10; x < x1 - 10; x += 30) {
                    float px = x + rng.uniform(-8, 8), pz = z + rng.uniform(-8, 8);
                    float d = 0, ry = 0;
                    if (near_road(px, pz, 40, d, ry) && d < 32) continue;
                    if (in_lot({px, 0, pz}, 4)) continue;
                    if (rng.uniform() < 0.6f) tree({px, 0, pz}, rng.uniform(5, 8), rng, true);
                }
        } else if (scenery == "yard") {
            // A fence round the school's ground and a few trees along it.
            Color fence = hex("#7b7f80");
            for (float x = x0 + 2; x < x1 - 2; x += 3) {
                box(Layer::Detail, {x, 0, z0 + 2}, {3, 1.8f, 0.08f}, 0, fence);
                box(Layer::Detail, {x, 0, z1 - 2}, {3, 1.8f, 0.08f}, 0, fence);
            }
            for (float z = z0 + 2; z < z1 - 2; z += 3) {
                box(Layer::Detail, {x0 + 2, 0, z}, {0.08f, 1.8f, 3}, 0, fence);
                box(Layer::Detail, {x1 - 2, 0, z}, {0.08f, 1.8f, 3}, 0, fence);
            }
            collider({(x0 + x1) / 2, 0, z0 + 2}, {x1 - x0, 1.8f, 0.2f}, 0);
            collider({(x0 + x1) / 2, 0, z1 - 2}, {x1 - x0, 1.8f, 0.2f}, 0);
            collider({x0 + 2, 0, (z0 + z1) / 2}, {0.2f, 1.8f, z1 - z0}, 0);
            collider({x1 - 2, 0, (z0 + z1) / 2}, {0.2f, 1.8f, z1 - z0}, 0);
            for (float x = x0 + 12; x < x1 - 12; x += 22)
                for (float z : {z0 + 8, z1 - 8})
                    tree({x + rng.uniform(-3, 3), 0, z}, rng.uniform(6, 9), rng, true);
            // the school building
            box(Layer::Base, {-60, 0, 75}, {30, 9, 18}, 90, hex("#c9b79c"));
            box(Layer::Detail, {-60, 9, 75}, {30.4f, 0.5f, 18.4f}, 90, hex("#8e7f73"));
            collider({-60, 0, 75}, {30, 9, 18}, 90);
        }
    }
    bool near_house(float x, float z) const {
        for (const Road& r : net.roads())
            for (const RoadObject& o : r.objects)
                if (o.type == "house" && o.repeat) {
                    // the repeat's row, as a band
                    for (double s = o.repeat->s; s <= o.repeat->s + o.repeat->length;
                         s += o.repeat->distance) {
                        Vec3 p = at(r, s, o.repeat->t_start);
                        if (std::hypot(p.x - x, p.z - z) < 14) return true;
                    }
                }
        return false;
    }
    float bridges_bed(float x, float z) const {
        // Below this, the ground is the river bed: keep trees out of the water.
        float lowest = -1e9f;
        for (const Bridge& b : bridges) {
            float dx = x - b.centre.x, dz = z - b.centre.z;
            float across = std::fabs(dx * b.along.x + dz * b.along.y);
            float along = std::fabs(-dx * b.along.y + dz * b.along.x);
            if (across < b.half_length && along < 420) lowest = std::max(lowest, b.deck - 5.5f);
        }
        return lowest;
    }
};

} // namespace

const char* layer_name(Layer l) {
    static const char* names[] = {"base", "detail", "glow", "kmh", "mph", "collide"};
    return names[int(l)];
}

World build_world(const RoadNetwork& net, const std::vector<const RoadNetwork*>& overlays) {
    Builder b(net);
    b.clear_of = overlays;
    b.read_settings();
    b.sample_roads();
    b.collect_lots();
    // An overlay (a race track) brings only its own roads and roadside: the land is its place's.
    if (b.terrain != "none") b.build_terrain();
    for (const Road& r : net.roads())
        b.build_road(r);
    b.build_junctions();
    if (b.terrain != "none") b.build_scenery();
    return std::move(b.w);
}

bool write_world(const World& w, const std::string& dir, std::string& error) {
    std::vector<eng::NamedMesh> meshes;
    eng::Json chunks = eng::Json::array();
    for (const auto& [key, layers] : w.chunks) {
        std::string id = std::to_string(key.first) + "_" + std::to_string(key.second);
        eng::Json c;
        c["id"] = id;
        eng::Json names = eng::Json::array();
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (int l = 0; l < kLayers; ++l) {
            const MeshData& m = layers[l];
            if (m.indices.empty()) continue;
            names.push_back(layer_name(Layer(l)));
            MeshData copy = m;
            copy.compute_bounds();
            lo = {std::min(lo.x, copy.bounds_min.x), std::min(lo.y, copy.bounds_min.y),
                  std::min(lo.z, copy.bounds_min.z)};
            hi = {std::max(hi.x, copy.bounds_max.x), std::max(hi.y, copy.bounds_max.y),
                  std::max(hi.z, copy.bounds_max.z)};
            meshes.emplace_back(id + "/" + layer_name(Layer(l)), std::move(copy));
        }
        if (names.empty()) continue;
        c["layers"] = names;
        c["min"] = {lo.x, lo.y, lo.z};
        c["max"] = {hi.x, hi.y, hi.z};
        chunks.push_back(c);
    }
    if (!eng::write_glb(dir + "/" + w.place + ".glb", meshes, error)) return false;
    eng::Json doc;
    doc["place"] = w.place;
    doc["chunk_size"] = w.chunk_size;
    doc["lod_distance"] = kLodDistance;
    doc["extent"] = {w.extent_min.x, w.extent_min.y, w.extent_max.x, w.extent_max.y};
    doc["chunks"] = chunks;
    eng::Json boxes = eng::Json::array();
    auto r2 = [](float v) { return std::round(v * 100) / 100; };
    for (const BoxCollider& b : w.boxes)
        boxes.push_back({r2(b.centre.x), r2(b.centre.y), r2(b.centre.z), r2(b.size.x), r2(b.size.y),
                         r2(b.size.z), r2(b.yaw), b.tag});
    doc["boxes"] = boxes;
    eng::Json lamps = eng::Json::array();
    for (Vec3 p : w.lamps)
        lamps.push_back({r2(p.x), r2(p.y), r2(p.z)});
    doc["lamps"] = lamps;
    eng::Json parked = eng::Json::array();
    for (const World::Parked& p : w.parked)
        parked.push_back({r2(p.foot.x), r2(p.foot.y), r2(p.foot.z), r2(p.yaw), p.colour});
    doc["parked"] = parked;
    eng::Json shapes = eng::Json::array();
    for (const World::Shape& s : w.minimap) {
        eng::Json pts = eng::Json::array();
        for (Vec2 p : s.points)
            pts.push_back(r2(p.x)), pts.push_back(r2(p.y));
        shapes.push_back({{"width", r2(s.width)}, {"points", pts}});
    }
    doc["minimap"] = shapes;
    std::ofstream out(dir + "/" + w.place + ".world.json");
    out << doc.dump();
    if (!out) {
        error = dir + "/" + w.place + ".world.json: cannot write the file";
        return false;
    }
    return true;
}

} // namespace gen
