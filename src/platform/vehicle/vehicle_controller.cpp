#include "platform/vehicle/vehicle_controller.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/physics/physics_internal.h"

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGravity = 9.81f;         // m/s²
constexpr float kCapBand = 1.0f;          // km/h below the cap over which the drive fades out
constexpr float kRevLimiterBand = 200.0f; // 1/min over which the drive fades out at the rev limit
constexpr float kShiftPause = 0.4f;       // s between two gear changes
constexpr float kAnalogueFollow = 4.0f;   // analogue steering follows this many times faster than digital
constexpr float kStandstillBrake = 40.0f; // N, holds a car without input that has come to rest
constexpr float kStandstill = 0.3f;       // m/s: slower than this the gearbox takes the car as standing
constexpr float kDriveEfficiency = 0.88f; // share of the engine's torque that reaches the wheels
constexpr float kWattsPerKw = 1000.0f;
constexpr float kPowerFloorSpeed = 1.0f; // m/s: below it the power limit is taken at this speed
// Off the accelerator the engine drags with this share of engineBraking just above idle, growing to
// all of it at the rev limit; below idle speed the torque converter lets the car roll.
constexpr float kEngineBrakeFloor = 0.3f;
constexpr float kEngineBrakeFade = 200.0f; // 1/min above idle over which engine braking sets in
constexpr float kResistanceFade = 0.5f;    // m/s: rolling resistance fades out below it, so a car at rest
                                           // is not pushed about by it
// A locked wheel spends its grip on sliding along: sideways it keeps this share of a rolling wheel's.
constexpr float kLockedSideGrip = 0.5f;
constexpr float kLockSpeed = 1.0f; // m/s: slower than this the hand brake holds like a parking brake
// The hand brake also drags the front wheels a little at rest, so a parked car does not creep on a slope.
constexpr float kHandBrakeFrontShare = 0.5f;

Handle<VehicleController> g_active;
int g_remove_ids = 0;

// The wheels' rays see solid colliders only, never the car itself or a trigger zone.
struct CarRaycaster : btVehicleRaycaster {
    btDynamicsWorld* world;
    const btCollisionObject* self;
    CarRaycaster(btDynamicsWorld* w, const btCollisionObject* s) : world(w), self(s) {}
    struct Cb : btCollisionWorld::ClosestRayResultCallback {
        const btCollisionObject* self;
        Cb(const btVector3& a, const btVector3& b, const btCollisionObject* s)
            : ClosestRayResultCallback(a, b), self(s) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o != self && o->hasContactResponse() && ClosestRayResultCallback::needsCollision(proxy);
        }
    };
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        Cb cb(from, to, self);
        world->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }
};

const char* const kWheelNames[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
// The children the controller moves or lights, in the order parts() gives them: the wheels first.
const char* const kPartNames[] = {"wheel_fl",       "wheel_fr",        "wheel_rl",    "wheel_rr",
                                  "low_beam",       "high_beam",       "indicator_left",
                                  "indicator_right", "brake_lamps",    "reverse_lamps"};
constexpr std::size_t kPartCount = std::size(kPartNames);
enum Part { LowBeam = 4, HighBeam, IndicatorLeft, IndicatorRight, BrakeLamps, ReverseLamps };

} // namespace

struct VehicleImpl {
    BodyImpl* body = nullptr;
    btDynamicsWorld* world = nullptr;
    int remove_id = 0;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<CarRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float wheel_spin[4] = {0, 0, 0, 0}; // degrees, for the wheel models
};

VehicleController::ControlScheme VehicleController::controlScheme = ControlScheme::TouchScreen;
float VehicleController::tiltSensitivity = 3.0f;

VehicleController* VehicleController::active() {
    return g_active.get();
}

DrivingInput& VehicleController::input() {
    static DrivingInput shared;
    return shared;
}

VehicleController::VehicleController() = default;
VehicleController::~VehicleController() = default;

void VehicleController::startEngine() {
    engine_running_ = true;
    rpm_ = idleRpm;
}
void VehicleController::stopEngine() {
    engine_running_ = false;
}
void VehicleController::toggleEngine() {
    engine_running_ ? stopEngine() : startEngine();
}

void VehicleController::reset_my_car() {
    Vec3 e = object().euler();
    object().set_euler({0, e.y, 0});
    object().translate({kResetShiftX, kResetLiftY, 0});
}

