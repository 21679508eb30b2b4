/*
 * Turns OpenDRIVE text into roads, junctions and signals, then converts between road positions and
 * world positions and lays out the lanes traffic follows. Parsing gathers faults over the whole
 * document and yields a network only when none were found, because the later geometry code takes
 * the first geometry and lane section of a road without testing for them. Once the checks pass,
 * driving lanes are sampled through pose, which places points with lane_centre and reference.
 * Lanes whose ends meet are then joined, and junctions listed without connections get curved turns
 * of their own. Lanes refer to one another by index, so their order is fixed once joining begins.
 */
#include "platform/roads/road_network.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>

namespace eng::roads {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSampleStep = 2.0;     // m between traffic lane points on straight roads
// This takes over from the 2 m step on radii under 25 m (0.08 / 0.04): a 10 m radius is sampled
// every 0.8 m.
constexpr double kMaxSampleTurn = 0.08; // rad of heading change between two points on curves
constexpr double kMphToMs = 0.44704;
constexpr float kMaxTurnLength = 1000; // m, far beyond any junction
// Bounds on what a place can hold: traffic lanes are sampled every few metres and on curves every few
// degrees, so a road thousands of kilometres long or an arc wound round a point a million times would
// hold the loader for hours and fill memory with points.
constexpr double kMaxRoadLength = 100000; // m, twenty times the longest road of any place
// Together with the turn limit this keeps the sampling step at 0.08 m or more, so a road of the
// greatest length gives a lane about 1.25 million points at worst.
constexpr double kMaxCurvature = 1;       // 1/m: a 1 m radius, far tighter than any car turns
constexpr double kKmhToMs = 1 / 3.6;

// Matching is exact, and a type not listed becomes None. That matters beyond the label: None gets
// no traffic lane and, like a sidewalk, ends the carriageway.
LaneType lane_type(std::string_view t) {
    if (t == "driving") return LaneType::Driving;
    if (t == "sidewalk") return LaneType::Sidewalk;
    if (t == "shoulder") return LaneType::Shoulder;
    if (t == "border") return LaneType::Border;
    if (t == "parking") return LaneType::Parking;
    if (t == "median") return LaneType::Median;
    if (t == "biking") return LaneType::Biking;
    return LaneType::None;
}

// Any unit but mph and m/s counts as km/h, an empty one included: 50 with no unit gives 13.9 m/s,
// 30 mph gives 13.4.
double speed_in_ms(double value, std::string_view unit) {
    if (unit == "mph") return value * kMphToMs;
    if (unit == "m/s") return value;
    return value * kKmhToMs;
}

// Faults pile up here instead of ending the load at the first one, so a single run reports them
// all; one entry is enough for parse to refuse the network.
struct Problems {
    std::string file;
    std::vector<std::string> list;
    void add(const std::string& where, const std::string& what) {
        list.push_back(file + ": " + where + ": " + what);
    }
};

// A number attribute that must be there; a problem is recorded otherwise.
double need(const pugi::xml_node& n, const char* attr, Problems& p, const std::string& where) {
    pugi::xml_attribute a = n.attribute(attr);
    if (!a) {
        p.add(where, std::string("<") + n.name() + "> has no " + attr);
        return 0;
    }
    // strtod leaves end at the first character it could not use. Text such as "12m" stops at the
    // m, empty text leaves end at the start, and "inf", "nan" or an overflowing "1e999" fails the
    // finite test.
    char* end = nullptr;
    double v = std::strtod(a.value(), &end);
    if (!end || *end || end == a.value() || !std::isfinite(v))
        p.add(where, std::string(attr) + " is not a number: " + a.value());
    return v;
}

// Coefficients left out count as 0, but the start is required, since piece_at chooses between
// entries by it.
Cubic read_cubic(const pugi::xml_node& n, const char* s_attr, Problems& p, const std::string& where) {
    Cubic c;
    c.s = need(n, s_attr, p, where);
    c.a = n.attribute("a").as_double(0);
    c.b = n.attribute("b").as_double(0);
    c.c = n.attribute("c").as_double(0);
    c.d = n.attribute("d").as_double(0);
    return c;
}

// A missing element gives a default Link. Any elementType other than "junction" is taken for a
// road, and a missing contactPoint for the start of it; whether the id exists is checked by parse
// once everything is read.
Link read_link(const pugi::xml_node& n) {
    Link l;
    if (!n) return l;
    std::string_view kind = n.attribute("elementType").value();
    l.kind = kind == "junction" ? Link::Kind::Junction : Link::Kind::Road;
    l.id = n.attribute("elementId").value();
    l.at_end = std::string_view(n.attribute("contactPoint").value()) == "end";
    return l;
}

// Picks the last piece that starts at or before s; the list must be sorted by s and not empty.
// With starts 0, 50 and 120, s=49 gives the first piece and s=50 the second. An s before the first
// start also gets the first piece.
template <class T> const T& piece_at(const std::vector<T>& v, double s) {
    auto it = std::upper_bound(v.begin(), v.end(), s, [](double x, const T& e) { return x < e.s; });
    return it == v.begin() ? v.front() : *(it - 1);
}

// Cubic Bézier curve: u=0 gives a and u=1 gives d, while b and c only pull on it, so the curve
// leaves a towards b and reaches d coming from c.
Vec3 bezier(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float u) {
    float v = 1 - u;
    return a * (v * v * v) + b * (3 * v * v * u) + c * (3 * v * u * u) + d * (u * u * u);
}

// Drops the height, so that directions on a slope are compared by their course on the map alone.
Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

} // namespace

