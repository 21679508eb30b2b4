// The roads themselves: carriageway, kerbs and markings, the signs beside them and the junction surfaces.
#include "world_build.h"

namespace gen::detail {

// ---- roads ----
Color Builder::lane_colour(LaneType t) const {
    switch (t) {
    case LaneType::Parking:
        return hex("#47474b");
    case LaneType::Shoulder:
        // Road skirts and shoulder lanes both take this colour, so on dunes a change here
        // recolours the verge and the slope below it together.
        return terrain == "dunes" ? hex("#8c7b5c") : hex("#55524c");
    case LaneType::Border:
        return hex("#8a8a86");
    default:
        return hex("#38383b");
    }
}

// Each section is laid out from the reference line outwards, so a lane's place is the sum of the
// widths before it and the order of the lanes in the list matters. Signals, objects and the
// minimap line follow once for the whole road.
void Builder::build_road(const Road& r) {
    const Color white = hex("#e8e8e2"), kerb = hex("#b9b7ae"), pave = hex("#9c988e");
    for (std::size_t si = 0; si < r.sections.size(); ++si) {
        const LaneSection& sec = r.sections[si];
        // A section ends where the next one starts, and the last one at the road's end, so
        // sections have to be sorted by s.
        double s0 = sec.s, s1 = si + 1 < r.sections.size() ? r.sections[si + 1].s : r.length;
        double w0 = 0;
        // Offsets to the right of the reference line are negative and those to the left positive,
        // so one loop serves both sides by multiplying with sign.
        for (int sign : {-1, 1}) {
            const auto& side = sign < 0 ? sec.right : sec.left;
            double inner = 0;
            bool raised = false;
            for (const Lane& l : side) {
                // The width at the section's start is held to its end, which keeps lane edges
                // parallel to the reference line within a section.
                double wd = l.width_at(0);
                // ta is the edge nearer the reference line, tb the outer one. On the right side,
                // lanes of 3.5 and 2 m give 0 to -3.5 and then -3.5 to -5.5.
                double ta = sign * inner, tb = sign * (inner + wd);
                if (l.type == LaneType::Sidewalk) {
                    // Only the first sidewalk of a side gets a kerb; a second one beside it
                    // carries on at the same height without another step.
                    if (!raised) {
                        // Drawn as a step, felt as a short ramp: a wheel that runs onto it rides up
                        // instead of snagging the car's body on a vertical face.
                        wall(Layer::Base, r, s0, s1, ta, 0, kKerb, kerb, -sign, false);
                        strip(Layer::Base, r, s0, s1, ta, ta + sign * 0.3, kKerb, kerb);
                        ramp(r, s0, s1, ta - sign * 0.25, ta + sign * 0.3);
                        // The paving starts behind the 0.3 m kerb top, since both lie at kKerb
                        // height and would flicker where they overlapped.
                        ta += sign * 0.3;
                    }
                    raised = true;
                    strip(Layer::Base, r, s0, s1, ta, tb, kKerb, pave);
                    // The outer face reaches 0.6 m below road level, so the pavement's edge stays
                    // closed where the ground falls away. It takes the place of the skirt that
                    // sides without a pavement get.
                    wall(Layer::Base, r, s0, s1, tb, -0.6f, kKerb, pave, sign, false);
                } else {
                    strip(Layer::Base, r, s0, s1, ta, tb, 0, lane_colour(l.type));
                }
                // The lane's road mark on its outer edge.
                if (!l.mark.empty() && !is_bridge_only(r)) mark(r, s0, s1, tb - sign * 0.25, l.mark, white);
                if (l.type == LaneType::Parking) {
                    // Bay dividers stand every 6 m and keep clear of the section's end: a 20 m
                    // section gets them at 6 and 12 m, as 18 is past the limit of 17.
                    for (double s = s0 + 6; s < s1 - 3; s += 6)
                        strip(Layer::Detail, r, s, s + 0.12, ta, tb, kMarkLift, white, 1);
                }
                inner += wd;
            }
            if (!raised) {
                // Skirt down into the ground so no gap shows on slopes.
                wall(Layer::Base, r, s0, s1, sign * inner, -1.2f, 0, lane_colour(LaneType::Shoulder), sign,
                     false);
            }
            w0 = std::max(w0, inner);
        }
        if (!sec.centre_mark.empty())
            mark(r, s0, s1, 0, sec.centre_mark, sec.centre_mark == "solid solid" ? hex("#e8c84a") : white);
    }
    for (const Signal& sg : r.signals)
        build_signal(r, sg);
    for (const RoadObject& o : r.objects)
        build_object(r, o);
    // Minimap: the paved width along the reference line.
    World::Shape sh;
    double right = 0, left = 0;
    // The width is sampled once, half way along, and stands for the whole road on the minimap.
    // With right at -3.5 and left at 7 the line is 10.5 m wide and its points are shifted to t =
    // 1.75, the middle of the carriageway.
    RoadNetwork::carriageway(r, r.length / 2, right, left);
    sh.width = float(left - right);
    for (double s : stations(r, 0, r.length, 10)) {
        Vec3 p = at(r, s, (left + right) / 2);
        sh.points.push_back({p.x, p.z});
    }
    w.minimap.push_back(sh);
}

void Builder::mark(const Road& r, double s0, double s1, double t, const std::string& type, Color col) {
    auto line = [&](double tc) {
        // Any type with "broken" in its name is dashed; every other type is drawn as one unbroken
        // strip. Both stop short of the section's ends.
        if (type.find("broken") != std::string::npos) {
            for (double s = s0 + 1; s < s1 - 1; s += kDash + kGap)
                strip(Layer::Detail, r, s, std::min(s1 - 1, s + kDash), tc - kMarkWidth / 2,
                      tc + kMarkWidth / 2, kMarkLift, col);
        } else {
            strip(Layer::Detail, r, s0 + 0.5, s1 - 0.5, tc - kMarkWidth / 2, tc + kMarkWidth / 2, kMarkLift,
                  col);
        }
    };
    // Only this exact name gives two lines, their centres 0.24 m apart; other types get a single
    // line at t.
    if (type == "solid solid") {
        line(t - 0.12), line(t + 0.12);
    } else {
        line(t);
    }
}

// ---- signs ----
// Digits drawn as seven-segment bars on a sign face: a, b, c, d, e, f, g.
void Builder::digits(Layer l, Vec3 centre, Vec3 right, float size, const std::string& text, Color col,
                     Vec3 facing) {
    // Indexed by the digit's value. The order of the letters within a string has no effect, since
    // each one adds its own bar.
    static const char* seg[10] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                  "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
    float dw = size * 0.5f, dh = size, th = size * 0.12f, gap = size * 0.2f;
    // Width of the whole number, used to centre it: at size 0.24 two digits take 2 * 0.12 + 0.048
    // = 0.288 m, so they start at -0.144 and 0.024.
    float total = text.size() * dw + (text.size() - 1) * gap;
    Vec3 up{0, 1, 0};
    // Bars sit 2 cm in front of the given centre, so they don't flicker against the plate behind
    // them.
    Vec3 lift = facing * 0.02f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int dgt = text[i] - '0';
        // Any other character is left out but keeps its slot, because x0 is worked out from the
        // index.
        if (dgt < 0 || dgt > 9) continue;
        float x0 = -total / 2 + i * (dw + gap);
        auto bar = [&](float ax, float ay, float bx, float by) {
            Vec3 p0 = centre + right * ax + up * ay + lift, p1 = centre + right * bx + up * by + lift;
            Vec3 along = (p1 - p0).normalized();
            // Crossing the bar's direction with the face's normal gives a sideways step within the
            // face, so one routine draws both upright and level bars.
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

void Builder::build_signal(const Road& r, const Signal& sg) {
    // Only "-" means the sign is for traffic driving towards smaller s; every other value, an
    // empty one included, counts as along the road.
    bool along = sg.orientation != "-";
    double right = 0, left = 0;
    RoadNetwork::carriageway(r, sg.s, right, left);
    if (sg.type == "294") {
        // The stop line across the lanes it stops.
        double t0 = along ? right : 0, t1 = along ? 0 : left;
        strip(Layer::Detail, r, sg.s - 0.25, sg.s + 0.25, t0 + 0.2, t1 - 0.2, kMarkLift, hex("#f0f0ea"), 1);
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
        // The layers of the sign step forward: the red plate's front is at 0.02 m, the white
        // panel's at 0.027 m, and the digits end up at 0.055 m with their own lift. Changing one
        // offset can bury the next.
        Vec3 c = face + facing * 0.035f;
        int kmh = int(std::lround(sg.unit == "mph" ? sg.value * 1.609344 : sg.value));
        // A limit given in km/h is rounded to the nearest 5 mph: 50 km/h is 31.07 mph, which gives
        // 6 * 5 = 30. A limit given in mph is kept, and 30 mph becomes 48 km/h above.
        int mph = int(std::lround(sg.unit == "mph" ? sg.value : sg.value / 1.609344 / 5) *
                      (sg.unit == "mph" ? 1 : 5));
        // Someone reading the face looks against `facing`, so their right hand points along −rightv;
        // digits laid out along rightv read mirrored ("02" for 20).
        const Vec3 reading_right = rightv * -1.0f;
        // Both numbers occupy the same spot and are kept apart only by their layers, so just one
        // of the two layers can be shown at a time.
        digits(Layer::Kmh, c, reading_right, 0.24f, std::to_string(kmh), hex("#111111"), facing);
        digits(Layer::Mph, c, reading_right, 0.24f, std::to_string(mph), hex("#111111"), facing);
        collider(foot, {0.2f, 2.4f, 0.2f}, yaw);
    }
}

// ---- junctions ----
void Builder::build_junctions() {
    const Color asphalt = hex("#38383b"), pave = hex("#9c988e"), kerb = hex("#b9b7ae");
    for (const Junction& j : net.junctions()) {
        // One road's mouth at the junction. Right and left are as seen looking away from the
        // junction, whichever way the road itself runs.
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
                // Both ends of every road are tested, so a road that leaves and returns to the
                // same junction adds two mouths.
                if (l.kind != Link::Kind::Junction || l.id != j.id) continue;
                double s = which == 0 ? 0 : r.length;
                auto lp = RoadNetwork::reference(r, s);
                // The reference heading follows growing s. That already points away at a road's
                // start, but at its end it points into the junction and is turned by half a
                // circle.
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
                // A mouth counts as paved only with a sidewalk on both sides, because each side
                // borders a different corner.
                e.pavement = pr && pl;
                e.y = float(lp.z);
                ends.push_back(e);
                centre = centre + (e.kr + e.kl) * 0.5f;
            }
        }
        // A single mouth encloses no area, so such a junction gets no surface at all.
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
            // Differences are brought into -pi to pi so that a mouth lying across the jump of
            // atan2 keeps its order. With the mouth at 3.1 and corners at 2.9 and -3.0 they become
            // -0.2 and about 0.18; unwrapped, -6.1 would swap them.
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
        // One mouth without pavements drops the corners of the whole junction, not only those next
        // to it.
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
            // The carriageway corners were taken at road level and the outer ones at kerb height,
            // so the former are raised to make the corner level.
            ak.y += kKerb, bk.y += kKerb;
            // Where the pavements' outer lines meet.
            float cr = A.u.x * B.u.y - A.u.y * B.u.x;
            std::vector<Vec3> poly{ak, ao};
            // cr is the sine of the angle between the two roads. Below 0.3, about 17 degrees,
            // their outer lines meet far off or nowhere, and the corner is closed straight from ao
            // to bo.
            if (std::fabs(cr) > 0.3f) {
                Vec2 d{bo.x - ao.x, bo.z - ao.z};
                // Distance along A's direction from ao to the crossing with B's outer line. For A
                // (1, 0) from (8, 5) and B (0, 1) from (5, 8), d is (-3, 3), lam is -3 and the
                // lines meet at (5, 5).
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
            // The foot of the collision face is pulled 0.3 m into the junction, so wheels meet a
            // slope here as they do along the straight kerbs.
            quad(Layer::Collide, ak + down + in, bk + down + in, bk, ak, kerb, {0, 1, 0}, &centre);
        }
    }
}

} // namespace gen::detail
