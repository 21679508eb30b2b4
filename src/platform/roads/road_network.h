// The road network of a place: the roads, lanes, junctions, signals and roadside objects read from an
// OpenDRIVE file (content/worlds/<place>.xodr, the subset listed below), and the queries the game, the
// level loader, the reference driver and the traffic need: a road position (road, s along it, t across
// it or a lane) to a world pose, the lanes traffic drives with their successors, and the nearest road.
//
// Frames: OpenDRIVE is x east, y north, z up, headings counter-clockwise from x. The world is Y-up with
// +Z ahead, seen from above the same way: world X = x, world Z = y, world Y = z. Traffic keeps right, so
// the right lanes (negative ids) run along the road's s and the left lanes (positive ids) against it.
//
// The subset read: <header name>, <road id length junction> with <link> predecessor/successor, <type>
// with <speed max unit>, <planView> with <line/> and <arc curvature/> geometries, <elevationProfile>
// cubic elevations, <lanes> lane sections with lane type, cubic <width> and <roadMark type>, <signals>
// (stop lines "294", stop signs "206", speed limits "274" with value and unit), <objects> with <repeat>,
// and <junction> with <connection>/<laneLink>. A junction listed without connections gets its turns
// laid out here from the road ends that meet in it, so a hand-written grid needs no connecting roads.
// Everything else in a file is ignored. `<userData>` in the header carries the place's own settings.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace eng::roads {

// A cubic in ds: a + b ds + c ds² + d ds³ (widths and elevations, m).
struct Cubic {
    double s = 0; // m, where this piece starts (road s for elevation, section-relative for widths)
    double a = 0, b = 0, c = 0, d = 0;
    double at(double ds) const { return a + ds * (b + ds * (c + ds * d)); }
};

struct Geometry {
    double s = 0;         // m along the road where this piece starts
    double x = 0, y = 0;  // m, OpenDRIVE frame
    double hdg = 0;       // rad
    double length = 0;    // m
    double curvature = 0; // 1/m, positive turns left; 0 is a line
};

enum class LaneType { None, Driving, Sidewalk, Shoulder, Border, Parking, Median, Biking };

struct Lane {
    int id = 0; // positive left of the reference line, negative right, 0 the centre line
    LaneType type = LaneType::Driving;
    std::vector<Cubic> widths; // s is the offset from the section start
    std::string mark;          // road mark on the lane's outer edge: "solid", "broken", "solid solid", ""
    double width_at(double ds) const;
};

struct LaneSection {
    double s = 0;
    std::vector<Lane> left;  // ids 1, 2, ... outwards
    std::vector<Lane> right; // ids -1, -2, ... outwards
    std::string centre_mark; // road mark of lane 0
};

struct Link {
    enum class Kind { None, Road, Junction };
    Kind kind = Kind::None;
    std::string id;
    bool at_end = false; // contact point "end" of the linked road (roads only)
};

// A signal beside or over the road. Codes follow the German catalogue OpenDRIVE examples use.
struct Signal {
    std::string id;
    double s = 0, t = 0;
    std::string type;              // "294" stop line, "206" stop sign, "274" speed limit
    double value = 0;              // the limit in its unit for "274"
    std::string unit;              // "km/h" or "mph"
    std::string orientation = "+"; // "+" valid for traffic along s (right lanes), "-" against, "none" both
    bool is_stop_line() const { return type == "294" || type == "206"; }
    bool is_speed_limit() const { return type == "274"; }
    double limit_ms() const; // m/s, 0 when not a speed limit
};

// An object beside the road. `repeat` places copies every `distance` m along [s, s + length].
struct RoadObject {
    std::string id, type, name;
    double s = 0, t = 0, z = 0;
    double length = 0, width = 0, height = 0; // m
    double hdg = 0;                           // rad, relative to the road direction
    struct Repeat {
        double s = 0, length = 0, distance = 0;
        double t_start = 0, t_end = 0;
    };
    std::optional<Repeat> repeat;
};

struct Road {
    std::string id, name;
    double length = 0;
    std::string junction = "-1"; // the junction a connecting road belongs to, "-1" for none
    Link predecessor, successor;
    double speed_limit = 0; // m/s from <type><speed>, 0 = none given
    std::vector<Geometry> plan;
    std::vector<Cubic> elevation;
    std::vector<LaneSection> sections;
    std::vector<Signal> signals;
    std::vector<RoadObject> objects;