// ds counts from the start of the lane section, and each width piece counts from its own offset,
// hence the second subtraction. A cubic that dips below zero gives 0, so a lane can narrow to
// nothing but never push its neighbours inwards.
double Lane::width_at(double ds) const {
    if (widths.empty()) return 0;
    const Cubic& c = piece_at(widths, ds);
    return std::max(0.0, c.at(ds - c.s));
}

double Signal::limit_ms() const {
    return is_speed_limit() ? speed_in_ms(value, unit) : 0;
}

const LaneSection& Road::section_at(double s) const {
    return piece_at(sections, s);
}

// Adds up the straight pieces between points, so on a curve it comes out slightly under the true
// arc. Fewer than two points give 0.
float TrafficLane::length() const {
    float l = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        l += distance(points[i - 1], points[i]);
    return l;
}

float heading_degrees(double hdg) {
    // OpenDRIVE turns counter-clockwise from east; the world's yaw turns clockwise from +Z (north).
    double deg = 90.0 - hdg * 180.0 / kPi;
    // fmod keeps the sign of its input, so a negative angle is lifted by a full turn: west, hdg =
    // pi, gives 90 - 180 = -90 and then 270.
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    return float(deg);
}

std::optional<RoadNetwork> RoadNetwork::load_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the file";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // With no slash in the path find_last_of returns npos, and npos + 1 wraps to 0, so the whole
    // path serves as the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return parse(ss.str(), name, error);
}

