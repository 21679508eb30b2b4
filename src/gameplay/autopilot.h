// The reference driver: plays the loaded level the way a careful player would, with nothing but the
// player's controls — the pedals, the steering wheel and the interface buttons (skip, control scheme,
// seat belt, head lights, indicators, engine). It never moves the car and never calls a rule: what it
// knows of the level is what a player sees (the road line of the level's route, the painted zones, the
// bays, the other road users and the dashboard).
//
// It fastens the belt before moving, switches the low beam on at night and in rain, signals before each
// turn (and keeps the wheel off full lock when no indicator is on), stays under the speed limits, stops
// fully at stop lines, waits for road users crossing its lane, keeps its distance to traffic and parks
// forward or backs into the bay the route ends in.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/autopilot_line.h"
#include "platform/base/handle.h"
#include "platform/base/math.h"

namespace eng {
class World;
class Button;
class Object;
class VehicleController;
} // namespace eng
class level_route;

class Autopilot {
public:
    // Driving style, in the driver's own terms.
    static constexpr float kSpeedZoneKmh = 40;    // under the 50 km/h of a speed-limit zone
    static constexpr float kLateralAccel = 2.5f;  // m/s², what it allows itself in bends
    static constexpr float kComfortBrake = 2.2f;  // m/s², planned deceleration
    static constexpr float kStopWait = 1.2f;      // s standing at a stop line
    static constexpr float kFollowGap = 7.0f;     // m kept to the road user ahead (bumper to bumper)
    static constexpr float kCorridor = 2.3f;      // m from the line within which a road user is in the way
    static constexpr float kSignalOnDeg = 35;     // a bend sharper than this ahead is a turn to signal
    static constexpr float kSignalOffDeg = 12;    // the turn is over once less than this remains
    static constexpr float kSignalAhead = 30;     // m before the turn the indicator goes on
    static constexpr float kNoSignalLock = 0.85f; // steering kept below the full lock a turn rule judges
    static constexpr float kReverseKmh = 6;       // speed when backing into a bay
    static constexpr float kParkCreep = 1.2f;     // m/s for the last metres to a bay or a line

    // A mistake made on purpose, so a test can show the rules catch it.
    enum class Fault {
        none,
        speeding,     // drives through speed-limit zones at 65 km/h
        no_stop,      // rolls through stop lines without stopping
        no_belt,      // drives off without fastening the seat belt
        no_indicator, // takes the first turn at full lock without signalling it
        hazard,       // drives into the first parked car or crossing road user ahead
    };
    static std::optional<Fault> fault_named(std::string_view name);
    Fault fault = Fault::none;

    // One frame: reads what the player sees and sets the pedals, the wheel and the buttons.
    void tick(eng::World& world);
    // What it is doing, for logs and the level runner.
    const std::string& phase() const { return phase_; }

private:
    using Leg = DriveLine;
    struct Span { // where a zone lies on a leg, m along it
        int leg = 0;
        float from = 0, to = 0;
        const eng::Object* zone = nullptr;
    };
    struct Watch { // a road user seen last frame
        const eng::Object* who = nullptr;
        eng::Vec3 at;
        eng::Vec3 velocity; // m/s
        bool standing_car = false;
    };
    static constexpr float kStep = DriveLine::kStep;

    void read_route(eng::World& world, const level_route& route);
    void read_zones(eng::World& world);
    void press_interface(eng::World& world);
    void drive(eng::World& world, eng::VehicleController& car, float dt);
    float plan_speed(eng::World& world, eng::VehicleController& car, float s, float v);
    void steer(eng::VehicleController& car, float s, float v, float dt);
    void signal(eng::World& world, eng::VehicleController& car, float s);
    void watch_road_users(eng::World& world, float dt, eng::Vec3 here);
    void list_road_users(eng::World& world);
    float locate(eng::Vec3 p, float around, float behind, float ahead) const;
    // leg.direction_at(s + d), worked out once for each whole d below kAheadDirections for a given
    // leg and s.
    eng::Vec3 direction_ahead(const Leg& leg, float s, int d);
    bool press_once(eng::World& world, const std::string& op);
    void press_dashboard(eng::World& world, int kind);