bool VehicleController::left_lamp_lit() const {
    bool on = indicatorMode == IndicatorMode::Left || indicatorMode == IndicatorMode::All;
    return on && std::fmod(blink_clock_, 2 * kBlinkPeriod) < kBlinkPeriod;
}
bool VehicleController::right_lamp_lit() const {
    bool on = indicatorMode == IndicatorMode::Right || indicatorMode == IndicatorMode::All;
    return on && std::fmod(blink_clock_, 2 * kBlinkPeriod) < kBlinkPeriod;
}

float VehicleController::torque_at(float engine_rpm) const {
    float top = rev_limit();
    float peak = 0.6f * top;
    float low = std::clamp(lowEndTorque, 0.0f, 1.0f);
    float r = std::clamp(engine_rpm, idleRpm, top);
    float f = r <= peak ? low + (1.0f - low) * (r - idleRpm) / std::max(1.0f, peak - idleRpm)
                        : 1.0f - 0.25f * (r - peak) / std::max(1.0f, top - peak);
    return engineTorque * engineScale * f;
}

float VehicleController::steer_target(const DrivingInput& in) const {
    float digital = (in.steer_right ? 1.0f : 0.0f) - (in.steer_left ? 1.0f : 0.0f);
    if (digital != 0) return digital;
    switch (controlScheme) {
    case ControlScheme::SteeringWheel:
        return std::clamp(in.steering_wheel, -1.0f, 1.0f);
    case ControlScheme::Gyro:
        return std::clamp(in.tilt * tiltSensitivity, -1.0f, 1.0f);
    case ControlScheme::TouchScreen:
        break;
    }
    return 0;
}

void VehicleController::awake() {
    rpm_ = idleRpm;
}

void VehicleController::on_enable() {
    if (isPlayer) g_active = handle<VehicleController>();
}

void VehicleController::start() {
    build_vehicle();
}

void VehicleController::on_disable() {
    if (g_active.get() == this) g_active.reset();
    drop_vehicle();
}

void VehicleController::on_destroy() {
    drop_vehicle();
}

void VehicleController::build_vehicle() {
    if (impl_ && impl_->vehicle) return;
    auto* rb = object().get_component<RigidBody>();
    if (!rb) return;
    BodyImpl* bi = body_impl(*rb);
    btDiscreteDynamicsWorld* bw = bullet_world();
    if (!bi || !bi->body || !bi->in_world || !bw) return;
    if (!impl_) impl_ = std::make_unique<VehicleImpl>();
    VehicleImpl& v = *impl_;
    v.body = bi;
    v.world = bw;
    v.tuning.m_suspensionStiffness = suspensionStiffness;
    v.tuning.m_suspensionDamping = suspensionDamping;
    v.tuning.m_suspensionCompression = suspensionCompression;
    v.tuning.m_frictionSlip = wheelFriction;
    v.tuning.m_maxSuspensionTravelCm = suspensionRest * 100.0f;
    v.raycaster = std::make_unique<CarRaycaster>(bw, bi->body.get());
    v.vehicle = std::make_unique<btRaycastVehicle>(v.tuning, bi->body.get(), v.raycaster.get());
    v.vehicle->setCoordinateSystem(0, 1, 2); // right X, up Y, forward Z
    for (int i = 0; i < 4 && i < int(wheelPositions.size()); ++i) {
        btVector3 at = to_bt(wheelPositions[i] - rb->center_of_mass);
        btWheelInfo& w = v.vehicle->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), suspensionRest,
                                             wheelRadius, v.tuning, i < 2);
        w.m_rollInfluence = rollInfluence;
        // Bullet leaves the load unset until a step measures it, yet the first step's tyre grip is taken
        // from it: stale stack bits there (a negative or NaN float) drove the car to infinity. No step
        // yet, no load.
        w.m_wheelsSuspensionForce = 0;
    }
    if (PhysicsWorld* p = physics_world()) p->impl().pre_step_actions.push_back(v.vehicle.get());
    v.remove_id = ++g_remove_ids;
    // The body can go before this controller does (its rigid body switched off): drop the vehicle then.
    bi->on_remove.emplace_back(v.remove_id, [this] { drop_vehicle(); });
}

float VehicleController::wheel_load(int i) const {
    if (!impl_ || !impl_->vehicle || i < 0 || i >= impl_->vehicle->getNumWheels()) return 0;
    return float(impl_->vehicle->getWheelInfo(i).m_wheelsSuspensionForce);
}

