// What the level reader works with: a resolver of road positions against the place's network, and the
// parts of a level it builds from them (car-park bays, the chain of checkpoints).
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "course/level_template.h"
#include "platform/roads/road_network.h"

namespace course::detail {

using eng::Json;
using eng::Vec3;
namespace roads = eng::roads;

// m above the road: the spawn drops the car 0.34 m onto its wheels
inline constexpr float kSpawnLift = 0.74f;
inline constexpr float kOffRoadMargin = 0.5f;    // m a zone's middle may lie past the carriageway's edge
inline constexpr float kBayReach = 5.0f;         // m past the edge a parking bay may lie (on the verge)
inline constexpr float kBayApproach = 14.0f;     // m of lane before a bay from which the car turns in
inline constexpr float kReverseOvershoot = 9.0f; // m past a bay where the car stops before backing in
inline constexpr float kBayLength = 6.0f;        // m
inline constexpr float kBayWidth = 3.4f;         // m

struct Resolver {
    const roads::RoadNetwork& net;
    std::string label;
    std::string id_prefix;
    std::vector<std::string>& problems;
    int counter = 0;

    void problem(const std::string& where, const std::string& what) {
        problems.push_back(label + ": " + where + ": " + what);
    }

    // A whole number a template may leave out. A fraction or a number past an int's range is a problem
    // of the template (with `ok` cleared), not a number made up from it.
    int whole(const Json& j, const char* key, int fallback, const std::string& where, bool& ok) {
        if (!j.is_object() || !j.contains(key)) return fallback;
        const Json& v = j[key];
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max()))
            return v.get<int>();
        if (v.is_number_integer() && !v.is_number_unsigned() &&
            v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
            v.get<std::int64_t>() <= std::numeric_limits<int>::max())
            return v.get<int>();
        problem(where, std::string(key) + " must be a whole number, got " + v.dump());
        ok = false;
        return fallback;
    }
    // The same where the caller goes on regardless: the problem alone refuses the level.
    int whole(const Json& j, const char* key, int fallback, const std::string& where) {
        bool ok = true;
        return whole(j, key, fallback, where, ok);
    }

    // A road position from a template entry; false (with a problem) when it names no place on the network.
    bool position(const Json& j, const std::string& where, roads::RoadPosition& at) {
        if (!j.is_object()) return problem(where, "expected an object with road and s"), false;
        if (!j.contains("road") || !(j["road"].is_string() || j["road"].is_number_integer()))
            return problem(where, "needs a road"), false;
        // A road named by number is looked up by its digits as written, however many there are.
        at.road = j["road"].is_string() ? j["road"].get<std::string>() : j["road"].dump();
        if (!j.contains("s") || !j["s"].is_number())
            return problem(where, "needs s, m along road " + at.road), false;
        at.s = j["s"].get<double>();
        bool ok = true;
        at.lane = whole(j, "lane", 0, where, ok);
        if (!ok) return false;
        at.t = j.value("t", 0.0);
        if (!net.road(at.road)) return problem(where, "no road '" + at.road + "' in " + net.name()), false;
        return true;
    }

    bool pose(const roads::RoadPosition& at, const std::string& where, roads::Pose& out) {
        std::string why;
        if (!net.pose(at, out, &why)) return problem(where, why), false;
        return true;
    }

    // The pose of a zone, which must lie on the carriageway (or, for bays, just beside it).
    bool zone_pose(const Json& j, const std::string& where, roads::RoadPosition& at, roads::Pose& out,
                   float reach) {
        if (!position(j, where, at) || !pose(at, where, out)) return false;
        const roads::Road* r = net.road(at.road);
        double t = at.t, width = 0;
        if (at.lane != 0) {
            double c = 0;
            roads::RoadNetwork::lane_centre(*r, at.s, at.lane, c, width);
            t = c + at.t;
        }
        double right = 0, left = 0;
        roads::RoadNetwork::carriageway(*r, at.s, right, left);
        if (t < right - reach || t > left + reach) {
            std::ostringstream m;
            m << "off the road: t=" << t << " m, road " << at.road << " is drivable from t=" << right
              << " to " << left << " at s=" << at.s;
            problem(where, m.str());
            return false;
        }
        return true;
    }

    std::string next_id(const std::string& what) { return id_prefix + what + std::to_string(counter++); }

    static Json placed(const std::string& prefab, const std::string& id, Vec3 p, float heading) {
        Json o;
        o["prefab"] = prefab;
        o["id"] = id;
        o["position"] = {p.x, p.y, p.z};
        o["rotation"] = {0, heading, 0};
        return o;
    }

    // ---- the route along the lanes ----

    // Index of the traffic lane under a position and the point index on it nearest to the position.
    bool lane_at(const roads::RoadPosition& at, const std::string& where, int& lane, int& index) {
        int lane_id = at.lane;
        if (lane_id == 0) lane_id = -1;
        lane = net.traffic_lane(at.road, lane_id);
        if (lane < 0)
            return problem(where, "road " + at.road + " has no driving lane " + std::to_string(lane_id)),
                   false;
        roads::Pose p;
        if (!pose(at, where, p)) return false;
        const auto& pts = net.traffic_lanes()[std::size_t(lane)].points;
        float best = 1e9f;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Vec3 d = pts[i] - p.position;
            float dd = d.x * d.x + d.z * d.z;
            if (dd < best) best = dd, index = int(i);
        }
        return true;
    }

    // The lanes from one lane to another (both included), fewest first; empty when none leads there.
    std::vector<int> lane_path(int from, int to) {
        std::map<int, int> came;
        std::deque<int> open{from};
        came[from] = -1;
        while (!open.empty()) {
            int l = open.front();
            open.pop_front();
            if (l == to && l != from) break;
            for (int n : net.traffic_lanes()[std::size_t(l)].next)
                if (!came.count(n)) came[n] = l, open.push_back(n);
        }
        if (!came.count(to) || to == from) return {};
        std::vector<int> path;
        for (int l = to; l != -1; l = came[l])
            path.insert(path.begin(), l);
        return path;
    }

    // Appends the lane line from one position to the next to `out`.
    bool drive(const roads::RoadPosition& a, const roads::RoadPosition& b, const std::string& where,
               std::vector<Vec3>& out) {
        int la = 0, ia = 0, lb = 0, ib = 0;
        if (!lane_at(a, where, la, ia) || !lane_at(b, where, lb, ib)) return false;
        const auto& lanes = net.traffic_lanes();
        auto add = [&](int lane, int from, int to) {
            const auto& pts = lanes[std::size_t(lane)].points;
            for (int i = std::max(from, 0); i <= std::min(to, int(pts.size()) - 1); ++i)
                out.push_back(pts[std::size_t(i)]);
        };
        // A point given across its lane (a cone to pass, a kerb to keep to) pulls the line over to it.
        auto offset_end = [&] {
            roads::Pose p;
            if (b.t != 0 && b.lane != 0 && !out.empty() && net.pose(b, p)) out.back() = p.position;
        };
        if (la == lb && ib >= ia) {
            add(la, ia, ib);
            offset_end();
            return true;
        }
        std::vector<int> path = lane_path(la, lb);
        if (path.empty()) {
            problem(where, "no way to win: no lane leads from road " + a.road + " s=" + std::to_string(a.s) +
                               " to road " + b.road + " s=" + std::to_string(b.s));
            return false;
        }
        for (std::size_t k = 0; k < path.size(); ++k) {
            int n = int(lanes[std::size_t(path[k])].points.size());
            add(path[k], k == 0 ? ia : 0, k + 1 == path.size() ? ib : n - 1);
        }
        offset_end();
        return true;
    }
};

// A bay of a car park (a "parkingLot" object beside a road, marked as the world generator marks it:
// a row of bays 2.6 m wide and 5.2 m deep along its far side and, in lots 24 m wide or more, its near
// side, starting 1 m in from its ends). The car leaves its lane at an entrance cut through the near row,
// turns along the aisle and drives nose first into a bay of the far row.
struct LotBay {
    roads::RoadPosition bay;                // the bay's middle (t across the road)
    std::vector<roads::RoadPosition> way;   // from the lane to the bay's middle
    std::vector<roads::RoadPosition> clear; // bays whose parked cars make room: the entrance, the bay
    int reverse_from = -1;                  // index in `way` where the car stops to back in; −1: nose first
};

bool lot_bay(Resolver& r, const Json& finish, bool reverse, LotBay& out);

// The route's checkpoints, each handing the minimap over to the goal after it (`next_marker`, empty for
// none). Only the first goal's marker starts switched on; later sprites start hidden.
Json checkpoint_chain(const std::vector<std::pair<Vec3, float>>& gates, const std::vector<std::string>& ids,
                      const std::vector<std::string>& next_marker, const std::vector<bool>& first);

} // namespace course::detail
