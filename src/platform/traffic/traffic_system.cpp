#include "platform/traffic/traffic_system.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/pathmove/path_mover.h"
#include "platform/physics/physics.h"
#include "platform/roads/road_network.h"
#include "platform/roads/road_world.h"
#include "platform/traffic/look_ahead.h"

namespace eng {

int TrafficSystem::vehicle_count = TrafficSystem::kDefaultVehicleCount;

namespace {

std::vector<Vec3> lane_points(const Object& lane) {
    std::vector<Vec3> pts;
    for (Object* c : lane.children())
        pts.push_back(c->position());
    return pts;
}

// A car built in code when the template is missing, so traffic still works (and is seen) without it.
Object* make_plain_car(World& w, const std::string& name) {
    Object* car = w.create_object(name);
    car->set_tag("car");
    auto* rb = car->add_component<RigidBody>();
    rb->is_kinematic = true;
    auto* box = car->add_component<BoxCollider>();
    box->size = {1.8f, 1.4f, 4.2f};
    box->set_center({0, 0.7f, 0});
    car->add_component<MeshRenderer>()->mesh = "box";
    car->add_component<TrafficCar>();
    return car;
}

constexpr float kStandFraction = 0.05f;  // of the slowing room left
int g_spawned = 0;                       // makes the spawned cars' names unique within the process
constexpr float kLaneSpeedShare = 0.75f; // of the road's limit that traffic drives at
constexpr float kMinSpawnLane = 30;      // m: lanes shorter than this get no car at the start
constexpr float kPlayerClearance = 45;   // m kept free of spawned cars round the player's car
constexpr float kStopGap = 0.5f;         // m between the front bumper and the stop line when halted
constexpr const char* kPlayerTag = "my_Player";
constexpr float kPlayerLength = 5;     // m, about the player's car's length
constexpr int kPlayerSearchSteps = 50; // steps between two searches for the player's car while it is missing

// Position and direction at `along` metres on a polyline (clamped to its ends).
void point_on(const std::vector<Vec3>& pts, float along, Vec3& pos, Vec3& dir) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
        float len = distance(pts[i - 1], pts[i]);
        if (along <= len || i + 1 == pts.size()) {
            float u = len > 0 ? std::clamp(along / len, 0.0f, 1.0f) : 0;
            pos = lerp(pts[i - 1], pts[i], u);
            dir = (pts[i] - pts[i - 1]).normalized();
            return;
        }
        along -= len;
    }
    pos = pts.empty() ? Vec3{} : pts.front();
}

std::uint32_t next_choice(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

} // namespace

void TrafficGroup::start() {
    started_ = true;
    spawn_cars();
}

bool TrafficGroup::place_may_have_come() const {
    return RoadWorld::changes() != place_changes_ || road_world.raw() != place_object_ ||
           road_world.life().get() != place_life_ || (place_ && !place_->enabled());
}

void TrafficGroup::update() {
    // A place loads when its environment is switched on, which may come after this group started. The
    // places of the environments not driven in stay off the whole level: while nothing came of the one
    // this group waits for, it is not looked at again.
    if (started_ && !spawned_ && place_may_have_come()) {
        place_changes_ = RoadWorld::changes();
        place_object_ = road_world.raw();
        place_life_ = road_world.life().get();
        const Object* o = road_world.get();
        place_ = o ? o->get_component<RoadWorld>() : nullptr;
        if (o && network()) spawn_cars();
    }
    // Once its cars are out the group has nothing to look at each frame until they are taken off.
    if (spawned_) rest_update();
}

void TrafficGroup::on_enable() {
    // The first spawn waits for start; a group switched back on later brings its cars back.
    if (started_ && cars_.empty()) spawn_cars();
}

const roads::RoadNetwork* TrafficGroup::network() const {
    Object* o = road_world.get();
    if (!o || !o->active_in_hierarchy()) return nullptr;
    auto* rw = o->get_component<RoadWorld>();
    return rw && rw->loaded() ? rw->network() : nullptr;
}

