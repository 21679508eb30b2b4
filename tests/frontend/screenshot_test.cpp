// The game binary under a virtual display: a script drives the demo course for a few seconds and the
// screenshot shows a drawn scene with its heads-up display, darker at night and in the storm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "build_paths.h"
#include "display.h"
#include "platform/image/picture.h"
#include "support/test_world.h"

namespace {

struct Shot {
    eng::Picture pic;
    double mean_luma = 0;
    int colours = 0;   // distinct colours at 4 bits a channel
    int hud_white = 0; // near-white pixels inside the speed read-out panel
};

double luma(const std::uint8_t* p) {
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

class Screenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wrapper_ = test::display_wrapper();
        std::string why;
        if (wrapper_.empty() && !test::ensure_display(why)) skip_ = why;
        dir_ = test::temp_dir("shots");
        std::ofstream(dir_ + "/drive.txt") << "wait 0.5\nhold accelerator\nwait 2.0\nsteer 0.2\nwait 1.0\nquit\n";
        std::ofstream(dir_ + "/course.txt") << "wait 1.0\npress Skip\nwait 0.5\nhold accelerator\nwait 2.0\nquit\n";
        // Return skips the intro (the keys drive there); Esc closes the welcome card and the focus moves
        // on to the steering card that follows it.
        // A night or rain run from the level menu: past the intro and the first-run cards, belt and low
        // beam on, then the brake held at a standstill until the car backs up.
        std::ofstream(dir_ + "/night.txt")
            << "wait 1\npress Canvas/Skip\nwait 0.5\npress Canvas/SkipCanvas/ControlSettings/Touch\nwait "
               "0.5\n"
               "press Canvas/Welcome/WelcomeOk\nwait 0.5\npress Canvas/SkipCanvas/SeatBelt\nwait 1\n"
               "press Canvas/SkipCanvas/HeadLight\nwait 0.5\nhold brake\nwait 5\nquit\n";
        std::ofstream(dir_ + "/intro.txt") << "wait 3.5\nquit\n";
        std::ofstream(dir_ + "/keys.txt")
            << "set_int welcome_once 1\nwait 0.5\nkey Return\nwait 0.5\nkey Escape\nwait 1\nquit\n";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << "screenshot tests skipped: " << skip_;
    }

    // `scene` is a scene name, or "--run KIND:ENV:N --weather W" for a run as the level menu starts it.
    // Each script ends with `quit`, so the picture is taken at a moment of game time however slowly a
    // busy machine draws; --seconds is only a ceiling in wall time for a run that hangs.
    static Shot take(const std::string& scene, const std::string& script = "drive.txt") {
        const float seconds = 120;
        Shot s;
        std::string name = scene.rfind("--", 0) == 0 ? script.substr(0, script.find('.')) : scene;
        std::string out = dir_ + "/" + name + ".png";
        std::string what = scene.rfind("--", 0) == 0 ? scene : "--scene " + scene;
        std::string cmd = "SDL_AUDIODRIVER=dummy " + wrapper_ + std::string(DS_BINARY_DIR) +
                          "/drivingschool " + what + " --script " + dir_ + "/" + script + " --seconds " +
                          std::to_string(seconds) + " --screenshot " + out + " --data-dir " + dir_ +
                          "/data_" + name + " > " + dir_ + "/" + name + ".log 2>&1";
        int rc = std::system(cmd.c_str());
        EXPECT_EQ(rc, 0) << cmd;
        std::string error;
        if (!eng::load_picture_file(out, s.pic, error)) {
            ADD_FAILURE() << error;
            return s;
        }
        std::set<int> colours;
        double sum = 0;
        const int w = s.pic.width, h = s.pic.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &s.pic.rgba[(std::size_t(y) * w + x) * 4];
                sum += luma(p);
                colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
                // The speed read-out sits in the top-left corner (20..250 × 20..116 at 1280 × 720).
                if (x > 25 && x < 245 && y > 25 && y < 110 && p[0] > 220 && p[1] > 220 && p[2] > 220)
                    ++s.hud_white;
            }
        s.mean_luma = sum / (double(w) * h);
        s.colours = int(colours.size());
        return s;
    }

    static std::string wrapper_, dir_, skip_;
};
std::string Screenshots::wrapper_, Screenshots::dir_, Screenshots::skip_;