// Broken XML or a missing root element ends the read at once. Other faults are noted and reading
// goes on, and error then holds them one to a line. Roads are read before junctions, and links are
// checked last, because a link may name a road that comes later in the document.
std::optional<RoadNetwork> RoadNetwork::parse(std::string_view xml, const std::string& name,
                                              std::string& error) {
    pugi::xml_document doc;
    pugi::xml_parse_result ok = doc.load_buffer(xml.data(), xml.size());
    if (!ok) {
        // Line of the fault, counted from the byte offset pugixml reports.
        long line = 1 + long(std::count(xml.begin(),
                                        xml.begin() + std::min<std::size_t>(xml.size(), ok.offset), '\n'));
        error = name + ": line " + std::to_string(line) + ": " + ok.description();
        return std::nullopt;
    }
    pugi::xml_node root = doc.child("OpenDRIVE");
    if (!root) {
        error = name + ": not an OpenDRIVE file (no <OpenDRIVE> element)";
        return std::nullopt;
    }
    Problems p{name, {}};
    RoadNetwork net;
    pugi::xml_node header = root.child("header");
    net.name_ = header.attribute("name").as_string(name.c_str());
    for (pugi::xml_node u : header.children("userData"))
        net.user_data_[u.attribute("code").value()] = u.attribute("value").value();

    for (pugi::xml_node rn : root.children("road")) {
        Road r;
        r.id = rn.attribute("id").value();
        r.name = rn.attribute("name").value();
        std::string where = "road " + (r.id.empty() ? std::string("(no id)") : r.id);
        if (r.id.empty()) p.add(where, "has no id");
        if (net.road_index_.count(r.id)) p.add(where, "the id is used twice");
        r.length = need(rn, "length", p, where);
        if (r.length <= 0) p.add(where, "length must be above 0");
        if (r.length > kMaxRoadLength)
            p.add(where, "length " + std::string(rn.attribute("length").value()) + " is beyond the " +
                             std::to_string(int(kMaxRoadLength)) + " m a road may be");
        // OpenDRIVE writes -1 for a road outside any junction, and a missing attribute is read the
        // same way.
        r.junction = rn.attribute("junction").as_string("-1");
        r.predecessor = read_link(rn.child("link").child("predecessor"));
        r.successor = read_link(rn.child("link").child("successor"));
        // Only the first type element counts, and its speed holds for the whole road. A max that
        // is not a number, such as "no limit", reads as 0, which the turn layout later treats as
        // no speed given.
        if (pugi::xml_node sp = rn.child("type").child("speed"))
            r.speed_limit =
                speed_in_ms(sp.attribute("max").as_double(0), sp.attribute("unit").as_string("km/h"));

        for (pugi::xml_node g : rn.child("planView").children("geometry")) {
            Geometry geo;
            std::string gw = where + ": geometry at s=" + g.attribute("s").as_string("?");
            geo.s = need(g, "s", p, gw);
            geo.x = need(g, "x", p, gw);
            geo.y = need(g, "y", p, gw);
            geo.hdg = need(g, "hdg", p, gw);
            geo.length = need(g, "length", p, gw);
            // Other OpenDRIVE shapes, such as spirals, are reported and not approximated, since
            // reference can follow only constant curvature.
            if (g.child("arc")) {
                geo.curvature = need(g.child("arc"), "curvature", p, gw);
                if (std::fabs(geo.curvature) > kMaxCurvature)
                    p.add(gw, "curvature " + std::string(g.child("arc").attribute("curvature").value()) +
                                  " is tighter than a 1 m radius");
            }
            else if (!g.child("line"))
                p.add(gw, "only <line/> and <arc/> geometries are read");
            r.plan.push_back(geo);
        }
        if (r.plan.empty()) p.add(where, "has no geometry in <planView>");
        for (pugi::xml_node e : rn.child("elevationProfile").children("elevation"))
            r.elevation.push_back(read_cubic(e, "s", p, where + ": elevation"));

        for (pugi::xml_node sec : rn.child("lanes").children("laneSection")) {
            LaneSection ls;
            std::string sw = where + ": lane section at s=" + sec.attribute("s").as_string("?");
            ls.s = need(sec, "s", p, sw);
            ls.centre_mark = sec.child("center").child("lane").child("roadMark").attribute("type").value();
            // sign is the sign the lane ids of this side must have: above 0 on the left, below 0
            // on the right.
            auto read_side = [&](const char* side, std::vector<Lane>& out, int sign) {
                for (pugi::xml_node ln : sec.child(side).children("lane")) {
                    Lane lane;
                    lane.id = ln.attribute("id").as_int(0);
                    lane.type = lane_type(ln.attribute("type").value());
                    lane.mark = ln.child("roadMark").attribute("type").value();
                    for (pugi::xml_node w : ln.children("width"))
                        lane.widths.push_back(
                            read_cubic(w, "sOffset", p, sw + ": lane " + std::to_string(lane.id)));
                    // The product is positive only when id and side agree: -2 on the right gives 2
                    // and passes, -2 on the left gives -2. A missing id reads as 0 and is reported
                    // here too.
                    if (lane.id * sign <= 0)
                        p.add(sw, std::string("lane ") + std::to_string(lane.id) + " is on the wrong side");
                    if (lane.widths.empty()) p.add(sw, "lane " + std::to_string(lane.id) + " has no width");
                    out.push_back(std::move(lane));
                }
                std::sort(out.begin(), out.end(),
                          [](const Lane& a, const Lane& b) { return std::abs(a.id) < std::abs(b.id); });
                // lane_centre uses the lane number as an index into this vector, so entry i must
                // hold number i + 1. Ids -1 and -3 fail at the second entry, where 2 is expected;
                // one report per side is enough.
                for (std::size_t i = 0; i < out.size(); ++i)
                    if (std::abs(out[i].id) != int(i) + 1) {
                        p.add(sw, std::string("the ") + side + " lanes must be numbered 1, 2, ... outwards");
                        break;
                    }
            };
            read_side("left", ls.left, 1);
            read_side("right", ls.right, -1);
            r.sections.push_back(std::move(ls));
        }
        if (r.sections.empty()) p.add(where, "has no lane section");

        for (pugi::xml_node sg : rn.child("signals").children("signal")) {
            Signal s;
            s.id = sg.attribute("id").value();
            std::string sw = where + ": signal " + s.id;
            s.s = need(sg, "s", p, sw);
            s.t = sg.attribute("t").as_double(0);
            s.type = sg.attribute("type").value();
            s.value = sg.attribute("value").as_double(0);
            s.unit = sg.attribute("unit").as_string("km/h");
            s.orientation = sg.attribute("orientation").as_string("+");
            // The small tolerance lets a signal at the very end of the road pass when its s was
            // rounded up in writing.
            if (s.s < 0 || s.s > r.length + 1e-6) p.add(sw, "s is outside the road");
            if (s.is_speed_limit() && s.value <= 0) p.add(sw, "a speed limit needs a value above 0");
            r.signals.push_back(s);
        }
        for (pugi::xml_node ob : rn.child("objects").children("object")) {
            RoadObject o;
            o.id = ob.attribute("id").value();
            std::string ow = where + ": object " + o.id;
            o.type = ob.attribute("type").value();
            o.name = ob.attribute("name").value();
            o.s = need(ob, "s", p, ow);
            o.t = ob.attribute("t").as_double(0);
            o.z = ob.attribute("zOffset").as_double(0);
            o.length = ob.attribute("length").as_double(0);
            o.width = ob.attribute("width").as_double(0);
            o.height = ob.attribute("height").as_double(0);
            o.hdg = ob.attribute("hdg").as_double(0);
            // What the repeat leaves out comes from the object itself, and a missing tEnd equals
            // tStart, which makes a row parallel to the reference line.
            if (pugi::xml_node rp = ob.child("repeat")) {
                RoadObject::Repeat rep;
                rep.s = rp.attribute("s").as_double(o.s);
                rep.length = rp.attribute("length").as_double(0);
                rep.distance = rp.attribute("distance").as_double(0);
                rep.t_start = rp.attribute("tStart").as_double(o.t);
                rep.t_end = rp.attribute("tEnd").as_double(rep.t_start);
                if (rep.distance <= 0) p.add(ow, "a repeat needs a distance above 0");
                o.repeat = rep;
            }
            if (o.type.empty()) p.add(ow, "has no type");
            r.objects.push_back(o);
        }
        // piece_at searches by halving and needs ascending s, whatever order the elements were
        // written in.
        std::sort(r.plan.begin(), r.plan.end(), [](auto& a, auto& b) { return a.s < b.s; });
        std::sort(r.elevation.begin(), r.elevation.end(), [](auto& a, auto& b) { return a.s < b.s; });
        std::sort(r.sections.begin(), r.sections.end(), [](auto& a, auto& b) { return a.s < b.s; });
        // The size before the push is the place this road is about to take. An index stays right
        // when the vector grows and moves its roads, where a pointer would not.
        net.road_index_[r.id] = net.roads_.size();
        net.roads_.push_back(std::move(r));
    }
    if (net.roads_.empty()) p.add("network", "has no <road>");

    // Read after all the roads, so that a connection can be checked against the full index.
    for (pugi::xml_node jn : root.children("junction")) {
        Junction j;
        j.id = jn.attribute("id").value();
        j.name = jn.attribute("name").value();
        for (pugi::xml_node cn : jn.children("connection")) {
            Connection c;
            c.incoming = cn.attribute("incomingRoad").value();
            c.connecting = cn.attribute("connectingRoad").value();
            c.connecting_from_end = std::string_view(cn.attribute("contactPoint").value()) == "end";
            for (pugi::xml_node ll : cn.children("laneLink"))
                c.lane_links.push_back({ll.attribute("from").as_int(0), ll.attribute("to").as_int(0)});
            for (const std::string* id : {&c.incoming, &c.connecting})
                if (!net.road_index_.count(*id))
                    p.add("junction " + j.id, "connection names a missing road '" + *id + "'");
            j.connections.push_back(std::move(c));
        }
        net.junctions_.push_back(std::move(j));
    }
    // Links must lead somewhere.
    for (const Road& r : net.roads_)
        for (const Link* l : {&r.predecessor, &r.successor}) {
            if (l->kind == Link::Kind::Road && !net.road_index_.count(l->id))
                p.add("road " + r.id, "links to a missing road '" + l->id + "'");
            if (l->kind == Link::Kind::Junction && !net.junction(l->id))
                p.add("road " + r.id, "links to a missing junction '" + l->id + "'");
        }

    if (!p.list.empty()) {
        error.clear();
        for (std::size_t i = 0; i < p.list.size(); ++i)
            error += (i ? "\n" : "") + p.list[i];
        return std::nullopt;
    }
    // Has to come after the checks: it looks roads up through the finished index and relies on
    // each having geometry, and on the length and curvature bounds to keep the point count finite.
    net.build_traffic_lanes();
    return net;
}

