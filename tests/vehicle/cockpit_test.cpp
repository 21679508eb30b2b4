/*
 * Puts a hand_break component and three DashboardButton components into a course world and checks
 * what they do to the car, the mistake count, the messages and the sounds. Most tests call start,
 * which selects a run, builds the course with the cockpit scene and keeps the component in hb.
 * They then set the car's state or press a button, advance the frames and read the result. Tests
 * that go through several runs load the Sandbox scene at the end of each pass, so that the next
 * start builds on a new scene.
 */
#include <functional>

#include "course/course_fixture.h"
#include "vehicle/hand_break.h"

namespace {

using course_test::CourseWorld;
using course_test::RunChoice;

// The "@" values match the ids of the child objects, so renaming an id means changing its
// reference too. The five message objects start inactive: a panel reported as shown was switched
// on during the test.
const char* kCockpit = R"({"objects": [
  {"name": "Cockpit", "components": {
     "AudioSource": {},
     "hand_break": {"car_speed": "@speedText", "source": "@cockpitAudio", "seat_belt": "belt",
                    "hand_break_sound": "brake_on", "hand_break_release": "brake_off",
                    "horn_source": "@horn", "hand_brake": "@brakeImg", "sports_btn": "@sportsImg",
                    "cruse_btn": "@cruiseImg",
                    "show_nobelt": "@nobelt", "head_light_on": "@lightOn", "head_light_off": "@lightOff",
                    "show_belt": "@belt", "head_light_freemode": "@freeLight"}},
   "children": [
     {"name": "speedText", "id": "speedText", "components": {"Text": {}}},
     {"name": "cockpitAudio", "id": "cockpitAudio", "components": {"AudioSource": {}}},
     {"name": "horn", "id": "horn", "components": {"AudioSource": {"loop": true}}},
     {"name": "brakeImg", "id": "brakeImg", "components": {"Image": {}}},
     {"name": "sportsImg", "id": "sportsImg", "components": {"Image": {}}},
     {"name": "cruiseImg", "id": "cruiseImg", "components": {"Image": {}}},
     {"name": "nobelt", "id": "nobelt", "active": false},
     {"name": "lightOn", "id": "lightOn", "active": false},
     {"name": "lightOff", "id": "lightOff", "active": false},
     {"name": "belt", "id": "belt", "active": false},
     {"name": "freeLight", "id": "freeLight", "active": false}
   ]},
  {"name": "HeadLightButton", "components": {"DashboardButton": {"kind": 0}}},
  {"name": "LeftButton", "components": {"DashboardButton": {"kind": 1}}},
  {"name": "RightButton", "components": {"DashboardButton": {"kind": 2}}}
]})";

class Cockpit : public CourseWorld {
protected:
    hand_break* hb = nullptr;
    void start(const RunChoice& run = {}) {
        select(run);
        build(kCockpit);
        hb = find("Cockpit")->get_component<hand_break>();
        // The scene sets neither of these sprites, so they get names here by which the hand brake
        // test can tell the two images apart.
        hb->brake_white.name = "brake_white";
        hb->brake_green.name = "brake_green";
    }
    void press(const char* button) { find(button)->get_component<eng::DashboardButton>()->press(); }
    // Compares exactly, with no tolerance, so a preset counts as applied only when all four tuning
    // values arrive unchanged.
    static bool same(const eng::VehicleController& c, const hand_break::Preset& p) {
        return c.shiftUpRpm == p.shiftUpRpm && c.engineTorque == p.engineTorque &&
               c.finalDriveRatio == p.finalDriveRatio && c.topSpeed == p.topSpeed;
    }
};

