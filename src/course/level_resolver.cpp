#include "course/level_resolver.h"

namespace course::detail {

constexpr double kLotBay = 2.6, kLotDepth = 5.2;                       // m, as the generator paints them
constexpr double kLotTurnIn = 6, kLotAisleTurn = 5, kLotBayTurn = 4.5; // m, radii of the three turns
constexpr double kLotBackIn = 5.5; // m, radius the rear swings round when backing into a bay

bool lot_bay(Resolver& r, const Json& finish, bool reverse, LotBay& out) {
    const std::string id = finish["lot"].is_string() ? finish["lot"].get<std::string>() : std::string();
    const roads::Road* road = nullptr;
    const roads::RoadObject* lot = nullptr;
    for (const roads::Road& rd : r.net.roads())
        for (const roads::RoadObject& o : rd.objects)
            if (o.id == id && o.type == "parkingLot") road = &rd, lot = &o;
    if (!lot) return r.problem("/finish/lot", "no car park '" + id + "' in " + r.net.name()), false;
    if (lot->t > 0)
        return r.problem("/finish/lot",
                         "car park '" + id + "' lies left of its road: bays are reached from the right lane"),
               false;
    const int per_row = int((lot->length - 2 + 1e-3) / kLotBay);
    bool whole_numbers = true;
    const int index = r.whole(finish, "bay", -1, "/finish/bay", whole_numbers);
    const int beside = std::clamp(r.whole(finish, "free_beside", 0, "/finish/free_beside", whole_numbers), 0, 2);
    if (!whole_numbers) return false;
    const double row_start = lot->s - lot->length / 2 + 1; // s where the first bay begins
    auto bay_s = [&](int i) { return row_start + kLotBay * (i + 0.5); };
    const double far_t = lot->t - lot->width / 2 + kLotDepth / 2,
                 near_t = lot->t + lot->width / 2 - kLotDepth / 2;
    const double aisle = lot->t;
    double lane_t = 0, lane_w = 0;
    roads::RoadNetwork::lane_centre(*road, lot->s, -1, lane_t, lane_w);
    // The entrance goes through a near-row bay clear of the lamps and trees at the kerb; nobody parks
    // across it.
    auto kerb = [&](const char* type) {
        std::vector<roads::RoadPosition> out;
        for (const roads::RoadObject& o : road->objects) {
            if (o.type != type || o.t > 0) continue;
            out.push_back({road->id, o.s, o.t, 0});
            if (o.repeat)
                for (double q = o.repeat->s + o.repeat->distance; q <= o.repeat->s + o.repeat->length + 1e-6;
                     q += o.repeat->distance)
                    out.push_back({road->id, q, o.repeat->t_start, 0});
        }
        return out;
    };
    std::vector<roads::RoadPosition> fixed = kerb("streetLamp"), trees = kerb("tree"), cars = kerb("car");
    fixed.insert(fixed.end(), trees.begin(), trees.end());
    int gate = -1;
    for (int k = 1; k < per_row / 2 && gate < 0; ++k) {
        bool clear = true;
        for (auto& f : fixed)
            clear = clear && (f.s < bay_s(k) - kLotTurnIn - 2 || f.s > bay_s(k) + 2);
        if (clear) gate = k;
    }
    if (gate < 0)
        return r.problem("/finish/lot",
                         "car park '" + id + "' has no entrance clear of what stands at its kerb"),
               false;
    const double gate_s = bay_s(gate);
    const int first = int(std::ceil((gate_s + kLotAisleTurn + kLotBayTurn + 1 - row_start) / kLotBay - 0.5));
    if (index < first || index >= per_row) {
        r.problem("/finish/bay", "expected a far-row bay of car park '" + id + "' from " +
                                     std::to_string(first) + " to " + std::to_string(per_row - 1) +
                                     " (the lower ones are too close to its entrance)");
        return false;
    }
    const double b_s = bay_s(index);
    if (reverse && b_s + kLotBackIn + 3 > lot->s + lot->length / 2) {
        r.problem("/finish/bay", "bay " + std::to_string(index) + " of car park '" + id +
                                     "' leaves no room past it to stop before backing in");
        return false;
    }
    auto at = [&](double s_, double t_) { return roads::RoadPosition{road->id, s_, t_, 0}; };
    // Quarter turns, sampled every few degrees: (centre, radius, start angle) in the road's (s, t).
    auto arc = [&](double cs, double ct, double rad, double a0, double a1) {
        for (int k = 1; k <= 9; ++k) {
            double a = a0 + (a1 - a0) * k / 9.0;
            out.way.push_back(at(cs + rad * std::cos(a), ct + rad * std::sin(a)));
        }
    };
    const double pi = 3.14159265358979;
    out.way.push_back(at(gate_s - kLotTurnIn, lane_t));
    arc(gate_s - kLotTurnIn, lane_t - kLotTurnIn, kLotTurnIn, pi / 2, 0); // right, off the lane
    arc(gate_s + kLotAisleTurn, aisle + kLotAisleTurn, kLotAisleTurn, pi,
        3 * pi / 2); // left, along the aisle
    if (!reverse) {
        out.way.push_back(at(b_s - kLotBayTurn, aisle));
        arc(b_s - kLotBayTurn, aisle - kLotBayTurn, kLotBayTurn, pi / 2, 0); // right, into the row
        out.way.push_back(at(b_s, far_t));
    } else {
        // Past the bay along the aisle, then the rear swings round into it; the line is the rear axle's,
        // so it ends a little deeper than the bay's middle to leave the car centred in it.
        out.way.push_back(at(b_s + kLotBackIn, aisle));
        out.reverse_from = int(out.way.size()) - 1;
        arc(b_s + kLotBackIn, aisle - kLotBackIn, kLotBackIn, pi / 2, pi);
        out.way.push_back(at(b_s, far_t - 1.0));
    }
    out.bay = at(b_s, far_t);
    for (int i = index - beside; i <= index + beside; ++i)
        if (i >= 0 && i < per_row) out.clear.push_back(at(bay_s(i), far_t));
    for (int k = gate - 1; k <= gate + 1; ++k)
        out.clear.push_back(at(bay_s(k), near_t));
    for (auto& c : cars)
        if (c.s > gate_s - kLotTurnIn - 5 && c.s < gate_s + 4) out.clear.push_back(c);
    return true;
}

// The route's checkpoints, each handing the minimap over to the goal after it (`next_marker`, empty for
// none). Only the first goal's marker starts switched on; later sprites start hidden.
Json checkpoint_chain(const std::vector<std::pair<Vec3, float>>& gates, const std::vector<std::string>& ids,
                      const std::vector<std::string>& next_marker, const std::vector<bool>& first) {
    Json out = Json::array();
    for (std::size_t i = 0; i < gates.size(); ++i) {
        Json o = Resolver::placed("zone_checkpoint", ids[i], gates[i].first, gates[i].second);
        Json refs = Json::array({"@/" + ids[i] + "/marker"});
        if (!next_marker[i].empty()) refs.push_back(next_marker[i]);
        o["override"][""]["components"]["checkpoint"]["check_points"] = refs;
        if (!first[i]) {
            o["override"]["marker"]["components"]["MinimapMarker"]["enabled"] = false;
            // The hand-over shows the sprite by switching its renderer on, so that is what starts off.
            o["override"]["marker/sprite"]["components"]["MeshRenderer"]["enabled"] = false;
        }
        out.push_back(std::move(o));
    }
    return out;
}

} // namespace course::detail