Object* TrafficGroup::make_car(Vec3 pos, Vec3 dir) {
    std::string name = "traffic_car_" + std::to_string(++g_spawned);
    Json doc = {{"objects", Json::array({{{"prefab", car_prefab}, {"name", name}}})}};
    Object* car = nullptr;
    if (!car_prefab.empty() && world().instantiate(doc, "traffic:" + car_prefab).empty())
        car = world().find_by_name(name);
    if (!car) car = make_plain_car(world(), name);
    car->set_position(pos);
    if (dir.length_sq() > 1e-6f) car->set_rotation(Quat::look_rotation(dir));
    return car;
}

void TrafficGroup::spawn_on_network(const roads::RoadNetwork& net) {
    const auto& lanes_all = net.traffic_lanes();
    std::vector<int> open;
    Object* player = world().find_with_tag(kPlayerTag);
    for (int i = 0; i < int(lanes_all.size()); ++i) {
        const auto& l = lanes_all[i];
        if (l.in_junction || l.next.empty() || l.length() < kMinSpawnLane) continue;
        Vec3 mid = l.points[l.points.size() / 2];
        if (player && distance(mid, player->position()) < kPlayerClearance) continue;
        open.push_back(i);
    }
    if (open.empty()) {
        log_line("traffic: group '" + object().name() + "': no lane of " + net.name() + " is free for cars");
        return;
    }
    int count = std::max(0, TrafficSystem::vehicle_count);
    // Spread over the lanes: a stride prime to the lane count visits each lane once before repeating.
    int stride = int(open.size()) > 7 ? 7 : 1;
    while (int(open.size()) % stride == 0 && stride > 1)
        --stride;
    for (int i = 0; i < count; ++i) {
        int li = open[std::size_t(i * stride) % open.size()];
        const auto& l = lanes_all[li];
        int round = i / int(open.size());
        float along = std::fmod(l.length() * 0.5f + float(round) * spacing, std::max(1.0f, l.length() - 5));
        Vec3 pos, dir{0, 0, 1};
        point_on(l.points, along, pos, dir);
        Object* car = make_car(pos, dir);
        if (auto* tc = car->get_component<TrafficCar>()) {
            tc->network = &net;
            tc->network_lane = li;
            tc->along = along;
            tc->choice_seed = 7919u * std::uint32_t(i + 1) + std::uint32_t(li);
            tc->look_phase = i;
            tc->cruise_speed = lane_speed;
        }
        cars_.push_back(car->handle());
    }
}

void TrafficGroup::on_disable() {
    remove_cars();
}

void TrafficGroup::spawn_cars() {
    if (road_world) {
        // Cars come when the place has loaded (see update).
        if (const roads::RoadNetwork* net = network()) {
            spawned_ = true;
            spawn_on_network(*net);
        }
        return;
    }
    spawned_ = true;
    std::vector<std::vector<Vec3>> paths;
    for (auto& h : lanes)
        if (h && h->children().size() >= 2) paths.push_back(lane_points(*h));
    if (paths.empty()) {
        log_line("traffic: group '" + object().name() + "' has no lane with two points; no cars");
        return;
    }
    int count = std::max(0, TrafficSystem::vehicle_count);
    for (int i = 0; i < count; ++i) {
        const auto& pts = paths[i % paths.size()];
        float along = float(i / int(paths.size())) * spacing;
        // Walk the loop of points to the car's place.
        int seg = 0;
        Vec3 pos = pts[0];
        for (int guard = 0; guard < 10000; ++guard) {
            Vec3 a = pts[seg], b = pts[(seg + 1) % pts.size()];
            float len = distance(a, b);
            if (along <= len || len <= 0) {
                pos = len > 0 ? lerp(a, b, along / len) : a;
                break;
            }
            along -= len;
            seg = (seg + 1) % int(pts.size());
        }
        int next = (seg + 1) % int(pts.size());
        Object* car = make_car(pos, pts[next] - pos);
        if (auto* tc = car->get_component<TrafficCar>()) {
            tc->lane = pts;
            tc->target = next;
            tc->cruise_speed = lane_speed;
            tc->look_phase = i;
        }
        cars_.push_back(car->handle());
    }
}

void TrafficGroup::remove_cars() {
    for (auto& h : cars_)
        if (Object* car = h.get()) {
            car->set_active(false); // off the road now; gone at the end of the frame
            world().destroy(car);
        }
    cars_.clear();
    spawned_ = false;
    // To bring them back once its place is on, looked at afresh.
    place_changes_ = ~std::uint64_t(0);
    wake_update();
}

