/*
 * Turns a road network into meshes sorted by chunk and layer, then writes them out. build_world
 * fills one Builder: settings, road samples and lots come first because the terrain, road,
 * junction and scenery passes query them. Those passes emit through quad and tri, which fix normal
 * and winding and let sink choose the chunk; box, pyramid, strip, ramp and wall are built on these
 * two. The road helpers work in distance s along a road and offset t across it, which at converts
 * to world space. write_world then saves the meshes, the collider file and a JSON description.
 */
#include "world_builder.h"

#include <fstream>
#include <sstream>

#include "platform/roads/collider_file.h"
#include "world_build.h"

namespace gen {

namespace detail {

// ---- emitting ----
MeshData& Builder::sink(Layer l, Vec3 anchor) {
    // Cells count from the extent's minimum corner, whose y holds world z, so read_settings must
    // run before anything is emitted. With a minimum of -500 and 100 m chunks, x = -430 falls in
    // column 0. The floor matters outside the extent: x = -510 gives column -1, where a plain cast
    // would fold it into column 0.
    auto key = std::make_pair(int(std::floor((anchor.x - w.extent_min.x) / w.chunk_size)),
                              int(std::floor((anchor.z - w.extent_min.y) / w.chunk_size)));
    return w.chunks[key][int(l)];
}

void Builder::vert(MeshData& m, Vec3 p, Vec3 n, Color c) {
    m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, 0, 0, c.r, c.g, c.b});
}

