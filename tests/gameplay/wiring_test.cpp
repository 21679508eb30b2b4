// The gameplay scene as shipped, with physics: the intro camera flies the level's route down to the car
// and hands over by itself, and the cockpit judges the belt the moment the car sets off.
#include "gameplay_fixture.h"
#include "data/keys.h"
#include "platform/physics/physics.h"
#include "platform/roads/road_world.h"
#include "vehicle/hand_break.h"

namespace {

// Adds a real physics world to the gameplay fixture. The vehicle input is shared by every car and
// outlives the test, so it is cleared before and after.
class GameplayWiring : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        // Set before any test loads its scene, so the car's bodies are created in this world.
        tw->set_physics(eng::make_physics_world());
        eng::VehicleController::input() = {};
    }
    void TearDown() override {
        eng::VehicleController::input() = {};
        GameplayTest::TearDown();
    }
    // Needs a started scene: the lookup is used without a null check.
    hand_break* cockpit() { return tw->find_by_name("Cockpit")->get_component<hand_break>(); }
};

TEST_F(GameplayWiring, TheIntroCameraFliesTheRouteDownToTheCarAndHandsOver) {
    career("city", 0);
    start_scene();
    eng::Object* cam = tw->find_with_tag("my_camera");
    ASSERT_NE(cam, nullptr);
    tw->run_for(0.3f);
    const eng::Vec3 early = cam->position();
    tw->run_for(2.0f);
    // Compares the flying camera with its own position two seconds earlier, so a camera that
    // stands still while the log goes on fails.
    EXPECT_GT(eng::distance(cam->position(), early), 10.0f) << "the camera itself moves";
    EXPECT_FALSE(logged("intro skipped")) << "still flying";
    tw->run_for(6.0f);
    EXPECT_TRUE(logged("intro skipped"));
    EXPECT_TRUE(logged("Welcom"));
    EXPECT_FALSE(cam->active_self()) << "the skip switched the flying camera off";
    eng::Object* car = tw->find_with_tag("my_Player");
    // The camera is switched off by now but keeps its last position, which is where the flight
    // ended.
    EXPECT_LT(eng::distance(cam->position(), car->position()), 15.0f) << "it landed behind the car";
}

TEST_F(GameplayWiring, TheBeltIsJudgedOnceAsTheCarSetsOff) {
    for (bool fasten : {false, true}) {
        SCOPED_TRACE(fasten ? "belt fastened first" : "no belt");
        reset_statics();
        career("city", 0);
        start_scene();
        tw->run_for(0.7f);
        gm->Skip_Btn();
        tw->run_for(2.0f); // the engine starts 0.7 s after the skip; the car stands
        EXPECT_EQ(gm->mistakes, 0) << "nothing is judged while the car waits";
        if (fasten) cockpit()->Check_SeatBelt();
        auto* car = gm->player.get();
        ASSERT_NE(car, nullptr);
        // Holds the pedal as a pressed on-screen control would, so the car sets off through its
        // normal driving code.
        car->accelerator.held = true;
        tw->run_for(1.0f);
        EXPECT_GT(car->speed, 5.0f);
        EXPECT_EQ(gm->mistakes, fasten ? 0 : 1);
        // The notice stays up for 2 s, so it must be read within this first second of driving and
        // not after the longer run below.
        EXPECT_EQ(shown(cockpit()->show_nobelt), !fasten); // for 2 s
        car->accelerator.held = false;
        tw->run_for(3.0f);
        EXPECT_EQ(gm->mistakes, fasten ? 0 : 1) << "judged once";
    }
}

TEST_F(GameplayWiring, RoadSignsReadInTheSpeedometersUnitInEveryPlace) {
    for (int kmh_mhp : {0, 1}) {
        SCOPED_TRACE(kmh_mhp == 0 ? "miles" : "kilometres");
        reset_statics();
        career("city", 0);
        // 0 stands for miles per hour here, so the signs must be in mph exactly when the pref is
        // 0.
        prefs().set_int(keys::kmh_mhp, kmh_mhp);
        start_scene();
        std::vector<eng::RoadWorld*> places;
        for (eng::Object* root : tw->roots())
            root->get_components_in_children(places, true); // the places switched on later too
        // Without this floor the loop below would pass on an empty list.
        ASSERT_GE(places.size(), 7u);
        for (eng::RoadWorld* place : places)
            EXPECT_EQ(place->speed_in_mph, kmh_mhp == 0) << place->object().name();
    }
}

} // namespace