TEST_F(Cockpit, SeatBeltButtonJudgesTheMomentItIsFastened) {
    struct Case {
        const char* what;
        RunChoice run;
        float kmh;
        int mistakes, praise, penalty;
    };
    // Only a career run judges the belt. There, 30 km/h costs a mistake while 0.4 km/h still
    // counts as standing and earns praise; the belt sound is due in all four cases.
    const Case cases[] = {
        {"career, moving", {}, 30, 1, 0, 1},
        {"career, standing", {}, 0.4f, 0, 1, 0},
        {"free drive, moving", {false, true}, 30, 0, 0, 0},
        {"race, moving", {false, false, true}, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.run);
        vc->speed = c.kmh;
        // The sounds are compared as differences from before the press, so those of earlier passes
        // or of the start do not matter. The mistakes are compared as they stand: the second case
        // expects 0 after the first one made 1, so each start has to begin with none.
        const int praise = sounds("praise"), penalty = sounds("penalty"), belt = sounds("belt");
        hb->Check_SeatBelt();
        EXPECT_TRUE(hb->check_belt);
        EXPECT_EQ(mistakes(), c.mistakes);
        EXPECT_EQ(sounds("praise") - praise, c.praise);
        EXPECT_EQ(sounds("penalty") - penalty, c.penalty);
        EXPECT_EQ(sounds("belt") - belt, 1);
        tw->load_scene_now("Sandbox");
    }
}

// The first press already sets check_belt, yet the second is judged just the same: fastening has
// no once-only guard, unlike the check for a missing belt.
TEST_F(Cockpit, EachBeltPressWhileMovingIsJudgedAgain) {
    start();
    vc->speed = 30;
    hb->Check_SeatBelt();
    hb->Check_SeatBelt();
    EXPECT_EQ(mistakes(), 2);
}

TEST_F(Cockpit, MissingBeltCountsOnceAndShowsTheMessageForTwoSeconds) {
    start();
    hb->check_belt_car();
    EXPECT_EQ(mistakes(), 1);
    EXPECT_TRUE(shown("nobelt"));
    // Readings at 1.9 and 2.1 seconds enclose the two seconds the message stays up.
    run(1.9f);
    EXPECT_TRUE(shown("nobelt"));
    run(0.2f);
    EXPECT_FALSE(shown("nobelt"));
    // The belt is still open here, so it is the earlier call that keeps this one from counting a
    // second mistake.
    hb->check_belt_car();
    EXPECT_EQ(mistakes(), 1);
}

TEST_F(Cockpit, FreeDriveAndRaceJudgeNeitherBeltNorLights) {
    // The last value, 1 or 2, is the one the rain and night tests use in a career run. It gives
    // the light check a reason to act, so the silence expected here comes from the kind of run.
    for (RunChoice run : {RunChoice{false, true, false, false, 1}, RunChoice{false, false, true, false, 2}}) {
        start(run);
        hb->check_belt_car();
        // The condition is never true, so the wait lasts its full 30 seconds, well past the first
        // light check, which a career run makes after one second.
        run_until([] { return false; }, 30);
        EXPECT_EQ(mistakes(), 0);
        EXPECT_FALSE(shown("nobelt"));
        EXPECT_FALSE(shown("lightOff"));
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Cockpit, RainWithTheLowBeamOffCostsAMistakeEveryElevenSecondsUntilItIsOn) {
    start({true, false, false, false, 1});
    hb->Check_SeatBelt(); // standing: praised, not judged
    const float t0 = now();
    hb->check_belt_car();
    std::vector<float> at;
    int seen = 0;
    while (now() - t0 < 30) {
        tw->run_frames(1);
        // Notes the time whenever the count changes, so that the spacing of the mistakes can be
        // checked as well as their number.
        if (mistakes() != seen) seen = mistakes(), at.push_back(now() - t0);
    }
    // With a first check after 1 second and 11 seconds between checks, the 30 seconds hold
    // mistakes at 1, 12 and 23; the next check is due at 34. This has to be an ASSERT because the
    // lines below index the vector.
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 1, 0.05f);
    EXPECT_NEAR(at[1], 12, 0.05f);
    EXPECT_NEAR(at[2], 23, 0.05f);
    // Switching the beam on at 30 seconds has no effect until the next check, at 23 + 11 = 34,
    // which shows the message and adds no mistake.
    vc->lowBeamOn = true;
    run_until([&] { return shown("lightOn"); }, 10);
    EXPECT_NEAR(now() - t0, 34, 0.05f);
    EXPECT_EQ(mistakes(), 3);
    run(2.1f);
    EXPECT_FALSE(shown("lightOn"));
    // Twenty seconds are longer than the 11 between checks, so a check that went on after the beam
    // was found on would have come round again by now.
    run(20);
    EXPECT_EQ(mistakes(), 3);
}