void VehicleController::drop_vehicle() {
    if (!impl_ || !impl_->vehicle) return;
    VehicleImpl& v = *impl_;
    if (PhysicsWorld* p = physics_world()) std::erase(p->impl().pre_step_actions, v.vehicle.get());
    if (PhysicsWorld* p = physics_world()) {
        // Only while the body still exists does it hold our removal callback.
        for (auto& [rb, bi] : p->impl().bodies)
            if (bi.get() == v.body)
                std::erase_if(bi->on_remove, [&](auto& e) { return e.first == v.remove_id; });
    }
    v.vehicle.reset();
    v.raycaster.reset();
    v.body = nullptr;
}

void VehicleController::fixed_update() {
    build_vehicle();
    auto* rb = body();
    if (!rb) return;
    float dt = world().time().fixed_delta;
    Vec3 vel = rb->velocity();
    Vec3 fwd = object().forward();
    forward_speed_ = dot(vel, fwd);
    speed = vel.length() * kKmhPerMs;

    const DrivingInput& in = (isPlayer && active() == this) ? input() : own_input;
    float throttle = std::max(in.throttle, accelerator.held ? 1.0f : 0.0f);
    float brake_in = std::max(in.brake, brake.held ? 1.0f : 0.0f);
    bool hand = in.hand_brake || handBrake.held;
    float steer_goal = steer_target(in);
    if (!controlEnabled) throttle = brake_in = 0, hand = false, steer_goal = 0;
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    brake_in = std::clamp(brake_in, 0.0f, 1.0f);

    bool digital = in.steer_left || in.steer_right || controlScheme == ControlScheme::TouchScreen;
    float rate = steerSpeed * (digital ? 1.0f : kAnalogueFollow);
    steeringInput = std::clamp(move_towards(steeringInput, steer_goal, rate * dt), -1.0f, 1.0f);

    // Automatic gearbox: neutral until the accelerator is pressed. Reverse is engaged only by a press of
    // the brake that starts at a standstill and is held for reverseHoldSeconds: the press that brought
    // the car to a stop (waiting at a stop line) never backs it up, and it works from neutral right
    // after the start. The accelerator at a standstill selects drive again. In reverse the brake pedal
    // drives and the accelerator brakes.
    bool standing = std::fabs(forward_speed_) < kStandstill;
    if (neutralGear) {
        gear_ = 0;
        if (throttle > 0) neutralGear = false, gear_ = 1;
    } else if (gear_ == 0) {
        gear_ = 1;
    }
    if (brake_in == 0 || !standing)
        reverse_armed_ = false;
    else if (!brake_was_held_)
        reverse_armed_ = true;
    brake_was_held_ = brake_in > 0;
    if (gear_ >= 0) {
        reverse_hold_ = reverse_armed_ && throttle == 0 ? reverse_hold_ + dt : 0.0f;
        if (reverse_hold_ >= reverseHoldSeconds) gear_ = -1, neutralGear = false, reverse_hold_ = 0;
    } else if (throttle > 0 && standing) {
        gear_ = 1;
    }

    int n = int(gearRatios.size());
    auto ratio = [&](int g) {
        if (g < 0) return reverseRatio;
        if (g == 0 || n == 0) return 0.0f;
        return gearRatios[std::min(g, n) - 1];
    };
    float axle = kBaseAxleRatio * finalDriveRatio;
    float wheel_rpm = std::fabs(forward_speed_) / wheelRadius * 60.0f / (2 * kPi);
    shift_cooldown_ = std::max(0.0f, shift_cooldown_ - dt);
    if (gear_ >= 1 && shift_cooldown_ == 0) {
        float r = wheel_rpm * ratio(gear_) * axle;
        float down_at = std::min(shiftDownRpm, 0.5f * shiftUpRpm);
        if (r > shiftUpRpm && gear_ < n)
            ++gear_, shift_cooldown_ = kShiftPause;
        else if (r < down_at && gear_ > 1)
            --gear_, shift_cooldown_ = kShiftPause;
    }
    const float top_rpm = rev_limit();
    const float shaft_rpm = wheel_rpm * ratio(gear_) * axle; // what the wheels turn the engine at
    if (!engine_running_)
        rpm_ = move_towards(rpm_, 0, top_rpm * dt);
    else if (gear_ == 0)
        rpm_ = idleRpm + throttle * (top_rpm - idleRpm) * 0.5f;
    else
        rpm_ = std::clamp(shaft_rpm, idleRpm, top_rpm);

    // Drive force at the rear wheels, or the engine's drag when the pedal is off.
    float drive = 0;
    float pedal = gear_ < 0 ? brake_in : throttle;
    const float to_wheels = ratio(gear_) * axle / wheelRadius; // N at the tyres per N·m at the crank
    driven_ = engine_running_ && gear_ != 0 && pedal > 0;
    if (engine_running_ && gear_ != 0 && pedal > 0) {
        // The engine makes its torque up to its power: a drive mode with more torque and shorter
        // gearing pulls harder low down. maxPower is what the engine makes at the top of its own rev
        // range (maxRpm); power is torque times revs, so a mode that lets it rev on past maxRpm makes
        // that much more. With one cap for every mode, green and red pulled alike (each up to the
        // tyres' grip, then up to the same power) until green's 100 km/h limit.
        float power_kw = maxPower * top_rpm / std::max(1.0f, maxRpm);
        float power_force = power_kw * kWattsPerKw / std::max(std::fabs(forward_speed_), kPowerFloorSpeed);
        float force = std::min(torque_at(rpm_) * to_wheels, power_force) * kDriveEfficiency * pedal;
        float cap = gear_ < 0 ? maxReverseSpeed : topSpeed;
        force *= std::clamp((cap - speed) / kCapBand, 0.0f, 1.0f);
        // The limiter cuts in just past the top of the revs, so the gearbox shifts before it.
        force *= std::clamp((top_rpm + kRevLimiterBand - shaft_rpm) / kRevLimiterBand, 0.0f, 1.0f);
        drive = gear_ < 0 ? -force : force;
    }
    // Brakes, N per wheel. The foot brake also holds a standing car (while the driver waits for reverse).
    float wheel_brake = 0;
    if (gear_ >= 0 && brake_in > 0) wheel_brake = brakeForce * brake_in;
    if (gear_ < 0 && throttle > 0) wheel_brake = brakeForce * throttle;
    if (pedal == 0 && wheel_brake == 0 && standing) wheel_brake = kStandstillBrake;
    brake_lamp_ = wheel_brake > kStandstillBrake || hand;
    // Off the pedal the engine drags the car down. Under braking the brakes do the work: a wheel that is
    // given a drive force takes it instead of its brake.
    if (drive == 0 && wheel_brake == 0 && !hand && engine_running_ && gear_ != 0 && !standing) {
        float over_idle = shaft_rpm - idleRpm;
        float share =
            kEngineBrakeFloor +
            (1 - kEngineBrakeFloor) * std::clamp(over_idle / std::max(1.0f, top_rpm - idleRpm), 0.0f, 1.0f);
        float drag = engineBraking * share * std::clamp(over_idle / kEngineBrakeFade, 0.0f, 1.0f) * to_wheels;
        drive = forward_speed_ > 0 ? -drag : drag;
    }

    float s = vel.length();
    if (impl_ && impl_->vehicle) {
        btRaycastVehicle& v = *impl_->vehicle;
        float angle = steeringInput * maxSteerAngle * kPi / 180.0f / (1.0f + speed / 120.0f);
        bool locked = hand && s > kLockSpeed;
        for (int i = 0; i < v.getNumWheels(); ++i) {
            bool front = i < 2;
            // The wheel's settings are written on it directly: Bullet's setters only store them, one call
            // each per wheel and step.
            btWheelInfo& w = v.getWheelInfo(i);
            w.m_steering = front ? angle : 0.0f;
            // A tyre pushes at most with its grip times its load (the load of the last step); Bullet
            // alone would let it push twice that along the wheel.
            float grip = wheelFriction * float(w.m_wheelsSuspensionForce);
            // A wheel held by the hand brake takes no drive: Bullet would use the drive in place of the
            // brake.
            bool held = hand && !front;
            w.m_engineForce = front || held ? 0.0f : std::clamp(drive * 0.5f, -grip, grip);
            float b = wheel_brake;
            if (hand && !front) b = std::max(b, handBrakeForce);
            if (hand && front && !locked) b = std::max(b, handBrakeForce * kHandBrakeFrontShare);
            // Brakes are impulse limits per step in Bullet's vehicle: force × step.
            w.m_brake = b * dt;
            w.m_frictionSlip = wheelFriction * (locked && !front ? kLockedSideGrip : 1.0f);
        }
    }
    // Air drag and rolling resistance against the direction of travel.
    if (s > 1e-3f) {
        float roll = rollingResistance * rb->mass * kGravity * std::clamp(s / kResistanceFade, 0.0f, 1.0f);
        rb->add_force(vel * (-(airDrag * s + roll / s)), ForceMode::Force);
    }
    // The cap holds even downhill and when topSpeed is lowered below the current speed (cruise control).
    float cap_ms = (gear_ < 0 ? maxReverseSpeed : topSpeed) / kKmhPerMs;
    if (s > cap_ms && cap_ms >= 0 && s > 1e-3f) rb->set_velocity(vel * (cap_ms / s));
}

