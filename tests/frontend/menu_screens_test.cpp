// The menu screens drawn by the built game under a virtual display: the first screen, the garage with
// two different cars, the three settings tabs and the level menu are drawn (not blank) and differ
// where they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "build_paths.h"
#include "display.h"
#include "platform/image/picture.h"
#include "support/test_world.h"

namespace {

class MenuScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wrapper_ = test::display_wrapper();
        std::string why;
        if (wrapper_.empty() && !test::ensure_display(why)) skip_ = why;
        dir_ = test::temp_dir("menu_shots");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << "screenshot tests skipped: " << skip_;
    }

    // The script ends the run once its presses have been drawn, however slow a busy machine makes the
    // first frames; --seconds only bounds a run that goes wrong.
    static eng::Picture take(const std::string& name, const std::string& scene, const std::string& script) {
        const std::string script_file = dir_ + "/" + name + ".txt", out = dir_ + "/" + name + ".png";
        std::ofstream(script_file) << "wait 0.3\n" << script << "wait 0.4\nquit\n";
        std::filesystem::remove_all(dir_ + "/data");
        const std::string cmd = "SDL_AUDIODRIVER=dummy " + wrapper_ + std::string(DS_BINARY_DIR) + "/drivingschool --scene " +
                                scene + " --script " + script_file + " --seconds 30 --screenshot " + out +
                                " --data-dir " + dir_ + "/data > " + dir_ + "/" + name + ".log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        eng::Picture pic;
        std::string error;
        if (!eng::load_picture_file(out, pic, error)) ADD_FAILURE() << error;
        return pic;
    }
    static const std::uint8_t* at(const eng::Picture& p, int x, int y) {
        return &p.rgba[(std::size_t(y) * p.width + x) * 4];
    }
    static int colours(const eng::Picture& p) {
        std::set<int> c;
        for (int y = 0; y < p.height; y += 2)
            for (int x = 0; x < p.width; x += 2) {
                const std::uint8_t* q = at(p, x, y);
                c.insert((q[0] >> 4) << 8 | (q[1] >> 4) << 4 | (q[2] >> 4));
            }
        return static_cast<int>(c.size());
    }
    static int count(const eng::Picture& p, const std::function<bool(const std::uint8_t*)>& pick, int x0 = 0, int y0 = 0,
                     int x1 = -1, int y1 = -1) {
        if (x1 < 0) x1 = p.width, y1 = p.height;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pick(at(p, x, y));
        return n;
    }
    static int differing(const eng::Picture& a, const eng::Picture& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t *p = at(a, x, y), *q = at(b, x, y);
                n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
            }
        return n;
    }
    static bool green(const std::uint8_t* p) { return p[1] > 150 && p[0] < 150 && p[2] < 150; }
    static bool red(const std::uint8_t* p) { return p[0] > 220 && p[1] < 40 && p[2] < 40; }

    static std::string wrapper_, dir_, skip_;
};
std::string MenuScreens::wrapper_, MenuScreens::dir_, MenuScreens::skip_;

TEST_F(MenuScreens, FirstScreenGarageSettingsAndLevelMenuAreDrawn) {
    const eng::Picture first = take("first", "Start", "");
    ASSERT_EQ(first.width, 1280);
    EXPECT_GT(colours(first), 30);
    EXPECT_GT(count(first, red), 10000) << "the non-personalised continue button is red";

    const eng::Picture car0 = take("car0", "Player_selection", "");
    const eng::Picture car2 = take("car2", "Player_selection", "press ArrowRight\npress ArrowRight\n");
    for (auto* p : {&car0, &car2})
        EXPECT_GT(colours(*p), 60);
    // The stand in the middle of the screen carries a different car: car 0 is red, car 2 yellow.
    auto red_paint = [](const std::uint8_t* p) { return p[0] > 170 && p[1] < 110 && p[2] < 110; };
    auto yellow_paint = [](const std::uint8_t* p) { return p[0] > 170 && p[1] > 160 && p[2] < 110; };
    EXPECT_GT(count(car0, red_paint, 420, 230, 860, 480), 4000);
    EXPECT_LT(count(car0, yellow_paint, 420, 230, 860, 480), 500);
    EXPECT_GT(count(car2, yellow_paint, 420, 230, 860, 480), 4000);
    EXPECT_LT(count(car2, red_paint, 420, 230, 860, 480), 2000); // its red rear lamps

    const eng::Picture tabs[3] = {take("gameplay", "Player_selection", "press SettingsButton\n"),
                                  take("graphics", "Player_selection", "press SettingsButton\npress GraphicsTab\n"),
                                  take("misc", "Player_selection", "press SettingsButton\npress MiscTab\n")};
    for (const auto& t : tabs) {
        EXPECT_GT(colours(t), 40);
        EXPECT_GT(count(t, green), 3000) << "a chosen tab or option is green";
    }
    // Each tab shows its own page below the headers.
    EXPECT_GT(differing(tabs[0], tabs[1], 200, 220, 1080, 600), 3000);
    EXPECT_GT(differing(tabs[1], tabs[2], 200, 220, 1080, 600), 3000);

    const eng::Picture modes = take("modes", "level_selection", "");
    const eng::Picture grid = take("grid", "level_selection", "press Career\npress City\n");
    for (auto* p : {&modes, &grid})
        EXPECT_GT(colours(*p), 20);
    EXPECT_GT(differing(modes, grid, 0, 100, 1280, 600), 20000) << "the city's level grid replaces the mode buttons";
}

// Dark ink with the white of a plate close around it on all four sides: the letters of a name on a
// number plate. Counted around the stand only, where nothing else is dark inside white (the banners
// above have outlined titles).
int plate_ink(const eng::Picture& p, int x0 = 440, int y0 = 330, int x1 = 840, int y1 = 520) {
    auto px = [&](int x, int y) { return &p.rgba[(std::size_t(y) * p.width + x) * 4]; };
    auto white = [](const std::uint8_t* q) { return std::min({q[0], q[1], q[2]}) > 215; };
    // A letter's stroke is a few pixels wide and most of the plate's height tall.
    auto near_white = [&](int x, int y, int dx, int dy) {
        for (int k = 1; k <= (dy ? 16 : 8); ++k) {
            const int xx = x + dx * k, yy = y + dy * k;
            if (xx >= 0 && yy >= 0 && xx < p.width && yy < p.height && white(px(xx, yy))) return true;
        }
        return false;
    };
    int n = 0;
    for (int y = y0; y < std::min(y1, p.height); ++y)
        for (int x = x0; x < std::min(x1, p.width); ++x) {
            const std::uint8_t* q = px(x, y);
            if (std::max({q[0], q[1], q[2]}) < 110 && near_white(x, y, 0, -1) && near_white(x, y, 0, 1) &&
                near_white(x, y, -1, 0) && near_white(x, y, 1, 0))
                ++n;
        }
    return n;
}

TEST_F(MenuScreens, TheNameTypedInTheGarageIsWrittenOnTheCarsPlate) {
    // The stand starts with the car's back to the camera, so its back plate faces the player.
    const eng::Picture blank = take("plate_blank", "Player_selection", "");
    const eng::Picture named = take("plate_named", "Player_selection", "type NameInput HH\n");
    EXPECT_LT(plate_ink(blank), 10) << "an empty plate carries no letters";
    EXPECT_GT(plate_ink(named), 40) << "the name stands on the plate";
}

} // namespace