// A flat quad a b c d (in order round its edge) facing `hint`'s side.
void Builder::quad(Layer l, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col, Vec3 hint, const Vec3* anchor) {
    Vec3 cr = eng::cross(b - a, c - a);
    // When a, b and c lie on one line or two of them coincide, the other half, a c d, supplies the
    // normal. If that has no area either, the quad is dropped, since normalising a zero vector
    // gives no direction.
    if (cr.length() < 1e-9f) cr = eng::cross(c - a, d - a);
    if (cr.length() < 1e-9f) return;
    // The anchor affects nothing but the choice of chunk. Without one, each quad goes to the chunk
    // its own centre lies in.
    Vec3 centre = anchor ? *anchor : (a + b + c + d) * 0.25f;
    MeshData& m = sink(l, centre);
    auto base = std::uint32_t(m.vertices.size());
    Vec3 n = cr.normalized();
    bool flip = eng::dot(cr, hint) > 0;
    if (flip) {
        // front faces wind the other way in this world: emit a d c b
        vert(m, a, n, col), vert(m, d, n, col), vert(m, c, n, col), vert(m, b, n, col);
    } else {
        // The cross product points away from the hint here, so the order a b c d already winds the
        // right way and just the normal is turned round. Callers therefore need not care about
        // corner direction, as long as the corners follow the edge.
        n = n * -1.f;
        vert(m, a, n, col), vert(m, b, n, col), vert(m, c, n, col), vert(m, d, n, col);
    }
    // Both triangles fan out from the first vertex, which is a in either order, so one index
    // pattern serves both windings. Each quad has four vertices of its own, which keeps its
    // shading flat.
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Builder::tri(Layer l, Vec3 a, Vec3 b, Vec3 c, Color col, Vec3 hint, const Vec3* anchor) {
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
void Builder::box(Layer l, Vec3 foot, Vec3 size, float yaw, Color col, bool bottom, const Vec3* anchor) {
    float r = float(yaw * kPi / 180);
    // These are the box's own x and z axes after the turn. At yaw 90, ax becomes (0, 0, -1) and az
    // becomes (1, 0, 0), so size.x then runs along world z.
    Vec3 ax{std::cos(r), 0, -std::sin(r)}, az{std::sin(r), 0, std::cos(r)};
    Vec3 hx = ax * (size.x / 2), hz = az * (size.z / 2), up{0, size.y, 0};
    Vec3 c[4] = {foot - hx - hz, foot + hx - hz, foot + hx + hz, foot - hx + hz};
    // All faces share one anchor, so a box standing across a chunk border stays whole in a single
    // chunk.
    Vec3 an = anchor ? *anchor : foot;
    for (int i = 0; i < 4; ++i) {
        Vec3 a = c[i], b = c[(i + 1) % 4];
        // From the foot to the middle of the edge is the outward direction of that side, which
        // quad needs as its hint. Neighbouring sides get 0.8 and 0.9 of the colour so that the
        // edges show.
        Vec3 out = ((a + b) * 0.5f - foot);
        quad(l, a, b, b + up, a + up, shade(col, 0.8f + 0.1f * float(i % 2)), out, &an);
    }
    quad(l, c[0] + up, c[1] + up, c[2] + up, c[3] + up, col, {0, 1, 0}, &an);
    if (bottom) quad(l, c[0], c[1], c[2], c[3], shade(col, 0.5f), {0, -1, 0}, &an);
}

// A four-sided pyramid (tree crowns, cones, roofs of the jungle huts).
void Builder::pyramid(Layer l, Vec3 foot, float width, float height, float yaw, Color col,
                      const Vec3* anchor) {
    float r = float(yaw * kPi / 180);
    Vec3 ax{std::cos(r), 0, -std::sin(r)}, az{std::sin(r), 0, std::cos(r)};
    Vec3 hx = ax * (width / 2), hz = az * (width / 2), top = foot + Vec3{0, height, 0};
    Vec3 c[4] = {foot - hx - hz, foot + hx - hz, foot + hx + hz, foot - hx + hz};
    Vec3 an = anchor ? *anchor : foot;
    for (int i = 0; i < 4; ++i) {
        Vec3 a = c[i], b = c[(i + 1) % 4];
        // The slanted faces look outward and upward, so the hint is raised by 0.3 of the width as
        // well. No base is emitted, so a pyramid raised off the ground is open from below.
        Vec3 out = (a + b) * 0.5f - foot + Vec3{0, width * 0.3f, 0};
        tri(l, a, b, top, shade(col, 0.85f + 0.1f * float(i % 2)), out, &an);
    }
}

// Untagged solids join the chunk's static mesh collider (one collider a chunk keeps the physics
// load small); tagged ones (parked cars the rules watch) stay boxes of their own.
void Builder::collider(Vec3 foot, Vec3 size, float yaw, const std::string& tag) {
    if (!tag.empty()) {
        // Boxes are stored by their centre while callers pass the foot, hence the lift by half the
        // height.
        w.boxes.push_back({foot + Vec3{0, size.y / 2, 0}, size, yaw, tag});
        return;
    }
    box(Layer::Collide, foot, size, yaw, Color::white(), false);
}

// ---- road frame helpers ----
Vec3 Builder::at(const Road& r, double s, double t, float lift) const {
    auto lp = RoadNetwork::reference(r, s);
    // The offset runs along (-sin, cos) of the heading, so positive t lies to the left in the
    // plan. The lift is added to the reference height before the change to world axes.
    return eng::roads::to_world(lp.x - t * std::sin(lp.hdg), lp.y + t * std::cos(lp.hdg), lp.z + lift);
}

// Returns the distances at which a piece of road is cut, with s0 first and s1 last. If s1 does not
// exceed s0 the list holds s0 alone, and the loops over pairs of stations then emit nothing. The
// plan must have at least one geometry, ordered by s.
std::vector<double> Builder::stations(const Road& r, double s0, double s1, double max_step) const {
    std::vector<double> out{s0};
    while (out.back() < s1 - 1e-6) {
        double s = out.back();
        const Geometry* g = &r.plan.front();
        for (const Geometry& x : r.plan)
            if (x.s <= s + 1e-9) g = &x;
        double step = max_step;
        // Limits each step to a turn of 0.05 radians: a curve of 50 m radius has curvature 0.02
        // and gets steps of at most 2.5 m.
        if (std::fabs(g->curvature) > 1e-9) step = std::min(step, 0.05 / std::fabs(g->curvature));
        // A straight with no elevation entries needs few cuts, so the step is raised to at least
        // 10 m even if the caller asked for less.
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
void Builder::strip(Layer l, const Road& r, double s0, double s1, double t0, double t1, float lift, Color col,
                    double step) {
    auto ss = stations(r, s0, s1, step);
    for (std::size_t i = 1; i < ss.size(); ++i) {
        Vec3 a = at(r, ss[i - 1], t0, lift), b = at(r, ss[i], t0, lift), c = at(r, ss[i], t1, lift),
             d = at(r, ss[i - 1], t1, lift);
        quad(l, a, b, c, d, col, {0, 1, 0});
        // Whatever is drawn in the base layer is also driven on, so it goes into the collider with
        // the same corners. Strips in other layers, such as paint, add nothing to the physics.
        if (l == Layer::Base) quad(Layer::Collide, a, b, c, d, col, {0, 1, 0});
    }
}

// The kerb's collider: from the carriageway at t0 up to the pavement's height at t1.
void Builder::ramp(const Road& r, double s0, double s1, double t0, double t1) {
    auto ss = stations(r, s0, s1);
    for (std::size_t i = 1; i < ss.size(); ++i) {
        Vec3 a = at(r, ss[i - 1], t0, 0), b = at(r, ss[i], t0, 0), c = at(r, ss[i], t1, kKerb),
             d = at(r, ss[i - 1], t1, kKerb);
        quad(Layer::Collide, a, b, c, d, Color::white(), {0, 1, 0});
    }
}

// A vertical face along the road at t, from lift0 up to lift1 above the reference, facing `side`.
void Builder::wall(Layer l, const Road& r, double s0, double s1, double t, float lift0, float lift1,
                   Color col, float side, bool collide) {
    auto ss = stations(r, s0, s1);
    for (std::size_t i = 1; i < ss.size(); ++i) {
        Vec3 a = at(r, ss[i - 1], t, lift0), b = at(r, ss[i], t, lift0), c = at(r, ss[i], t, lift1),
             d = at(r, ss[i - 1], t, lift1);
        // The way from t to t + side gives the facing; just its direction matters to quad. A
        // positive side faces towards larger t, a negative one towards smaller t.
        Vec3 out = at(r, ss[i - 1], t + side, lift0) - a;
        quad(l, a, b, c, d, col, out);
        if (collide) quad(Layer::Collide, a, b, c, d, col, out);
    }
}

} // namespace detail

using namespace detail;

const char* layer_name(Layer l) {
    // The order must match the Layer enum, which indexes this table. The names also end up in the
    // mesh names, and write_world finds the colliders by them.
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
    // The Builder is local and the world is large, so the result is moved out rather than copied.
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
        // The bounds start inside out, so the first layer with triangles replaces both corners.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (int l = 0; l < kLayers; ++l) {
            const MeshData& m = layers[l];
            if (m.indices.empty()) continue;
            names.push_back(layer_name(Layer(l)));
            // The world is const and compute_bounds changes the mesh, so the work is done on a
            // copy, which is then moved into the list.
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
    // The static colliders with their trees built here, so a place switched on does not build them.
    std::vector<const eng::NamedMesh*> collide;
    // The list keeps pointers into meshes, so nothing may be added to meshes from here on.
    for (const eng::NamedMesh& m : meshes)
        if (m.first.ends_with(std::string("/") + layer_name(Layer::Collide))) collide.push_back(&m);
    std::uint64_t collide_sum = 0;
    if (!eng::write_collider_file(dir + "/" + w.place + ".colliders", collide, collide_sum, error))
        return false;
    eng::Json doc;
    doc["place"] = w.place;
    doc["chunk_size"] = w.chunk_size;
    doc["lod_distance"] = kLodDistance;
    doc["extent"] = {w.extent_min.x, w.extent_min.y, w.extent_max.x, w.extent_max.y};
    doc["chunks"] = chunks;
    // The sum is filled in by write_collider_file, so that call has to come before this line.
    doc["colliders_checksum"] = eng::checksum_text(collide_sum);
    eng::Json boxes = eng::Json::array();
    // Rounds to two decimals, centimetres for lengths, which keeps the text short: 12.3456 becomes
    // 12.35.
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
        // Points are stored flat as x, z, x, z, so a reader must take them in pairs.
        for (Vec2 p : s.points)
            pts.push_back(r2(p.x)), pts.push_back(r2(p.y));
        shapes.push_back({{"width", r2(s.width)}, {"points", pts}});
    }
    doc["minimap"] = shapes;
    std::ofstream out(dir + "/" + w.place + ".world.json");
    out << doc.dump();
    // A file that could not be opened leaves the stream in a failed state, so this check covers
    // the open too.
    if (!out) {
        error = dir + "/" + w.place + ".world.json: cannot write the file";
        return false;
    }
    return true;
}

} // namespace gen