void TrafficGroup::describe(Describe<TrafficGroup>& d) {
    d.field("road_world", &TrafficGroup::road_world);
    d.field("lanes", &TrafficGroup::lanes).field("lane_speed", &TrafficGroup::lane_speed);
    d.field("car_prefab", &TrafficGroup::car_prefab).field("spacing", &TrafficGroup::spacing);
}

void TrafficCar::look_ahead_now(float until_next) {
    Object& o = object();
    const Vec3 fwd = o.rotation() * Vec3::forward();
    RaycastQuery q;
    q.origin = o.position() + Vec3::up() * ray_height + fwd * front_offset;
    q.direction = fwd;
    q.max_distance = traffic_look::ray_length(look_ahead, speed_, acceleration, until_next);
    q.ignore = &o;
    // What can stand in a lane is a body or a solid prop; the road under the car and the buildings
    // beside it are meshes, and on a hill the level ray would meet the road rising ahead.
    q.hit_meshes = false;
    q.surroundings = &surroundings_;
    RaycastHit hit;
    seen_ = raycast(q, hit);
    seen_gap_ = seen_ ? hit.distance : 0;
    looked_ = true;
    ++looks_;
}

inline bool TrafficCar::within_reach(const Object& other, Vec3 from) const {
    if (!other.active_in_hierarchy()) return false;
    const Vec3 to = other.position() - from;
    const float reach = look_ahead + front_offset + kPlayerLength;
    return to.length_sq() <= reach * reach && dot(to, object().rotation() * Vec3::forward()) > -kPlayerLength;
}

void TrafficCar::find_movers() {
    movers_seen_ = PathMover::comings();
    movers_.clear();
    for (PathMover* m : object().world().find_components<PathMover>())
        movers_.push_back(m->object().handle());
    has_movers_ = !movers_.empty();
}

Object* TrafficCar::find_player() {
    if (player_search_ > 0) {
        --player_search_;
        return nullptr;
    }
    player_search_ = kPlayerSearchSteps;
    Object* p = object().world().find_with_tag(kPlayerTag);
    if (p) player_ = p->handle();
    return p;
}

inline bool TrafficCar::road_user_near() {
    // The road users carried along paths come with the level's events: looked for again when one came.
    if (PathMover::comings() != movers_seen_) find_movers();
    const Vec3 from = object().position();
    if (has_movers_)
        for (const Handle<Object>& h : movers_)
            if (const Object* m = h.get(); m && within_reach(*m, from)) return true;
    Object* p = player_.get();
    if (!p && !(p = find_player())) return false;
    return within_reach(*p, from);
}

inline float TrafficCar::ahead_limit(float want, float dt) {
    if (look_every != round_of_ || dt != round_step_) {
        round_of_ = look_every, round_step_ = dt;
        round_ = traffic_look::steps_per_look(look_every, dt);
        countdown_ = std::min(countdown_, round_);
    }
    const float until_next = float(round_) * dt;
    bool due = !looked_ || blocked_;
    if (!looked_) {
        // The first look is at once; from there on each car of a group keeps its own step of a round.
        countdown_ = traffic_look::first_countdown(look_phase, round_);
    } else if (--countdown_ <= 0) {
        due = true;
        countdown_ = round_;
    }
    // Near: within what the car needs to stop from its speed, plus what it drives until its next look.
    // There it looks every step, so it goes on as soon as the way clears and meets anything that came
    // closer than it drove; standing behind something it looks every step too.
    if (!due && seen_)
        due = seen_gap_ <= traffic_look::near_gap(speed_, deceleration, stop_distance, until_next);
    // The player's car can pull out right in front at any step, and a pedestrian or a cyclist on its
    // path can step into the lane: while one is within reach ahead or beside, a look every step.
    if (!due) due = road_user_near();
    if (due) look_ahead_now(until_next);
    blocked_ = false;
    // Between looks what was seen is taken to stand where it stood: nearer by every metre driven, never
    // further off, so the car slows for it as early as a fresh look would have, or earlier.
    if (seen_ && seen_gap_ <= look_ahead) {
        float room = look_ahead - stop_distance;
        float f = room > 0 ? std::clamp((seen_gap_ - stop_distance) / room, 0.0f, 1.0f) : 0.0f;
        want *= f;
        blocked_ = f < kStandFraction;
    }
    return want;
}

