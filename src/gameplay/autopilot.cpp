#include "gameplay/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "course/check_car.h"
#include "course/leve7_parking.h"
#include "course/level_route.h"
#include "course/move_car.h"
#include "course/reverse_parking.h"
#include "course/speed_limit.h"
#include "course/stop.h"
#include "course/win_player.h"
#include "data/keys.h"
#include "gameplay/Timer.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"
#include "platform/pathmove/path_mover.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"

using eng::Vec3;

namespace {

constexpr float kKmh = 3.6f;
constexpr float kFaultSpeedKmh = 65;    // well over the limit of a speed-limit zone
constexpr float kSettleSeconds = 1.5f;  // s after the intro: the engine is stopped and started again in it
constexpr float kCrossTrackGain = 1.2f; // 1/s: how hard the wheel pulls back towards the line per m off it
constexpr float kPi = 3.14159265f;
constexpr float kParkedCorridor = 1.9f; // m from the line within which a parked car is in the way

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}
float dot2(Vec3 a, Vec3 b) {
    return a.x * b.x + a.z * b.z;
}
float len2(Vec3 v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}
Vec3 unit2(Vec3 v) {
    float l = len2(v);
    return l > 1e-6f ? Vec3{v.x / l, 0, v.z / l} : Vec3{0, 0, 1};
}
// The right-hand side of a heading on the ground (y up, z forward, x right).
Vec3 right_of(Vec3 f) {
    return {f.z, 0, -f.x};
}
// Signed angle (rad) from heading a to heading b, positive turning right.
float turn_angle(Vec3 a, Vec3 b) {
    return std::atan2(dot2(b, right_of(a)), dot2(b, a));
}

// A zone's trigger box on the ground: its centre, axes and half extents.
struct Box {
    Vec3 centre, x, z;
    float hx = 0, hz = 0;
    bool contains(Vec3 p, float margin = 0) const {
        Vec3 d = p - centre;
        return std::fabs(dot2(d, x)) <= hx + margin && std::fabs(dot2(d, z)) <= hz + margin;
    }
};

bool box_of(const eng::Object& o, Box& out) {
    auto* c = o.get_component<eng::BoxCollider>();
    if (!c) return false;
    Vec3 sc = o.local_scale();
    for (const eng::Object* p = o.parent(); p; p = p->parent()) {
        Vec3 ps = p->local_scale();
        sc = {sc.x * ps.x, sc.y * ps.y, sc.z * ps.z};
    }
    Vec3 cen = c->center();
    out.centre = o.position() + o.rotation() * Vec3{cen.x * sc.x, cen.y * sc.y, cen.z * sc.z};
    out.x = unit2(o.right());
    out.z = unit2(o.forward());
    out.hx = std::fabs(c->size.x * sc.x) / 2;
    out.hz = std::fabs(c->size.z * sc.z) / 2;
    return true;
}

eng::Button* button_with_op(const std::vector<eng::Button*>& buttons, const std::string& op) {
    for (eng::Button* b : buttons) {
        if (!b->usable()) continue;
        for (auto& binding : b->on_click)
            if (binding.op == op) return b;
    }
    return nullptr;
}

bool shown(const eng::Handle<eng::Object>& o) {
    return o && o->active_in_hierarchy();
}

} // namespace