    const level_route* route_ = nullptr;
    int scene_generation_ = -1;
    int seen_generation_ = -1; // the scene whose first frame has gone by
    std::vector<Leg> legs_;
    int leg_ = 0;
    float s_ = 0; // m along the current leg
    std::vector<Span> stops_, slow_, bays_;
    std::set<const eng::Object*> done_; // stop lines stood at and bays filled
    std::vector<Watch> watched_;
    // The road users to watch, looked for now and then; their places are read every frame, and where
    // each was the frame before gives its speed. A city has hundreds of parked cars and only those near
    // the car can matter: they are surveyed when the list is made and whenever the car has gone
    // kSurveySlack m from the last survey, and only those within kSurveyReach of it are read in between.
    struct RoadUser {
        eng::Handle<eng::Object> who;
        eng::Object* raw = nullptr; // what `who` was made from: the key its state is kept by
        bool standing = false;
        bool seen = false; // watched last frame, at `last`
        bool near = false; // a standing car within kSurveyReach at the last survey
        eng::Vec3 last;
    };
    static constexpr float kWatchReach = 45;  // m: road users farther off are not looked at closely
    static constexpr float kSurveySlack = 15; // m the car goes before the parked cars are surveyed again
    static constexpr float kSurveyReach = kWatchReach + kSurveySlack + 1;
    std::vector<RoadUser> road_users_, old_road_users_;
    std::vector<std::pair<const eng::Object*, std::size_t>> old_by_object_; // sorted, made when needed
    std::vector<const eng::Object*> moving_listed_;
    std::vector<std::pair<eng::Object*, bool>> listed_; // as of the last listing: who, and parked or not
    bool relisted_ = false;                             // listed this frame, not yet surveyed
    std::vector<std::size_t> followed_; // the road users read every frame until the next survey
    eng::Vec3 survey_at_;
    bool surveyed_ = false;
    eng::Handle<level_route> route_handle_;
    static constexpr int kAheadDirections = 56;
    std::array<eng::Vec3, kAheadDirections> ahead_dir_{};
    std::uint64_t ahead_known_ = 0; // a bit for each d of ahead_dir_ worked out
    const Leg* ahead_leg_ = nullptr;
    float ahead_s_ = 0;
    std::string phase_ = "waiting";
    std::string logged_phase_;

    bool skipped_ = false, scheme_chosen_ = false, belt_ = false, lights_ = false;
    float since_skip_ = 0, hold_for_ = 0, engine_wait_ = 0, reverse_wait_ = 0, signal_wait_ = 0;
    float integral_ = 0;
    int signalling_ = 0;  // −1 left, +1 right
    int turns_ = 0;       // turns signalled (or, with the no_indicator fault, not signalled) so far
    int unsignalled_ = 0; // the turn being taken without its indicator (no_indicator fault): −1, +1 or 0
    float yank_ = 0;      // s the wheel has been at full lock in it; −1 once the lock is over
    bool reverse_engaged_ = false;
    bool finished_ = false;
    int frame_ = 0;
    std::vector<eng::Button*> buttons_; // the interface's buttons as of frame buttons_frame_
    int buttons_frame_ = -1;
    bool trace_ = false;
};

// How a level attempt stands, as its panels and counters show it.
struct RunOutcome {
    enum class Result { playing, won, lost };
    Result result = Result::playing;
    int mistakes = 0;
    int limit = 0;
    int credit = 0;
    float seconds = 0; // the level clock
    static const char* name(Result r) {
        return r == Result::won ? "won" : r == Result::lost ? "lost" : "playing";
    }
};
RunOutcome read_outcome(eng::World& world);

// Plays the loaded scene with the driver at a fixed frame time until the level is won or lost, or
// `limit` s of game time have passed (then the result stays `playing`).
RunOutcome drive_level(eng::World& world, Autopilot& driver, float limit, float dt = 1.0f / 60.0f);