inline void TrafficCar::approach(float want, float dt) {
    speed_ = want < speed_ ? std::max(want, speed_ - deceleration * dt)
                           : std::min(want, speed_ + acceleration * dt);
    // Close to the gap the crawl would never end: stand.
    if (blocked_) speed_ = 0;
}

bool TrafficCar::enter_lane() {
    const auto& lanes_all = network->traffic_lanes();
    if (network_lane < 0 || network_lane >= int(lanes_all.size())) return false;
    const roads::TrafficLane& l = lanes_all[std::size_t(network_lane)];
    lane_network_ = network;
    lane_index_ = network_lane;
    lane_points_ = l.points.data();
    lane_point_count_ = std::uint32_t(l.points.size());
    lane_short_ = lane_point_count_ < 2;
    lane_length_ = l.length();
    lane_speed_ = l.speed;
    lane_stop_at_ = l.stop_at;
    lane_in_junction_ = l.in_junction;
    segment_ = 1;
    segment_start_ = 0;
    segment_length_ = -1;
    turn_known_ = false;
    return true;
}

void TrafficCar::measure_segment() {
    const Vec3 was = segment_dir_;
    segment_from_ = lane_points_[segment_ - 1];
    const Vec3 d = lane_points_[segment_] - segment_from_;
    segment_length_ = d.length();
    segment_dir_ = d.normalized();
    // Along a straight road one stretch mostly has the last one's heading to the last bit, and so the
    // very rotation worked out for it.
    if (!(segment_dir_ == was)) turn_known_ = false;
}

inline void TrafficCar::place_on_lane(Vec3& pos, Vec3& dir) {
    if (lane_short_) {
        pos = lane_point_count_ ? lane_points_[0] : Vec3{};
        return;
    }
    // `segment_` stays below the point count: taking up a lane starts it at 1 and the walk below ends
    // at the lane's last point. Only `along` set back by hand takes the car back to the lane's start.
    if (along < segment_start_) segment_ = 1, segment_start_ = 0, segment_length_ = -1;
    if (segment_length_ < 0) measure_segment();
    while (along - segment_start_ > segment_length_ && segment_ + 1 < lane_point_count_) {
        segment_start_ += segment_length_;
        ++segment_;
        measure_segment();
    }
    // A stretch is crossed in many steps: each of them only goes on along its heading.
    pos = segment_from_ + segment_dir_ * std::clamp(along - segment_start_, 0.0f, segment_length_);
    dir = segment_dir_;
}