TEST_F(Screenshots, DayNightAndRainShowTheCourseAndTheHeadsUpDisplay) {
    Shot day = take("FrontendDemo");
    Shot night = take("FrontendDemoNight");
    Shot rain = take("FrontendDemoRain");
    for (auto* s : {&day, &night, &rain}) {
        ASSERT_EQ(s->pic.width, 1280);
        ASSERT_EQ(s->pic.height, 720);
        EXPECT_GT(s->colours, 150) << "a blank or flat picture";
        EXPECT_GT(s->hud_white, 40) << "no speed read-out drawn";
    }
    EXPECT_LT(night.mean_luma, 0.6 * day.mean_luma);
    EXPECT_LT(rain.mean_luma, day.mean_luma);
    EXPECT_GT(rain.mean_luma, night.mean_luma);
}

TEST_F(Screenshots, ScriptedKeysWorkTheCardsAndTheFocusRingShows) {
    Shot shot = take("GamePlay", "keys.txt");
    ASSERT_EQ(shot.pic.width, 1280);
    // The ring's amber around the first steering button (the card spans 275..1005 × 170..550), and
    // the card's blue buttons, so the welcome card has gone and the steering card is up.
    int ring = 0, blue = 0;
    for (int y = 170; y < 550; ++y)
        for (int x = 275; x < 1005; ++x) {
            const std::uint8_t* p = &shot.pic.rgba[(std::size_t(y) * 1280 + x) * 4];
            if (p[0] > 235 && p[1] > 185 && p[1] < 210 && p[2] < 50) ++ring;
            if (p[2] > 200 && p[0] < 120) ++blue;
        }
    EXPECT_GT(ring, 1500);
    EXPECT_GT(blue, 50000); // the welcome card shows a quarter of that
}

// Pixels in a box of the 1280 × 720 picture that pass `pick`.
template <class F> int count(const Shot& s, int x0, int y0, int x1, int y1, F pick) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += pick(&s.pic.rgba[(std::size_t(y) * 1280 + x) * 4]) ? 1 : 0;
    return n;
}

TEST_F(Screenshots, RainFallsUnderTheInterfaceAndTheCarsLampsShowAtNight) {
    // The rainy run's intro: streaks over the sky, none over the opaque banner at the bottom.
    Shot rain = take("--run career:city:0 --weather rainy", "intro.txt");
    ASSERT_EQ(rain.pic.width, 1280);
    auto streak = [](const std::uint8_t* p) { return luma(p) > 0.22; };
    EXPECT_GT(count(rain, 0, 130, 1280, 240, streak), 150) << "no rain drawn";
    EXPECT_LE(count(rain, 520, 578, 1020, 598, streak) + count(rain, 520, 700, 1020, 716, streak), 3)
        << "rain over the interface";
    // At night with the low beam on and the car backing up: its white reverse lamps and the lit road.
    Shot night = take("--run career:city:0 --weather night", "night.txt");
    ASSERT_EQ(night.pic.width, 1280);
    auto white = [](const std::uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
    EXPECT_GT(count(night, 440, 480, 840, 630, white), 200) << "no reverse lamps";
    auto lit = [](const std::uint8_t* p) { return luma(p) > 0.28; };
    EXPECT_GT(count(night, 300, 260, 980, 340, lit), 2000) << "the head lights light nothing";
}

TEST_F(Screenshots, TheTestCourseStartsInAWindowAndIsDrawn) {
    Shot course = take("TestCourse", "course.txt");
    ASSERT_EQ(course.pic.width, 1280);
    EXPECT_GT(course.colours, 40) << "a blank or flat picture";
}

} // namespace

namespace {

TEST(NoDisplay, TheGameSaysToUseHeadlessOrXvfbRunAndFails) {
    std::string dir = test::temp_dir("nodisplay");
    std::string log = dir + "/out.txt";
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy " +
                      std::string(DS_BINARY_DIR) +
                      "/drivingschool --scene FrontendDemo --seconds 1 --data-dir " + dir + "/data > " + log +
                      " 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(rc, 0);
    EXPECT_NE(text.find("--headless"), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
