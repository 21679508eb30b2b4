// The generated sounds and pictures that ship in content/: every file the game names is there, loads,
// and has the shape the game relies on (loops without a seam, one-shots that start and end silent,
// sprites with clear backgrounds, opaque tiling textures), and the committed files match what the
// generator makes today.
#include "build_paths.h"
#include "platform/audio/wav.h"
#include "platform/image/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Points into the source tree, so the tests read the committed files and not a copy in the build
// folder.
const fs::path kContent = fs::path(DS_SOURCE_DIR) / "content";
constexpr int kClipRate = 22050;                    // Hz, every generated clip
// 3u << 20 is 3,145,728 bytes. The cross-promotion banners are not counted.
constexpr std::uintmax_t kContentBudget = 3u << 20; // bytes for sounds, sprites and textures together

// File names in content/sounds without their extension. A clip named in neither this list nor the
// next is checked only by the size budget and by the comparison with the generator, so add new
// clips to the list whose rules they must meet.
const char* const kLoops[] = {"horn", "parking_beep", "engine_hum",
                              "rain", "music_menu",   "gameplay_ambience"};
const char* const kOneShots[] = {"click",
                                 "praise",
                                 "penalty",
                                 "light_tick",
                                 "win",
                                 "lose",
                                 "seat_belt",
                                 "hand_brake",
                                 "hand_brake_release",
                                 "checkpoint",
                                 "countdown_three",
                                 "countdown_two",
                                 "countdown_one",
                                 "countdown_go",
                                 "coin_tick"};
const char* const kSprites[] = {"button_normal",
                                "button_pressed",
                                "button_disabled",
                                "pedal_accelerator",
                                "pedal_brake",
                                "pedal_hand_brake",
                                "icon_seat_belt",
                                "icon_hand_brake",
                                "icon_hand_brake_green",
                                "icon_engine",
                                "icon_horn",
                                "icon_high_beam",
                                "icon_low_beam",
                                "icon_indicator_left",
                                "icon_indicator_right",
                                "icon_cruise",
                                "icon_cruise_green",
                                "icon_drive_mode",
                                "icon_drive_mode_green",
                                "icon_drive_mode_red",
                                "icon_reset",
                                "icon_pause",
                                "icon_camera",
                                "star_grey",
                                "star_yellow",
                                "guide_arrow",
                                "panel_background",
                                "lock",
                                "coin",
                                "credit",
                                "skip",
                                "steering_wheel",
                                "tilt",
                                "touch",
                                "minimap_frame",
                                "countdown_3",
                                "countdown_2",
                                "countdown_1",
                                "countdown_go",
                                "car_0",
                                "car_1",
                                "car_2",
                                "car_3",
                                "car_4",
                                "car_5",
                                "car_6",
                                "car_7",
                                "logo"};
// The rain streak is left out because it is not held to being opaque. The tiling test loads it
// separately and checks only its size.
const char* const kOpaqueTextures[] = {"asphalt",  "grass",           "sand",    "jungle_ground",
                                       "concrete", "building_facade", "sky_day", "sky_night"};

// Uses EXPECT because ASSERT returns without a value and so cannot be used in a function that
// returns one. After a failed load the caller still gets a clip, perhaps with no samples, so
// callers check that there are samples before touching front() or back().
eng::AudioClip load_clip(const char* name) {
    eng::AudioClip clip;
    std::string error;
    EXPECT_TRUE(eng::load_wav((kContent / "sounds" / (std::string(name) + ".wav")).string(), clip, error))
        << error;
    return clip;
}

// A failed load is recorded here but the test goes on with the picture as it is, which is why the
// sprite test asserts a width above zero before it works out corner positions.
eng::Picture load_picture(const fs::path& path) {
    eng::Picture p;
    std::string error;
    EXPECT_TRUE(eng::load_picture_file(path.string(), p, error)) << error;
    return p;
}

