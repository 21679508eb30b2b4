// Key, gamepad and wheel input mapped to the game's actions, and rebinding from the settings file.
#include <gtest/gtest.h>

#include "build_paths.h"
#include "platform/base/log.h"
#include "platform/input/input.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using eng::InputMap;
using eng::PadAxis;
namespace action = eng::action;

// A key event sets two states: held lasts until the key goes up, while pressed lasts until
// end_frame. Code that reads pressed therefore has to run before end_frame in the same frame.
TEST(Keys, APressReachesItsActionOnceAndHoldsUntilReleased) {
    InputMap in;
    in.key("Space", true);
    EXPECT_TRUE(in.held(action::kHandBrake));
    EXPECT_TRUE(in.pressed(action::kHandBrake));
    in.end_frame();
    EXPECT_TRUE(in.held(action::kHandBrake));
    EXPECT_FALSE(in.pressed(action::kHandBrake)); // a press is one frame's news
    in.key("space", false);                       // names compare without case
    EXPECT_FALSE(in.held(action::kHandBrake));
}

// Both keys are default bindings of the same action. Releasing one must not clear the action while
// the other is still down, so a single flag per action switched off by any release would fail
// here.
TEST(Keys, TwoKeysForOneActionHoldItUntilBothAreUp) {
    InputMap in;
    in.key("Up", true);
    in.key("W", true);
    in.key("Up", false);
    EXPECT_TRUE(in.held(action::kAccelerate));
    in.key("W", false);
    EXPECT_FALSE(in.held(action::kAccelerate));
}

// This looks into the default binding table instead of sending keys, so an action that loses its
// last key is reported by name.
TEST(Keys, EveryDrivingAndCockpitActionHasADefaultKey) {
    InputMap in;
    const char* needed[] = {action::kAccelerate, action::kBrake,         action::kSteerLeft,
                            action::kSteerRight, action::kHandBrake,     action::kLowBeam,
                            action::kHighBeam,   action::kIndicatorLeft, action::kIndicatorRight,
                            action::kHorn,       action::kBelt,          action::kEngine,
                            action::kPause,      action::kCameraView};
    for (const char* a : needed) {
        auto it = in.bindings().keys.find(a);
        // Stops the test when the action has no entry, since the next line dereferences the
        // iterator.
        ASSERT_NE(it, in.bindings().keys.end()) << a;
        EXPECT_FALSE(it->second.empty()) << a;
    }
}

// Parsing starts from the defaults and writes over them. An action named in the text gets a new
// key list in place of its old one, and an action left out keeps what it had.
TEST(Bindings, TheSettingsFileRebindsKeysAndKeepsTheRest) {
    eng::InputBindings b = eng::default_bindings();
    std::vector<std::string> errors;
    // A binding may be a list of names, as for the horn, or one bare name, as for the belt.
    eng::parse_bindings(eng::Json::parse(R"({"keys": {"horn": ["G", "Left Shift"], "belt": "N"},
        "hold_buttons": {"steer_left": ["Left_Btn"]}, "wheel": {"steer_axis": 2}})"),
                        b, errors);
    EXPECT_TRUE(errors.empty());
    InputMap in(b);
    in.key("H", true);
    EXPECT_FALSE(in.held(action::kHorn)); // the old key no longer sounds the horn
    in.key("Left Shift", true);
    EXPECT_TRUE(in.held(action::kHorn));
    in.key("N", true);
    EXPECT_TRUE(in.held(action::kBelt));
    in.key("Space", true);
    EXPECT_TRUE(in.held(action::kHandBrake)); // untouched bindings stay
    EXPECT_EQ(b.wheel_steer_axis, 2);
    EXPECT_EQ(b.hold_buttons["steer_left"].front(), "Left_Btn");
}