void TrafficCar::follow_network(float dt) {
    if ((network_lane != lane_index_ || network != lane_network_) && !enter_lane()) return;
    float want = lane_speed_ > 0 ? std::min(cruise_speed * 2, lane_speed_ * kLaneSpeedShare) : cruise_speed;
    if (lane_in_junction_) want = std::min(want, lane_speed_);
    // A stop line ahead on this lane: brake to stand with the bumper at it, wait, then go on.
    if (lane_stop_at_ >= 0 && !stop_done_) {
        float to_line = lane_stop_at_ - kStopGap - front_offset - along;
        if (to_line <= 0.3f) {
            want = 0;
            if (speed_ < 0.3f) {
                speed_ = 0;
                waited_ += dt;
                if (waited_ >= stop_wait) stop_done_ = true;
            }
        } else {
            // Far from the line the room to brake in is more than the speed wanted needs: no root to take.
            const float room = 2 * deceleration * 0.6f * to_line;
            if (!(room >= want * want * 1.001f)) want = std::min(want, std::sqrt(room));
        }
    }
    approach(ahead_limit(want, dt), dt);
    along += speed_ * dt;
    drove(speed_ * dt);
    // On to the next lane: straight on, or a turn, picked from where this lane leads.
    for (int guard = 0; guard < 4 && along > lane_length_; ++guard) {
        const std::vector<int>& next = network->traffic_lanes()[std::size_t(lane_index_)].next;
        if (next.empty()) {
            along = lane_length_;
            speed_ = 0;
            break;
        }
        const float left = along - lane_length_;
        network_lane = next[next_choice(choice_seed) % next.size()];
        if (!enter_lane()) return;
        along = left;
        stop_done_ = false;
        waited_ = 0;
        ++lanes_driven_;
    }
    Vec3 pos, dir{0, 0, 1};
    place_on_lane(pos, dir);
    // The lane's points were read when the car came onto it, long enough ago that the next one is back
    // in memory: fetched a step before the car reaches it, it is at hand when the car does.
    if (along + 2 * speed_ * dt >= segment_start_ + segment_length_ && segment_ + 1 < lane_point_count_)
        __builtin_prefetch(lane_points_ + segment_ + 1);
    Object& o = object();
    // Standing, it is where it was: no pose to hand on to the physics world.
    if (!(o.position() == pos)) o.set_position(pos);
    if (dir.length_sq() > 0) {
        if (!turn_known_) turn_known_ = true, turn_ = Quat::look_rotation(dir);
        // Turned as far as a float can tell: nothing left to turn until the next stretch.
        Quat now = o.rotation();
        const float d = now.w * turn_.w + now.x * turn_.x + now.y * turn_.y + now.z * turn_.z;
        if (std::fabs(d) < 1.0f) {
            // Read again, whole, rather than put together from the parts read above: that would go
            // through memory, which stalls every step of every car for the seldom turn.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            now = o.rotation();
            // One stretch of lane turns from the last by a few degrees, where blending the two and
            // scaling back to unit length (which setting the rotation does) turns as evenly as
            // interpolating the angle would.
            const float t = std::min(1.0f, 8.0f * dt), k = d < 0 ? -t : t;
            o.set_rotation({now.w + (k * turn_.w - t * now.w), now.x + (k * turn_.x - t * now.x),
                            now.y + (k * turn_.y - t * now.y), now.z + (k * turn_.z - t * now.z)});
        }
    }
}

void TrafficCar::fixed_update() {
    const float dt = world().time().fixed_delta;
    if (network) {
        follow_network(dt);
        return;
    }
    if (lane.size() < 2) return;
    Object& o = object();
    Vec3 fwd = o.forward();
    // What is ahead: other traffic, the player's car, any solid obstacle.
    approach(ahead_limit(cruise_speed, dt), dt);
    drove(speed_ * dt);

    float budget = speed_ * dt;
    Vec3 pos = o.position();
    Vec3 heading = fwd;
    for (int guard = 0; budget > 0 && guard < int(lane.size()) + 1; ++guard) {
        if (target < 0 || target >= int(lane.size())) target = 0;
        Vec3 to = lane[target] - pos;
        float d = to.length();
        if (d > 1e-5f) heading = to / d;
        if (d > budget) {
            pos = pos + to * (budget / d);
            break;
        }
        pos = lane[target];
        budget -= d;
        target = (target + 1) % int(lane.size());
    }
    o.set_position(pos);
    if (heading.length_sq() > 0) {
        if (!heading_known_ || !same_bits(heading, heading_was_))
            heading_known_ = true, heading_was_ = heading, heading_rot_ = Quat::look_rotation(heading);
        const Quat now = o.rotation();
        const float by = std::min(1.0f, 6.0f * dt);
        // The same blend from the same rotation gives what it gave; set again where it already stands,
        // it changes nothing.
        if (by == blend_by_ && same_bits(now, blend_from_) && same_bits(now, blend_gave_) &&
            same_bits(heading_rot_, blend_to_))
            return;
        o.set_rotation(slerp(now, heading_rot_, by));
        blend_by_ = by, blend_from_ = now, blend_to_ = heading_rot_, blend_gave_ = o.rotation();
    }
}

void TrafficCar::describe(Describe<TrafficCar>& d) {
    d.field("cruise_speed", &TrafficCar::cruise_speed).field("acceleration", &TrafficCar::acceleration);
    d.field("deceleration", &TrafficCar::deceleration).field("look_ahead", &TrafficCar::look_ahead);
    d.field("stop_distance", &TrafficCar::stop_distance).field("ray_height", &TrafficCar::ray_height);
    d.field("front_offset", &TrafficCar::front_offset).field("stop_wait", &TrafficCar::stop_wait);
    d.field("look_every", &TrafficCar::look_every);
}

} // namespace eng