// The pointer leads into roads_, so it must not outlive the network. An unknown id gives null.
const Road* RoadNetwork::road(std::string_view id) const {
    auto it = road_index_.find(id);
    return it == road_index_.end() ? nullptr : &roads_[it->second];
}

const Junction* RoadNetwork::junction(std::string_view id) const {
    for (const Junction& j : junctions_)
        if (j.id == id) return &j;
    return nullptr;
}

// The fallback stands in only for a code that is absent; one present with an empty value returns
// that empty value.
std::string RoadNetwork::user(std::string_view code, std::string_view fallback) const {
    auto it = user_data_.find(std::string(code));
    return it == user_data_.end() ? std::string(fallback) : it->second;
}

RoadNetwork::LinePoint RoadNetwork::reference(const Road& road, double s) {
    // Clamping needs its bounds in order; parse guarantees this by refusing lengths of 0 or less.
    s = std::clamp(s, 0.0, road.length);
    LinePoint out;
    const Geometry& g = piece_at(road.plan, s);
    // Held within the piece, so an s in a gap between two pieces stays at the end of the earlier
    // one. The max keeps a negative piece length from turning the clamp's bounds round.
    double ds = std::clamp(s - g.s, 0.0, std::max(g.length, 0.0));
    // The arc formula divides by the curvature, so a piece that is straight or nearly so must take
    // this branch.
    if (std::fabs(g.curvature) < 1e-12) {
        out.x = g.x + ds * std::cos(g.hdg);
        out.y = g.y + ds * std::sin(g.hdg);
        out.hdg = g.hdg;
    } else {
        // Integrates the heading along the arc. With k=0.1 (10 m radius), hdg 0 and ds 15.7 the
        // heading ends at pi/2, x gains (1 - 0) / 0.1 = 10 and y gains 10: a quarter circle to the
        // left.
        double k = g.curvature, h = g.hdg + k * ds;
        out.x = g.x + (std::sin(h) - std::sin(g.hdg)) / k;
        out.y = g.y - (std::cos(h) - std::cos(g.hdg)) / k;
        out.hdg = h;
    }
    if (!road.elevation.empty()) {
        const Cubic& e = piece_at(road.elevation, s);
        out.z = e.at(s - e.s);
    }
    return out;
}