void VehicleController::update() {
    blink_clock_ += world().time().delta;
    speed = rb_speed_kmh();
    if (isPlayer && active() == this) {
        DrivingInput& in = input();
        auto press_kind = [&](int kind) {
            for (DashboardButton* b : world().find_components<DashboardButton>())
                if (b->kind == kind && b->is_active_and_enabled()) return b->press(), true;
            return false;
        };
        if (in.toggle_engine && !press_kind(DashboardButton::Engine)) toggleEngine();
        if (in.toggle_low_beam && !press_kind(DashboardButton::HeadLight)) lowBeamOn = !lowBeamOn;
        if (in.indicator_left && !press_kind(DashboardButton::LeftIndicator))
            indicatorMode = indicatorMode == IndicatorMode::Left ? IndicatorMode::Off : IndicatorMode::Left;
        if (in.indicator_right && !press_kind(DashboardButton::RightIndicator))
            indicatorMode = indicatorMode == IndicatorMode::Right ? IndicatorMode::Off : IndicatorMode::Right;
        if (in.hazard && !press_kind(DashboardButton::Hazard))
            indicatorMode = indicatorMode == IndicatorMode::All ? IndicatorMode::Off : IndicatorMode::All;
        in.toggle_engine = in.toggle_low_beam = in.indicator_left = in.indicator_right = in.hazard = false;
    }
    const std::vector<Handle<Object>>& part = parts();
    // Wheel models follow the simulated wheels where someone sees them; a headless run draws nothing.
    if (impl_ && impl_->vehicle && !world().config().headless) {
        btRaycastVehicle& v = *impl_->vehicle;
        for (int i = 0; i < v.getNumWheels() && i < 4; ++i) {
            Object* w = part[i].get();
            if (!w) continue;
            v.updateWheelTransform(i, true);
            const btTransform& tf = v.getWheelInfo(i).m_worldTransform;
            w->set_position(from_bt(tf.getOrigin()));
            w->set_rotation(from_bt(tf.getRotation()));
        }
    }
    // Lamps: children named after them, when the car model has them.
    if (Object* o = part[LowBeam].get()) o->set_active(lowBeamOn);
    if (Object* o = part[HighBeam].get()) o->set_active(highBeamOn);
    if (Object* o = part[IndicatorLeft].get()) o->set_active(left_lamp_lit());
    if (Object* o = part[IndicatorRight].get()) o->set_active(right_lamp_lit());
    if (Object* o = part[BrakeLamps].get()) o->set_active(brake_lamp_);
    if (Object* o = part[ReverseLamps].get()) o->set_active(reverse_lamp_lit());
}

