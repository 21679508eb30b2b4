// Every place the level menu can start, drawn by the game binary in a window (a virtual display when
// the tests have none) at day, in rain and at night: a real picture, the car on the road, rain streaks
// over the world but never over the heads-up display, and the lamps and head lights lit at night.
// Each run advances a fixed frame time, so the three weathers of a place are the same moment of the
// same drive and a slow software renderer only draws fewer frames of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "build_paths.h"
#include "platform/image/picture.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;
// Game time a frame advances: small enough for the physics to keep up (8 steps of 0.02 s a frame).
constexpr const char* kFrameTime = "0.15";

struct Box {
    int x0, y0, x1, y1;
};

// Where the interface sits at 1280 × 720: opaque sprites (pedals, steering and dashboard buttons)
// whose pixels no weather may touch.
constexpr Box kOpaqueHud[] = {
    {1030, 615, 1110, 680}, // brake pedal
    {1172, 530, 1236, 680}, // accelerator
    {45, 590, 135, 665},    // steer left
    {195, 590, 285, 665},   // steer right
    {36, 270, 76, 310},     // hazard button
    {36, 422, 76, 462},     // camera button
    {392, 652, 432, 692},   // left indicator
    {848, 652, 888, 692},   // right indicator
};
// World seen between the interface elements: the sky and the street ahead, above the car.
constexpr Box kWorld[] = {{330, 160, 1040, 330}, {100, 120, 330, 250}};
// The road just ahead of the car, which the low beam lights, and the car itself in the chase view.
constexpr Box kAhead{400, 300, 880, 350};
constexpr Box kCar{530, 360, 750, 540};
// Road on either side of the car's rear wheels.
constexpr Box kRoadBeside[] = {{440, 575, 505, 610}, {775, 575, 840, 610}};

double luma(const std::uint8_t* p) {
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

struct Shot {
    eng::Picture pic;
    bool ok = false;
    const std::uint8_t* at(int x, int y) const { return &pic.rgba[(std::size_t(y) * kW + x) * 4]; }
    double l(int x, int y) const { return luma(at(x, y)); }
};

template <class F> int count(Box b, F pick) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            n += pick(x, y) ? 1 : 0;
    return n;
}
double mean_luma(const Shot& s, Box b) {
    double sum = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            sum += s.l(x, y);
    return sum / double((b.x1 - b.x0) * (b.y1 - b.y0));
}

// A rain streak is a thin bright line running down the picture. Rain and night are the same moment of
// the same drive, so on their difference only what the rain adds is left: a pixel lighter than the
// pixels two to the left and right of it, over three rows. `minus` the other way round counts what the
// storm's darker sky leaves of the same shapes, the noise floor.
int streaks(const Shot& s, const Shot& minus, Box b) {
    auto d = [&](int x, int y) { return s.l(x, y) - minus.l(x, y); };
    return count(b, [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            double c = d(x, y + dy);
            if (c - d(x - 2, y + dy) < 0.03 || c - d(x + 2, y + dy) < 0.03) return false;
        }
        return true;
    });
}

struct Place {
    const char* name; // the test's name and the pictures' prefix
    const char* run;  // --run as the level menu leaves it
    const char* after_skip; // script lines right after the intro is skipped (a lesson's guide panel)
    const char* after;      // script lines after the head lights are on: drive off (lessons close their guide
                            // panel again, races wait out the countdown)
    bool street_lamps; // lamps stand along the road in view of the drive (the city, the village, the town)
};

const char* kDrive = "hold accelerator\nwait 2.0\n";
const char* kGuide = "wait 0.3\npress Canvas/GuidePanels/Guide_2/GuideOk_2\n";
const char* kLesson = "wait 1.5\npress Canvas/GuidePanels/Guide_2/GuideOk_2\nwait 0.2\nhold accelerator\nwait 1.5\n";
const char* kRace = "wait 5.5\nhold accelerator\nwait 1.0\n";

const Place kPlaces[] = {
    {"city", "career:city:0", "", kDrive, true},          {"jungle", "career:jungle:0", "", kDrive, true},
    {"desert", "career:desert:0", "", kDrive, true},     {"city_track", "race:city", "", kRace, false},
    {"jungle_track", "race:jungle", "", kRace, false},    {"desert_track", "race:desert", "", kRace, false},
    {"learning_ground", "lesson:2", kGuide, kLesson, false},
};

std::string display_prefix() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return "";
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return "none";
    return "xvfb-run -a -s \"-screen 0 1280x720x24\" ";
}