// Each row pairs one bad text with a piece the first error must contain, mostly the path of the
// entry inside the JSON. A refused entry must also leave the default axes as they were.
TEST(Bindings, BadEntriesAreReportedWithTheirPlace) {
    // The large numbers are chosen for what their low 32 bits would give: 4294967298 is 2^32 + 2
    // and would turn into axis 2, and 18446744073709551615 would turn into -1, which is an
    // accepted value. 256 and -2 lie just outside the accepted range of -1 to 255.
    const std::pair<const char*, const char*> cases[] = {
        {R"([1, 2])", "input.json: expected an object"},
        {R"({"keys": 3})", "/keys"},
        {R"({"keys": {"horn": 5}})", "/keys/horn"},
        {R"({"keys": {"horn": ["H", 4]}})", "/keys/horn"},
        {R"({"wheel": {"steer_axis": "x"}})", "/wheel/steer_axis"},
        // Numbers no joystick reports are refused, not narrowed into some other axis.
        {R"({"wheel": {"steer_axis": 4294967298}})", "/wheel/steer_axis: expected an axis number from -1"},
        {R"({"wheel": {"throttle_axis": 18446744073709551615}})", "/wheel/throttle_axis"},
        {R"({"wheel": {"brake_axis": -9223372036854775808}})", "/wheel/brake_axis"},
        {R"({"wheel": {"steer_axis": 256}})", "got 256"},
        {R"({"wheel": {"brake_axis": -2}})", "/wheel/brake_axis"},
        {R"({"wheel": {"steer_axis": 2.5}})", "/wheel/steer_axis"},
        {R"({"stick_dead_zone": 2})", "/stick_dead_zone"},
    };
    for (auto& [text, where] : cases) {
        // Fresh defaults for each row, so nothing a former row changed can hide or cause a
        // failure.
        eng::InputBindings b = eng::default_bindings();
        std::vector<std::string> errors;
        eng::parse_bindings(eng::Json::parse(text), b, errors);
        ASSERT_FALSE(errors.empty()) << text;
        EXPECT_NE(errors.front().find(where), std::string::npos) << errors.front();
        EXPECT_FALSE(b.keys.at(action::kAccelerate).empty()); // a bad file never leaves the car undrivable
        const eng::InputBindings shipped = eng::default_bindings();
        EXPECT_EQ(b.wheel_steer_axis, shipped.wheel_steer_axis) << text; // a refused axis keeps its default
        EXPECT_EQ(b.wheel_throttle_axis, shipped.wheel_throttle_axis) << text;
        EXPECT_EQ(b.wheel_brake_axis, shipped.wheel_brake_axis) << text;
    }
}

// Through the file reader: one line names the file and what is wrong there, and the wheel keeps its
// shipped axes.
TEST(Bindings, AnInputFileWithAnImpossibleWheelAxisSaysWhereAndKeepsTheDefaults) {
    // The first three rows ask only for the file name in the message, the last two also for the
    // place in the JSON. Cut to 32 bits, -4294967295 would become 1, a valid axis, so the range
    // has to be checked on the full number.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"wheel": {"steer_axis": 1e999}})", "input.json"},
        {R"({"wheel": {"steer_axis": -1e999}})", "input.json"},
        {R"({"wheel": {"steer_axis": 99999999999999999999999}})", "input.json"},
        {R"({"wheel": {"throttle_axis": 2147483648}})", "/wheel/throttle_axis: expected an axis number"},
        {R"({"wheel": {"brake_axis": -4294967295}})", "/wheel/brake_axis: expected an axis number"},
    };
    // The process id keeps test processes that run at the same time from writing each other's
    // file.
    const std::string path = ::testing::TempDir() + "input_axis_" + std::to_string(getpid()) + ".json";
    for (auto& [text, where] : cases) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before load_bindings opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        std::vector<std::string> logged;
        eng::log_set_sink([&](std::string_view l) { logged.emplace_back(l); });
        const eng::InputBindings b = eng::load_bindings(path);
        // The sink holds a reference to logged, which dies with this pass of the loop. It is taken
        // off before the ASSERT below, which could leave the test early.
        eng::log_set_sink(nullptr);
        ASSERT_EQ(logged.size(), 1u) << text;
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(where), std::string::npos) << logged[0];
        const eng::InputBindings shipped = eng::default_bindings();
        EXPECT_EQ(b.wheel_steer_axis, shipped.wheel_steer_axis) << text;
        EXPECT_EQ(b.wheel_throttle_axis, shipped.wheel_throttle_axis) << text;
        EXPECT_EQ(b.wheel_brake_axis, shipped.wheel_brake_axis) << text;
    }
    std::remove(path.c_str());
}