std::optional<Autopilot::Fault> Autopilot::fault_named(std::string_view name) {
    if (name == "none") return Fault::none;
    if (name == "speeding") return Fault::speeding;
    if (name == "no_stop") return Fault::no_stop;
    if (name == "no_belt") return Fault::no_belt;
    if (name == "no_indicator") return Fault::no_indicator;
    if (name == "hazard") return Fault::hazard;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// The route as the driver reads it

eng::Vec3 Autopilot::direction_ahead(const Leg& leg, float s, int d) {
    // The bends ahead and the indicator look at the line at the same places each frame.
    if (&leg != ahead_leg_ || !(s == ahead_s_)) ahead_leg_ = &leg, ahead_s_ = s, ahead_known_ = 0;
    if (d < 0 || d >= kAheadDirections) return leg.direction_at(s + float(d));
    const std::uint64_t bit = std::uint64_t(1) << d;
    if (!(ahead_known_ & bit))
        ahead_dir_[std::size_t(d)] = leg.direction_at(s + float(d)), ahead_known_ |= bit;
    return ahead_dir_[std::size_t(d)];
}

void Autopilot::read_route(eng::World& world, const level_route& route) {
    route_ = &route;
    scene_generation_ = world.scene_generation();
    legs_.clear();
    const int n = int(route.path.size());
    const int split = route.reverse_from > 0 && route.reverse_from < n - 1 ? route.reverse_from : -1;
    if (split < 0) {
        legs_.push_back(DriveLine::through(route.path, route.loop));
    } else {
        std::vector<Vec3> a(route.path.begin(), route.path.begin() + split + 1);
        std::vector<Vec3> b(route.path.begin() + split, route.path.end());
        legs_.push_back(DriveLine::through(a, false));
        legs_.push_back(DriveLine::through(b, false, true));
    }
    leg_ = 0;
    s_ = 0;
    ahead_leg_ = nullptr; // a new line at the same place in memory: nothing known of it
    done_.clear();
    read_zones(world);
    eng::log_line("autopilot: route of " + std::to_string(route.path.size()) + " points, " +
                  std::to_string(stops_.size()) + " stop lines, " + std::to_string(slow_.size()) +
                  " speed zones, " + std::to_string(bays_.size()) + " bays on the way");
}

void Autopilot::read_zones(eng::World& world) {
    // Where the zones cross the route; bays switched on later are found on the next look.
    stops_.clear(), slow_.clear(), bays_.clear();
    auto spans_of = [&](const eng::Object& o, std::vector<Span>& into) {
        Box box;
        if (!box_of(o, box)) return;
        for (int li = 0; li < int(legs_.size()); ++li) {
            const Leg& leg = legs_[std::size_t(li)];
            float from = -1, to = -1;
            for (std::size_t i = 0; i < leg.p.size(); ++i)
                if (box.contains(leg.p[i])) {
                    if (from < 0) from = float(i) * kStep;
                    to = float(i) * kStep;
                } else if (from >= 0) {
                    into.push_back({li, from, to, &o});
                    from = -1;
                }
            if (from >= 0) into.push_back({li, from, to, &o});
        }
    };
    for (auto* z : world.find_components<stop>())
        spans_of(z->object(), stops_);
    for (auto* z : world.find_components<speed_limit>())
        spans_of(z->object(), slow_);
    for (auto* z : world.find_components<leve7_parking>())
        spans_of(z->object(), bays_);
}

float Autopilot::locate(Vec3 p, float around, float behind, float ahead) const {
    return legs_[std::size_t(leg_)].nearest(p, around, behind, ahead);
}

// ---------------------------------------------------------------------------------------------------
// The interface: what a player taps before and around driving

bool Autopilot::press_once(eng::World& world, const std::string& op) {
    if (buttons_frame_ != frame_) buttons_ = world.find_components<eng::Button>(), buttons_frame_ = frame_;
    if (eng::Button* b = button_with_op(buttons_, op)) {
        b->press();
        return true;
    }
    return false;
}

void Autopilot::press_dashboard(eng::World& world, int kind) {
    for (auto* d : world.find_components<eng::DashboardButton>()) {
        if (d->kind != kind) continue;
        eng::Button* b = d->button ? d->button.get() : d->object().get_component<eng::Button>();
        if (b && b->usable()) return b->press();
        return d->press();
    }
}

void Autopilot::press_interface(eng::World& world) {
    // A player looks at the panels now and then, not every frame.
    if (frame_++ % 6) return;
    if (!skipped_ && press_once(world, "Skip_Btn")) skipped_ = true, phase_ = "intro skipped";
    if (skipped_ && !scheme_chosen_ && press_once(world, "steer_setting")) scheme_chosen_ = true;
    press_once(world, "remove_panel33"); // the lesson's guide panel, once read
    press_once(world, "remove2");
    press_once(world, "remove_panel");
    if (auto* o = world.find_by_name("WelcomeOk"))
        if (auto* b = o->get_component<eng::Button>(); b && b->usable()) b->press();
    // A rating prompt after a milestone level: an honest middle answer.
    if (auto* gm = gameManager::instance.get(); gm && shown(gm->rateUsPanel))
        if (gm->rateUsSTarBtnz.size() >= 3 && gm->rateUsSTarBtnz[2])
            if (auto* b = gm->rateUsSTarBtnz[2]->get_component<eng::Button>(); b && b->usable()) b->press();
}

// ---------------------------------------------------------------------------------------------------
// Driving

void Autopilot::list_road_users(eng::World& world) {
    // Who is on the road: the movers (each once, as the first kind of mover it is), then the parked cars.
    listed_.clear();
    moving_listed_.clear();
    auto add_moving = [&](eng::Object& o) {
        if (std::find(moving_listed_.begin(), moving_listed_.end(), &o) != moving_listed_.end()) return;
        moving_listed_.push_back(&o);
        listed_.push_back({&o, false});
    };
    for (auto* t : world.find_components<eng::TrafficCar>())
        add_moving(t->object());
    for (auto* m : world.find_components<eng::PathMover>())
        add_moving(m->object());
    for (auto* m : world.find_components<move_car>())
        add_moving(m->object());
    std::sort(moving_listed_.begin(), moving_listed_.end());
    for (auto* o : world.find_all_with_tag("standing_cars")) {
        // A lesson's crossing car is tagged as a standing one but moves: already listed as a mover.
        if (std::binary_search(moving_listed_.begin(), moving_listed_.end(), o)) continue;
        listed_.push_back({o, true});
    }
    // The survey that follows makes the handles of users new to the list (or whose old handle is of
    // an object gone since, its place now taken by another).
    surveyed_ = false, relisted_ = true;
    // As a rule the same users come back in the same order, and each keeps what was seen of it.
    bool same = listed_.size() == road_users_.size();
    for (std::size_t i = 0; same && i < listed_.size(); ++i)
        same = road_users_[i].raw == listed_[i].first && road_users_[i].standing == listed_[i].second;
    if (same) return;
    // Otherwise each user listed again keeps what was seen of it, found by the object it is.
    old_road_users_.swap(road_users_);
    road_users_.clear();
    old_by_object_.clear();
    std::size_t cursor = 0; // try the next one first
    for (auto [o, standing] : listed_) {
        RoadUser u{{}, o, standing};
        RoadUser* was = nullptr;
        if (cursor < old_road_users_.size() && old_road_users_[cursor].raw == o) {
            was = &old_road_users_[cursor++];
        } else {
            if (old_by_object_.empty() && !old_road_users_.empty()) {
                for (std::size_t i = 0; i < old_road_users_.size(); ++i)
                    old_by_object_.push_back({old_road_users_[i].raw, i});
                std::sort(old_by_object_.begin(), old_by_object_.end());
            }
            auto it = std::lower_bound(old_by_object_.begin(), old_by_object_.end(),
                                       std::pair<const eng::Object*, std::size_t>{o, 0});
            if (it != old_by_object_.end() && it->first == o)
                was = &old_road_users_[it->second], cursor = it->second + 1;
        }
        if (was) {
            if (was->seen) u.seen = true, u.last = was->last;
            u.who = std::move(was->who);
        }
        road_users_.push_back(std::move(u));
    }
}

void Autopilot::watch_road_users(eng::World& world, float dt, Vec3 here) {
    if (frame_ % 30 == 1 || road_users_.empty()) list_road_users(world);
    const bool survey = !surveyed_ || len2(here - survey_at_) > kSurveySlack;
    if (survey) surveyed_ = true, survey_at_ = here, followed_.clear();
    watched_.clear();
    auto look_at = [&](RoadUser& u) {
        const eng::Object* o = u.who.get();
        if (!o) {
            u.seen = u.near = false;
            return;
        }
        if (!o->active_in_hierarchy()) {
            u.seen = false;
            return;
        }
        Watch w{o, o->position(), {}, u.standing};
        if (u.seen && dt > 0) w.velocity = flat((w.at - u.last) * (1.0f / dt));
        u.seen = true, u.last = w.at;
        watched_.push_back(w);
    };
    if (!survey) {
        for (std::size_t i : followed_)
            look_at(road_users_[i]);
        return;
    }
    for (std::size_t i = 0; i < road_users_.size(); ++i) {
        RoadUser& u = road_users_[i];
        // Just listed, so its object lives: a handle that reads empty is made afresh.
        if (relisted_ && !u.who) u.who = u.raw->handle(), u.seen = false;
        if (u.standing) {
            // Far off now, and parked cars stay put: not looked at until the next survey.
            const eng::Object* o = u.who.get();
            u.near = o && len2(o->position() - here) <= kSurveyReach;
            if (!u.near) continue;
        }
        followed_.push_back(i);
        look_at(u);
    }
    relisted_ = false;
}

float Autopilot::plan_speed(eng::World& world, eng::VehicleController& car, float s, float v) {
    const Leg& leg = legs_[std::size_t(leg_)];
    const float open_road = fault == Fault::speeding ? kFaultSpeedKmh : route_->cruise_kmh;
    const float cruise = (leg.reverse ? kReverseKmh : open_road) / kKmh;
    float target = cruise;
    auto limit_at = [&](float distance, float speed) {
        // Speed now that still allows `speed` after `distance` m at the planned deceleration.
        if (distance <= 0) return std::max(speed, 0.0f);
        return std::sqrt(speed * speed + 2 * kComfortBrake * distance);
    };
    // Bends ahead. Where the whole 56 m ahead is so near straight that even its headings' spread
    // allows more than the target, no bend in it can lower the target.
    float ahead_spread = 0;
    const bool straight_ahead = leg.turn_at_most(s - kStep, s + 55 * kStep, ahead_spread) &&
                                kLateralAccel * 6 / ahead_spread >= target * target * 1.001f;
    if (!leg.reverse && !straight_ahead)
        for (float d = 0; d < 50; d += 2) {
            const int whole = int(d);
            const float further = s + d + 6;
            // A bend that turns less than the line's headings around it cannot lower the target when
            // even their spread would allow more: most of a road is near enough straight for that.
            if (float spread = 0;
                leg.turn_at_most(s + d - kStep, further + kStep, spread) &&
                kLateralAccel * 6 / spread + 2 * kComfortBrake * d >= target * target * 1.001f)
                continue;
            Vec3 a = direction_ahead(leg, s, whole);
            Vec3 b = further == s + float(whole + 6) ? direction_ahead(leg, s, whole + 6)
                                                     : leg.direction_at(further);
            // The angle of a bend is at most its tangent: a bend so gentle that even that would allow
            // more than the target (with room for rounding) cannot lower it, and its angle is not needed.
            const float along = dot2(b, a), across = std::fabs(dot2(b, right_of(a)));
            if (along > 0 && (across == 0 || kLateralAccel * 6 / (across / along) + 2 * kComfortBrake * d >=
                                                 target * target * 1.001f))
                continue;
            float k = std::fabs(turn_angle(a, b)) / 6; // 1/m
            if (k < 1e-4f) continue;
            target = std::min(target, limit_at(d, std::sqrt(kLateralAccel / k)));
        }
    // Speed-limit zones.
    for (auto& z : slow_) {
        if (fault == Fault::speeding) break;
        if (z.leg != leg_ || z.to < s - 3) continue;
        target = std::min(target, limit_at(z.from - 8 - s, kSpeedZoneKmh / kKmh));
    }
    // Stop lines: a full stop in the zone's middle.
    for (auto& z : stops_) {
        if (fault == Fault::no_stop) break;
        if (z.leg != leg_ || done_.count(z.zone)) continue;
        float at = (z.from + z.to) / 2;
        if (at < s - 2) {
            done_.insert(z.zone); // passed it (missed): nothing to gain by going back
            continue;
        }
        float left = at - s;
        target = std::min(target, left < 0.4f ? 0.0f : std::min(limit_at(left - 1, kParkCreep), cruise));
        if (left < 1.5f && std::fabs(v) < 0.1f) {
            hold_for_ += world.time().delta;
            if (hold_for_ > kStopWait) done_.insert(z.zone), hold_for_ = 0;
        }
        phase_ = "stopping at a stop line";
        break;
    }
    // Intermediate bays: stand in them until their bar is full.
    for (auto& z : bays_) {
        if (z.leg != leg_ || done_.count(z.zone)) continue;
        float at = (z.from + z.to) / 2;
        if (at < s - 3) {
            done_.insert(z.zone);
            continue;
        }
        float left = at - s;
        target = std::min(target, left < 0.3f ? 0.0f : std::min(limit_at(left - 1, kParkCreep), cruise));
        // Done once its bar shows full.
        if (auto* b = z.zone->get_component<leve7_parking>())
            if (b->fill_parking && shown(b->fill_parent) && b->fill_parking->fill_amount() >= 1)
                done_.insert(z.zone);
        phase_ = "parking in a bay on the way";
        break;
    }
    // The end of the leg: the bay, the turning point before backing up, or the end of the road.
    if (!leg.loop) {
        float left = leg.length() - s;
        target = std::min(target, left < 0.25f ? 0.0f : std::min(limit_at(left - 1.5f, kParkCreep), cruise));
    }
    // Road users in the way: in the lane ahead now, or crossing it before the car would be past.
    const Vec3 here = car.object().position();
    // A parked car is in the way only within kParkedCorridor of the line where `locate` can put it
    // (from 3 m behind to 41 m ahead); most of those near the car stand along a kerb well off it, and
    // boxes round that stretch of the line pass over them without the search. The boxes are grown a
    // little more than the corridor, so rounding never decides.
    LineBounds line_bounds;
    bool bounded = false, tried = false;
    auto off_the_line = [&](Vec3 at) {
        if (!tried) tried = true, bounded = line_bounds.make(leg, s - 3, s + 41, kParkedCorridor + 0.05f);
        return bounded && line_bounds.apart(at);
    };
    for (auto& w : watched_) {
        if (fault == Fault::hazard) break; // keeps going whatever is in the way
        if (w.who == &car.object() || len2(w.at - here) > kWatchReach) continue;
        if (w.standing_car && off_the_line(w.at)) continue;
        float sq = locate(w.at, s, 2, 40);
        if (sq <= s + 0.5f) continue;
        const Vec3 on_path = leg.point_at(sq);
        const Vec3 off = flat(w.at) - on_path;
        const float lateral = len2(off);
        const float corridor = w.standing_car ? kParkedCorridor : kCorridor;
        bool blocking = lateral <= corridor;
        if (!blocking && !w.standing_car && lateral > 0.1f) {
            const float closing = -dot2(w.velocity, off * (1.0f / lateral)); // m/s towards the lane
            if (closing > 0.2f) {
                const float arrives = (lateral - corridor) / closing;
                const float passed = (sq - s + 6) / std::max(std::fabs(v), 2.0f) + 1.5f;
                blocking = arrives < passed;
            }
        }
        if (!blocking) continue;
        const float gap = sq - s - 4.5f - kFollowGap * (lateral <= corridor ? 1.0f : 0.6f);
        const float along = dot2(w.velocity, leg.direction_at(sq));
        const float keep = lateral <= corridor && along > 0.5f ? along : 0.0f; // follow a car going our way
        target = std::min(target, gap <= 0 ? 0.0f : limit_at(gap, keep));
        if (target < 0.5f) phase_ = "waiting for a road user";
    }
    return target;
}

void Autopilot::steer(eng::VehicleController& car, float s, float v, float dt) {
    const Leg& leg = legs_[std::size_t(leg_)];
    eng::Object& o = car.object();
    const Vec3 fwd = unit2(o.forward());
    const Vec3 right = right_of(fwd);
    const float half_base = 1.3f; // m, the wheels' distance from the car's middle
    float steer = 0;
    if (!leg.reverse) {
        Vec3 rear = flat(o.position()) - fwd * half_base;
        float look = std::clamp(2.5f + 0.7f * std::fabs(v), 4.0f, 12.0f);
        Vec3 d = leg.point_at(s + look) - rear;
        float alpha = std::atan2(dot2(d, right), dot2(d, fwd));
        float ld = std::max(len2(d), 1.0f);
        float delta = std::atan(2 * 2 * half_base * std::sin(alpha) / ld);
        // Pure pursuit alone lets the car run wide out of a bend; the front axle's distance from the line
        // pulls it back (positive: right of the line).
        Vec3 front = flat(o.position()) + fwd * half_base;
        float sf = locate(front, s + half_base, 3, 6);
        float off = dot2(front - leg.point_at(sf), right_of(leg.direction_at(sf)));
        delta -= std::atan(kCrossTrackGain * off / (1 + std::fabs(v)));
        steer = delta * 180 / kPi / car.maxSteerAngle;
    } else {
        // Backing up: the rear leads; the wheel turned right swings the rear to the right.
        Vec3 rear = flat(o.position()) - fwd * half_base;
        Vec3 d = leg.point_at(s + 3.5f) - rear;
        float alpha = std::atan2(dot2(d, right), dot2(d, fwd * -1.0f));
        float ld = std::max(len2(d), 1.0f);
        float delta = std::atan(2 * 2 * half_base * std::sin(alpha) / ld);
        steer = delta * 180 / kPi / car.maxSteerAngle;
    }
    if (fault == Fault::hazard && !leg.reverse) {
        // Heads for the nearest parked car ahead, as a driver who has not seen it would.
        float nearest = 30;
        for (auto& w : watched_) {
            Vec3 d = flat(w.at) - flat(o.position());
            if (!w.standing_car || w.who == &o || len2(d) > nearest || dot2(d, fwd) < 3) continue;
            nearest = len2(d);
            steer = std::atan2(dot2(d, right), dot2(d, fwd)) * 180 / kPi / car.maxSteerAngle * 2;
        }
    }
    steer = std::clamp(steer, -1.0f, 1.0f);
    using M = eng::IndicatorMode;
    if (unsignalled_ != 0 && yank_ >= 0 && steer * float(unsignalled_) > 0.3f) {
        // The unsignalled turn is taken the way a player on the touch buttons takes it: at full lock,
        // only until the wheel is there.
        steer = float(unsignalled_);
        if (std::fabs(car.steeringInput) > 0.95f) yank_ += dt;
        if (yank_ > 0.15f) yank_ = -1; // done: back to the careful wheel
        eng::VehicleController::input().steering_wheel = steer;
        eng::VehicleController::input().steer_left = eng::VehicleController::input().steer_right = false;
        return;
    }
    // Full lock is what a turn rule judges: only with the matching indicator on.
    if (steer > kNoSignalLock && car.indicatorMode != M::Right) steer = kNoSignalLock;
    if (steer < -kNoSignalLock && car.indicatorMode != M::Left) steer = -kNoSignalLock;
    eng::VehicleController::input().steering_wheel = steer;
    eng::VehicleController::input().steer_left = eng::VehicleController::input().steer_right = false;
}

void Autopilot::signal(eng::World& world, eng::VehicleController& car, float s) {
    const Leg& leg = legs_[std::size_t(leg_)];
    signal_wait_ = std::max(0.0f, signal_wait_ - world.time().delta);
    int want = 0;
    if (!leg.reverse) {
        Vec3 now = direction_ahead(leg, s, 0);
        float most = 0;
        // Up to `clear` m ahead the line turns less than 10.9° in all: no direction there is a turn to
        // signal or ends the look, so those are not worked out.
        const int look = int(kSignalAhead + 15);
        int clear = -1;
        for (int reach : {look, 8, 16, 24, 32, 40}) {
            float spread = 0;
            if (reach <= clear) continue;
            if (!(leg.turn_at_most(s - kStep, s + float(reach) + kStep, spread) && spread < 0.19f)) {
                if (reach == look) continue; // not all the way: how far, in steps
                break;
            }
            clear = reach;
        }
        for (float d = 0; d <= kSignalAhead + 15; d += 1) {
            if (d <= float(clear)) continue;
            const Vec3 then = direction_ahead(leg, s, int(d));
            // A turn under 11.4° (its tangent under 0.2) is below both thresholds: whether it is the
            // largest so far or not, it neither signals nor ends the look.
            const float along = dot2(then, now), across = std::fabs(dot2(then, right_of(now)));
            if (along > 0 && across < 0.2f * along) continue;
            float a = turn_angle(now, then) * 180 / kPi;
            if (std::fabs(a) > std::fabs(most)) most = a;
            if (std::fabs(a) > kSignalOnDeg && d > kSignalAhead) break;
        }
        const float threshold = signalling_ ? kSignalOffDeg : kSignalOnDeg;
        if (std::fabs(most) > threshold) want = most > 0 ? 1 : -1;
    }
    if (want != 0 && signalling_ == 0) {
        ++turns_;
        // The no_indicator fault leaves the first turn unsignalled.
        if (fault == Fault::no_indicator && turns_ == 1) unsignalled_ = want;
    }
    if (want == 0 && unsignalled_ != 0 && signalling_ != 0) unsignalled_ = 0;
    signalling_ = want;
    if (unsignalled_ != 0) want = 0;
    using M = eng::IndicatorMode;
    const M wanted = want > 0 ? M::Right : want < 0 ? M::Left : M::Off;
    if (car.indicatorMode == wanted || signal_wait_ > 0 || car.indicatorMode == M::All) return;
    signal_wait_ = 0.4f;
    if (wanted == M::Right || car.indicatorMode == M::Right)
        press_dashboard(world, eng::DashboardButton::RightIndicator);
    else
        press_dashboard(world, eng::DashboardButton::LeftIndicator);
}

void Autopilot::drive(eng::World& world, eng::VehicleController& car, float dt) {
    auto& in = eng::VehicleController::input();
    const Leg& leg = legs_[std::size_t(leg_)];
    const float v = car.forward_speed(); // m/s, signed
    s_ = locate(car.object().position() - unit2(car.object().forward()) * (leg.reverse ? 1.3f : 0.0f), s_, 4,
                12);
    phase_ = leg.reverse ? "backing into the bay" : "driving";
    float target = plan_speed(world, car, s_, v);
    steer(car, s_, v, dt);
    signal(world, car, s_);

    const float speed = leg.reverse ? -v : v; // along the way this leg is driven
    if (trace_ && frame_ % 60 == 0) {
        Vec3 p = car.object().position();
        eng::log_line("autopilot trace: leg " + std::to_string(leg_) + " s " + std::to_string(s_) + " of " +
                      std::to_string(leg.length()) + " at (" + std::to_string(p.x) + ", " +
                      std::to_string(p.y) + ", " + std::to_string(p.z) + ") speed " + std::to_string(v) +
                      " target " + std::to_string(target) + " steer " + std::to_string(in.steering_wheel) +
                      " gear " + std::to_string(car.gear()));
    }
    in.hand_brake = false;
    if (target <= 0.05f && std::fabs(v) < 0.8f) {
        // Standing: the hand brake holds the car, the pedals rest.
        in.throttle = in.brake = 0;
        in.hand_brake = true;
        integral_ = 0;
        if (!leg.loop && leg_ + 1 < int(legs_.size()) && leg.length() - s_ < 1.5f && std::fabs(v) < 0.1f) {
            reverse_wait_ += dt;
            if (reverse_wait_ > 0.6f) leg_ += 1, s_ = 0, reverse_wait_ = 0, reverse_engaged_ = false;
        }
        if (!leg.loop && leg_ + 1 == int(legs_.size()) && leg.length() - s_ < 1.5f) {
            finished_ = true;
            phase_ = "parked";
        }
        return;
    }
    if (leg.reverse && car.gear() >= 0) {
        // Reverse is selected with the car standing and the brake held.
        in.throttle = 0;
        in.brake = 1;
        phase_ = "selecting reverse";
        return;
    }
    const float error = target - speed;
    integral_ = std::clamp(integral_ + error * dt, -2.0f, 6.0f);
    float drive = std::clamp(0.35f * error + 0.12f * integral_, 0.0f, 1.0f);
    float brake = error < -0.4f ? std::clamp(-0.25f * error, 0.0f, 1.0f) : 0.0f;
    if (brake > 0) integral_ = std::min(integral_, 0.0f), drive = 0;
    if (!leg.reverse) {
        in.throttle = drive;
        in.brake = speed > 0.8f ? brake : 0.0f;
        if (speed <= 0.8f && brake > 0) in.hand_brake = true;
    } else {
        // In reverse the brake pedal drives backwards; the hand brake stops.
        in.brake = drive;
        in.throttle = 0;
        if (brake > 0) in.brake = 0, in.hand_brake = true;
    }
}

void Autopilot::tick(eng::World& world) {
    if (frame_ == 0)
        trace_ = std::getenv("DS_AUTOPILOT_TRACE") != nullptr; // a developer's view of each second
    auto& in = eng::VehicleController::input();
    const float dt = world.time().delta;
    // A player's hands reach a scene once it is on screen: not in the input step of its first frame,
    // which comes before the scene's start steps (they would undo a button pressed then).
    if (world.scene_generation() != seen_generation_) {
        seen_generation_ = world.scene_generation();
        return;
    }
    if (world.time().time_scale == 0) {
        press_interface(world); // the rating prompt and the panels still take taps
        return;
    }
    // The level's route, looked for until found and again whenever the scene changes.
    if (!route_handle_ || world.scene_generation() != scene_generation_) {
        if (frame_ % 10 == 0)
            if (auto* route = world.find_component<level_route>()) {
                route_handle_ = route->handle<level_route>();
                read_route(world, *route);
            }
    }
    if (!route_handle_) route_ = nullptr;
    press_interface(world);
    if (skipped_) since_skip_ += dt;
    if (route_ && frame_ % 30 == 0) read_zones(world);
    eng::VehicleController* car = eng::VehicleController::active();
    if (!car || !route_ || legs_.empty() || legs_[0].p.size() < 2) {
        in.throttle = 0, in.brake = 0, in.hand_brake = true;
        return;
    }
    if (!skipped_) return;
    if (!scheme_chosen_ && since_skip_ > 1.5f) {
        // No control-scheme screen in this run: the settings' choice of the steering wheel.
        eng::VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
        scheme_chosen_ = true;
    }
    watch_road_users(world, dt, car->object().position());
    // Before moving: engine, belt, lights.
    if (!car->engine_running()) {
        engine_wait_ += dt;
        in.throttle = 0, in.hand_brake = true;
        if (engine_wait_ > 2.0f && press_once(world, "killOrStart_engine")) engine_wait_ = 0;
        phase_ = "starting the engine";
        return;
    }
    if (!belt_) {
        // The belt goes on with the car standing, before it moves at all.
        in.throttle = in.brake = 0, in.hand_brake = true;
        phase_ = "fastening the belt";
        if (fault == Fault::no_belt)
            belt_ = true; // drives off without it
        else if (since_skip_ > kSettleSeconds && std::lround(car->speed) == 0 &&
                 press_once(world, "Check_SeatBelt"))
            belt_ = true;
        return;
    }
    const bool dark = level_manager::set_weather == 1 || level_manager::set_weather == 2;
    // A zone that judges the lights asks for them by day too; looked for only while they are off.
    if (!car->lowBeamOn && !lights_ && (dark || !world.find_components<check_car>().empty())) {
        press_dashboard(world, eng::DashboardButton::HeadLight);
        lights_ = true;
    }
    if (finished_) {
        in.throttle = 0, in.brake = 0, in.hand_brake = true;
        return;
    }
    drive(world, *car, dt);
    if (phase_ != logged_phase_) eng::log_line("autopilot: " + phase_), logged_phase_ = phase_;
}

RunOutcome read_outcome(eng::World& world) {
    RunOutcome r;
    r.credit = world.prefs().get_int(keys::credit);
    r.seconds = Timer::timeRemaining;
    auto* gm = gameManager::instance.get();
    if (!gm) return r;
    r.mistakes = gm->mistakes;
    r.limit = gm->totalMistakes;
    if (gm->loose_panel && gm->loose_panel->active_self())
        r.result = RunOutcome::Result::lost;
    else if (gm->_winGame)
        r.result = RunOutcome::Result::won;
    return r;
}

RunOutcome drive_level(eng::World& world, Autopilot& driver, float limit, float dt) {
    auto previous = world.on_input;
    world.on_input = [&] {
        if (previous) previous();
        driver.tick(world);
    };
    RunOutcome r;
    const double start = world.time().time;
    // A frozen game (the outcome panels freeze it) ends the attempt too, after a moment of real time.
    double frozen_since = -1;
    while (world.time().time - start < limit) {
        world.frame(dt);
        r = read_outcome(world);
        if (r.result != RunOutcome::Result::playing) break;
        if (world.time().time_scale == 0) {
            if (frozen_since < 0) frozen_since = world.time().real_time;
            if (world.time().real_time - frozen_since > 5) break;
        } else {
            frozen_since = -1;
        }
    }
    world.on_input = previous;
    return r;
}