TEST_F(Cockpit, LowBeamAlreadyOnAtNightPassesOnceWithoutAMistake) {
    start({true, false, false, false, 2});
    // Marks the belt as fastened without a press, so that the belt part of the check adds no
    // mistake and the count below speaks for the lights alone.
    hb->check_belt = true;
    vc->lowBeamOn = true;
    hb->check_belt_car();
    int messages = 0;
    bool was = false;
    for (int i = 0; i < 60 * 30; ++i) {
        tw->run_frames(1);
        // Counts only the change from hidden to shown; a message that stays up for many frames is
        // one message.
        if (shown("lightOn") && !was) ++messages;
        was = shown("lightOn");
    }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(mistakes(), 0);
    EXPECT_FALSE(shown("lightOff"));
    hb->check_belt_car(); // the check never starts twice
    run(3);
    EXPECT_FALSE(shown("lightOn"));
}

TEST_F(Cockpit, HeadLightButtonCyclesLowThenHighThenOff) {
    start();
    struct Step {
        bool low, high, beam, flag;
    };
    // The flag only follows the button in the first lesson (no stored lesson reads as the first).
    const Step steps[] = {{true, false, false, true}, {true, true, true, true}, {false, false, false, false}};
    // Each press starts from the state the one before left, so the order of the steps matters. The
    // low beam stays on while the high beam is lit, and the third press clears both.
    for (const Step& s : steps) {
        press("HeadLightButton");
        EXPECT_EQ(vc->lowBeamOn, s.low);
        EXPECT_EQ(vc->highBeamOn, s.high);
        EXPECT_EQ(shown("beam"), s.beam);
        EXPECT_EQ(dashboard::head_light, s.flag);
    }
}

TEST_F(Cockpit, HeadLightFlagStaysClearAfterTheFirstLesson) {
    // Stored before start, so the lesson is in place whenever the components read it. With lesson
    // 3 the button still switches the beam but leaves the flag alone.
    tw->prefs().set_int(keys::level_learn, 3);
    start();
    press("HeadLightButton");
    EXPECT_TRUE(vc->lowBeamOn);
    EXPECT_FALSE(dashboard::head_light);
}

// The dipper lights the high beam without going through the button's cycle, yet the next press
// carries on from there as it would from the high step: to off, not to low.
TEST_F(Cockpit, HeadLightPressAfterTheDipperEndsWithBothBeamsOff) {
    start();
    hb->car_diper();
    EXPECT_TRUE(vc->highBeamOn);
    EXPECT_TRUE(shown("beam"));
    EXPECT_EQ(sounds("tick"), 1);
    press("HeadLightButton");
    EXPECT_FALSE(vc->lowBeamOn);
    EXPECT_FALSE(vc->highBeamOn);
    EXPECT_FALSE(shown("beam"));
}

TEST_F(Cockpit, DipperReleaseSwitchesTheHighBeamOff) {
    start();
    hb->car_diper();
    hb->remove_cardiper();
    EXPECT_FALSE(vc->highBeamOn);
    EXPECT_FALSE(shown("beam"));
}

TEST_F(Cockpit, IndicatorButtonsSwitchTheirSideAndLeaveTheOtherFlag) {
    start();
    press("LeftButton");
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Left);
    EXPECT_TRUE(dashboard::is_LeftIndicator);
    press("LeftButton");
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Off);
    EXPECT_FALSE(dashboard::is_LeftIndicator);
    // The indicator mode holds one side at a time, but the two flags are separate: pressing right
    // moves the mode to Right and leaves the left flag set. Only a second press of the same button
    // clears its flag, and the turn rules read these flags.
    press("LeftButton");
    press("RightButton");
    EXPECT_EQ(vc->indicatorMode, eng::IndicatorMode::Right);
    EXPECT_TRUE(dashboard::is_RightIndicator);
    EXPECT_TRUE(dashboard::is_LeftIndicator);
}

TEST_F(Cockpit, DashboardButtonsPutTheCarInNeutralSixTenthsOfASecondAfterTheStart) {
    // Static state that outlives a world, set here to show that starting the buttons clears it.
    dashboard::head_light = true;
    // Does the work of start by hand, because neutralGear has to be cleared after the course is
    // built and before the buttons are loaded and begin their delay.
    select({});
    build();
    vc->neutralGear = false;
    tw.load(kCockpit);
    tw->run_frames(1);
    EXPECT_FALSE(dashboard::head_light);
    // One frame has already run; 0.5 seconds stay short of the delay of 0.6, and another 0.15 go
    // past it.
    run(0.5f);
    EXPECT_FALSE(vc->neutralGear);
    run(0.15f);
    EXPECT_TRUE(vc->neutralGear);
}

