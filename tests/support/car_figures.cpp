#include "support/car_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "support/physics_world.h"

namespace test {

namespace {

using eng::Vec3;
using eng::VehicleController;

constexpr float kStep = 1.0f / 60.0f;     // s per frame
constexpr float kSettle = 1.5f;           // s on the suspension, past the steadying second
constexpr float kGravity = 9.81f;         // m/s²
constexpr float kReached = 0.5f;          // km/h: a speed counts as reached when it shows rounded
constexpr float kRunLimit = 60.0f;        // s: a manoeuvre that takes longer has failed
constexpr float kSkidpadSteer = 0.5f;     // share of full lock held on the skidpad
constexpr float kSkidpadRamp = 1.0f;      // km/h per s the skidpad speed rises
constexpr float kSkidpadWindow = 1.0f;    // s over which the sideways pull is averaged
constexpr float kHandBrakeSteer = 0.3f;   // share of full lock while the hand brake is pulled
constexpr float kCircleSpeed = 8.0f;      // km/h for the turning circle
constexpr float kLiftedTopSpeed = 130.0f; // km/h, so every mode can run up to the braking speed

// One manoeuvre: a fresh world with the car settled and the drive mode written, engine running.
struct Drive {
    PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    VehicleController* vc = nullptr;
    Drive(int model, const hand_break::Preset& mode) {
        tw.ground();
        char doc[320];
        std::snprintf(doc, sizeof doc, R"({"objects": [{"prefab": "player_car", "position": [0, 0.6, 0],
            "override": {"body_model": {"active": false}, "bodies/body_%d": {"active": true}}}]})",
                      model);
        tw.load(doc);
        car = tw->find_with_tag("my_Player");
        vc = car ? car->get_component<VehicleController>() : nullptr;
        if (!vc) return;
        hand_break::apply(*vc, mode);
        vc->startEngine();
        tw->run_for(kSettle);
    }
    eng::DrivingInput& in() const { return VehicleController::input(); }
    Vec3 velocity() const { return car->get_component<eng::RigidBody>()->velocity(); }
    // Runs frame by frame until `done` says so or the time is up; the elapsed seconds, −1 on time-out.
    float until(const std::function<bool()>& done, float limit = kRunLimit) {
        for (float t = 0; t < limit; t += kStep) {
            if (done()) return t;
            tw->run_frames(1);
        }
        return -1;
    }
    // Holds the throttle until `kmh`; false when the car does not get there.
    bool run_up(float kmh) {
        in().throttle = 1;
        bool ok = until([&] { return vc->speed >= kmh; }) >= 0;
        in().throttle = 0;
        return ok;
    }
    Vec3 at() const { return car->position(); }
};

float flat_distance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace

CarFigures measure_car(int model, const hand_break::Preset& mode) {
    CarFigures f;
    {
        Drive d(model, mode);
        if (!d.vc) return f;
        d.in().throttle = 1;
        f.zero_to_60_s = d.until([&] { return d.vc->speed >= 60 - kReached; });
        if (mode.topSpeed >= 100 && f.zero_to_60_s >= 0) {
            float more = d.until([&] { return d.vc->speed >= 100 - kReached; });
            f.zero_to_100_s = more < 0 ? -1 : f.zero_to_60_s + more;
        }
    }
    {
        Drive d(model, mode);
        d.vc->topSpeed = kLiftedTopSpeed;
        if (d.run_up(100)) {
            Vec3 from = d.at();
            d.in().brake = 1;
            if (d.until([&] { return d.vc->speed < kReached; }) >= 0)
                f.stop_100_m = flat_distance(from, d.at());
            d.in().brake = 0;
        }
    }
    {
        // Circle with the wheel held at half lock while the speed slowly rises; the sideways pull is the
        // turn of the velocity per second times the speed, averaged over a second.
        Drive d(model, mode);
        VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
        d.in().steering_wheel = -kSkidpadSteer;
        std::deque<float> pulls;
        Vec3 last = d.velocity();
        float target = 10;
        d.until([&] {
            target += kSkidpadRamp * kStep;
            d.in().throttle = std::clamp((target - d.vc->speed) * 0.2f, 0.0f, 1.0f);
            Vec3 v = d.velocity();
            float s = std::hypot(v.x, v.z);
            float turn = std::atan2(last.x * v.z - last.z * v.x, last.x * v.x + last.z * v.z) / kStep;
            last = v;
            pulls.push_back(std::fabs(turn) * s / kGravity);
            if (pulls.size() > size_t(kSkidpadWindow / kStep)) pulls.pop_front();
            if (pulls.size() == size_t(kSkidpadWindow / kStep)) {
                float avg = 0;
                for (float p : pulls)
                    avg += p;
                f.skidpad_g = std::max(f.skidpad_g, avg / float(pulls.size()));
            }
            return target > std::min(mode.topSpeed, 90.0f);
        });
        VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
        d.in() = {};
    }
    {
        // Full left lock at walking pace; the outer (right) front wheel draws the circle.
        Drive d(model, mode);
        d.in().steer_left = true;
        d.until(
            [&] {
                d.in().throttle = std::clamp((kCircleSpeed - d.vc->speed) * 0.2f, 0.0f, 1.0f);
                return false;
            },
            3.0f);
        std::vector<Vec3> path;
        d.until(
            [&] {
                d.in().throttle = std::clamp((kCircleSpeed - d.vc->speed) * 0.2f, 0.0f, 1.0f);
                path.push_back(d.car->transform_point(d.vc->wheelPositions[1]));
                return false;
            },
            15.0f);
        for (size_t i = 0; i < path.size(); i += 4)
            for (size_t j = i + 1; j < path.size(); j += 4)
                f.turning_circle_m = std::max(f.turning_circle_m, flat_distance(path[i], path[j]));
        d.in() = {};
    }
    {
        Drive d(model, mode);
        if (d.run_up(50)) {
            float before = d.vc->speed;
            d.until([] { return false; }, 5.0f);
            f.coast_loss_kmh = before - d.vc->speed;
        }
    }
    {
        Drive d(model, mode);
        if (d.run_up(50)) {
            Vec3 from = d.at();
            d.vc->handBrake.held = true;
            VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
            d.in().steering_wheel = -kHandBrakeSteer;
            float t = d.until([&] {
                Vec3 v = d.velocity();
                float s = std::hypot(v.x, v.z);
                if (s > 1) {
                    Vec3 fw = d.car->forward();
                    float cosang =
                        std::clamp((fw.x * v.x + fw.z * v.z) / (s * std::hypot(fw.x, fw.z)), -1.0f, 1.0f);
                    f.hand_brake_slip_deg = std::max(f.hand_brake_slip_deg, std::acos(cosang) * 57.29578f);
                }
                return d.vc->speed < kReached;
            });
            if (t >= 0) f.hand_brake_stop_m = flat_distance(from, d.at());
            VehicleController::controlScheme = eng::ControlScheme::TouchScreen;
            d.in() = {};
        }
    }
    return f;
}

} // namespace test
