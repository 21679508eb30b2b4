// What stands beside the roads: car parks, parked cars, fuel stations, bridges, lamps, trees and houses.
#include "world_build.h"

namespace gen::detail {

// ---- roadside objects ----
bool Builder::in_lot(Vec3 p, float margin) const {
    for (const auto& q : lots) {
        // Inside the convex quad, grown by margin.
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            Vec2 a = q[i], b = q[(i + 1) % 4];
            // Divided by the edge's length, the cross product is the signed distance from the edge
            // in metres. With a margin of 10, a point 8 m outside gives -8 and still counts as in
            // the lot.
            float cr = (b.x - a.x) * (p.z - a.y) - (b.y - a.y) * (p.x - a.x);
            float len = std::hypot(b.x - a.x, b.y - a.y);
            inside = cr / len > -margin;
        }
        // Either winding of the quad.
        bool inside2 = true;
        // The sign of the distance depends on which way round the corners run, so the second pass
        // tests the opposite sign instead of requiring one order from the caller.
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

void Builder::collect_lots() {
    // Fills the list that in_lot reads, so it has to run before any building or house is placed;
    // with an empty list nothing is kept off the lots.
    for (const Road& r : net.roads())
        for (const RoadObject& o : r.objects)
            if (o.type == "parkingLot" || o.type == "fuelStation") {
                double s0 = o.s - o.length / 2, s1 = o.s + o.length / 2, t0 = o.t - o.width / 2,
                       t1 = o.t + o.width / 2;
                // The corners go round the footprint in order, as in_lot takes each pair of
                // neighbours for an edge. They are set out in road coordinates, so the quad
                // follows the road's direction.
                Vec3 a = at(r, s0, t0), b = at(r, s1, t0), c = at(r, s1, t1), d = at(r, s0, t1);
                lots.push_back({Vec2{a.x, a.z}, Vec2{b.x, b.z}, Vec2{c.x, c.z}, Vec2{d.x, d.z}});
            }
}

float Builder::ground_at(Vec3 p) const {
    // On flat terrain, or none, the point's own height serves as the ground.
    return terrain == "flat" || terrain == "none" ? p.y : ground_height(p.x, p.z);
}

void Builder::build_object(const Road& r, const RoadObject& o) {
    // The seed depends only on the world's seed and the two ids, so an object looks the same in
    // each run and adding another object doesn't change it. All copies of a repeated object draw
    // from this one generator in turn, so an extra draw for one copy changes those after it.
    Rng rng(seed ^ hash_text(r.id + "/" + o.id));
    if (o.repeat) {
        const auto& rp = *o.repeat;
        // Both ends of the range get a copy: 30 m at a distance of 10 gives four, at 0, 10, 20 and
        // 30 m. The distance must be above zero.
        int n = int(std::floor(rp.length / rp.distance)) + 1;
        for (int i = 0; i < n; ++i) {
            double s = rp.s + i * rp.distance;
            if (s > r.length) break;
            // The offset slides evenly from t_start to t_end, so a row can drift away from the
            // road. A range of zero length holds one copy, at t_start, and the test avoids
            // dividing by zero.
            double t = rp.t_start + (rp.t_end - rp.t_start) * (rp.length > 0 ? (s - rp.s) / rp.length : 0);
            place(r, o, s, t, rng, i);
        }
    } else {
        place(r, o, o.s, o.t, rng, 0);
    }
}

void Builder::place(const Road& r, const RoadObject& o, double s, double t, Rng& rng, int index) {
    Vec3 p = at(r, s, t);
    float yaw = yaw_at(r, s) + float(o.hdg * 180 / kPi);
    const std::string& ty = o.type;
    float pave = terrain == "flat" ? kKerb : 0; // city pavements are raised
    if (ty == "building") {
        // Tested before the first random draw, so a building left out uses up no numbers.
        if (in_lot(p, 10)) return;
        // The given height is only a middle value: 20 m can come out as anything from 9 to 34 m.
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
        // Rows begin 3 m up and leave 1.5 m free below the roof: a 12 m building gets them at 3,
        // 6.2 and 9.4 m.
        for (float y = 3; y < height - 1.5f; y += 3.2f) {
            for (int side : {-1, 1}) {
                Vec3 c = foot + az * (side * (wdt / 2 + 0.03f)) + Vec3{0, y, 0};
                Vec3 h = ax * (len * 0.42f), v{0, 1.1f, 0};
                quad(Layer::Detail, c - h, c + h, c + h + v, c - h + v, hex("#3d4a57"), az * float(side),
                     &foot);
                // About a third of the bands get a lit part, covering 30 percent of the band's
                // width and lying off its middle. The draw is made for each band, so a change in
                // the row spacing also changes the looks of later copies.
                if (rng.uniform() < 0.35f)
                    quad(Layer::Glow, c - h * 0.4f, c + h * 0.2f, c + h * 0.2f + v, c - h * 0.4f + v,
                         hex("#ffd98a"), az * float(side), &foot);
            }
        }
        box(Layer::Detail, foot + Vec3{0, height, 0}, {len + 0.3f, 0.4f, wdt + 0.3f}, yaw, shade(col, 0.7f));
        collider(foot, {len, height, wdt}, yaw);
    } else if (ty == "house") {
        if (in_lot(p, 6)) return;
        float g = ground_at(p);
        // Sunk 0.3 m so that the downhill side doesn't hang in the air on sloping ground.
        Vec3 foot{p.x, g - 0.3f, p.z};
        float h = float(o.height) * rng.uniform(0.8f, 1.1f);
        static const char* walls[] = {"#d9c9a8", "#c6b08a", "#e0d6c0", "#b89f7d"};
        static const char* roofs[] = {"#8a3b2a", "#6b4a30", "#7a6a58", "#9a5b3a"};
        box(Layer::Base, foot, {float(o.length), h * 0.6f, float(o.width)}, yaw, hex(walls[rng.pick(4)]));
        // The roof is square, so it takes the longer side of the house plus a tenth to cover the
        // walls both ways. It starts at the top of the walls, at 0.6 h, and ends at 1.1 h.
        pyramid(Layer::Base, foot + Vec3{0, h * 0.6f, 0}, std::max(float(o.length), float(o.width)) * 1.1f,
                h * 0.5f, yaw, hex(roofs[rng.pick(4)]));
        collider(foot, {float(o.length), h * 0.6f, float(o.width)}, yaw);
    } else if (ty == "streetLamp") {
        Vec3 foot{p.x, p.y + pave, p.z};
        float h = o.height > 0 ? float(o.height) : 7;
        box(Layer::Detail, foot, {0.16f, h, 0.16f}, yaw, hex("#5d6166"));
        // The arm leans over the road (towards the reference line).
        Vec3 toward = (at(r, s, 0) - p);
        toward.y = 0;
        // A lamp standing on the reference line has no direction to lean in; it gets a fixed one,
        // as a vector of no length can't be normalized.
        toward = toward.length() > 0.01f ? toward.normalized() : Vec3{1, 0, 0};
        Vec3 head = foot + Vec3{0, h, 0} + toward * 1.4f;
        // The arm is centred half way to the head and is 1.5 m long, so it overlaps both the pole
        // and the head by 5 cm. Its long side is the box's z axis, which the atan2 turns towards
        // the road.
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
        // Stripes are 0.5 m wide with equal gaps and lie evenly about the reference line, whatever
        // t is. A width of 6 gives six, starting at -2.5, -1.5 and so on to 2.5, the last ending
        // at 3.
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
        // A barrier follows the road and ignores the object's own heading. Its colour alternates
        // with the copy's index, red first.
        float yawr = yaw_at(r, s);
        box(Layer::Base, foot, {0.5f, 0.9f, 4.05f}, yawr, index % 2 ? hex("#d8d8d4") : hex("#c83a2a"));
        collider(foot, {0.5f, 0.9f, 4.0f}, yawr);
    } else if (ty == "trackKerb") {
        double t0 = t - o.width / 2, t1 = t + o.width / 2;
        // One copy is a metre of red and then a metre of white, so copies placed 2 m apart form an
        // unbroken pattern. Both pieces are cut at the road's end.
        strip(Layer::Detail, r, s, std::min(r.length, s + 1.0), t0, t1, 0.03f, hex("#d02a20"), 1);
        strip(Layer::Detail, r, std::min(r.length, s + 1.0), std::min(r.length, s + 2.0), t0, t1, 0.03f,
              hex("#f2f2f2"), 1);
    } else if (ty == "startLine") {
        for (int row = 0; row < 2; ++row)
            for (double tc = -o.width / 2; tc < o.width / 2 - 0.1; tc += 1.0) {
                // The square's column plus its row decides the colour, which shifts the second row
                // by one. Rounding keeps the column right when tc has gathered small errors from
                // the repeated adding.
                bool black = (int(std::lround((tc + o.width / 2))) + row) % 2;
                strip(Layer::Detail, r, s + row, s + row + 1, tc, tc + 1, kMarkLift,
                      black ? hex("#111111") : hex("#f4f4f4"), 1);
            }
        // The gantry over the line.
        float yawr = yaw_at(r, s);
        // The posts stand 1.5 m outside the line's ends, clear of the track.
        for (double side : {-o.width / 2 - 1.5, o.width / 2 + 1.5}) {
            Vec3 f = at(r, s, side);
            box(Layer::Base, f, {0.4f, 6, 0.4f}, yawr, hex("#2a2a30"));
            collider(f, {0.4f, 6, 0.4f}, yawr);
        }
        Vec3 mid = at(r, s, 0) + Vec3{0, 5.2f, 0};
        box(Layer::Base, mid, {float(o.width) + 3.4f, 0.8f, 0.5f}, yawr + 90, hex("#2a2a30"));
        box(Layer::Glow, mid + Vec3{0, 0.2f, 0}, {float(o.width), 0.3f, 0.55f}, yawr + 90, hex("#f4f4f4"));
    } else if (ty == "bridge") {
        bridge(r, o);
    } else if (ty == "post") {
        Vec3 foot{p.x, ground_at(p) - 0.2f, p.z};
        // Off flat terrain, ground more than about 2 m below the road means a drop or a bridge,
        // and a post standing down there would mark nothing.
        if (foot.y < p.y - 2) return; // over a drop: the bridge carries its own rail
        box(Layer::Detail, foot, {0.15f, 1.2f, 0.15f}, yaw, hex("#f0f0ea"));
        box(Layer::Detail, foot + Vec3{0, 0.95f, 0}, {0.17f, 0.12f, 0.17f}, yaw, hex("#d02a20"));
    } else if (ty == "fuelStation") {
        fuel_station(r, o, s, t);
    }
}

void Builder::tree(Vec3 foot, float h, Rng& rng, bool broad, bool solid) {
    // One factor scales the height and the trunk's thickness together, so a 6 m tree comes out
    // between 4.5 and 7.8 m and keeps its proportions.
    float k = rng.uniform(0.75f, 1.3f);
    h *= k;
    box(Layer::Detail, foot, {0.35f * k, h * 0.45f, 0.35f * k}, rng.uniform(0, 90), hex("#5a4330"));
    Color leaf = shade(terrain == "hills" ? hex("#2f6a2a") : hex("#4a7a34"), rng.uniform(0.8f, 1.15f));
    float yaw = rng.uniform(0, 90);
    if (broad) {
        // The crown starts at 0.4 h, a little below the trunk's top at 0.45 h, so no gap opens
        // between them. Its cap then reaches 1.15 h, above the nominal height.
        box(Layer::Base, foot + Vec3{0, h * 0.4f, 0}, {h * 0.55f, h * 0.5f, h * 0.55f}, yaw, leaf);
        pyramid(Layer::Detail, foot + Vec3{0, h * 0.9f, 0}, h * 0.5f, h * 0.25f, yaw + 45, leaf);
    } else {
        pyramid(Layer::Base, foot + Vec3{0, h * 0.25f, 0}, h * 0.6f, h * 0.8f, yaw, leaf);
    }
    // Only the trunk is solid, so a car can pass under the leaves.
    if (solid) collider(foot, {0.4f * k, h * 0.45f, 0.4f * k}, 0);
}

// Parked cars are objects of their own in the scene (not baked into the chunks), so a level can
// clear one out of a crossing road user's way and the rules can tell a parked car was hit.
void Builder::parked_car(Vec3 foot, float yaw, Rng& rng) {
    static const char* colours[] = {"#a02424", "#2a4a8a", "#d8d8d8", "#303034",
                                    "#5a7a3a", "#c8a030", "#7a7f86", "#1f6f7a"};
    w.parked.push_back({foot, yaw, colours[rng.pick(8)]});
}

void Builder::parking_lot(const Road& r, const RoadObject& o, double s, double t, Rng& rng) {
    float yaw = yaw_at(r, s);
    float rad = float(yaw * kPi / 180);
    Vec3 ax{std::cos(rad), 0, -std::sin(rad)}, az{std::sin(rad), 0, std::cos(rad)}; // ax across, az along
    Vec3 c = at(r, s, t);
    // The lot is level, 2 cm above zero, whatever the road's height is at s.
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
    // Two rows of 5.2 m bays leave at least 13.6 m between them for driving in a lot of 24 m or
    // more; narrower lots keep a single row.
    if (W >= 24) rows.push_back(-far_sign * (W / 2));
    const Color white = hex("#f0f0ea");
    for (float edge : rows) {
        float inward = edge > 0 ? -1.f : 1.f;
        // Only whole bays are laid, 1 m clear of both ends. A 28 m lot fits exactly ten, from -13
        // to 13, and the small tolerance keeps the tenth when the repeated adding overshoots
        // slightly.
        for (float al = -L / 2 + 1; al + bay <= L / 2 - 1 + 1e-3f; al += bay) {
            // the line between bays
            Vec3 p0 = pt(al, edge), p1 = pt(al, edge + inward * depth);
            Vec3 side = az * 0.06f;
            quad(Layer::Detail, p0 - side + Vec3{0, kMarkLift, 0}, p1 - side + Vec3{0, kMarkLift, 0},
                 p1 + side + Vec3{0, kMarkLift, 0}, p0 + side + Vec3{0, kMarkLift, 0}, white, {0, 1, 0});
            // Lots named "forward" or "reverse" stay empty, and the name is tested first, so they
            // draw no random number here. Elsewhere a little under half of the bays are filled.
            bool occupied = (o.name != "forward" && o.name != "reverse") && rng.uniform() < 0.45f;
            if (occupied) {
                Vec3 cp = pt(al + bay / 2, edge + inward * depth / 2);
                cp.y = 0.02f;
                // The extra 90 degrees turn the car across the lot and into its bay; the draw then
                // decides whether it stands nose in or nose out.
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
        // Set 0.6 m beyond the edge of the first row, so that the poles don't stand in a bay.
        Vec3 f = pt(al, far_sign * (W / 2 + 0.6f));
        box(Layer::Detail, f, {0.16f, 6, 0.16f}, 0, hex("#5d6166"));
        box(Layer::Glow, f + Vec3{0, 5.9f, 0}, {0.5f, 0.12f, 0.5f}, 0, hex("#fff2c0"), true);
        w.lamps.push_back(f + Vec3{0, 5.8f, 0});
        collider(f, {0.25f, 6, 0.25f}, 0);
    }
}

void Builder::fuel_station(const Road& r, const RoadObject& o, double s, double t) {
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
    // The near edge of the forecourt is the carriageway's edge on the station's side, so cars can
    // drive in without crossing a gap.
    double t_road = t < 0 ? right : left;
    Vec3 a = at(r, s - L / 2, t_road), b = at(r, s + L / 2, t_road), d = pt(L / 2, t < 0 ? -W / 2 : W / 2),
         e = pt(-L / 2, t < 0 ? -W / 2 : W / 2);
    // All four corners are brought to one height, because two come from the road and two from the
    // station's own level.
    a.y = b.y = d.y = e.y = 0.02f;
    quad(Layer::Base, a, b, d, e, hex("#4a4a4e"), {0, 1, 0});
    quad(Layer::Collide, a, b, d, e, hex("#4a4a4e"), {0, 1, 0});
    // Canopy on four pillars, pumps under it, the shop behind.
    for (float al : {-L / 4, L / 4})
        for (float ac : {-W / 6, W / 6}) {
            box(Layer::Base, pt(al, ac), {0.5f, 5, 0.5f}, yaw, hex("#e8e8e8"));
            collider(pt(al, ac), {0.5f, 5, 0.5f}, yaw);
        }
    // The canopy reaches past its pillars: at 32 m long and 22 m wide they stand at 8 and 3.67 m
    // from the middle, while the roof extends to 10 and 5 m. Its underside rests on their 5 m
    // tops.
    box(Layer::Base, pt(0, 0) + Vec3{0, 5, 0}, {W / 2.2f, 0.8f, L / 1.6f}, yaw, hex("#d23a2a"), true);
    // Placed 5 cm below the canopy's underside, or the lit panel would be hidden inside it.
    box(Layer::Glow, pt(0, 0) + Vec3{0, 4.95f, 0}, {W / 2.6f, 0.06f, L / 1.8f}, yaw, hex("#fff6d8"), true);
    for (float al : {-L / 8, L / 8}) {
        box(Layer::Detail, pt(al, 0), {0.8f, 1.6f, 0.5f}, yaw, hex("#f2f2f2"));
        collider(pt(al, 0), {0.8f, 1.6f, 0.5f}, yaw);
    }
    // The shop is 7 m deep, so with its middle 4 m from the far edge it stays half a metre inside
    // the lot.
    float back = t < 0 ? -W / 2 + 4 : W / 2 - 4;
    box(Layer::Base, pt(0, back), {7, 4, 14}, yaw, hex("#e6dcc4"));
    collider(pt(0, back), {7, 4, 14}, yaw);
    w.lamps.push_back(pt(0, 0) + Vec3{0, 4.8f, 0});
}

void Builder::bridge(const Road& r, const RoadObject& o) {
    double right = 0, left = 0;
    RoadNetwork::carriageway(r, o.s, right, left);
    const Color concrete = hex("#9a968c"), rail = hex("#c8c8c0");
    // A bridge that would run past the road's end is cut there, since nothing can be placed beyond
    // it.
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
        // The same rail again, facing the other way, so that it shows from the road as well as
        // from outside.
        wall(Layer::Detail, r, s0, s1, tt, 0.85f, 1.05f, rail, tt > 0 ? -1.f : 1.f, false);
        // The railing stops cars going over.
        for (double s = s0; s < s1; s += 5) {
            // Each 5 m piece is placed and turned at its own middle, so the straight boxes follow
            // a curved bridge closely.
            Vec3 f = at(r, s + 2.5, tt);
            collider(f, {0.3f, 1.1f, 5.0f}, yaw_at(r, s + 2.5));
        }
    }
    // Piers down to the river bed.
    for (double s = s0 + o.length / 3; s < s1 - 1; s += o.length / 3) {
        Vec3 top = at(r, s, 0);
        // The bed is taken as 9 m below the deck, not read from the terrain. The pier is then 7.8
        // m tall and meets the deck's underside 1.2 m below the road.
        float bed = top.y - 9;
        box(Layer::Base, {top.x, bed, top.z}, {float(left - right) * 0.8f, top.y - 1.2f - bed, 1.5f},
            yaw_at(r, s) + 90, concrete);
    }
}

} // namespace gen::detail