// Adds the widths of the lanes nearer the reference line, then half of the lane's own. With lanes
// -1 and -2 of 3 m and 3.5 m, lane -2 has its centre at -(3 + 1.75) = -4.75. Lane 0, a number
// beyond the side and a lane of no width here all give false; in the last case t and width have
// already been written.
bool RoadNetwork::lane_centre(const Road& road, double s, int lane, double& t, double& width) {
    if (lane == 0 || road.sections.empty()) return false;
    const LaneSection& sec = road.section_at(s);
    const std::vector<Lane>& side = lane > 0 ? sec.left : sec.right;
    std::size_t n = std::size_t(std::abs(lane));
    if (n > side.size()) return false;
    double ds = s - sec.s, inner = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        inner += side[i].width_at(ds);
    width = side[n - 1].width_at(ds);
    double c = inner + width / 2;
    t = lane > 0 ? c : -c;
    return width > 0;
}

// Gives the two edges as signed offsets, right_t at or below 0 and left_t at or above.
void RoadNetwork::carriageway(const Road& road, double s, double& right_t, double& left_t) {
    right_t = left_t = 0;
    if (road.sections.empty()) return;
    const LaneSection& sec = road.section_at(s);
    double ds = s - sec.s;
    auto edge = [&](const std::vector<Lane>& side) {
        double w = 0;
        for (const Lane& l : side) {
            // Stops at the first sidewalk instead of skipping it, so nothing beyond it counts as
            // road: driving 3.5 m, shoulder 1 m, sidewalk 2 m gives an edge at 4.5 m.
            if (l.type == LaneType::Sidewalk || l.type == LaneType::None) break;
            w += l.width_at(ds);
        }
        return w;
    };
    left_t = edge(sec.left);
    right_t = -edge(sec.right);
}

