// The player's car: a ray-cast vehicle on Bullet (four wheels with suspension, an engine with a torque
// curve, an automatic gearbox, brakes, hand brake, reverse and smoothed steering), its lamps and
// indicators, its on-screen pedals, dashboard buttons and control schemes. The game reads `speed` and
// `steeringInput`, writes the flags and tuning values and calls the engine operations and `reset_my_car`.
//
// The car object carries a RigidBody, its colliders (children tagged "wheels", "Player_back",
// "Player_front") and this controller. Wheels are placed from `wheelPositions` (local, m); children named
// "wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr", if present, are turned and spun to match.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

namespace eng {

struct Animator;
struct RigidBody;
struct VehicleImpl;

enum class IndicatorMode { Off = 0, Right = 1, Left = 2, All = 3 };
enum class ControlScheme { TouchScreen = 0, Gyro = 1, SteeringWheel = 2 };

// What the front end feeds each frame from keyboard, gamepad, mouse, touch and tilt. The controller of
// the active player vehicle reads it; the control scheme decides which steering source counts.
struct DrivingInput {
    float throttle = 0; // 0..1 (keys, gamepad trigger)
    float brake =
        0; // 0..1; pressed at a standstill and held a moment it selects reverse, then drives backwards
    bool hand_brake = false;
    bool steer_left = false; // digital steering (keys, on-screen buttons): ramps, in every scheme
    bool steer_right = false;
    float steering_wheel = 0; // −1..+1, on-screen wheel, mouse or gamepad stick (SteeringWheel)
    float tilt = 0;           // −1..+1, device tilt (Gyro), multiplied by tiltSensitivity
    // Dashboard shortcuts (front-end keys); each is consumed by the frame that reads it.
    bool toggle_engine = false;
    bool toggle_low_beam = false;
    bool indicator_left = false;
    bool indicator_right = false;
    bool hazard = false;
};

// An on-screen pedal. Writing `held` acts like the player holding or releasing it.
struct PedalButton {
    bool held = false;
    // The interface button drawn for it, if the scene has one (its pointer down/up set `held`).
    Handle<Button> button;
};

class VehicleController : public Component {
public:
    using IndicatorMode = eng::IndicatorMode;
    using ControlScheme = eng::ControlScheme;

    // ---- what the game reads and writes ----
    float speed = 0;            // km/h, body speed × 3.6, never negative (read)
    float steeringInput = 0;    // −1..+1 after smoothing (read)
    bool controlEnabled = true; // false: driving input is ignored
    bool lowBeamOn = false;
    bool highBeamOn = false;
    IndicatorMode indicatorMode = IndicatorMode::Off;
    bool neutralGear = false; // gearbox in neutral until the accelerator is pressed again

    // Tuning. finalDriveRatio multiplies the axle's base ratio (kBaseAxleRatio), so 1 is a normal car.
    float topSpeed = 100;     // km/h, the speed cap
    float engineTorque = 200; // N·m, peak of the torque curve
    float shiftUpRpm = 3500;  // 1/min, the automatic gearbox shifts up above it
    float finalDriveRatio = 1.3f;

    void startEngine();
    void stopEngine();
    void toggleEngine();
    // Heading kept, pitch and roll 0, then +0.6 m along world X and +0.4 m along world Y.
    void reset_my_car();

    // Settings shared by every car for the process (the settings screen writes them).
    static ControlScheme controlScheme;
    static float tiltSensitivity;

    // The controller of the car being driven, or null.
    static VehicleController* active();

    // ---- on-screen pedals ----
    PedalButton accelerator;
    PedalButton brake;
    PedalButton handBrake;

    // ---- engine and gearbox state (read) ----
    bool engine_running() const { return engine_running_; }
    float rpm() const { return rpm_; }                     // 1/min
    int gear() const { return gear_; }                     // −1 reverse, 0 neutral, 1.. forward
    float forward_speed() const { return forward_speed_; } // m/s, signed along the car's forward
    // The engine drove the wheels in the last physics step (a pedal pressed in gear, engine running).
    bool driven() const { return driven_; }
    // The load on wheel i (0 front-left .. 3 rear-right) measured by the last physics step, N; 0 before the
    // first step and without a vehicle.
    float wheel_load(int i) const;
    // What the gear lever shows: "R", "N" or "D".
    const char* gear_letter() const { return gear_ < 0 ? "R" : gear_ == 0 ? "N" : "D"; }
    // Top of the rev range (1/min): a drive mode that shifts above maxRpm revs on to its shift point.
    float rev_limit() const { return std::max(maxRpm, shiftUpRpm); }

