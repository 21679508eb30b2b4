/*
 * Turns a short level template, written in positions on a road network, into the full scene
 * document: objects under children and the driving route under components. expand_level reads the
 * template's text and returns a cached document if the text is unchanged; otherwise it parses the
 * text and calls resolve_level, which wraps resolve_checked and reports wrongly typed values as
 * problems. In resolve_checked the order counts: stops and goals are gathered first, then the path
 * is driven over them, then objects that name each other by id are built. Problems gather in one
 * list shared by the steps, and a level that adds to it is refused.
 */
#include "course/level_template.h"

#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "course/level_resolver.h"
#include "platform/roads/road_network.h"

namespace course {

using namespace detail;

namespace {

// Works through the template section by section, skipping entries that fail and carrying on, so
// one run can report several mistakes. Success is decided near the end by whether the problem list
// has grown. The early returns cover only what nothing else can do without: an object to read and
// a road network to place things on.
std::optional<Json> resolve_checked(const Json& level, const std::string& label, const std::string& content_dir,
                                    std::vector<std::string>& problems) {
    // The caller's list may already hold problems from elsewhere, so success is measured by growth
    // from this size, not by emptiness.
    const std::size_t before = problems.size();
    if (!level.is_object()) {
        problems.push_back(label + ": expected an object");
        return std::nullopt;
    }
    const std::string place = level.value("world", std::string());
    if (place.empty()) {
        problems.push_back(label + ": /world: names no road network");
        return std::nullopt;
    }
    std::string error;
    const roads::RoadNetwork* net = roads::shipped_network(content_dir, place, error);
    if (!net) {
        problems.push_back(label + ": /world: " + error);
        return std::nullopt;
    }
    std::string prefix = label;
    // Each character that is not a letter or digit becomes an underscore: "levels/a-1.json" gives
    // "levels_a_1_json", and the Resolver is handed "levels_a_1_json_". The cast matters because
    // isalnum is undefined for negative char values.
    for (char& c : prefix)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    Resolver r{*net, label, prefix + "_", problems};
    // A new template key must be added here as well as read below; otherwise templates that use it
    // are refused as having an unknown key. A misspelt optional key is caught the same way instead
    // of being silently ignored.
    static const std::set<std::string> kKeys{"world", "goal", "cruise_kmh", "spawn", "route", "zones", "parked",
                                             "finish", "loop", "bays", "movers", "lesson"};
    for (auto& [k, v] : level.items())
        if (!kKeys.count(k)) r.problem("/" + k, "unknown key");

    Json children = Json::array();
    Json components = Json::object();
    const bool loop = level.value("loop", false);

    // Spawn.
    roads::RoadPosition spawn;
    roads::Pose spawn_pose;
    // The spawn is the first stop of the route, so a level without one is a problem even in free
    // drive.
    if (!level.contains("spawn"))
        r.problem("/spawn", "a level needs a spawn");
    else if (r.position(level["spawn"], "/spawn", spawn) && r.pose(spawn, "/spawn", spawn_pose)) {
        Json o;
        o["name"] = "Spawn";
        Vec3 p = spawn_pose.position + Vec3{0, kSpawnLift, 0};
        o["position"] = {p.x, p.y, p.z};
        o["rotation"] = {0, spawn_pose.heading, 0};
        o["components"]["spawn_player"] = Json::object();
        children.push_back(std::move(o));
    }

    // Route: checkpoints (and bays to stand in, marked "bay") in order, then the finish.
    std::vector<roads::RoadPosition> stops{spawn};
    // Position and heading of each checkpoint. A line finish is added as the last one further
    // down, once the path is driven.
    std::vector<std::pair<Vec3, float>> gates;
    // The road position and pose of each bay on the way; the final bay is not among them. The
    // index here is also the index into bay_ids later.
    std::vector<std::pair<roads::RoadPosition, roads::Pose>> bays;
    // The goals in driving order: ('g', gate index) or ('b', bay index); the finish comes after them.
    std::vector<std::pair<char, std::size_t>> order;
    // Takes a bay both as a goal and as a stop to drive to. When its position does not resolve,
    // nothing is recorded, so order, bays and stops stay in step.
    auto add_bay = [&](const Json& j, const std::string& where) {
        roads::RoadPosition at;
        roads::Pose p;
        if (!r.zone_pose(j, where, at, p, kBayReach)) return;
        // The size before the push is the index the new bay is about to get, so this line must
        // come before the next.
        order.push_back({'b', bays.size()});
        bays.push_back({at, p});
        roads::RoadPosition on_lane = at;
        // The route runs on a lane while the bay lies beside it, so the stop is put on the lane's
        // centre (t = 0). Lane 0 is not a driving lane here, so such a bay is reached from lane
        // -1.
        on_lane.lane = on_lane.lane != 0 ? on_lane.lane : -1;
        on_lane.t = 0;
        stops.push_back(on_lane);
    };
    if (level.contains("route")) {
        if (!level["route"].is_array())
            r.problem("/route", "expected a list of road positions");
        else
            for (std::size_t i = 0; i < level["route"].size(); ++i) {
                const std::string where = "/route/" + std::to_string(i);
                const Json& e = level["route"][i];
                if (e.is_object() && e.value("bay", false)) {
                    // The marker key is removed from a copy, so add_bay sees an entry of the same
                    // shape as those listed under /bays.
                    Json j = e;
                    j.erase("bay");
                    add_bay(j, where);
                    continue;
                }
                roads::RoadPosition at;
                roads::Pose p;
                // Checkpoints use the kOffRoadMargin limit where bays use kBayReach. A failed
                // entry is skipped so that the ones after it are still checked.
                if (!r.zone_pose(e, where, at, p, kOffRoadMargin)) continue;
                stops.push_back(at);
                order.push_back({'g', gates.size()});
                gates.push_back({p.position, p.heading});
            }
    }
    // Bays listed here come after every route entry in driving order. To put a bay between two
    // checkpoints, write it in the route with "bay" set.
    if (level.contains("bays") && level["bays"].is_array())
        for (std::size_t i = 0; i < level["bays"].size(); ++i)
            add_bay(level["bays"][i], "/bays/" + std::to_string(i));
    // A missing finish and an explicit null both end up as null here. A finish that is not an
    // object gets an empty kind and is reported by the check against kFinishes.
    const Json finish = level.value("finish", Json());
    const std::string finish_kind = finish.is_object() ? finish.value("kind", std::string()) : std::string();
    static const std::set<std::string> kFinishes{"finish", "park", "reverse_park", "stop_judge", "lesson_check"};
    roads::RoadPosition end;
    roads::Pose end_pose;
    // have_end says that end and end_pose are filled in. in_lot is set only together with it and
    // means that the last stretch follows lot.way instead of a lane.
    bool have_end = false, in_lot = false;
    LotBay lot;
    if (finish.is_null()) {
        // A level without a finish is accepted only as a loop.
        if (!loop) r.problem("/finish", "no way to win: the level has no finish and is not a free drive (loop)");
    } else if (!kFinishes.count(finish_kind)) {
        r.problem("/finish/kind", "expected finish, park, reverse_park, stop_judge or lesson_check");
    } else if ((finish_kind == "park" || finish_kind == "reverse_park") && finish.contains("lot")) {
        // For a bay in a lot, lot_bay works out the bay and the way to it. The pose is then taken
        // from the bay's own road position before it is turned.
        if (lot_bay(r, finish, finish_kind == "reverse_park", lot) && r.pose(lot.bay, "/finish", end_pose)) {
            end = lot.bay;
            end_pose.heading += 90; // nose first across the road's direction, away from it
            in_lot = have_end = true;
        }
    } else if (r.zone_pose(finish, "/finish", end, end_pose,
                           finish_kind == "park" || finish_kind == "reverse_park" ? kBayReach : kOffRoadMargin)) {
        have_end = true;
    }

    if (finish_kind == "stop_judge") {
        int stops_before = 0;
        // A comparison adds 0 or 1, so this counts the stop zones. Entries that are not objects
        // add nothing here and are reported in the zones section.
        if (level.contains("zones") && level["zones"].is_array())
            for (auto& z : level["zones"])
                stops_before += z.is_object() && z.value("kind", std::string()) == "stop";
        if (stops_before != 2)
            r.problem("/finish", "no way to win: the stop judge wins after exactly two standstills, and the level has " +
                                     std::to_string(stops_before) + " stop zones");
    }

    std::vector<Vec3> path;
    // Index into path of the point from which the car backs up; -1 means that it never does.
    int reverse_from = -1;
    // Driving between stops makes sense only when all of them resolved, so the path is skipped
    // once there is a problem. The sections below still run and report their own. Stop 0 is the
    // spawn, so the leg to stops[1] belongs to route entry 0, which explains the i - 1 in the
    // label.
    if (problems.size() == before) {
        for (std::size_t i = 1; i < stops.size(); ++i)
            r.drive(stops[i - 1], stops[i], "/route/" + std::to_string(i - 1), path);
        // A loop is closed by driving from the last stop back to the spawn. With no stop besides
        // the spawn there is nothing to close.
        if (loop && stops.size() > 1) r.drive(stops.back(), stops.front(), "/route", path);
        if (have_end) {
            // stops starts out holding the spawn, so there is a last element even when the route
            // is empty.
            const roads::RoadPosition& last = stops.back();
            roads::RoadPosition lane_end = end;
            // The bay lies beside the lane that leads to it.
            lane_end.lane = r.whole(finish, "from_lane", end.lane != 0 ? end.lane : -1, "/finish/from_lane");
            lane_end.t = 0;
            const roads::Road* road = net->road(end.road);
            const bool along = lane_end.lane < 0; // right lanes run along s
            // Shifts the finish along its lane by ds in the driving direction, held within the
            // road. With end.s = 50, lane_point(12) is at s = 62 on lane -1 but at 38 on lane 1,
            // where driving lowers s. On a road of length 55 the first would be held at 55.
            auto lane_point = [&](double ds) {
                roads::RoadPosition p = lane_end;
                p.s = std::clamp(end.s + (along ? ds : -ds), 0.0, road->length);
                return p;
            };
            if (in_lot) {
                // The road is driven as far as the first waypoint of the lot, on lane -1. The loop
                // then starts at 1 because that waypoint has already been reached.
                r.drive(last, {end.road, lot.way.front().s, 0, -1}, "/finish", path);
                for (std::size_t k = 1; k < lot.way.size(); ++k) {
                    roads::Pose wp;
                    if (r.pose(lot.way[k], "/finish", wp)) path.push_back(wp.position);
                    // Translates an index into lot.way to one into path, which is the point just
                    // added. If the drive left 200 points, way[1] lands at 200 and way[2] at 201,
                    // so a lot.reverse_from of 2 gives 201.
                    if (int(k) == lot.reverse_from) reverse_from = int(path.size()) - 1;
                }
            } else if (finish_kind == "finish" || finish_kind == "stop_judge" || finish_kind == "lesson_check") {
                // The path runs 12 past the finish, so that it goes through the finish zone
                // instead of ending at its middle.
                r.drive(last, lane_point(12), "/finish", path);
                // A line finish counts as the last checkpoint and therefore joins order and gates.
                // The other kinds get their goal reference separately, after the ids are made.
                if (finish_kind == "finish") {
                    order.push_back({'g', gates.size()});
                    gates.push_back({end_pose.position, end_pose.heading});
                }
            } else if (finish_kind == "park") {
                // The lane is left kBayApproach short of the bay, and the path then goes straight
                // to the middle of the bay.
                r.drive(last, lane_point(-kBayApproach), "/finish", path);
                path.push_back(end_pose.position);
            } else if (r.drive(last, lane_point(kReverseOvershoot), "/finish", path) && !path.empty()) {
                // (A lane that leads nowhere near the bay has been told as a problem: nothing to back from.)
                reverse_from = int(path.size()) - 1;
                // Backing in starts beyond the bay. The point added between is halfway from that
                // turning point to a spot 4.5 past the bay at the bay's own offset, which bends
                // the path sideways before it enters. For a bay at s = 50 on a right lane that
                // spot is at 54.5, on a left lane at 45.5.
                roads::Pose mid;
                roads::RoadPosition m = end;
                m.s = std::clamp(end.s + (along ? 4.5 : -4.5), 0.0, road->length);
                if (r.pose(m, "/finish", mid)) path.push_back((mid.position + path.back()) * 0.5f);
                path.push_back(end_pose.position);
            }
        }
    }

    // Zones along the way.
    if (level.contains("zones") && level["zones"].is_array()) {
        // Serves both as the list of allowed zone kinds and as the prefab for each; a new kind
        // needs an entry here and a place in the message below.
        static const std::map<std::string, std::string> kPrefab{{"speed_limit", "zone_speed_limit"},
                                                                {"stop", "zone_stop"},
                                                                {"bonus", "zone_bonus"},
                                                                {"headlight_check", "zone_headlight_check"},
                                                                {"hazard", "zone_hazard"}};
        for (std::size_t i = 0; i < level["zones"].size(); ++i) {
            const Json& z = level["zones"][i];
            const std::string where = "/zones/" + std::to_string(i);
            std::string kind = z.is_object() ? z.value("kind", std::string()) : std::string();
            auto it = kPrefab.find(kind);
            if (it == kPrefab.end()) {
                r.problem(where + "/kind", "expected speed_limit, stop, bonus, headlight_check or hazard");
                continue;
            }
            roads::RoadPosition at;
            roads::Pose p;
            if (!r.zone_pose(z, where, at, p, kOffRoadMargin)) continue;
            Json o = Resolver::placed(it->second, r.next_id(kind), p.position, p.heading);
            // The given position is where a long zone begins, so its object is moved half the
            // length on in the driving direction. With s = 100 and length 40 it sits at 120 on
            // lane -1, or at 80 on lane 1. Lane 0 counts as running along s. The rotation stays
            // that of the starting position.
            if (z.contains("length") && z["length"].is_number()) {
                float len = z["length"].get<float>();
                roads::RoadPosition mid = at;
                const bool along = at.lane <= 0;
                mid.s = at.s + (along ? len / 2 : -len / 2);
                roads::Pose mp;
                if (r.pose(mid, where + "/length", mp)) o["position"] = {mp.position.x, mp.position.y, mp.position.z};
                o["override"][""]["components"]["BoxCollider"]["size"] = {8, 4, len};
            }
            children.push_back(std::move(o));
        }
    }

    // Parked cars.
    if (level.contains("parked") && level["parked"].is_array())
        for (std::size_t i = 0; i < level["parked"].size(); ++i) {
            const std::string where = "/parked/" + std::to_string(i);
            roads::RoadPosition at;
            roads::Pose p;
            if (!r.zone_pose(level["parked"][i], where, at, p, kBayReach)) continue;
            Json o;
            o["name"] = "ParkedCar";
            o["tag"] = "standing_cars";
            o["position"] = {p.position.x, p.position.y, p.position.z};
            o["rotation"] = {0, p.heading, 0};
            // The box has no is_trigger, unlike the zones built here. Being 1.4 high around a
            // centre at 0.7, it stands from 0 to 1.4 above the road, and the body below has the
            // same size and offset so that the visible car matches it.
            o["components"]["BoxCollider"] = {{"size", {1.8, 1.4, 4.2}}, {"center", {0, 0.7, 0}}};
            o["children"] = Json::array({{{"name", "body"},
                                          {"position", {0, 0.7, 0}},
                                          {"scale", {1.8, 1.4, 4.2}},
                                          {"components", {{"MeshRenderer", {{"mesh", "box"}, {"color", "#8090a0"}}}}}}});
            children.push_back(std::move(o));
        }

    // The finish itself; the guide arrow points at it.
    const std::string finish_id = have_end ? r.next_id(finish_kind) : std::string();
    // No finish object is built unless its position resolved. finish_id is empty otherwise.
    if (have_end) {
        const std::string& id = finish_id;
        if (finish_kind == "finish") {
            Json o = Resolver::placed("zone_finish", id, end_pose.position, end_pose.heading);
            children.push_back(std::move(o));
        } else if (finish_kind == "park") {
            Json o = Resolver::placed("zone_parking", id, end_pose.position, end_pose.heading);
            if (!bays.empty()) o["active"] = false; // the last bay on the way switches it on
            children.push_back(std::move(o));
        } else if (finish_kind == "lesson_check") {
            Json o;
            o["name"] = "LessonCheck";
            o["id"] = id;
            o["position"] = {end_pose.position.x, end_pose.position.y, end_pose.position.z};
            o["rotation"] = {0, end_pose.heading, 0};
            // The trigger is 4 high around a centre at 1, so it spans -1 to 3 relative to the road
            // position.
            o["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {8, 4, 4}}, {"center", {0, 1, 0}}};
            o["components"]["learn_checkPlayer"] = Json::object();
            children.push_back(std::move(o));
        } else if (finish_kind == "stop_judge") {
            Json o;
            o["name"] = "StopJudge";
            o["id"] = id;
            o["position"] = {end_pose.position.x, end_pose.position.y, end_pose.position.z};
            o["rotation"] = {0, end_pose.heading, 0};
            o["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {8, 4, 4}}, {"center", {0, 1, 0}}};
            o["components"]["check_for_stop"] = Json::object();
            o["children"] = Json::array({{{"name", "line"},
                                          {"position", {0, 0.01, 0}},
                                          {"scale", {0.8, 1, 0.1}},
                                          {"components", {{"MeshRenderer", {{"mesh", "plane"}, {"color", "#ffd000"}}}}}}});
            children.push_back(std::move(o));
        } else {
            // Only reverse_park can get here: have_end is set for listed kinds alone, and the
            // other four are handled above.
            Json o;
            o["name"] = "ReverseBay";
            o["id"] = id;
            if (!bays.empty()) o["active"] = false; // the last bay on the way switches it on
            o["position"] = {end_pose.position.x, end_pose.position.y, end_pose.position.z};
            o["rotation"] = {0, end_pose.heading, 0};
            o["components"]["BoxCollider"] = {
                {"is_trigger", true}, {"size", {kBayWidth, 2, kBayLength}}, {"center", {0, 0.5, 0}}};
            // These references must match the ids given to the children just below. The panel and
            // the minus sign start inactive; the bar sits inside the panel.
            o["components"]["reverse_parking"] = {{"fill_parking", "@/" + id + "_bar"},
                                                  {"fill_parent", "@/" + id + "_barPanel"},
                                                  {"minus_reverse", "@/" + id + "_minus"}};
            o["children"] = Json::array(
                {{{"name", "paint"},
                  {"position", {0, 0.01, 0}},
                  {"scale", {kBayWidth / 10, 1, kBayLength / 10}},
                  {"components", {{"MeshRenderer", {{"mesh", "plane"}, {"color", "#f0f0f0"}}}}}},
                 {{"name", "minus"}, {"id", id + "_minus"}, {"active", false}},
                 {{"name", "barPanel"},
                  {"id", id + "_barPanel"},
                  {"active", false},
                  {"components", {{"Canvas", Json::object()}}},
                  {"children",
                   Json::array({{{"name", "bar"},
                                 {"id", id + "_bar"},
                                 {"components", {{"Rect", Json::object()}, {"Image", {{"filled", true}}}}}}})}}});
            children.push_back(std::move(o));
        }
    }
    // The last bay hands over to the final bay by its id, so any other finish is refused, and so
    // is a free drive without one.
    if (!bays.empty() && finish_kind != "park" && finish_kind != "reverse_park")
        r.problem("/bays", "bays on the way lead to a final bay: the finish must be park or reverse_park");
    // All ids are made before any checkpoint or bay is built, because each refers to the one after
    // it.
    std::vector<std::string> gate_ids, bay_ids;
    for (std::size_t i = 0; i < gates.size(); ++i)
        gate_ids.push_back(r.next_id("checkpoint"));
    for (std::size_t i = 0; i < bays.size(); ++i)
        bay_ids.push_back(r.next_id("bay"));
    // Each goal's marker, in driving order; a line finish is its last checkpoint, other finishes follow.
    std::vector<std::string> goal_refs;
    // With a checkpoint, then a bay, then a park finish, this gives the checkpoint's marker and
    // the bay, and the line after adds the finish. A line finish is already in order as a
    // checkpoint, so it must not be added again.
    for (auto [kind, i] : order)
        goal_refs.push_back(kind == 'g' ? "@/" + gate_ids[i] + "/marker" : "@/" + bay_ids[i]);
    if (have_end && finish_kind != "finish") goal_refs.push_back("@/" + finish_id);
    // Finds the place of a checkpoint or bay in driving order. Each is entered in order when it is
    // recorded, so the fallback of order.size() is not met for valid indices.
    auto goal_index = [&](char kind, std::size_t i) {
        for (std::size_t k = 0; k < order.size(); ++k)
            if (order[k] == std::pair<char, std::size_t>{kind, i}) return k;
        return order.size();
    };
    std::vector<std::string> gate_next;
    std::vector<bool> gate_first;
    for (std::size_t i = 0; i < gates.size(); ++i) {
        // The goal after a checkpoint may be a bay or the finish, not just the next checkpoint.
        // For the order checkpoint, bay, checkpoint and then a park finish, checkpoint 1 has k =
        // 2, so its next is goal_refs[3], the finish. The last goal gets an empty reference.
        std::size_t k = goal_index('g', i);
        gate_next.push_back(k + 1 < goal_refs.size() ? goal_refs[k + 1] : std::string());
        gate_first.push_back(k == 0);
    }
    for (auto& c : checkpoint_chain(gates, gate_ids, gate_next, gate_first))
        children.push_back(std::move(c));
    // The finish's own marker waits for its turn unless it is the only goal.
    for (auto& c : children)
        if (have_end && finish_kind != "finish" && c.value("id", std::string()) == finish_id)
            (c.contains("prefab") ? c["override"][""]["components"] : c["components"])["MinimapMarker"] = {
                {"enabled", goal_refs.size() == 1}};
    // Bays form a chain in which each names its successor and the last names the finish.
    for (std::size_t i = 0; i < bays.size(); ++i) {
        const std::string& id = bay_ids[i];
        const Vec3 p = bays[i].second.position;
        Json o;
        o["name"] = "Bay";
        o["id"] = id;
        // Only the first bay starts active; the others wait for the bay before them.
        o["active"] = i == 0;
        o["position"] = {p.x, p.y, p.z};
        o["rotation"] = {0, bays[i].second.heading, 0};
        o["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {kBayWidth, 2, kBayLength}}, {"center", {0, 0.5, 0}}};
        // The marker asks for more than being the first bay: it must be the first goal overall.
        // With a checkpoint ahead of it, bay 0 has goal index 1 and its marker starts off,
        // although the bay is active.
        o["components"]["MinimapMarker"] = {{"enabled", goal_index('b', i) == 0}};
        // The bar, panel and done references must match the ids of the children below.
        o["components"]["leve7_parking"] = {{"fill_parking", "@/" + id + "_bar"},
                                            {"fill_parent", "@/" + id + "_barPanel"},
                                            {"show_panel", "@/" + id + "_done"},
                                            {"Next_parkingPoint", "@/" + (i + 1 < bays.size() ? bay_ids[i + 1] : finish_id)}};
        o["children"] = Json::array(
            {{{"name", "paint"},
              {"position", {0, 0.01, 0}},
              {"scale", {kBayWidth / 10, 1, kBayLength / 10}},
              {"components", {{"MeshRenderer", {{"mesh", "plane"}, {"color", "#40c0ff"}}}}}},
             {{"name", "done"}, {"id", id + "_done"}, {"active", false}},
             {{"name", "barPanel"},
              {"id", id + "_barPanel"},
              {"active", false},
              {"components", {{"Canvas", Json::object()}}},
              {"children",
               Json::array({{{"name", "bar"}, {"id", id + "_bar"}, {"components", {{"Rect", Json::object()}, {"Image", {{"filled", true}}}}}}})}}});
        children.push_back(std::move(o));
    }

    // A lesson's actors: they wait beside the road until the car reaches the trigger, then walk, ride or
    // drive straight across; the pass counter on the road counts each one that crosses it.
    if (level.contains("lesson")) {
        const Json& l = level["lesson"];
        roads::RoadPosition trig, cross;
        roads::Pose tp, cp;
        const bool ok = l.is_object() && l.contains("trigger") && l.contains("crossing") &&
                        r.zone_pose(l["trigger"], "/lesson/trigger", trig, tp, kOffRoadMargin) &&
                        r.zone_pose(l["crossing"], "/lesson/crossing", cross, cp, kOffRoadMargin);
        // The general message is added only if nothing has been reported yet, so it does not pile
        // on top of a more exact one. Either way the level ends up refused.
        if (!ok && problems.size() == before) r.problem("/lesson", "needs a trigger and a crossing on the road");
        if (ok) {
            const std::string tid = r.next_id("lesson_trigger");
            const std::string cid = r.next_id("pass_counter");
            Json trigger;
            trigger["name"] = "LessonTrigger";
            trigger["id"] = tid;
            trigger["position"] = {tp.position.x, tp.position.y, tp.position.z};
            trigger["rotation"] = {0, tp.heading, 0};
            trigger["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {8, 4, 3}}, {"center", {0, 1, 0}}};
            // Gathers the fields of the trigger's move_obj component. The actor loop adds
            // references under the actor's kind, which is why the component is attached only after
            // that loop.
            Json fields = {{"show_panel", "@/" + tid + "_hint"}, {"show_panel_2", "@/" + tid + "_hint2"}};
            trigger["children"] = Json::array({{{"name", "Hint"}, {"id", tid + "_hint"}, {"active", false}},
                                               {{"name", "Hint2"}, {"id", tid + "_hint2"}, {"active", false}}});
            const Json actors = l.value("actors", Json::array());
            for (std::size_t i = 0; i < actors.size(); ++i) {
                const Json& a = actors[i];
                const std::string where = "/lesson/actors/" + std::to_string(i);
                // An actor that is not an object makes value throw, and resolve_level turns that
                // into a problem.
                const std::string kind = a.value("kind", std::string());
                if (kind != "car" && kind != "man" && kind != "cycle") {
                    r.problem(where + "/kind", "expected car, man or cycle");
                    continue;
                }
                // Starts from the crossing but with lane 0, so that t is measured across the whole
                // road and not from a lane's centre. With the crossing at s = 80 and "along" 3,
                // the actor waits at s = 83.
                roads::RoadPosition at = cross;
                at.lane = 0;
                at.s = cross.s + a.value("along", 0.0);
                at.t = a.value("from", -14.0); // m across: where it waits, right of the road
                roads::Pose ap;
                if (!r.pose(at, where, ap)) continue;
                const std::string aid = r.next_id("actor");
                Json o;
                o["name"] = kind == "man" ? "Pedestrian" : kind == "cycle" ? "LessonCyclist" : "LessonCar";
                o["id"] = aid;
                o["tag"] = "standing_cars";
                o["position"] = {ap.position.x, ap.position.y, ap.position.z};
                o["rotation"] = {0, ap.heading - 90, 0}; // facing across the road, to its left
                // One size serves both the collider and the visible body, so the two cannot drift
                // apart.
                const Json size = kind == "car" ? Json{1.8, 1.4, 4.2} : kind == "man" ? Json{0.6, 1.8, 0.6} : Json{0.6, 1.6, 1.8};
                o["components"]["RigidBody"] = {{"is_kinematic", true}, {"mass", 80}};
                o["components"]["BoxCollider"] = {{"size", size}, {"center", {0, 0.8, 0}}};
                // The speed is read as a whole number here, unlike a mover's. move_car starts
                // disabled unless "waiting" is set.
                o["components"]["move_car"] = {{"_speed", r.whole(a, "speed", kind == "car" ? 4 : 2, where + "/speed")},
                                               {"enabled", a.value("waiting", false)}};
                o["components"]["Animator"] = Json::object();
                o["children"] = Json::array({{{"name", "body"},
                                              {"position", {0, 0.8, 0}},
                                              {"scale", size},
                                              {"components", {{"MeshRenderer", {{"mesh", "box"}, {"color", "#e0b030"}}}}}}});
                children.push_back(std::move(o));
                // An actor with "waiting" set has move_car enabled from the start, so it is not
                // handed to the trigger.
                if (!a.value("waiting", false)) fields[kind] = "@/" + aid;
            }
            trigger["components"]["move_obj"] = fields;
            children.push_back(std::move(trigger));
            Json counter;
            counter["name"] = "PassCounter";
            counter["id"] = cid;
            counter["position"] = {cp.position.x, cp.position.y, cp.position.z};
            counter["rotation"] = {0, cp.heading, 0};
            // The default length of 24 reaches 12 to either side of the crossing, so actors
            // shifted by "along" within that range still pass through the box.
            counter["components"]["BoxCollider"] = {{"is_trigger", true}, {"size", {3, 4, l.value("counter_length", 24.0)}}, {"center", {0, 1, 0}}};
            counter["components"]["learn_car"] = {{"good_panel", "@/" + cid + "_praise"}};
            counter["children"] = Json::array({{{"name", "Praise"}, {"id", cid + "_praise"}, {"active", false}}});
            children.push_back(std::move(counter));
        }
    }

    // Scripted road users crossing the road: from one side to the other, over and over.
    if (level.contains("movers") && level["movers"].is_array())
        for (std::size_t i = 0; i < level["movers"].size(); ++i) {
            const Json& m = level["movers"][i];
            const std::string where = "/movers/" + std::to_string(i);
            const std::string kind = m.is_object() ? m.value("kind", std::string()) : std::string();
            if (kind != "car" && kind != "bicycle") {
                r.problem(where + "/kind", "expected car or bicycle");
                continue;
            }
            roads::RoadPosition at;
            roads::Pose mid;
            if (!r.zone_pose(m, where, at, mid, kOffRoadMargin)) continue;
            // Half the width of the crossing, measured from the mover's own position, so the
            // default covers 18 from side to side.
            const float across = m.value("across", 9.0f); // m either side of the road position
            roads::RoadPosition a = at, b = at;
            a.lane = b.lane = 0;
            double c = 0, w = 0;
            // The end points are given on lane 0, so the lane centre's offset has to be added to
            // keep the crossing around the given position. With a centre at -1.75, t = 0 and
            // across = 9 they lie at -10.75 and 7.25. For lane 0 the offset stays 0.
            if (at.lane != 0) roads::RoadNetwork::lane_centre(*net->road(at.road), at.s, at.lane, c, w);
            a.t = c + at.t - across, b.t = c + at.t + across;
            roads::Pose pa, pb;
            if (!r.pose(a, where, pa) || !r.pose(b, where, pb)) continue;
            const std::string id = r.next_id(kind);
            // The path is an object of its own beside the mover, not a child, so its points do not
            // hang on the thing that moves along them. The mover finds it by id and is placed at
            // p0.
            Json path = Json::object();
            path["name"] = "Path";
            path["children"] = Json::array({{{"name", "p0"}, {"position", {pa.position.x, pa.position.y, pa.position.z}}},
                                            {{"name", "p1"}, {"position", {pb.position.x, pb.position.y, pb.position.z}}}});
            path["id"] = id + "_path";
            children.push_back(std::move(path));
            Json o;
            o["name"] = kind == "car" ? "ScriptedCar" : "Cyclist";
            o["tag"] = kind == "car" ? "car" : "bi_cycle";
            o["position"] = {pa.position.x, pa.position.y, pa.position.z};
            const bool car = kind == "car";
            o["components"]["RigidBody"] = {{"is_kinematic", true}, {"mass", car ? 1200 : 90}};
            o["components"]["BoxCollider"] = {{"size", car ? Json{1.8, 1.4, 4.2} : Json{0.6, 1.6, 1.8}}, {"center", {0, car ? 0.7 : 0.8, 0}}};
            o["components"]["PathMover"] = {{"path_root", "@/" + id + "_path"}, {"speed", m.value("speed", car ? 4.0 : 3.0)}};
            o["components"]["Animator"] = Json::object();
            o["components"][car ? "car_AI" : "bicycle_AI"] = Json::object();
            o["children"] = Json::array({{{"name", "body"},
                                          {"position", {0, car ? 0.7 : 0.8, 0}},
                                          {"scale", car ? Json{1.8, 1.4, 4.2} : Json{0.6, 1.6, 1.8}},
                                          {"components", {{"MeshRenderer", {{"mesh", "box"}, {"color", car ? "#d07020" : "#20a040"}}}}}}});
            children.push_back(std::move(o));
        }

    // Everything above has had its chance to report. From here on the level is known to be good
    // and only the route component is still to be filled in.
    if (problems.size() != before) return std::nullopt;
    Json route_path = Json::array();
    for (Vec3 p : path)
        route_path.push_back({p.x, p.y, p.z});
    // A free drive without checkpoints has no goals, so it gets neither a goals list nor a guide
    // target.
    if (!goal_refs.empty()) {
        // What the guide arrow turns to (the only object of the level tagged for it); the route moves it
        // from goal to goal.
        const std::string gid = r.next_id("guide_target");
        Json g;
        g["name"] = "GuideTarget";
        g["id"] = gid;
        g["tag"] = "parking_spot";
        children.insert(children.begin(), std::move(g));
        components["level_route"]["goals"] = goal_refs;
        components["level_route"]["guide_target"] = "@/" + gid;
    }
    if (in_lot) {
        Json clear = Json::array();
        for (auto& c : lot.clear) {
            roads::Pose cp;
            // Asks the network directly, without the Resolver's problem label, because the check
            // for problems is already behind. A point without a pose is simply left out.
            if (net->pose(c, cp)) clear.push_back({cp.position.x, cp.position.y, cp.position.z});
        }
        components["level_route"]["keep_clear"] = clear;
    }
    // Moved, not copied: a route's path is a few thousand points, and the level a few hundred objects.
    Json& route = components["level_route"];
    // route refers into components, so all of its fields must be set before components is moved
    // into out.
    route["path"] = std::move(route_path);
    route["reverse_from"] = reverse_from;
    route["loop"] = loop;
    route["cruise_kmh"] = level.value("cruise_kmh", 45.0);
    route["goal"] = level.value("goal", std::string());
    Json out;
    out["components"] = std::move(components);
    out["children"] = std::move(children);
    return out;
}

} // namespace

// The reads above take a key's value with a default, which throws when the key holds another kind of
// value ("world": {} for a place name): such a template is refused like any other broken one.
std::optional<Json> resolve_level(const Json& level, const std::string& label, const std::string& content_dir,
                                  std::vector<std::string>& problems) {
    try {
        return resolve_checked(level, label, content_dir, problems);
    } catch (const Json::exception& e) {
        // The library's text starts with a tag such as "[json.exception.type_error.302] ". It is
        // cut off up to and including the bracket and space, leaving "type must be string, but is
        // object". A text without that tag is kept whole.
        std::string what = e.what();
        if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string::npos)
            what.erase(0, end + 2);
        // Problems found before the exception stay in the list, so the user sees them along with
        // this one.
        problems.push_back(label + ": a value of the wrong kind (" + what + ")");
        return std::nullopt;
    }
}

// Gives the finished document for a named template, or null with the reasons added to problems.
// The document is const and shared between callers through the cache, so a caller that wants to
// change it needs its own copy.
std::shared_ptr<const Json> expand_level(const std::string& name, const std::string& content_dir,
                                         std::vector<std::string>& problems) {
    const std::string label = "levels/" + name + ".json";
    // The empty check must come first, as front() on an empty string is undefined. Any ".." is
    // refused, even inside a word such as "a..b", while a slash further in is allowed, so
    // "city/01" reaches a subfolder.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
        problems.push_back(label + ": not a level name");
        return nullptr;
    }
    std::ifstream in(content_dir + "/levels/" + name + ".json");
    if (!in) {
        problems.push_back(label + ": no such level template");
        return nullptr;
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. The file is read even when the result is cached, which is how an edited
    // template is noticed.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // What a template resolves to hangs on its text and its place's road network, which the process
    // reads once; so the text is the key.
    struct Resolved {
        // The whole text is kept, so a match is exact.
        std::string text;
        std::shared_ptr<const Json> doc;
    };
    static std::mutex mutex;
    static std::map<std::string, Resolved> resolved;
    // There is one entry per template path. An edited text replaces the old entry and does not add
    // another.
    const std::string key = content_dir + "/levels/" + name;
    {
        // The lock covers the lookup only, and parsing and resolving run without it. Two threads
        // may therefore resolve the same template at once; the later one overwrites the entry, and
        // both hold a usable document.
        std::lock_guard lock(mutex);
        if (auto it = resolved.find(key); it != resolved.end() && it->second.text == text)
            return it->second.doc;
    }
    std::string error;
    Json doc = eng::parse_json_checked(text, error);
    if (doc.is_discarded()) {
        problems.push_back(label + ": malformed JSON: " + error);
        return nullptr;
    }
    const std::size_t before = problems.size();
    std::optional<Json> out = resolve_level(doc, label, content_dir, problems);
    // A failed template is not cached, so asking for it again reports its problems again.
    if (!out || problems.size() != before) return nullptr;
    auto shared = std::make_shared<const Json>(std::move(*out));
    std::lock_guard lock(mutex);
    // text is moved away here and must not be used afterwards. Callers still holding a replaced
    // document keep it alive through their own shared pointer.
    resolved[key] = {std::move(text), shared};
    return shared;
}

} // namespace course