// Takes both ends of the accepted range, 255 and -1, together with 0, which must count as a real
// axis and not as unset.
TEST(Bindings, WheelAxesFromNoneToTheLastJoystickAxisAreTaken) {
    eng::InputBindings b = eng::default_bindings();
    std::vector<std::string> errors;
    eng::parse_bindings(eng::Json::parse(R"({"wheel": {"steer_axis": 255, "throttle_axis": 0, "brake_axis": -1}})"),
                        b, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(b.wheel_steer_axis, 255);
    EXPECT_EQ(b.wheel_throttle_axis, 0);
    EXPECT_EQ(b.wheel_brake_axis, -1);
}

TEST(Gamepad, TheStickSteersPastItsDeadZoneAndTriggersDrive) {
    InputMap in;
    in.pad_axis(PadAxis::LeftX, 0.05f); // resting stick noise
    EXPECT_EQ(in.steering(), 0);
    in.pad_axis(PadAxis::LeftX, -1);
    EXPECT_FLOAT_EQ(in.steering(), -1);
    // With a linear rescale and a dead zone of 0.12, (0.56 - 0.12) / (1 - 0.12) gives 0.5. Without
    // the rescale the steering would jump as the stick leaves the dead zone.
    in.pad_axis(PadAxis::LeftX, 0.56f);
    EXPECT_NEAR(in.steering(), 0.5f, 1e-4f); // rescaled so the dead zone's edge is zero
    in.pad_axis(PadAxis::TriggerRight, 1);
    in.pad_axis(PadAxis::TriggerLeft, 0.3f);
    EXPECT_FLOAT_EQ(in.throttle(), 1);
    EXPECT_GT(in.brake(), 0.1f);
    in.pad_button("a", true);
    EXPECT_TRUE(in.held(action::kHandBrake));
}

// The stick is still fully over when the tilt value arrives, so the last check also shows that a
// tilt reading wins over the stick.
TEST(Gamepad, WithoutATiltSensorTheStickStandsInForTilt) {
    InputMap in;
    in.pad_axis(PadAxis::LeftX, 1);
    EXPECT_FALSE(in.has_tilt_sensor());
    EXPECT_FLOAT_EQ(in.tilt(), 1);
    in.set_tilt(-0.4f);
    EXPECT_FLOAT_EQ(in.tilt(), -0.4f);
}

TEST(Wheel, JoystickAxesSteerAndWorkThePedalsWhenBound) {
    eng::InputBindings b = eng::default_bindings();
    b.wheel_steer_axis = 0, b.wheel_throttle_axis = 2, b.wheel_brake_axis = 3;
    InputMap in(b);
    in.wheel_axis(0, 0.7f);
    // A wheel axis passes through unscaled: 0.7 stays 0.7, with no dead zone taken off as for the
    // stick.
    EXPECT_FLOAT_EQ(in.steering(), 0.7f);
    in.wheel_axis(2, -1); // pedal up
    EXPECT_FLOAT_EQ(in.throttle(), 0);
    in.wheel_axis(2, 1); // pedal down
    EXPECT_FLOAT_EQ(in.throttle(), 1);
    // Axis 3 has sent nothing yet, and a pedal that has not reported must read as released. Pedal
    // axes run from -1 to 1, so taking the missing value as a raw 0 would mean a half-pressed
    // brake.
    EXPECT_FLOAT_EQ(in.brake(), 0);
}

TEST(Mouse, TheRightButtonStandsInForAWheel) {
    InputMap in;
    in.set_mouse_steer(-0.8f);
    EXPECT_FLOAT_EQ(in.steering(), -0.8f);
    // An empty optional ends mouse steering, which differs from steering straight ahead with a
    // value of 0.
    in.set_mouse_steer(std::nullopt);
    EXPECT_FLOAT_EQ(in.steering(), 0);
}

} // namespace

namespace {

// Loads the settings file from the source tree and turns each logged line into a failure of its
// own, so one run shows every problem in it.
TEST(Bindings, TheShippedSettingsFileLoadsWithoutProblems) {
    std::vector<std::string> logged;
    eng::log_set_sink([&](std::string_view l) { logged.emplace_back(l); });
    eng::InputBindings b = eng::load_bindings(std::string(DS_SOURCE_DIR) + "/content/input.json");
    eng::log_set_sink(nullptr);
    for (auto& l : logged)
        ADD_FAILURE() << l;
    // The at call throws when the action is missing, so a lost entry fails the test just as an
    // empty list does.
    EXPECT_FALSE(b.buttons.at(eng::action::kPause).empty());
    EXPECT_FALSE(b.hold_buttons.at(eng::action::kSteerLeft).empty());
}

} // namespace
