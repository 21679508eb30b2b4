// The driving camera's pose: where it sits behind a car that is turned, pitched and rolled, and how it
// eases after the car at any frame time.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/frontend/follow_camera.h"
#include "support/test_world.h"

namespace {

using eng::Quat;
using eng::Vec3;

struct Chase : ::testing::Test {
    test::TestWorld tw;
    eng::Object* car = nullptr;
    eng::FollowCamera* cam = nullptr;
    void SetUp() override {
        car = tw->create_object("car");
        cam = tw->create_object("camera")->add_component<eng::FollowCamera>();
        cam->target = car->handle();
    }
    // Where the chase view wants to be: the offset turned by the car's heading alone.
    Vec3 wanted(Vec3 offset) const {
        Vec3 f = car->forward();
        f.y = 0;
        f = f.length_sq() > 1e-6f ? f.normalized() : Vec3::forward();
        return car->position() + Quat::look_rotation(f) * offset;
    }
};

TEST_F(Chase, SnapsBehindTheCarsHeadingWhateverItsPitchAndRoll) {
    const struct {
        Vec3 at, euler; // the car's pose
    } cases[] = {{{0, 0, 0}, {0, 0, 0}},    {{10, 1, -4}, {0, 90, 0}}, {{-3, 0, 7}, {0, 180, 0}},
                 {{5, 2, 5}, {0, -135, 0}}, {{0, 0, 0}, {20, 30, 10}}, {{1, 0, 1}, {-35, 250, -15}},
                 {{0, 0, 0}, {90, 0, 0}} /* nose straight up: no heading, the world's forward */};
    for (int view : {int(eng::FollowCamera::Chase), int(eng::FollowCamera::Near)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "view " << view << " euler " << c.euler.x << " " << c.euler.y);
            cam->view = view;
            car->set_position(c.at);
            car->set_euler(c.euler);
            cam->snap();
            const Vec3 want = wanted(view == eng::FollowCamera::Near ? cam->near_offset : cam->chase_offset);
            EXPECT_LT(eng::distance(cam->object().position(), want), 1e-4f);
            // It looks at the point ahead of the car, level with the roof.
            Vec3 f = car->forward();
            f.y = 0;
            f = f.length_sq() > 1e-6f ? f.normalized() : Vec3::forward();
            const Vec3 look = c.at + f * cam->look_ahead + Vec3{0, 0.8f, 0};
            EXPECT_LT(
                eng::angle_between(cam->object().rotation(), Quat::look_rotation((look - want).normalized())),
                0.01f);
        }
    }
}

// The share of the gap closed per second is the same at every frame time, and at a frame time that
// changes from frame to frame.
TEST_F(Chase, EasesTowardsTheCarAtTheSamePaceAtAnyFrameTime) {
    const struct {
        const char* label;
        float dt[2]; // frame times, taken in turn
    } cases[] = {
        {"60 Hz", {1 / 60.0f, 1 / 60.0f}}, {"30 Hz", {1 / 30.0f, 1 / 30.0f}}, {"mixed", {0.01f, 0.03f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        car->set_position({0, 0, 0});
        car->set_euler({0, 0, 0});
        cam->view = eng::FollowCamera::Chase;
        cam->snap();
        car->set_position({0, 0, 20});
        float t = 0;
        for (int i = 0; t < 0.5f - 1e-4f; ++i) {
            tw->frame(c.dt[i % 2]);
            t += c.dt[i % 2];
        }
        // After t seconds (about half of one) the camera closed 1 − e^(−6·t) of the 20 m it had to go.
        const float expected_z = -6.5f + 20 * (1 - std::exp(-cam->position_smoothing * t));
        EXPECT_NEAR(cam->object().position().z, expected_z, 0.01f);
    }
}

// The camera keeps the car it follows between frames: when that car goes or another is handed to it, it
// must follow the one it now has (or stand where it is with none), never the one it had.
TEST_F(Chase, FollowsTheCarItIsHandedAfterTheOneItHadGoesOrIsReplaced) {
    struct Case {
        const char* label;
        bool destroy_first; // the car it followed goes first
        bool hand_over;     // another car is handed to it
    };
    for (const Case& c :
         {Case{"handed another", false, true}, Case{"its car gone, another handed", true, true},
          Case{"its car gone, none handed", true, false}}) {
        SCOPED_TRACE(c.label);
        eng::Object* first = tw->create_object("first");
        first->set_position({0, 0, 0});
        cam->target = first->handle();
        cam->view = eng::FollowCamera::Chase;
        cam->snap();
        tw->frame(1 / 60.0f);
        eng::Object* second = tw->create_object("second");
        second->set_position({40, 0, 10});
        second->set_euler({0, 90, 0});
        if (c.destroy_first) {
            first->set_position({0, 0, 30}); // driven off: the camera still trails it when it goes
            tw->destroy(first);
            tw->frame(1 / 60.0f); // gone at the end of that frame
        }
        const Vec3 stood = cam->object().position();
        if (c.hand_over) cam->target = second->handle();
        for (int i = 0; i < 120; ++i)
            tw->frame(1 / 60.0f);
        if (c.hand_over) {
            car = second;
            EXPECT_LT(eng::distance(cam->object().position(), wanted(cam->chase_offset)), 0.01f);
        } else {
            EXPECT_EQ(cam->object().position(), stood);
        }
        if (!c.destroy_first) tw->destroy(first);
        tw->destroy(second);
        tw->frame(1 / 60.0f);
    }
}

} // namespace