    // Lamps: the indicator lamps blink at kBlinkPeriod while their side is on in indicatorMode.
    bool left_lamp_lit() const;
    bool right_lamp_lit() const;
    bool brake_lamp_lit() const { return brake_lamp_; }
    bool reverse_lamp_lit() const { return gear_ < 0; }

    // ---- scene fields ----
    // The defaults are a small car of 1200 kg with rear-wheel drive; each car template sets its own.
    bool isPlayer = true;       // takes part as the active player vehicle and reads DrivingInput
    float maxReverseSpeed = 25; // km/h
    // The engine of this car model: the drive modes write engineTorque, this scales what the engine
    // makes of it (a bigger engine pulls harder in every mode).
    float engineScale = 1;
    float maxPower = 90;             // kW the engine makes at maxRpm; a drive mode revving past it makes more
    float lowEndTorque = 0.6f;       // share of the peak torque at idle: how well the engine pulls low down
    float engineBraking = 45;        // N·m of drag at the crank off the accelerator, at the top of the revs
    float brakeForce = 2900;         // N per wheel at full pedal (four of them: about 1 g on 1200 kg)
    float handBrakeForce = 2600;     // N per rear wheel; moving, it locks them and they slide
    float reverseHoldSeconds = 0.5f; // s a brake press begun at a standstill is held before reverse engages
    float maxSteerAngle = 35;        // degrees at the front wheels
    float steerSpeed = 2.5f;         // 1/s, how fast digital steering ramps towards full lock
    float idleRpm = 800;             // 1/min
    float maxRpm = 7000;             // 1/min
    float shiftDownRpm = 1500;       // 1/min
    std::vector<float> gearRatios{3.2f, 2.1f, 1.5f, 1.15f, 0.92f, 0.78f};
    float reverseRatio = 3.0f;
    float wheelRadius = 0.34f;      // m
    float suspensionRest = 0.3f;    // m
    float suspensionStiffness = 30; // Bullet's units (per mass)
    float suspensionDamping = 4.4f;
    float suspensionCompression = 2.3f;
    // Tyre grip: the sideways force a tyre holds, as a share of the load on it (about the cornering g).
    float wheelFriction = 0.93f;
    float rollInfluence = 0.05f;
    float airDrag = 0.4f;             // N per (m/s)²
    float rollingResistance = 0.015f; // share of the car's weight that the rolling tyres hold back
    // Local wheel positions (m), front-left, front-right, rear-left, rear-right, at the suspension top.
    std::vector<Vec3> wheelPositions{
        {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}, {-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}};

    static constexpr float kBaseAxleRatio = 2.2f;
    static constexpr float kBlinkPeriod = 0.5f; // s on, then s off
    static constexpr float kKmhPerMs = 3.6f;
    static constexpr float kResetShiftX = 0.6f; // m
    static constexpr float kResetLiftY = 0.4f;  // m

    // Input of this car for the next steps (the front end writes the shared one; tests may write here
    // for a car that is not the player's).
    static DrivingInput& input();
    // Input that drives this car: the shared input for the player's car, else its own.
    DrivingInput own_input;

    // Engine torque (N·m) at `engine_rpm` for the current engineTorque × engineScale: the curve rises
    // from lowEndTorque at idle to the peak at 60 % of the rev limit and falls to 75 % at the limit.
    float torque_at(float engine_rpm) const;

    VehicleController();
    ~VehicleController() override;
    void awake() override;
    void on_enable() override;
    void start() override;
    void fixed_update() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(Describe<VehicleController>& d);

private:
    void build_vehicle();
    void drop_vehicle();
    float steer_target(const DrivingInput& in) const;
    float rb_speed_kmh() const;
    RigidBody* body() const;
    const std::vector<Handle<Object>>& parts();