RigidBody* VehicleController::body() const {
    if (RigidBody* rb = body_.get()) return rb;
    RigidBody* rb = object().get_component<RigidBody>();
    body_ = rb ? rb->handle<RigidBody>() : Handle<RigidBody>{};
    return rb;
}

const std::vector<Handle<Object>>& VehicleController::parts() {
    bool stale = parts_.size() != kPartCount || object().children().size() != parts_children_;
    // Asked every frame: the parts are looked at only after some object went, as only then can one of
    // them have died.
    const std::uint64_t gone = world().objects_gone();
    for (std::size_t i = 0; i < parts_.size() && !stale && gone != parts_gone_; ++i)
        stale = parts_[i].is_set() && !parts_[i];
    parts_gone_ = gone;
    if (stale) {
        parts_.assign(kPartCount, {});
        for (std::size_t i = 0; i < kPartCount; ++i)
            if (Object* o = object().find_child(kPartNames[i])) parts_[i] = o->handle();
        parts_children_ = object().children().size();
    }
    return parts_;
}

float VehicleController::rb_speed_kmh() const {
    auto* rb = body();
    return rb ? rb->velocity().length() * kKmhPerMs : 0.0f;
}

void VehicleController::describe(Describe<VehicleController>& d) {
    d.field("controlEnabled", &VehicleController::controlEnabled)
        .field("lowBeamOn", &VehicleController::lowBeamOn);
    d.field("highBeamOn", &VehicleController::highBeamOn)
        .field("indicatorMode", &VehicleController::indicatorMode);
    d.field("neutralGear", &VehicleController::neutralGear).field("topSpeed", &VehicleController::topSpeed);
    d.field("engineTorque", &VehicleController::engineTorque)
        .field("shiftUpRpm", &VehicleController::shiftUpRpm);
    d.field("finalDriveRatio", &VehicleController::finalDriveRatio)
        .field("isPlayer", &VehicleController::isPlayer);
    d.field("maxReverseSpeed", &VehicleController::maxReverseSpeed)
        .field("brakeForce", &VehicleController::brakeForce);
    d.field("maxPower", &VehicleController::maxPower)
        .field("engineScale", &VehicleController::engineScale)
        .field("lowEndTorque", &VehicleController::lowEndTorque);
    d.field("engineBraking", &VehicleController::engineBraking)
        .field("reverseHoldSeconds", &VehicleController::reverseHoldSeconds);
    d.field("handBrakeForce", &VehicleController::handBrakeForce)
        .field("maxSteerAngle", &VehicleController::maxSteerAngle);
    d.field("steerSpeed", &VehicleController::steerSpeed).field("idleRpm", &VehicleController::idleRpm);
    d.field("maxRpm", &VehicleController::maxRpm).field("shiftDownRpm", &VehicleController::shiftDownRpm);
    d.field("gearRatios", &VehicleController::gearRatios)
        .field("reverseRatio", &VehicleController::reverseRatio);
    d.field("wheelRadius", &VehicleController::wheelRadius)
        .field("suspensionRest", &VehicleController::suspensionRest);
    d.field("suspensionStiffness", &VehicleController::suspensionStiffness);
    d.field("suspensionDamping", &VehicleController::suspensionDamping);
    d.field("suspensionCompression", &VehicleController::suspensionCompression);
    d.field("wheelFriction", &VehicleController::wheelFriction)
        .field("rollInfluence", &VehicleController::rollInfluence);
    d.field("airDrag", &VehicleController::airDrag)
        .field("rollingResistance", &VehicleController::rollingResistance);
    d.field("wheelPositions", &VehicleController::wheelPositions);
    d.op("startEngine", &VehicleController::startEngine).op("stopEngine", &VehicleController::stopEngine);
    d.op("toggleEngine", &VehicleController::toggleEngine)
        .op("reset_my_car", &VehicleController::reset_my_car);
}