TEST(ShippedSounds, LoopsJoinWithoutASeam) {
    // The step from the last sample back to the first must look like any other step of the clip: a
    // loop whose tone does not fit a whole number of cycles jumps there and clicks every pass.
    for (const char* name : kLoops) {
        SCOPED_TRACE(name);
        const eng::AudioClip c = load_clip(name);
        ASSERT_GT(c.samples.size(), 2u);
        EXPECT_EQ(c.sample_rate, kClipRate);
        // The clip sets its own limit. If its largest step is 0.05, ending at 0.02 and starting at
        // -0.02 is a step of 0.04 and passes, while ending at 0.3 is a step of 0.32 and fails.
        float largest = 0;
        for (std::size_t i = 1; i < c.samples.size(); ++i)
            largest = std::max(largest, std::fabs(c.samples[i] - c.samples[i - 1]));
        EXPECT_LE(std::fabs(c.samples.front() - c.samples.back()), largest);
    }
}

TEST(ShippedSounds, OneShotsStartAndEndInSilenceAndAreShort) {
    constexpr float kQuiet = 0.01f;
    constexpr float kLongestSeconds = 2.5f;
    for (const char* name : kOneShots) {
        SCOPED_TRACE(name);
        const eng::AudioClip c = load_clip(name);
        ASSERT_FALSE(c.samples.empty());
        EXPECT_EQ(c.sample_rate, kClipRate);
        // A one-shot that begins or ends away from zero makes the output jump, which is heard as a
        // click.
        EXPECT_LE(std::fabs(c.samples.front()), kQuiet);
        EXPECT_LE(std::fabs(c.samples.back()), kQuiet);
        EXPECT_LE(c.length_seconds(), kLongestSeconds);
        // Keeps the largest absolute sample. The starting value has to be 0.0f: accumulate takes
        // its running type from it, and a plain 0 would cut each peak below 1 down to zero.
        const float peak = std::accumulate(c.samples.begin(), c.samples.end(), 0.0f,
                                           [](float m, float v) { return std::max(m, std::fabs(v)); });
        EXPECT_GT(peak, 0.2f) << "audible";
        EXPECT_LT(peak, 0.8f) << "headroom for overlapping effects under the mixer's soft clip";
    }
}

TEST(ShippedPictures, SpritesHaveClearBackgroundsAndFingerSize) {
    for (const char* name : kSprites) {
        SCOPED_TRACE(name);
        const eng::Picture p = load_picture(kContent / "sprites" / (std::string(name) + ".png"));
        ASSERT_GT(p.width, 0);
        // The shorter side has to reach 128 pixels and the longer one may not pass 256, so sprites
        // need not be square.
        EXPECT_GE(std::min(p.width, p.height), 128);
        EXPECT_LE(std::max(p.width, p.height), 256);
        // Pixel numbers in row order: top left, top right, bottom left, bottom right. For 128 x
        // 128 they are 0, 127, 16256 and 16383. Each pixel takes four bytes with alpha last, hence
        // c * 4 + 3 below.
        const std::size_t corners[] = {
            0, static_cast<std::size_t>(p.width - 1),
            static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height - 1),
            static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) - 1};
        for (std::size_t c : corners)
            EXPECT_EQ(p.rgba[c * 4 + 3], 0) << "corner pixel " << c;
        // Steps through the alpha bytes only. Pixels at half opacity or less do not count, so a
        // faint glow cannot make up for a missing shape.
        std::size_t drawn = 0;
        for (std::size_t i = 3; i < p.rgba.size(); i += 4)
            drawn += p.rgba[i] > 128;
        // Multiplying by ten avoids a rounded division. A 128 x 128 sprite has 16384 pixels and
        // needs at least 1639 solid ones.
        EXPECT_GT(drawn * 10, p.rgba.size() / 4) << "at least a tenth of the picture is solid enough to read";
    }
}