    std::unique_ptr<VehicleImpl> impl_;
    // The body and the named children the controller turns or lights, looked up once and again only
    // when the car's children change, so a frame does no lookups by name or type.
    mutable Handle<RigidBody> body_;
    std::vector<Handle<Object>> parts_;
    std::size_t parts_children_ = std::size_t(-1);
    std::uint64_t parts_gone_ = 0; // the world's count of objects gone when the parts were last looked at
    bool engine_running_ = true;
    float rpm_ = 0;
    int gear_ = 1;
    float forward_speed_ = 0;
    bool brake_lamp_ = false;
    bool driven_ = false;
    float blink_clock_ = 0;
    float shift_cooldown_ = 0;
    float reverse_hold_ = 0;      // s the brake has been held at a standstill
    bool reverse_armed_ = false;  // the brake press under way began at a standstill
    bool brake_was_held_ = false; // the brake pedal in the step before
};

// A dashboard button of the cockpit. The built-in press acts on the active player vehicle (head light:
// low beam on/off; indicators: that side on/off; engine; hazard lights; gears). The game adds its own
// behaviour through the process-wide hooks (run when any dashboard button starts, and in place of the
// built-in press) and through each button's listeners (after the press).
struct DashboardButton : Component {
    enum Kind {
        HeadLight = 0,
        LeftIndicator = 1,
        RightIndicator = 2,
        Engine = 3,
        Hazard = 4,
        GearUp = 5,
        GearDown = 6,
        Camera = 7
    };
    int kind = HeadLight;
    Handle<Button> button; // interface button whose clicks press this one (its own object's if empty)
    SpriteRef on_sprite, off_sprite; // shown on `image` after each press
    Handle<Image> image;
    std::vector<std::function<void(DashboardButton&)>> listeners;

    struct Hooks {
        std::function<void(DashboardButton&)> on_start;
        // Returns true when it handled the press, so the built-in action does not run.
        std::function<bool(DashboardButton&)> on_press;
    };
    static Hooks& hooks();

    void press();
    bool lit() const; // what the button shows: the vehicle's state for its kind
    void start() override;
    static void describe(Describe<DashboardButton>& d);
};

// One car model's body on the common car: when the game switches the model on, its handling is written
// to the car's controller, so each model drives like itself. Values below 0 leave the controller's own.
struct VehicleModel : Component {
    float maxPower = -1;      // kW
    float engineScale = -1;   // multiplies the drive mode's torque
    float lowEndTorque = -1;  // share of the peak torque at idle
    float brakeForce = -1;    // N per wheel
    float maxSteerAngle = -1; // degrees
    float steerSpeed = -1;    // 1/s
    void on_enable() override;
    void apply(VehicleController& car) const;
    static void describe(Describe<VehicleModel>& d);
};

// An on-screen pedal's interface object: links its Button's pointer down/up to the active player
// vehicle's pedal of that kind.
struct PedalInput : Component {
    enum Kind { Accelerator = 0, Brake = 1, HandBrake = 2 };
    int pedal = Accelerator;
    void start() override;
    void update() override;
    static void describe(Describe<PedalInput>& d);

private:
    bool was_held_ = false;
    Handle<Button> button_; // found on first use
};

// The driver's animation on the player's car. When it starts it steadies the car: the body may not
// rotate for its first second (kSteadySeconds), then every constraint is removed. Every frame it sets the
// Animator's "left"/"right" steering parameters.
struct DriverAnimation : Component {
    static constexpr float kSteadySeconds = 1.0f;
    void start() override;
    void update() override;
    void release_car();
    static void describe(Describe<DriverAnimation>& d);

private:
    // Found on first use, looked for again only once gone.
    Handle<VehicleController> car_;
    Handle<Animator> animator_;
    // The steering parameters of the animator they belong to (null until found, and again whenever the
    // animator is looked for anew).
    Animator* params_of_ = nullptr;
    bool* left_ = nullptr;
    bool* right_ = nullptr;
};

} // namespace eng