// ---------------------------------------------------------------------------------------------------

DashboardButton::Hooks& DashboardButton::hooks() {
    static Hooks h;
    return h;
}

void DashboardButton::start() {
    Button* b = button ? button.get() : object().get_component<Button>();
    if (b)
        b->listeners.push_back([h = handle<DashboardButton>()] {
            if (h) h->press();
        });
    if (hooks().on_start) hooks().on_start(*this);
}

void DashboardButton::press() {
    bool handled = hooks().on_press && hooks().on_press(*this);
    VehicleController* v = VehicleController::active();
    if (!handled && v) {
        using M = IndicatorMode;
        switch (kind) {
        case HeadLight:
            v->lowBeamOn = !v->lowBeamOn;
            break;
        case LeftIndicator:
            v->indicatorMode = v->indicatorMode == M::Left ? M::Off : M::Left;
            break;
        case RightIndicator:
            v->indicatorMode = v->indicatorMode == M::Right ? M::Off : M::Right;
            break;
        case Hazard:
            v->indicatorMode = v->indicatorMode == M::All ? M::Off : M::All;
            break;
        case Engine:
            v->toggleEngine();
            break;
        case GearUp:
            v->neutralGear = false;
            break;
        case GearDown:
            v->neutralGear = true;
            break;
        default:
            break;
        }
    }
    auto copy = listeners;
    for (auto& fn : copy)
        fn(*this);
    if (Image* img = image.get()) {
        const SpriteRef& s = lit() ? on_sprite : off_sprite;
        if (!s.empty()) img->sprite = s;
    }
}

