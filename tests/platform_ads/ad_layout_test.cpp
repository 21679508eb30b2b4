/*
 * Checks the arithmetic that places a banner on a screen and the key lookup of an ad request.
 * Neither needs a network or a main queue: each case feeds plain values in and compares the
 * result. Placement runs from a table of named cases on one screen size, and the height of smart
 * banners is tested apart over several screen heights.
 */
#include "platform/ads/ads.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

// One row of the table; name becomes the test's suffix, so it must be unique and made of letters,
// digits and underscores. The expected rectangle reads x, y, width, height.
struct PlaceCase {
    const char* name;
    AdSize size;
    AdPosition position;
    AdRect expected;
};

class PlaceBanner : public ::testing::TestWithParam<PlaceCase> {};

// A landscape phone screen of 800 x 480.
TEST_P(PlaceBanner, OnALandscapePhone) {
    const auto& c = GetParam();
    EXPECT_EQ(place_banner(c.size, c.position, 800, 480), c.expected);
}

// Centred edges take half the free space: a 320 wide banner starts at (800 - 320) / 2 = 240, and a
// bottom one 50 high at 480 - 50 = 430.
INSTANTIATE_TEST_SUITE_P(
    Anchors, PlaceBanner,
    ::testing::Values(
        PlaceCase{"top", AdSize::banner(), AdPosition::top(), {240, 0, 320, 50}},
        PlaceCase{"bottom", AdSize::banner(), AdPosition::bottom(), {240, 430, 320, 50}},
        PlaceCase{"top_left", AdSize::banner(), AdPosition::top_left(), {0, 0, 320, 50}},
        PlaceCase{"top_right", AdSize::banner(), AdPosition::top_right(), {480, 0, 320, 50}},
        PlaceCase{"bottom_left", AdSize::banner(), AdPosition::bottom_left(), {0, 430, 320, 50}},
        PlaceCase{"bottom_right", AdSize::banner(), AdPosition::bottom_right(), {480, 430, 320, 50}},
        PlaceCase{"centre", AdSize::medium_rectangle(), AdPosition::centre(), {250, 115, 300, 250}},
        PlaceCase{"absolute", AdSize::custom(200, 40), AdPosition::at(15, 25), {15, 25, 200, 40}},
        PlaceCase{"large", AdSize::large_banner(), AdPosition::top(), {240, 0, 320, 100}},
        PlaceCase{"full", AdSize::full_banner(), AdPosition::bottom(), {166, 420, 468, 60}},
        PlaceCase{"leaderboard", AdSize::leaderboard(), AdPosition::top(), {36, 0, 728, 90}},
        PlaceCase{"smart", AdSize::smart(), AdPosition::bottom(), {0, 430, 800, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmartBanner, HeightFollowsTheScreenHeight) {
    struct Row {
        int screen_height;
        int banner_height;
    };
    // Heights sit on both sides of each step: up to 400 gives 32, 401 to 720 gives 50, and from
    // 721 on 90. The width follows the screen.
    for (const Row r :
         {Row{360, 32}, Row{400, 32}, Row{401, 50}, Row{720, 50}, Row{721, 90}, Row{1200, 90}}) {
        const AdRect rect = place_banner(AdSize::smart(), AdPosition::top(), 1000, r.screen_height);
        EXPECT_EQ(rect.height, r.banner_height) << "screen height " << r.screen_height;
        EXPECT_EQ(rect.width, 1000);
    }
}

TEST(AdRequestExtras, KeepOrderAndTheLastValueOfAKeyWins) {
    const AdRequest r =
        AdRequest::Builder().add_extra("npa", "0").add_extra("tag", "x").add_extra("npa", "1").build();
    ASSERT_EQ(r.extras().size(), 3u);
    EXPECT_EQ(r.extras()[1].first, "tag");
    EXPECT_EQ(r.extra("npa"), "1");
    EXPECT_EQ(r.extra("missing"), std::nullopt);
}

} // namespace
} // namespace eng
