// The land between the roads: terrain heights and colours, then the scenery that fills it.
#include "world_build.h"

namespace gen::detail {

// ---- the place ----
void Builder::read_settings() {
    // Fills in the values the other steps start from; a key the network does not set takes the
    // default given here. This has to run before sampling and emitting, because the chunk grid
    // starts at the extent and the noise uses the seed.
    w.place = net.name();
    terrain = net.user("terrain", "flat");
    scenery = net.user("scenery", "");
    ground = hex(net.user("ground", "#6b7a58").c_str());
    seed = std::uint64_t(std::atoll(net.user("seed", "1").c_str()));
    hill = float(std::atof(net.user("hill_height", "0").c_str()));
    // The four numbers are minimum x, minimum z, maximum x and maximum z, in metres, so the
    // default is a square of 1 km centred on the origin.
    std::istringstream ex(net.user("extent", "-500 -500 500 500"));
    float x0, y0, x1, y1;
    ex >> x0 >> y0 >> x1 >> y1;
    w.extent_min = {x0, y0}; // world x, z
    w.extent_max = {x1, y1};
}

bool Builder::is_bridge(const Road& r, double s) const {
    // The span is widened by 1 m at each end: a bridge at s = 100 with length 40 covers 99 to 141.
    // Samples inside it are flagged so that near_road passes over them.
    for (const RoadObject& o : r.objects)
        if (o.type == "bridge" && s >= o.s - 1 && s <= o.s + o.length + 1) return true;
    return false;
}

std::vector<const RoadNetwork*> clear_of; // other networks laid over this place (its race track)
void Builder::sample_roads() {
    // Overlay networks are sampled with the place's own, so the land is shaped and kept clear for
    // their roads although build_world does not build those roads here.
    std::vector<const RoadNetwork*> all{&net};
    all.insert(all.end(), clear_of.begin(), clear_of.end());
    for (const RoadNetwork* n : all)
        for (const Road& r : n->roads()) {
            // A sample every 2 m is dense enough to treat the road as a row of overlapping discs
            // in near_road.
            for (double s = 0; s <= r.length; s += 2) {
                double right = 0, left = 0;
                RoadNetwork::carriageway(r, s, right, left);
                const LaneSection& sec = r.section_at(s);
                double full = 0;
                // Lanes of each type count, so the width covers more than the carriageway where a
                // road has other lanes beside it.
                for (const Lane& l : sec.right)
                    full += l.width_at(s - sec.s);
                double fl = 0;
                for (const Lane& l : sec.left)
                    fl += l.width_at(s - sec.s);
                Vec3 c = at(r, s, 0);
                // The wider side stands for both: with 3.5 m on the right and 7 m on the left,
                // half is 7. This may overstate the narrow side but does not understate either.
                RoadSample rs{c.x, c.z, c.y, float(std::max(full, fl)), is_bridge(r, s)};
                // The grid holds indices into samples, so a lookup visits a few 20 m cells instead
                // of every road.
                sample_grid[{int(std::floor(c.x / 20)), int(std::floor(c.z / 20))}].push_back(
                    int(samples.size()));
                samples.push_back(rs);
            }
            for (const RoadObject& o : r.objects)
                if (o.type == "bridge") {
                    // A bridge is kept by its middle, direction and half length, which is the form
                    // the river carving and the water surface need.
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
bool Builder::near_road(float x, float z, float reach, float& dist, float& height) const {
    // Looks through the grid cells around the point; a reach of 40 m means two cells each way, 25
    // in all. The result must be less than reach to count. When nothing is found, dist equals
    // reach and height is left as the caller set it.
    bool found = false;
    dist = reach;
    int cx = int(std::floor(x / 20)), cz = int(std::floor(z / 20)), n = int(std::ceil(reach / 20));
    for (int i = cx - n; i <= cx + n; ++i)
        for (int k = cz - n; k <= cz + n; ++k) {
            auto it = sample_grid.find({i, k});
            if (it == sample_grid.end()) continue;
            for (int idx : it->second) {
                const RoadSample& s = samples[idx];
                // Bridge decks are passed over, otherwise ground_height would pull the land up to
                // the deck and fill in the river below.
                if (s.bridge) continue;
                // Distance is measured from the paved edge and is 0 on the road itself: a centre
                // 12 m away with a half width of 5 gives 7.
                float d = std::max(0.f, std::hypot(s.x - x, s.z - z) - s.half);
                if (d < dist) dist = d, height = s.y, found = true;
            }
        }
    return found;
}

float Builder::natural_height(float x, float z) const {
    // The three weights add up to 1 and the noise stays within -1 to 1, so hills lie between -hill
    // and +hill. The changed seeds keep the three scales from repeating one pattern.
    if (terrain == "hills")
        return hill *
               (0.55f * value_noise(x / 260, z / 260, seed) + 0.3f * value_noise(x / 90, z / 90, seed + 7) +
                0.15f * value_noise(x / 35, z / 35, seed + 9));
    if (terrain == "dunes") {
        // The noise inside the sine bends the ridges so they do not run as straight lines. The
        // scaled part lies between 0 and hill, and the last term adds up to 1.5 m either way, so
        // with hill = 12 the dunes range from -1.5 to 13.5.
        float ridge = std::sin(x * 0.011f + 2.2f * value_noise(x / 300, z / 300, seed) + z * 0.004f);
        return hill * (0.5f + 0.5f * ridge) * (0.6f + 0.4f * value_noise(x / 120, z / 120, seed + 3)) +
               1.5f * value_noise(x / 40, z / 40, seed + 5);
    }
    return 0;
}

// Starts from the natural height, cuts the rivers, then blends towards the roads. The roads come
// last so that the ground meets the pavement even where a river cut reaches an approach.
// sample_roads must have filled both the bridges and the samples.
float Builder::ground_height(float x, float z) const {
    float h = natural_height(x, z);
    for (const Bridge& b : bridges) {
        // A river under each bridge, running across the road.
        float dx = x - b.centre.x, dz = z - b.centre.z;
        // Both names are meant from the river's point of view: across is the distance measured
        // along the road, along is the distance up or down the stream.
        float across = std::fabs(dx * b.along.x + dz * b.along.y);
        float along = std::fabs(-dx * b.along.y + dz * b.along.x);
        float bed = b.deck - 7.5f;
        // The edges are passed in falling order, which turns smoothstep round: 1 near the middle,
        // 0 outside. For a half length of 30 the cut is full up to 14 m from the middle and gone
        // at 26 m, and along the stream it fades out between 300 and 420 m.
        float k = smoothstep(b.half_length - 4, b.half_length - 16, across) * smoothstep(420, 300, along);
        // Taking the lower of the two heights means a river can deepen the land but not raise
        // ground already below the bed.
        h = h + (std::min(h, bed) - h) * k;
    }
    float d = 0, ry = 0;
    // The reach of 40 m lies beyond the 28 m where the blend ends, so the ground has no step where
    // the search stops finding a road.
    if (near_road(x, z, 40, d, ry)) {
        // Up to 1.5 m from the edge the ground follows the road, just below it, and from 28 m it
        // is natural. Halfway, at 14.75 m, k is 0.5: a road at 2 m and land at 6 m give (1.88 + 6)
        // / 2 = 3.94 m.
        float k = smoothstep(1.5f, 28, d);
        h = (ry - kTerrainBelowRoad) + (h - (ry - kTerrainBelowRoad)) * k;
    }
    return h;
}

Color Builder::ground_colour(float x, float z, float h, float slope) const {
    float v = 0.9f + 0.2f * value_noise(x / 13, z / 13, seed + 11);
    Color c = shade(ground, v);
    if (terrain == "hills" && h < -3) c = hex("#6b5a3c"); // river banks
    // This comes after the river bank test and so wins on steep banks. The slope is the sum of the
    // rises along x and z per metre, not the true gradient.
    if (terrain == "hills" && slope > 0.5f) c = shade(hex("#5b5a3a"), v);
    if (terrain == "dunes") c = shade(ground, v + 0.06f * std::sin(h));
    return c;
}

void Builder::build_terrain() {
    // Flat land needs no fine grid, while hills need the closest one to follow the slopes and
    // river banks.
    float step = terrain == "flat" ? 25.f : (terrain == "hills" ? 8.f : 12.f);
    // Rounding up lets the last row pass the extent: 1000 m at a step of 12 gives 84 tiles, or
    // 1008 m.
    int nx = int(std::ceil((w.extent_max.x - w.extent_min.x) / step)),
        nz = int(std::ceil((w.extent_max.y - w.extent_min.y) / step));
    // Heights sit on the tile corners, one more than the tiles each way. Neighbouring tiles read
    // the same stored corners, so no gaps open between them.
    std::vector<float> hgt(std::size_t(nx + 1) * (nz + 1));
    auto idx = [&](int i, int k) { return std::size_t(k) * (nx + 1) + i; };
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i) {
            float x = w.extent_min.x + i * step, z = w.extent_min.y + k * step;
            // Flat land takes a constant just under zero and skips ground_height, so neither roads
            // nor rivers shape it.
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
            // The collider gets the same corners as the drawn tile, so wheels rest on the ground
            // that is seen.
            quad(Layer::Collide, a, b, c, d, col, {0, 1, 0});
        }
    for (const Bridge& b : bridges) {
        // Water in the river bed.
        Vec2 n{-b.along.y, b.along.x};
        // The surface lies 2 m above the bed that ground_height cuts at 7.5 m below the deck.
        // bridges_bed uses the same 5.5 m, so the two must change together.
        float y = b.deck - 5.5f, half = b.half_length - 6;
        // The water runs 400 m each way in pieces of 50 m, so each piece can go to the chunk it
        // lies in. It has no collider.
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

// ---- scenery that fills the land between the roads ----
void Builder::build_scenery() {
    // One seeded generator feeds the whole pass, so adding or removing a draw shifts everything
    // placed after it.
    Rng rng(seed * 7919);
    float x0 = w.extent_min.x, z0 = w.extent_min.y, x1 = w.extent_max.x, z1 = w.extent_max.y;
    if (scenery == "jungle") {
        for (float z = z0 + 6; z < z1 - 6; z += 14)
            for (float x = x0 + 6; x < x1 - 6; x += 14) {
                // The shift of up to 6 m on a 14 m grid hides the rows while leaving trunks from
                // neighbouring columns at least about 2 m apart.
                float px = x + rng.uniform(-6, 6), pz = z + rng.uniform(-6, 6);
                float keep = rng.uniform();
                float d = 0, ry = 0;
                // The flag does two jobs: with d it clears a 7 m strip beside the roads, and it
                // later makes the trees within 25 m solid.
                bool near = near_road(px, pz, 25, d, ry);
                if (near && d < 7) continue;
                if (in_lot({px, 0, pz}, 4) || near_house(px, pz)) continue;
                float h = ground_height(px, pz);
                // Away from a river bridges_bed returns a hugely negative number, so this test
                // rejects nothing there.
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
                // One draw decides what stands here: 35 in 100 spots get a rock, the next 15 a
                // cactus, and the rest stay empty.
                float pick = rng.uniform();
                if (pick < 0.35f) {
                    float sz = rng.uniform(1.5f, 6);
                    Color c = shade(hex("#8a6a4a"), rng.uniform(0.8f, 1.2f));
                    box(Layer::Base, {px, h - 0.5f, pz},
                        {sz * rng.uniform(0.8f, 1.6f), sz * rng.uniform(0.5f, 1.1f), sz}, rng.uniform(0, 90),
                        c);
                    // The cap starts half of sz above the box's bottom, which is the lowest the
                    // box can be, so it does not float. With sz = 4 the box is 2 to 4.4 m high and
                    // the cap runs from 2 to 4 m.
                    pyramid(Layer::Detail, {px, h - 0.5f + sz * 0.5f, pz}, sz * 0.9f, sz * 0.5f,
                            rng.uniform(0, 90), c);
                    // A plain unturned block stands in for the rock, without the random stretch
                    // and turn of the drawn shapes.
                    collider({px, h - 0.5f, pz}, {sz, sz * 0.8f, sz}, 0);
                } else if (pick < 0.5f) {
                    // a cactus
                    Color c = hex("#4f7a3a");
                    float ht = rng.uniform(2, 4);
                    box(Layer::Detail, {px, h - 0.2f, pz}, {0.45f, ht, 0.45f}, 0, c);
                    box(Layer::Detail, {px + 0.45f, h + ht * 0.45f, pz}, {0.35f, ht * 0.35f, 0.35f}, 0, c);
                    collider({px, h - 0.2f, pz}, {0.45f, ht, 0.45f}, 0);
                }
            }
    } else if (scenery == "city") {
        // Block interiors: small parks with trees.
        for (float z = z0 + 10; z < z1 - 10; z += 30)
            for (float x = x0 + 10; x < x1 - 10; x += 30) {
                float px = x + rng.uniform(-8, 8), pz = z + rng.uniform(-8, 8);
                float d = 0, ry = 0;
                // The search reach has to exceed the 32 m limit, or roads between the two
                // distances would go unnoticed. What remains is the middle of large blocks.
                if (near_road(px, pz, 40, d, ry) && d < 32) continue;
                if (in_lot({px, 0, pz}, 4)) continue;
                if (rng.uniform() < 0.6f) tree({px, 0, pz}, rng.uniform(5, 8), rng, true);
            }
    } else if (scenery == "yard") {
        // A fence round the school's ground and a few trees along it.
        Color fence = hex("#7b7f80");
        // Panels are 3 m long and placed every 3 m, so they join into one line.
        for (float x = x0 + 2; x < x1 - 2; x += 3) {
            box(Layer::Detail, {x, 0, z0 + 2}, {3, 1.8f, 0.08f}, 0, fence);
            box(Layer::Detail, {x, 0, z1 - 2}, {3, 1.8f, 0.08f}, 0, fence);
        }
        for (float z = z0 + 2; z < z1 - 2; z += 3) {
            box(Layer::Detail, {x0 + 2, 0, z}, {0.08f, 1.8f, 3}, 0, fence);
            box(Layer::Detail, {x1 - 2, 0, z}, {0.08f, 1.8f, 3}, 0, fence);
        }
        // Four long boxes replace a collider for each panel. They are 0.2 m thick against the
        // drawn 0.08 m.
        collider({(x0 + x1) / 2, 0, z0 + 2}, {x1 - x0, 1.8f, 0.2f}, 0);
        collider({(x0 + x1) / 2, 0, z1 - 2}, {x1 - x0, 1.8f, 0.2f}, 0);
        collider({x0 + 2, 0, (z0 + z1) / 2}, {0.2f, 1.8f, z1 - z0}, 0);
        collider({x1 - 2, 0, (z0 + z1) / 2}, {0.2f, 1.8f, z1 - z0}, 0);
        for (float x = x0 + 12; x < x1 - 12; x += 22)
            for (float z : {z0 + 8, z1 - 8})
                tree({x + rng.uniform(-3, 3), 0, z}, rng.uniform(6, 9), rng, true);
        // the school building
        box(Layer::Base, {-60, 0, 75}, {30, 9, 18}, 90, hex("#c9b79c"));
        // The roof slab is 0.4 m larger each way, an overhang of 0.2 m on each side. At yaw 90 the
        // 30 m side runs along z.
        box(Layer::Detail, {-60, 9, 75}, {30.4f, 0.5f, 18.4f}, 90, hex("#8e7f73"));
        collider({-60, 0, 75}, {30, 9, 18}, 90);
    }
}

bool Builder::near_house(float x, float z) const {
    for (const Road& r : net.roads())
        for (const RoadObject& o : r.objects)
            if (o.type == "house" && o.repeat) {
                // the repeat's row, as a band
                for (double s = o.repeat->s; s <= o.repeat->s + o.repeat->length; s += o.repeat->distance) {
                    Vec3 p = at(r, s, o.repeat->t_start);
                    if (std::hypot(p.x - x, p.z - z) < 14) return true;
                }
            }
    return false;
}

float Builder::bridges_bed(float x, float z) const {
    // Below this, the ground is the river bed: keep trees out of the water.
    float lowest = -1e9f;
    for (const Bridge& b : bridges) {
        float dx = x - b.centre.x, dz = z - b.centre.z;
        float across = std::fabs(dx * b.along.x + dz * b.along.y);
        float along = std::fabs(-dx * b.along.y + dz * b.along.x);
        // Inside a bridge's river area the value is the water level, not the bed itself. Where two
        // rivers overlap the higher level counts, so a tree must stand above both.
        if (across < b.half_length && along < 420) lowest = std::max(lowest, b.deck - 5.5f);
    }
    return lowest;
}

} // namespace gen::detail