TEST_F(Cockpit, EngineStopsAndStartTuningIsSetSixTenthsOfASecondAfterTheStart) {
    start();
    // Put here by hand, so that the match with kStartTuning further down has to come from the
    // delayed step overwriting it.
    vc->topSpeed = 55;
    run(0.5f);
    EXPECT_TRUE(vc->engine_running());
    run(0.15f);
    EXPECT_FALSE(vc->engine_running());
    EXPECT_TRUE(same(*vc, hand_break::kStartTuning));
    // The same call stops or starts the engine depending on its state; it starts it here because
    // the delayed step has just stopped it.
    hb->killOrStart_engine();
    EXPECT_TRUE(vc->engine_running());
}

TEST_F(Cockpit, DriveModeCyclesGreenRedWhiteGreen) {
    start();
    // Lets the step at 0.6 seconds pass first; coming later, it would write the start tuning over
    // the preset chosen by a press.
    run(1);
    struct Step {
        const hand_break::Preset* preset;
        int count;
    };
    // count says which preset the next press applies: 1 gives green and leaves 2, 2 gives red and
    // leaves 0, 0 gives white and leaves 1. The fourth press is green again, which closes the
    // circle.
    const Step steps[] = {
        {&hand_break::kGreen, 2}, {&hand_break::kRed, 0}, {&hand_break::kWhite, 1}, {&hand_break::kGreen, 2}};
    for (const Step& s : steps) {
        hb->car_behaviour();
        EXPECT_TRUE(same(*vc, *s.preset));
        EXPECT_EQ(hb->count, s.count);
    }
    // A value outside 0 to 2 matches no preset, so the press leaves the tuning as it was.
    hb->count = 7;
    hb->car_behaviour();
    EXPECT_TRUE(same(*vc, hand_break::kGreen)); // unchanged
}

TEST_F(Cockpit, CruiseControlWhileStandingDoesNothing) {
    start();
    run(1);
    // As for the belt, 0.4 km/h counts as standing. The top speed therefore keeps the start
    // tuning's value and is not pulled down to 0.4.
    vc->speed = 0.4f;
    hb->cruse_control();
    EXPECT_FALSE(vc->accelerator.held);
    EXPECT_EQ(vc->topSpeed, hand_break::kStartTuning.topSpeed);
}

// Cruise works by holding the accelerator and making the current speed the top speed, 57 here.
// That overwrites the tuning, so the release has to write a whole preset back, chosen by count:
// one mode press leaves 2 and restores green, two leave 0 and restore red.
TEST_F(Cockpit, CruiseHoldsTheSpeedAndItsReleaseRestoresByTheDriveMode) {
    struct Case {
        int mode_presses;
        const hand_break::Preset* restored;
    };
    // After the white preset the count is back at 1, which restores the start tuning.
    const Case cases[] = {{0, &hand_break::kStartTuning},
                          {1, &hand_break::kGreen},
                          {2, &hand_break::kRed},
                          {3, &hand_break::kStartTuning}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode_presses);
        start();
        run(1);
        for (int i = 0; i < c.mode_presses; ++i)
            hb->car_behaviour();
        vc->speed = 57;
        hb->cruse_control();
        EXPECT_TRUE(vc->accelerator.held);
        EXPECT_EQ(vc->topSpeed, 57);
        hb->remove_cruse_control();
        EXPECT_FALSE(vc->accelerator.held);
        EXPECT_TRUE(same(*vc, *c.restored));
        tw->load_scene_now("Sandbox");
    }
}

TEST_F(Cockpit, SpeedReadOut) {
    struct Case {
        int stored; // -1: no key
        float kmh;
        const char* shown;
    };
    // A missing key reads as 0, miles per hour. The last two cases fix the rounding: 49.5 and 50.5
    // both show 50, since a half goes to the even neighbour.
    for (Case c : {Case{-1, 100, "62 mph"}, Case{0, 100, "62 mph"}, Case{1, 100, "100 kmh"},
                   Case{1, 49.5f, "50 kmh"}, Case{1, 50.5f, "50 kmh"}}) {
        SCOPED_TRACE(c.shown);
        start();
        if (c.stored >= 0) tw->prefs().set_int(keys::kmh_mhp, c.stored);
        vc->speed = c.kmh;
        tw->run_frames(1);
        EXPECT_EQ(find("speedText")->get_component<eng::Text>()->text, c.shown);
        tw->load_scene_now("Sandbox");
    }
}