class Places : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        prefix_ = display_prefix();
        if (prefix_ == "none") GTEST_SKIP() << "no display and no xvfb-run";
        dir_ = test::temp_dir(std::string("places_") + GetParam().name);
    }
    void TearDown() override {
        // DS_KEEP_SHOTS=DIR keeps the pictures (the README's come from there).
        const char* keep = std::getenv("DS_KEEP_SHOTS");
        std::error_code ec;
        if (keep && *keep && !dir_.empty()) {
            fs::create_directories(keep, ec);
            for (auto& e : fs::directory_iterator(dir_, ec))
                if (e.path().extension() == ".png")
                    fs::copy_file(e.path(), fs::path(keep) / e.path().filename(),
                                  fs::copy_options::overwrite_existing, ec);
        }
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // The three pictures of one run: standing after the belt with the lights off, the same moment with
    // the low beam on, and after a short drive.
    struct Run {
        Shot dark, lit, driven;
    };
    Run take(const char* weather) {
        Run r;
        const std::string name = std::string(GetParam().name) + "_" + weather;
        const std::string base = dir_ + "/" + name;
        std::ofstream(base + ".txt") << "set_int welcome_once 5\nwait 0.75\npress Canvas/Skip\n"
                                     << GetParam().after_skip
                                     << "wait 0.5\npress Canvas/SkipCanvas/ControlSettings/Touch\nwait 0.3\n"
                                        "press Canvas/SkipCanvas/SeatBelt\nwait 0.3\nscreenshot "
                                     << base << "_dark.png\nwait 0.2\npress Canvas/SkipCanvas/HeadLight\nwait 0.3\nscreenshot "
                                     << base << "_lit.png\n"
                                     << GetParam().after << "quit\n";
        const std::string cmd = "SDL_AUDIODRIVER=dummy " + prefix_ + DS_BINARY_DIR + "/drivingschool --run " +
                                GetParam().run + " --weather " + weather + " --seed 5 --frame-time " + kFrameTime +
                                " --seconds 20 --script " + base + ".txt --screenshot " + base + ".png --data-dir " +
                                dir_ + "/data_" + weather + " > " + base + ".log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto load = [&](const std::string& file, Shot& s) {
            std::string error;
            if (!eng::load_picture_file(file, s.pic, error)) return ADD_FAILURE() << error, void();
            EXPECT_EQ(s.pic.width, kW) << file;
            EXPECT_EQ(s.pic.height, kH) << file;
            s.ok = s.pic.width == kW && s.pic.height == kH;
        };
        load(base + "_dark.png", r.dark);
        load(base + "_lit.png", r.lit);
        load(base + ".png", r.driven);
        return r;
    }
    std::string prefix_, dir_;
};

TEST_P(Places, DayRainAndNightAreDrawnAsTheWeatherSays) {
    const Place& place = GetParam();
    Run day = take("sunny"), rain = take("rainy"), night = take("night");
    for (const Run* r : {&day, &rain, &night})
        ASSERT_TRUE(r->dark.ok && r->lit.ok && r->driven.ok) << "a picture is missing";

    for (const Run* r : {&day, &rain, &night}) {
        const char* weather = r == &day ? "day" : r == &rain ? "rain" : "night";
        SCOPED_TRACE(weather);
        const Shot& s = r->driven;
        std::set<int> colours;
        for (std::size_t i = 0; i < s.pic.rgba.size(); i += 4)
            colours.insert((s.pic.rgba[i] >> 4) << 8 | (s.pic.rgba[i + 1] >> 4) << 4 | (s.pic.rgba[i + 2] >> 4));
        EXPECT_GT(colours.size(), 150u) << "a blank or flat picture";
        // The car stands on asphalt: grey, neither grass nor sand, on both sides of its rear wheels.
        for (Box b : kRoadBeside) {
            const int road = count(b, [&](int x, int y) {
                const std::uint8_t* p = s.at(x, y);
                const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
                return spread < 30 && luma(p) > 0.04 && luma(p) < 0.9;
            });
            EXPECT_GT(road, 0.6 * (b.x1 - b.x0) * (b.y1 - b.y0)) << "no road beside the car at x " << b.x0;
        }
    }
    // The car in the chase view: its painted body fills the middle of the picture.
    const int body = count(kCar, [&](int x, int y) {
        const std::uint8_t* p = day.driven.at(x, y);
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
    });
    EXPECT_GT(body, 0.3 * (kCar.x1 - kCar.x0) * (kCar.y1 - kCar.y0)) << "no car in the middle of the view";

    // Darker at night and in the storm: taken standing, before the car's own lights are on.
    double day_world = 0, night_world = 0, rain_world = 0;
    for (Box b : kWorld) {
        day_world += mean_luma(day.dark, b);
        night_world += mean_luma(night.dark, b);
        rain_world += mean_luma(rain.dark, b);
    }
    EXPECT_LT(night_world, 0.75 * day_world) << "night is not darker than day";
    EXPECT_LT(rain_world, 0.75 * day_world) << "the storm is not darker than day";

    // Rain: streaks over the world, and not one pixel of the opaque interface changed by them.
    int rain_streaks = 0, night_streaks = 0;
    for (Box b : kWorld) {
        rain_streaks += streaks(rain.driven, night.driven, b);
        night_streaks += streaks(night.driven, rain.driven, b);
    }
    EXPECT_GT(rain_streaks, 2 * night_streaks + 150) << "no rain drawn";
    int hud_changed = 0;
    for (Box b : kOpaqueHud)
        hud_changed += count(b, [&](int x, int y) { return std::fabs(rain.driven.l(x, y) - night.driven.l(x, y)) > 0.06; });
    EXPECT_LE(hud_changed, 10) << "rain drawn over the interface";

    // Head lights: switched on at a standstill, the road ahead of the car gets brighter at night.
    const int beam = count(kAhead, [&](int x, int y) { return night.lit.l(x, y) > night.dark.l(x, y) + 0.04; });
    EXPECT_GT(beam, 1500) << "the low beam lights nothing";
    // Street lamps: walls and pavements under them keep their daylight brightness at night.
    int lamp_lit = 0;
    for (Box b : kWorld)
        lamp_lit += count(b, [&](int x, int y) {
            return night.driven.l(x, y) > 0.25 && night.driven.l(x, y) >= 0.85 * day.driven.l(x, y);
        });
    std::printf("%s: beam %d lamp-lit %d streaks rain %d night %d hud changed %d\n", place.name, beam, lamp_lit,
                rain_streaks, night_streaks, hud_changed);
    if (place.street_lamps) {
        EXPECT_GT(lamp_lit, 6000) << "no street lamp lit at night";
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, Places, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