// at.t counts from the lane's centre when a lane is named and from the reference line when lane is
// 0. On failure out is left as it was, and the reason goes to why unless that is null.
bool RoadNetwork::pose(const RoadPosition& at, Pose& out, std::string* why) const {
    const Road* r = road(at.road);
    auto fail = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    if (!r) return fail("no road '" + at.road + "' in " + name_);
    if (at.s < -1e-6 || at.s > r->length + 1e-6)
        return fail("s=" + std::to_string(at.s) + " is outside road '" + at.road + "' (0 to " +
                    std::to_string(r->length) + ")");
    double t = at.t, width = 0;
    if (at.lane != 0) {
        double c = 0;
        if (!lane_centre(*r, at.s, at.lane, c, width))
            return fail("road '" + at.road + "' has no lane " + std::to_string(at.lane) +
                        " at s=" + std::to_string(at.s));
        t = c + at.t;
    }
    LinePoint lp = reference(*r, at.s);
    // Steps t to the left of the line's heading, whose left normal is (-sin, cos): on a road going
    // east, t=2 moves 2 m north. The sign of t is not turned round for left lanes, though their
    // heading is.
    double x = lp.x - t * std::sin(lp.hdg), y = lp.y + t * std::cos(lp.hdg);
    double hdg = lp.hdg + (at.lane > 0 ? kPi : 0); // left lanes drive against s
    out.position = to_world(x, y, lp.z);
    out.heading = heading_degrees(hdg);
    out.rotation = Quat::euler(0, out.heading, 0);
    return true;
}

// Walks every road in short chords, projects the point on each, and measures how far it lies
// outside the carriageway there. Height plays no part. The comparison is strict, so of equal
// candidates the first road wins, and a point at max_distance or further gives nothing.
std::optional<RoadPosition> RoadNetwork::nearest(Vec3 world, double max_distance) const {
    std::optional<RoadPosition> best;
    double best_d = max_distance;
    const double px = world.x, py = world.z;
    for (const Road& r : roads_) {
        // Rounding up keeps the pieces at 2 m or less: a 5 m road is cut into 3 of 1.67 m.
        int n = std::max(1, int(std::ceil(r.length / kSampleStep)));
        for (int i = 0; i < n; ++i) {
            double s0 = r.length * i / n, s1 = r.length * (i + 1) / n;
            LinePoint a = reference(r, s0), b = reference(r, s1);
            double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // A chord of no length would divide by zero, so its start is used instead.
            double u = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0;
            double s = s0 + (s1 - s0) * u;
            LinePoint lp = reference(r, s);
            // Signed offset across the road, positive to the left of the reference line.
            double t = -(px - lp.x) * std::sin(lp.hdg) + (py - lp.y) * std::cos(lp.hdg);
            // What is left along the road, mainly when the point lies past an end of it. Without
            // this, a point far beyond the end but in line with the lanes would count as on the
            // road.
            double along = (px - lp.x) * std::cos(lp.hdg) + (py - lp.y) * std::sin(lp.hdg);
            double right = 0, left = 0;
            carriageway(r, s, right, left);
            // Anywhere on the carriageway counts as 0: with edges at -4.5 and 4.5, t=2 gives 0 and
            // t=6 gives 1.5.
            double outside = t > left ? t - left : (t < right ? right - t : 0);
            double d = std::hypot(outside, along);
            if (d < best_d) {
                best_d = d;
                RoadPosition pos{r.id, s, t, 0};
                // Name the lane the point is in, when it is in one.
                const LaneSection& sec = r.section_at(s);
                for (int sign : {1, -1}) {
                    const auto& side = sign > 0 ? sec.left : sec.right;
                    double edge = 0;
                    for (const Lane& l : side) {
                        double w = l.width_at(s - sec.s);
                        // Each lane owns its inner edge but not its outer one, so a point on a
                        // boundary belongs to the outer lane. A t of exactly 0 falls to the right
                        // side.
                        if (std::fabs(t) >= edge && std::fabs(t) < edge + w && (t > 0) == (sign > 0)) {
                            pos.lane = l.id;
                            double c = 0, wd = 0;
                            lane_centre(r, s, l.id, c, wd);
                            // Measured anew from the lane's centre, as pose expects when a lane is
                            // named: in a 3 m lane -1, t=-2 becomes -2 + 1.5 = -0.5.
                            pos.t = t - c;
                        }
                        edge += w;
                    }
                }
                best = pos;
            }
        }
    }
    return best;
}

// Searches in order and gives -1 when nothing matches. Turns laid out inside a junction all carry
// lane 0 and the same road name, so asking for one finds only the first.
int RoadNetwork::traffic_lane(std::string_view road_id, int lane) const {
    for (std::size_t i = 0; i < lanes_.size(); ++i)
        if (lanes_[i].road == road_id && lanes_[i].lane == lane) return int(i);
    return -1;
}