// The read-out keeps its text and the unit it read between frames: a unit changed in the settings, a
// store swapped for another, a new speed or a text written over by something else must each show on
// the very next frame.
TEST_F(Cockpit, SpeedReadOutFollowsTheUnitTheStoreAndOverwritesFrameByFrame) {
    start();
    auto* text = find("speedText")->get_component<eng::Text>();
    tw->prefs().set_int(keys::kmh_mhp, 1);
    vc->speed = 100;
    // The steps build on each other: the speed of 120 set in the fifth still holds in the last
    // two. 120 km/h is expected as 74 mph, which fits a factor of 0.62 (74.4) but not the exact
    // 74.56 rounded.
    const struct {
        const char* change;
        std::function<void()> make;
        const char* shown;
    } steps[] = {
        {"first frame", [] {}, "100 kmh"},
        {"nothing", [] {}, "100 kmh"},
        {"unit set to mph", [&] { tw->prefs().set_int(keys::kmh_mhp, 0); }, "62 mph"},
        {"text written over", [&] { text->text = "junk"; }, "62 mph"},
        {"faster", [&] { vc->speed = 120; }, "74 mph"},
        {"another store with km/h",
         [&] {
             // The new store differs from the old one in its unit, so a unit remembered from the
             // old store would show as 74 mph.
             auto store = eng::PrefStore::in_memory();
             store->set_int(keys::kmh_mhp, 1);
             tw->set_prefs(std::move(store));
         },
         "120 kmh"},
        {"another store without the key", [&] { tw->set_prefs(eng::PrefStore::in_memory()); }, "74 mph"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.change);
        s.make();
        tw->run_frames(1);
        EXPECT_EQ(text->text, s.shown);
    }
}

TEST_F(Cockpit, HandBrakeButtonHoldsAndReleasesThePedal) {
    start();
    hb->press_handbreak();
    EXPECT_TRUE(vc->handBrake.held);
    EXPECT_EQ(find("brakeImg")->get_component<eng::Image>()->sprite.name, "brake_green");
    EXPECT_EQ(sounds("brake_on"), 1);
    hb->press_handbreak();
    EXPECT_FALSE(vc->handBrake.held);
    EXPECT_EQ(find("brakeImg")->get_component<eng::Image>()->sprite.name, "brake_white");
    EXPECT_EQ(sounds("brake_off"), 1);
}

TEST_F(Cockpit, HornIsAudibleOnlyWhilePressed) {
    start();
    auto* horn = find("horn")->get_component<eng::AudioSource>();
    // Pressing and releasing the horn is checked through the volume alone, which has to be 0 from
    // the start or the horn would be heard before the first press.
    EXPECT_EQ(horn->volume, 0);
    hb->horn();
    EXPECT_EQ(horn->volume, 1);
    hb->horn2();
    EXPECT_EQ(horn->volume, 0);
}

TEST_F(Cockpit, ResetUnfreezesTheGame) {
    start();
    // A time scale and a volume of zero stand for a frozen, silent game; the reset has to bring
    // both back to 1.
    tw->time().time_scale = 0;
    tw->set_listener_volume(0);
    hb->Reset_player();
    EXPECT_EQ(tw->time().time_scale, 1);
    EXPECT_EQ(tw->listener_volume(), 1);
}

TEST_F(Cockpit, MessageButtonsHideTheirMessages) {
    start();
    struct Case {
        void (hand_break::*op)();
        const char* panel;
    };
    for (Case c : {Case{&hand_break::remove, "nobelt"}, Case{&hand_break::remove2, "belt"},
                   Case{&hand_break::remove_panel, "freeLight"}, Case{&hand_break::remove_panel_, "lightOn"},
                   Case{&hand_break::remove_panel2, "lightOff"}}) {
        // The panels start inactive, so without this the check below would pass even if the call
        // did nothing.
        find(c.panel)->set_active(true);
        (hb->*c.op)();
        EXPECT_FALSE(shown(c.panel)) << c.panel;
    }
}

} // namespace
