#include "platform/traffic/traffic_system.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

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

constexpr float kStandFraction = 0.05f; // of the slowing room left
int g_spawned = 0;                      // makes the spawned cars' names unique within the process

} // namespace

void TrafficGroup::start() {
    started_ = true;
    spawn_cars();
}

void TrafficGroup::on_enable() {
    // The first spawn waits for start; a group switched back on later brings its cars back.
    if (started_ && cars_.empty()) spawn_cars();
}

void TrafficGroup::on_disable() {
    remove_cars();
}

void TrafficGroup::spawn_cars() {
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
        std::string name = "traffic_car_" + std::to_string(++g_spawned);
        Json doc = {{"objects", Json::array({{{"prefab", car_prefab}, {"name", name}}})}};
        Object* car = nullptr;
        if (!car_prefab.empty() && world().instantiate(doc, "traffic:" + car_prefab).empty())
            car = world().find_by_name(name);
        if (!car) car = make_plain_car(world(), name);
        car->set_position(pos);
        Vec3 dir = pts[next] - pos;
        if (dir.length_sq() > 1e-6f) car->set_rotation(Quat::look_rotation(dir));
        if (auto* tc = car->get_component<TrafficCar>()) {
            tc->lane = pts;
            tc->target = next;
            tc->cruise_speed = lane_speed;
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
}

void TrafficGroup::describe(Describe<TrafficGroup>& d) {
    d.field("lanes", &TrafficGroup::lanes).field("lane_speed", &TrafficGroup::lane_speed);
    d.field("car_prefab", &TrafficGroup::car_prefab).field("spacing", &TrafficGroup::spacing);
}

void TrafficCar::fixed_update() {
    if (lane.size() < 2) return;
    float dt = world().time().fixed_delta;
    Object& o = object();
    Vec3 fwd = o.forward();
    // What is ahead: other traffic, the player's car, any solid obstacle.
    RaycastQuery q;
    q.origin = o.position() + Vec3::up() * ray_height + fwd * front_offset;
    q.direction = fwd;
    q.max_distance = look_ahead;
    q.ignore = &o;
    RaycastHit hit;
    float want = cruise_speed;
    blocked_ = false;
    if (raycast(q, hit)) {
        float room = look_ahead - stop_distance;
        float f = room > 0 ? std::clamp((hit.distance - stop_distance) / room, 0.0f, 1.0f) : 0.0f;
        want = cruise_speed * f;
        // Close to the gap the crawl would never end: stand.
        blocked_ = f < kStandFraction;
    }
    speed_ = want < speed_ ? std::max(want, speed_ - deceleration * dt)
                           : std::min(want, speed_ + acceleration * dt);
    if (blocked_) speed_ = 0;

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
        Quat want_rot = Quat::look_rotation(heading);
        o.set_rotation(slerp(o.rotation(), want_rot, std::min(1.0f, 6.0f * dt)));
    }
}

void TrafficCar::describe(Describe<TrafficCar>& d) {
    d.field("cruise_speed", &TrafficCar::cruise_speed).field("acceleration", &TrafficCar::acceleration);
    d.field("deceleration", &TrafficCar::deceleration).field("look_ahead", &TrafficCar::look_ahead);
    d.field("stop_distance", &TrafficCar::stop_distance).field("ray_height", &TrafficCar::ray_height);
    d.field("front_offset", &TrafficCar::front_offset);
}

} // namespace eng
