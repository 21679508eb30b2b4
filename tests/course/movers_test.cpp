/*
 * Checks things that move by themselves: a waypoint flight that ends the intro, spinners, an
 * object that turns to face a target and a scrolling background. Each test builds a small scene,
 * advances frames and compares the result with a value worked out from the clock or the number of
 * frames. The flight tests also capture the log, because they recognise the skipped intro by its
 * message. Expected turns are given in degrees.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "course/MyRotater.h"
#include "course/QuadBackgroundScroll.h"
#include "course/WayPoints.h"
#include "course_fixture.h"
#include "gameplay/Rotator.h"
#include "platform/base/log.h"
#include "platform/core/render.h"
#include "scene_text.h"

namespace {

using namespace course_test;

class FlyThrough : public CourseWorld {
protected:
    std::vector<std::string> lines;
    // The sink is installed after the base set-up, so lines logged during that are not collected.
    // The lambda holds `this`, so TearDown has to remove it before the fixture is destroyed.
    void SetUp() override {
        CourseWorld::SetUp();
        eng::log_set_sink([this](std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override { eng::log_set_sink(nullptr); }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int count(const std::string& text) const {
        int n = 0;
        for (auto& l : lines)
            n += l.find(text) != std::string::npos;
        return n;
    }
    // Points 2 m apart along +Z from the origin; the flyer starts at the origin.
    void start(int points) {
        // For three points the list becomes "@p0","@p1","@p2" at z = 2, 4 and 6. Entries in `objs`
        // begin with a comma because they follow the fixed objects, so zero points also leaves
        // valid JSON.
        std::string list, objs;
        for (int i = 0; i < points; ++i) {
            list += std::string(i ? "," : "") + "\"@p" + std::to_string(i) + "\"";
            objs += R"(, {"name": "p)" + std::to_string(i) + R"(", "id": "p)" + std::to_string(i) +
                    R"(", "position": )" + vec(0, 0, 2.0f * float(i + 1)) + "}";
        }
        build(
            R"({"objects": [{"name": "Flyer", "components": {"WayPoints": {"wayPointList": [)" + list +
            R"(], "hide_canvas": "@canvas"}}}, {"name": "canvas", "id": "canvas"}, {"name": "img", "tag": "img"})" +
            objs + "]}");
    }
};

TEST_F(FlyThrough, ThreePointsSkipTheIntroInTheFrameTheSecondIsReached) {
    // Starting from 4 makes the 5 read below proof that the scene's start wrote the value.
    tw->prefs().set_int(keys::welcome_once, 4);
    start(3);
    auto* fly = find("Flyer")->get_component<WayPoints>();
    EXPECT_FALSE(shown("canvas"));
    EXPECT_EQ(tw->prefs().get_int(keys::welcome_once), 5);
    EXPECT_EQ(fly->imge.get(), find("img"));
    // The index names the point being flown to, so 2 means the second point has been reached. The
    // check before each frame proves that the message did not come earlier than the arriving
    // frame, and the time limit ends the loop if the flyer never arrives.
    while (fly->currentWayPoint < 2 && now() < 5) {
        EXPECT_EQ(count("intro skipped"), 0);
        tw->run_frames(1);
    }
    // Exact equality is intended: the flyer lands on the point itself, without overshoot or
    // remainder.
    EXPECT_EQ(find("Flyer")->position(), find("p1")->position());
    EXPECT_EQ(count("intro skipped"), 1);
    EXPECT_EQ(count("Welcom"), 1);
    // It keeps calling while it flies on to the last point, then rests.
    run(2);
    // The last 2 m take half a second at 4 m/s, so after two seconds the flyer is at rest and the
    // count must stay as it is. An index of 3 is one past the last point.
    const int calls = count("intro skipped");
    EXPECT_GT(calls, 1);
    EXPECT_EQ(fly->currentWayPoint, 3);
    run(1);
    EXPECT_EQ(count("intro skipped"), calls);
}

TEST_F(FlyThrough, OnePointNeverEndsTheIntro) {
    start(1);
    // The single point is 2 m away and reached in about 0.5 s, so most of this time is spent
    // waiting there.
    run(5);
    EXPECT_EQ(find("Flyer")->position(), find("p0")->position());
    EXPECT_EQ(count("intro skipped"), 0);
    EXPECT_EQ(count("Welcom"), 0);
}

// The intro camera often hangs under a rig; reading its world position back through a turned and
// scaled parent must still count as arriving, or the intro would never end.
TEST_F(FlyThrough, AFlyerUnderATurnedScaledParentStillReachesItsPoints) {
    build(R"({"objects": [
      {"name": "Rig", "position": [3.1, 0.7, -2.3], "rotation": [7, 33, 0], "scale": [1.7, 1.7, 1.7],
       "children": [{"name": "Flyer", "components": {"WayPoints": {"wayPointList": ["@p0", "@p1", "@p2"]}}}]},
      {"name": "p0", "id": "p0", "position": [1.3, 0.2, 1.9]},
      {"name": "p1", "id": "p1", "position": [2.7, 0.4, 3.3]},
      {"name": "p2", "id": "p2", "position": [-1.1, 0.1, 5.7]}]})");
    auto* fly = find("Flyer")->get_component<WayPoints>();
    run_until([&] { return fly->currentWayPoint >= 3; }, 10);
    // run_until may also return because its 10 s are over, so the arrival is checked again here.
    EXPECT_EQ(fly->currentWayPoint, 3);
    EXPECT_LT(eng::distance(find("Flyer")->position(), find("p2")->position()), 1e-3f);
    EXPECT_GT(count("intro skipped"), 0);
}

TEST_F(FlyThrough, TravelsAtItsSpeed) {
    start(1);
    const float z0 = find("Flyer")->position().z, t0 = now();
    run(0.25f);
    // Uses the measured time, since whole frames need not add up to exactly 0.25 s. At 4 m/s that
    // is about 1 m of the 2 m, so the flyer is still under way.
    EXPECT_NEAR(find("Flyer")->position().z - z0, 4 * (now() - t0), 1e-3f);
}

class Animators : public CourseWorld {
protected:
    eng::Object* spinner(const std::string& fields) {
        build(R"({"objects": [{"name": "S", "components": {"Rotator": )" + fields + "}}]}");
        return find("S");
    }
};

TEST_F(Animators, RotatorTurnsAboutItsFlaggedAxesAtItsSpeed) {
    struct Case {
        const char* fields;
        eng::Vec3 axis; // expected turn per second, degrees
    };
    for (Case c : {Case{R"({"speed": 90, "ForwardY": true})", {0, 90, 0}},
                   Case{R"({"speed": 90, "ReverseY": true})", {0, -90, 0}},
                   Case{R"({"speed": 45, "ForwardX": true})", {45, 0, 0}},
                   Case{R"({"speed": 90, "ForwardY": true, "ReverseY": true})", {0, 0, 0}},
                   Case{R"({"speed": 0, "ForwardZ": true})", {0, 0, 0}}}) {
        SCOPED_TRACE(c.fields);
        auto* s = spinner(c.fields);
        const eng::Quat before = s->rotation();
        const float t0 = now();
        run(0.5f);
        const float dt = now() - t0;
        // With one fixed axis and a steady speed the turns of the frames add up to a single turn:
        // 90 degrees per second for 0.5 s gives 45. Opposite flags cancel, which leaves the object
        // as it was.
        const eng::Quat expected = before * eng::Quat::euler(c.axis * dt);
        EXPECT_LT(eng::angle_between(s->rotation(), expected), 0.1f);
        tw->load_scene_now("Sandbox");
    }
}

// The spinner keeps the turn of a steady step between frames: when the speed, the frame time or the
// flags change, each frame must still turn by exactly what a fresh turn of that frame's step gives.
TEST_F(Animators, RotatorTurnsByEachFramesOwnStepAsSpeedFrameTimeAndFlagsChange) {
    auto* s = spinner(R"({"speed": 90, "ForwardY": true})");
    auto* r = s->get_component<Rotator>();
    // Repeated rows exercise the kept turn, and the others change inputs to force a new one. The
    // row with -0.0f follows one with 0: the two compare equal but differ in their bits.
    const struct {
        float speed, dt;
        bool fx, fy, rz;
    } frames[] = {{90, 0.02f, false, true, false}, {90, 0.02f, false, true, false},
                  {90, 0.02f, true, true, false},  {90, 0.02f, true, false, false},
                  {-45, 0.02f, true, false, false}, {-45, 1 / 60.0f, true, false, true},
                  {0, 1 / 60.0f, true, false, true}, {-0.0f, 1 / 60.0f, true, false, true},
                  {250, 1 / 60.0f, false, true, true}, {250, 1 / 60.0f, false, true, true}};
    for (const auto& f : frames) {
        r->speed = f.speed, r->ForwardX = f.fx, r->ForwardY = f.fy, r->ReverseZ = f.rz;
        // Starts from the spinner's present rotation, so a deviation in one row is not carried
        // into the next.
        eng::Quat want = s->local_rotation();
        // At time scale 1 the first row gives 90 * 0.02 = 1.8 degrees. The cap mirrors the longest
        // frame the clock lets through.
        const float step = f.speed * std::min(f.dt, eng::Time::kMaxFrame) * tw->time().time_scale;
        // The order X, Y, Z and the normalising after each turn matter: quaternion products do not
        // commute, and another order would also round differently.
        if (f.fx) want = (want * eng::Quat::euler({step, 0, 0})).normalized();
        if (f.fy) want = (want * eng::Quat::euler({0, step, 0})).normalized();
        if (f.rz) want = (want * eng::Quat::euler({0, 0, -step})).normalized();
        tw->frame(f.dt);
        const eng::Quat got = s->local_rotation();
        using Bits = std::array<std::uint32_t, 4>;
        // Compares bit patterns, because a float comparison would take 0 and -0 as equal and a
        // tolerance would hide a stale step.
        EXPECT_EQ(std::bit_cast<Bits>(got), std::bit_cast<Bits>(want)) << "speed " << f.speed << " dt " << f.dt;
    }
}

TEST_F(Animators, MyRotaterTurnsPerFrameNotPerSecond) {
    build(R"({"objects": [{"name": "R", "components": {"MyRotater": {"y": 2}}}]})");
    auto* r = find("R");
    const eng::Quat before = r->rotation();
    tw->run_frames(10);
    // Ten frames of 2 degrees make 20, however long the frames last.
    EXPECT_LT(eng::angle_between(r->rotation(), before * eng::Quat::euler({0, 20, 0})), 0.1f);
}

TEST_F(Animators, LookCarFacesItsTarget) {
    build(R"({"objects": [{"name": "L", "components": {"look_car": {"car": "@t"}}},
                          {"name": "t", "id": "t", "position": [10, 0, 0]}]})");
    tw->run_frames(1);
    // Seen from the origin the target lies along +X, so the forward vector must be (1, 0, 0).
    const eng::Vec3 f = find("L")->forward();
    EXPECT_NEAR(f.x, 1, 1e-3f);
    EXPECT_NEAR(f.z, 0, 1e-3f);
}

TEST_F(Animators, BackgroundScrollFollowsTheClock) {
    build(R"({"objects": [{"name": "Q", "components": {"MeshRenderer": {"mesh": "quad"},
                          "QuadBackgroundScroll": {"scroll": [1, -2]}}}]})");
    run(2);
    // The offset follows the clock itself, not the time since the build. At t = 2 the expected
    // offsets are 0.5 and -1; y scrolls twice as fast, so its tolerance is doubled and both allow
    // 0.08 s.
    const float t = now();
    const eng::Vec2 off = find("Q")->get_component<eng::MeshRenderer>()->texture_offset;
    EXPECT_NEAR(off.x, 1 * t * 0.25f, 0.02f);
    EXPECT_NEAR(off.y, -2 * t * 0.25f, 0.04f);
}

} // namespace