TEST(ShippedPictures, TexturesTileAtPowerOfTwoSizes) {
    // v & (v - 1) clears the lowest set bit, so nothing is left of a power of two: 256 & 255 is 0,
    // but 96 & 95 is 64. Zero would pass that test too and is ruled out first.
    auto power_of_two = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    for (const char* name : kOpaqueTextures) {
        SCOPED_TRACE(name);
        const eng::Picture p = load_picture(kContent / "textures" / (std::string(name) + ".png"));
        EXPECT_TRUE(power_of_two(p.width) && power_of_two(p.height));
        // The ASSERT in this loop ends the test at the first see-through pixel instead of logging
        // a failure for each one.
        for (std::size_t i = 3; i < p.rgba.size(); i += 4)
            ASSERT_EQ(p.rgba[i], 255) << "opaque";
    }
    const eng::Picture rain = load_picture(kContent / "textures" / "rain_streak.png");
    EXPECT_TRUE(power_of_two(rain.width) && power_of_two(rain.height));
}

TEST(ShippedContent, StaysWithinItsSizeBudget) {
    // Adds up only the files directly inside each folder; subfolders are not entered.
    std::uintmax_t total = 0;
    for (const char* folder : {"sounds", "sprites", "textures"})
        for (const auto& e : fs::directory_iterator(kContent / folder))
            total += e.file_size();
    EXPECT_LE(total, kContentBudget);
}

// Regenerates into a temporary folder and compares decoded samples and pixels with what is committed.
// Small tolerances absorb last-bit differences of the maths library on another machine; a changed
// generator whose output was not committed differs by far more.
TEST(ShippedContent, MatchesWhatTheGeneratorMakes) {
    const fs::path generator = fs::path(DS_BINARY_DIR) / "tools" / "gen_content";
    // The generator is a separate build target, so a build without it skips the comparison instead
    // of failing. A skip therefore says nothing about whether the content is up to date.
    if (!fs::exists(generator)) GTEST_SKIP() << "gen_content is not built";
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path out = fs::temp_directory_path() / ("ds_gen_content_" + std::to_string(::getpid()));
    // The quotes keep paths with spaces in one piece. Only the normal output is thrown away, so
    // the generator's error messages still reach the test log.
    const std::string command = "'" + generator.string() + "' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // Four steps of the 16-bit sample scale, about 0.00012. The pixel tolerance is two steps out
    // of 255 in each channel.
    constexpr float kSampleTolerance = 4.0f / 32768;
    constexpr int kPixelTolerance = 2;
    // Walks what was generated, so a new file that was never committed is caught. A committed file
    // the generator does not make is not compared here.
    for (const char* folder : {"sounds", "sprites", "textures", "crosspromo/banners"}) {
        for (const auto& e : fs::directory_iterator(out / folder)) {
            const fs::path committed = kContent / folder / e.path().filename();
            SCOPED_TRACE(committed.string());
            ASSERT_TRUE(fs::exists(committed)) << "generated but not committed";
            if (e.path().extension() == ".wav") {
                eng::AudioClip fresh, shipped;
                std::string error;
                ASSERT_TRUE(eng::load_wav(e.path().string(), fresh, error)) << error;
                ASSERT_TRUE(eng::load_wav(committed.string(), shipped, error)) << error;
                // Both clips are read with the same index below, so unequal lengths have to end
                // the test here. The picture sizes are asserted for the same reason.
                ASSERT_EQ(fresh.samples.size(), shipped.samples.size());
                // Differences are counted and checked once, so a changed clip gives one failure
                // with a number and not thousands of lines.
                std::size_t differing = 0;
                for (std::size_t i = 0; i < fresh.samples.size(); ++i)
                    differing += std::fabs(fresh.samples[i] - shipped.samples[i]) > kSampleTolerance;
                EXPECT_EQ(differing, 0u);
            } else {
                const eng::Picture fresh = load_picture(e.path()), shipped = load_picture(committed);
                ASSERT_EQ(fresh.width, shipped.width);
                ASSERT_EQ(fresh.height, shipped.height);
                std::size_t differing = 0;
                // Compares byte by byte, so a change in alpha counts like a change in colour.
                for (std::size_t i = 0; i < fresh.rgba.size(); ++i)
                    differing += std::abs(int(fresh.rgba[i]) - int(shipped.rgba[i])) > kPixelTolerance;
                EXPECT_EQ(differing, 0u);
            }
        }
    }
    fs::remove_all(out);
}

} // namespace