bool DashboardButton::lit() const {
    VehicleController* v = VehicleController::active();
    if (!v) return false;
    switch (kind) {
    case HeadLight:
        return v->lowBeamOn || v->highBeamOn;
    case LeftIndicator:
        return v->indicatorMode == IndicatorMode::Left;
    case RightIndicator:
        return v->indicatorMode == IndicatorMode::Right;
    case Hazard:
        return v->indicatorMode == IndicatorMode::All;
    case Engine:
        return v->engine_running();
    case GearDown:
        return v->neutralGear;
    default:
        return false;
    }
}

void DashboardButton::describe(Describe<DashboardButton>& d) {
    d.field("kind", &DashboardButton::kind).field("button", &DashboardButton::button);
    d.field("on_sprite", &DashboardButton::on_sprite).field("off_sprite", &DashboardButton::off_sprite);
    d.field("image", &DashboardButton::image).op("press", &DashboardButton::press);
}

// ---------------------------------------------------------------------------------------------------

void VehicleModel::on_enable() {
    if (auto* car = object().get_component_in_parent<VehicleController>()) apply(*car);
}

void VehicleModel::apply(VehicleController& car) const {
    auto set = [](float& field, float value) {
        if (value >= 0) field = value;
    };
    set(car.maxPower, maxPower);
    set(car.engineScale, engineScale);
    set(car.lowEndTorque, lowEndTorque);
    set(car.brakeForce, brakeForce);
    set(car.maxSteerAngle, maxSteerAngle);
    set(car.steerSpeed, steerSpeed);
}

void VehicleModel::describe(Describe<VehicleModel>& d) {
    d.field("maxPower", &VehicleModel::maxPower).field("engineScale", &VehicleModel::engineScale);
    d.field("lowEndTorque", &VehicleModel::lowEndTorque).field("brakeForce", &VehicleModel::brakeForce);
    d.field("maxSteerAngle", &VehicleModel::maxSteerAngle).field("steerSpeed", &VehicleModel::steerSpeed);
}

// ---------------------------------------------------------------------------------------------------

void PedalInput::start() {}

void PedalInput::update() {
    if (!button_) {
        if (Button* found = object().get_component<Button>()) {
            button_ = found->handle<Button>();
            // The touch changes only as the pointer goes down or up on the button, which wakes the pedal.
            found->hold_listeners.push_back([me = handle<PedalInput>()](bool) {
                if (PedalInput* p = me.get()) p->wake_update();
            });
        }
    }
    Button* b = button_.get();
    VehicleController* v = VehicleController::active();
    if (!b || !v) return;
    // Only changes of the player's touch are written, so code that holds a pedal (cruise control) keeps it.
    if (b->held() != was_held_) {
        was_held_ = b->held();
        PedalButton& p = pedal == Brake ? v->brake : pedal == HandBrake ? v->handBrake : v->accelerator;
        p.held = was_held_;
    }
    // Written or not, there is nothing more to do until the touch changes.
    rest_update();
}

void PedalInput::describe(Describe<PedalInput>& d) {
    d.field("pedal", &PedalInput::pedal);
}

// ---------------------------------------------------------------------------------------------------

void DriverAnimation::start() {
    if (auto* rb = object().get_component_in_parent<RigidBody>()) rb->set_constraints(FreezeRotation);
    invoke("release_car", kSteadySeconds);
}

void DriverAnimation::release_car() {
    if (auto* rb = object().get_component_in_parent<RigidBody>()) rb->remove_constraints();
}

void DriverAnimation::update() {
    if (!car_)
        if (auto* found = object().get_component_in_parent<VehicleController>()) car_ = found->handle<VehicleController>();
    if (!animator_) {
        // The one it had is gone (or it never had one): its parameters went with it.
        params_of_ = nullptr;
        if (auto* found = object().get_component<Animator>()) animator_ = found->handle<Animator>();
    }
    VehicleController* v = car_.get();
    Animator* a = animator_.get();
    if (!v || !a) return;
    if (a != params_of_) left_ = &a->param("left"), right_ = &a->param("right"), params_of_ = a;
    *left_ = v->steeringInput < -0.3f;
    *right_ = v->steeringInput > 0.3f;
}

void DriverAnimation::describe(Describe<DriverAnimation>& d) {
    d.op("release_car", &DriverAnimation::release_car);
}

} // namespace eng