// Works in three stages: sample the driving lanes, join those whose ends meet, then lay turns
// through junctions without connections. The next lists hold indices into lanes_, so after the
// second stage lanes may only be appended, not removed or reordered.
void RoadNetwork::build_traffic_lanes() {
    lanes_.clear();
    // One traffic lane per driving lane of every road, sampled in its driving direction. Lane sections
    // that change the lane count keep the lane while it exists at both ends.
    for (const Road& r : roads_) {
        if (r.sections.empty()) continue;
        const LaneSection& first = r.sections.front();
        std::vector<int> ids;
        for (const Lane& l : first.left)
            if (l.type == LaneType::Driving) ids.push_back(l.id);
        for (const Lane& l : first.right)
            if (l.type == LaneType::Driving) ids.push_back(l.id);
        for (int id : ids) {
            TrafficLane tl;
            tl.road = r.id;
            tl.lane = id;
            tl.in_junction = r.in_junction();
            tl.speed = float(r.speed_limit);
            // Starts at 0 and, through the min below, ends exactly at the road's length, so
            // neighbouring roads can meet: a straight 5 m road gives 0, 2, 4, 5.
            std::vector<double> ss{0};
            while (ss.back() < r.length) {
                double s = ss.back();
                const Geometry& g = piece_at(r.plan, s);
                double step = kSampleStep;
                if (std::fabs(g.curvature) > 1e-9)
                    step = std::min(step, kMaxSampleTurn / std::fabs(g.curvature));
                ss.push_back(std::min(r.length, s + step));
            }
            // Left lanes drive against s. Reversing here means the first point is where traffic
            // enters and the last where it leaves, for both sides.
            if (id > 0) std::reverse(ss.begin(), ss.end());
            // A single sample that fails drops the whole lane, for example where a later section
            // has fewer lanes or the width falls to 0.
            bool ok = true;
            for (double s : ss) {
                Pose p;
                if (!pose({r.id, s, 0, id}, p)) {
                    ok = false;
                    break;
                }
                tl.points.push_back(p.position);
            }
            if (!ok || tl.points.size() < 2) continue;
            for (const Signal& sg : r.signals) {
                if (!sg.is_stop_line()) continue;
                // A signal marked - holds for left lanes and one marked none for both sides; any
                // other value holds for right lanes.
                bool applies = sg.orientation == "none" || (sg.orientation == "-" ? id > 0 : id < 0);
                if (!applies) continue;
                // Turned into distance from the lane's own start: on a 100 m road a line at s=90
                // is 90 m along a right lane but 10 m along a left one. Of several, the one met
                // first is kept.
                float at = float(id < 0 ? sg.s : r.length - sg.s);
                if (tl.stop_at < 0 || at < tl.stop_at) tl.stop_at = at;
            }
            lanes_.push_back(std::move(tl));
        }
    }
    // Where each lane ends, and where each begins: road id, which end, and lane id.
    auto lane_end_world = [&](const TrafficLane& l) { return l.points.back(); };
    auto lane_start_world = [&](const TrafficLane& l) { return l.points.front(); };
    auto dir_at_end = [](const TrafficLane& l) {
        return flat(l.points.back() - l.points[l.points.size() - 2]).normalized();
    };
    auto dir_at_start = [](const TrafficLane& l) { return flat(l.points[1] - l.points[0]).normalized(); };

    // Lanes of ordinary roads and of connecting roads follow each other where their ends meet.
    const float kJoin = 1.0f;          // m
    std::vector<int> synthesised_from; // junction ids needing turns laid out here
    // Compares each lane with all of them, itself included. Ends must lie under 1 m apart and the
    // directions within 60 degrees (cosine above 0.5), which keeps out lanes that start close by
    // but run across or back.
    for (std::size_t i = 0; i < lanes_.size(); ++i)
        for (std::size_t k = 0; k < lanes_.size(); ++k) {
            // A closed circuit's lanes lead back onto themselves.
            if (distance(lane_end_world(lanes_[i]), lane_start_world(lanes_[k])) < kJoin &&
                dot(dir_at_end(lanes_[i]), dir_at_start(lanes_[k])) > 0.5f)
                lanes_[i].next.push_back(int(k));
        }

    // Junctions listed without connections: every lane arriving there is led onto the lanes leaving by
    // the other roads — straight on lane by lane, right turns from the outer lane, left turns from the
    // inner one — along a smooth curve laid between the two lane ends.
    for (const Junction& j : junctions_) {
        // Junctions that list connections have roads of their own leading through them, whose
        // lanes the joining above has handled.
        if (!j.connections.empty()) continue;
        std::vector<int> in, out;
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            const TrafficLane& l = lanes_[i];
            const Road* r = road(l.road);
            // Skips lanes within junctions, among them the turns already appended for an earlier
            // junction in this loop, which belong to no road.
            if (!r || l.in_junction) continue;
            // Right lanes run along s: they arrive at the successor end and leave from the predecessor.
            const Link& arrive = l.lane < 0 ? r->successor : r->predecessor;
            const Link& leave = l.lane < 0 ? r->predecessor : r->successor;
            if (arrive.kind == Link::Kind::Junction && arrive.id == j.id) in.push_back(int(i));
            if (leave.kind == Link::Kind::Junction && leave.id == j.id) out.push_back(int(i));
        }
        std::size_t base = lanes_.size();
        // Gathered apart because la and lb below are references into lanes_, which would dangle if
        // it grew during the loops.
        std::vector<TrafficLane> added;
        for (int a : in) {
            const TrafficLane& la = lanes_[a];
            Vec3 da = dir_at_end(la);
            // The arriving road's lanes, to know which is outermost.
            int arriving_count = 0;
            for (int x : in)
                if (lanes_[x].road == la.road) ++arriving_count;
            for (int b : out) {
                const TrafficLane& lb = lanes_[b];
                if (lb.road == la.road) continue; // no U-turns
                Vec3 db = dir_at_start(lb);
                float cosang = dot(da, db);
                float side = cross(da, db).y; // > 0: turning right in this left-handed, Y-up world
                int leaving_count = 0;
                for (int x : out)
                    if (lanes_[x].road == lb.road) ++leaving_count;
                int ia = std::abs(la.lane), ib = std::abs(lb.lane);
                bool take = false;
                // Within about 45 degrees counts as straight on. Three lanes meeting two go 1 to
                // 1, 2 to 2 and 3 to 2, while a lone lane meeting two takes only the inner. On a
                // road with one lane that lane is both inner and outer, so it gets the right and
                // the left turns as well.
                if (cosang > 0.7f)
                    take = std::min(ia, leaving_count) == ib; // straight on, lane by lane
                else if (side > 0)
                    take = ia == arriving_count && ib == leaving_count; // right turn, outer to outer
                else
                    take = ia == 1 && ib == 1; // left turn, inner to inner
                if (!take) continue;
                Vec3 p0 = lane_end_world(la), p3 = lane_start_world(lb);
                float d = distance(p0, p3);
                // Lanes whose ends lie out of all reach (a file's absurd coordinates) get no turn: its
                // point count would not fit an int.
                if (!std::isfinite(d) || d > kMaxTurnLength) continue;
                // The inner control points lie 40% of the gap along each lane's direction, 8 m for
                // a 20 m gap, so the turn leaves and joins without a kink.
                Vec3 p1 = p0 + da * (d * 0.4f), p2 = p3 - db * (d * 0.4f);
                TrafficLane t;
                t.road = "junction " + j.id;
                t.lane = 0;
                t.in_junction = true;
                // A turn is driven at 7 m/s and a straight crossing at 14, or at the arriving
                // lane's speed if that is lower; a lane with no speed counts as 14.
                t.speed = std::min(la.speed > 0 ? la.speed : 14.0f, cosang > 0.7f ? 14.0f : 7.0f);
                // Roughly one point per 1.5 m of gap, with at least 4 steps: 20 m gives 13 steps
                // and 14 points, both ends included.
                int n = std::max(4, int(d / 1.5f));
                for (int s = 0; s <= n; ++s)
                    t.points.push_back(bezier(p0, p1, p2, p3, float(s) / n));
                t.next.push_back(b);
                // The index the turn will have once added is appended: with 12 lanes before and 2
                // turns waiting, this one becomes 14. Appending in the same order is what makes it
                // true.
                lanes_[a].next.push_back(int(base + added.size()));
                added.push_back(std::move(t));
            }
        }
        for (TrafficLane& t : added)
            lanes_.push_back(std::move(t));
    }
}

// A place that fails to load is not remembered, so the next call reads it again. When the network
// is already held, error is left untouched, so callers must judge by the null result.
const RoadNetwork* shipped_network(const std::string& content_dir, const std::string& place,
                                   std::string& error) {
    // Kept for the process: the main thread is the only caller, and a network is a few hundred kB.
    static std::map<std::string, std::unique_ptr<RoadNetwork>> cache;
    std::string path = content_dir + "/worlds/" + place + ".xodr";
    auto it = cache.find(path);
    if (it != cache.end()) return it->second.get();
    auto net = RoadNetwork::load_file(path, error);
    if (!net) return nullptr;
    return cache.emplace(path, std::make_unique<RoadNetwork>(std::move(*net))).first->second.get();
}

} // namespace eng::roads
