// A scripted headless run along the test course: the car is driven through the route at set speeds
// and the device log is checked for the mistakes, credit changes and outcome the rules give.
#include <gtest/gtest.h>

#include "course/stop.h"
#include "data/keys.h"
#include "menus/level_manager.h"
#include "platform/base/log.h"
#include "platform/core/audio_source.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/physics_world.h"
#include "vehicle/dashboard.h"
#include "vehicle/hand_break.h"

namespace {

class TestCourseRun : public ::testing::Test {
protected:
    test::PhysicsTestWorld tw;
    std::vector<std::string> lines;
    eng::Object* car = nullptr;
    eng::RigidBody* body = nullptr;

    void SetUp() override {
        eng::log_set_sink([this](std::string_view l) { lines.emplace_back(l); });
        level_manager::ResetLevels(); // the scene's demo run picks career, city, level 0
        tw->prefs().set_int(keys::credit, 1000);
        tw->prefs().set_int(keys::kmh_mhp, 1);
        auto errors = tw->load_scene_now("TestCourse");
        ASSERT_TRUE(errors.empty()) << errors.front();
        car = tw->find_with_tag("my_Player");
        ASSERT_NE(car, nullptr);
        body = car->get_component<eng::RigidBody>();
    }
    void TearDown() override { eng::log_set_sink(nullptr); }

    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    // Drives north along the road at `kmh` until the car's origin passes `z`.
    void drive_to(float z, float kmh) {
        for (int guard = 0; car->position().z < z && guard < 60 * 120; ++guard) {
            // Only the road speed is set; the suspension keeps its own up and down.
            body->set_velocity({0, body->velocity().y, kmh / 3.6f});
            tw->run_frames(1);
        }
    }
    // Stops on the brake pedal, as a player would.
    void stand(float seconds) {
        auto* vc = car->get_component<eng::VehicleController>();
        vc->brake.held = true;
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            body->set_velocity({0, body->velocity().y, 0});
            tw->run_frames(1);
        }
        vc->brake.held = false;
    }
};

TEST_F(TestCourseRun, RouteGivesTheExpectedMistakesCreditAndWin) {
    tw->run_for(7.0f); // the intro camera flies down to the car and hands over at its second point
    EXPECT_FALSE(matching("gameManager: intro skipped").empty());
    EXPECT_FALSE(matching("Welcom").empty());

    auto* cockpit = tw->find_by_name("Cockpit")->get_component<hand_break>();
    // The horn runs all along and is only made audible while its button is held.
    auto* horn = cockpit->horn_source.get();
    ASSERT_NE(horn, nullptr);
    EXPECT_TRUE(horn->is_playing());
    EXPECT_EQ(horn->volume, 0);
    stand(0.5f);
    cockpit->Check_SeatBelt(); // standing: praised, no mistake
    cockpit->check_belt_car();

    drive_to(20, 30); // bonus checkpoint
    drive_to(50, 60); // through the speed limit
    drive_to(65, 20);
    stand(1); // first stop line
    drive_to(85, 20);
    stand(1); // second stop line
    EXPECT_EQ(stop::count, 2);
    drive_to(200, 25); // past the head-light check, along the road users, into the final bay
    stand(4);
    EXPECT_EQ(matching("gameManager: mistake").size(), 1u);
    EXPECT_EQ(matching("gameManager: mistake, counter 1/20").size(), 1u);
    const std::vector<std::string> credit = matching(": credit ");
    const std::vector<std::string> expected = {
        "CheckPoint1: credit 1000 -> 1010", "speed_limit: credit 1010 -> 983", "check_car: credit 983 -> 883",
        "check_car: credit 883 -> 783",     "check_car: credit 783 -> 883",    "check_car: credit 883 -> 983",
    };
    EXPECT_EQ(credit, expected);
    // The course is heard too: the belt click and its praise, a chime at every checkpoint passed
    // (bonus and two route checkpoints) and one penalty sound for the speeding.
    EXPECT_EQ(tw.audio().starts_of("seat_belt"), 1);
    EXPECT_GE(tw.audio().starts_of("praise"), 1);
    EXPECT_EQ(tw.audio().starts_of("checkpoint"), 3);
    EXPECT_EQ(tw.audio().starts_of("penalty"), 1);
    EXPECT_EQ(matching("gameManager: level won").size(), 1u);
    EXPECT_TRUE(matching("gameManager: level lost").empty());
}

} // namespace