    bool in_junction() const { return junction != "-1"; }
    const LaneSection& section_at(double s) const;
};

struct Connection {
    std::string incoming, connecting;
    bool connecting_from_end = false; // contact point "end"
    std::vector<std::pair<int, int>> lane_links;
};

struct Junction {
    std::string id, name;
    std::vector<Connection> connections;
};

// Where something stands on the network. `lane` 0 means "take t as given"; any other lane puts t on the
// lane's centre, offset by `t` across it.
struct RoadPosition {
    std::string road;
    double s = 0; // m along the road
    double t = 0; // m across it, positive to the left
    int lane = 0;
};

struct Pose {
    Vec3 position;     // world, m
    Quat rotation;     // world; +Z along the road's direction (or the lane's driving direction)
    float heading = 0; // degrees about world Y (clockwise from above, 0 = +Z), matching `rotation`
};

// A lane as traffic drives it: a polyline in driving order with the lanes it leads onto.
struct TrafficLane {
    std::string road;
    int lane = 0;
    bool in_junction = false;
    std::vector<Vec3> points; // world, about every 2 m (closer on curves)
    std::vector<int> next;    // indices into RoadNetwork::traffic_lanes()
    float speed = 0;          // m/s, the road's limit (0 = none)
    float stop_at = -1;       // m along the points where a stop line makes traffic halt, -1 for none
    float length() const;
};

class RoadNetwork {
public:
    // Reads an OpenDRIVE file. On failure: nullopt and every problem found, each with its place
    // ("city.xodr: road 12: lane section at s=40: lane -1 has no width").
    static std::optional<RoadNetwork> load_file(const std::string& path, std::string& error);
    static std::optional<RoadNetwork> parse(std::string_view xml, const std::string& name,
                                            std::string& error);

    const std::string& name() const { return name_; }
    const std::vector<Road>& roads() const { return roads_; }
    const std::vector<Junction>& junctions() const { return junctions_; }
    const Road* road(std::string_view id) const;
    const Junction* junction(std::string_view id) const;
    // The header's <userData code="..." value="..."/> entries.
    const std::map<std::string, std::string>& user_data() const { return user_data_; }
    std::string user(std::string_view code, std::string_view fallback = {}) const;

    // The reference line at s (clamped to the road): OpenDRIVE x, y, heading (rad), and elevation z.
    struct LinePoint {
        double x = 0, y = 0, hdg = 0, z = 0;
    };
    static LinePoint reference(const Road& road, double s);
    // t of a lane's centre line at s (positive left), and the lane's width there; false for a lane the
    // road does not have at s.
    static bool lane_centre(const Road& road, double s, int lane, double& t, double& width);
    // t of the outer edges of the driving surface at s: the right edge (≤ 0) and the left edge (≥ 0),
    // counting driving, parking, shoulder and border lanes but not pavements.
    static void carriageway(const Road& road, double s, double& right_t, double& left_t);

    // The world pose at a road position: false (and `why` says so) for a missing road, an s outside it
    // or a lane it does not have. A lane pose faces that lane's driving direction.
    bool pose(const RoadPosition& at, Pose& out, std::string* why = nullptr) const;
    // The nearest point on any road's carriageway within `max_distance` m of `world` (height ignored).
    std::optional<RoadPosition> nearest(Vec3 world, double max_distance = 50) const;
    // The driving lanes with their links, built when the network is read.
    const std::vector<TrafficLane>& traffic_lanes() const { return lanes_; }
    // The traffic lane under a road position (road and lane), -1 for none.
    int traffic_lane(std::string_view road, int lane) const;

private:
    void build_traffic_lanes();
    std::string name_;
    std::vector<Road> roads_;
    std::vector<Junction> junctions_;
    std::map<std::string, std::size_t, std::less<>> road_index_;
    std::map<std::string, std::string> user_data_;
    std::vector<TrafficLane> lanes_;
};

// The network of a place, content/worlds/<place>.xodr, read once per process and kept (levels, the
// traffic and the world's meshes share it). Null with the problems in `error` when it cannot be read.
const RoadNetwork* shipped_network(const std::string& content_dir, const std::string& place,
                                   std::string& error);

// World position of an OpenDRIVE point (x east, y north, z up).
inline Vec3 to_world(double x, double y, double z) {
    return {float(x), float(z), float(y)};
}
// Degrees about world Y for an OpenDRIVE heading.
float heading_degrees(double hdg);

} // namespace eng::roads
