/*
 * Checks load_house_ads_settings by writing an ads.json into a scratch directory, loading it and
 * comparing both the returned fields and the captured log. The log counts as much as the values: a
 * missing or fully valid file must leave it empty, while bad input is reported there and the
 * affected fields keep their defaults. A table of malformed texts runs through one shared body,
 * and the last test follows a written file through make_house_ads to the answer of a load.
 */
#include "ad_recorder.h"
#include "test_helpers.h"

#include "platform/ads/ads.h"

#include <gtest/gtest.h>

namespace eng::testing {
namespace {

class HouseAdsSettingsTest : public MainQueueTest {
protected:
    ScratchDir dir;
};

TEST_F(HouseAdsSettingsTest, MissingFileGivesTheDefaultsSilently) {
    const auto s = load_house_ads_settings(dir.str());
    EXPECT_FLOAT_EQ(s.fill_rate, 1.0f);
    EXPECT_FLOAT_EQ(s.load_latency, 0.5f);
    EXPECT_FLOAT_EQ(s.failure_rate, 0.0f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HouseAdsSettingsTest, EveryFieldIsRead) {
    // The values differ from the defaults, such as 0.75 against 1 for fill_rate, so a field the
    // loader skipped would show. The seed 4000000000 lies above 2147483647, so reading it through
    // a signed 32-bit integer would fail as well.
    dir.write("ads.json", R"({
        "fill_rate": 0.75, "load_latency": 2, "failure_rate": 0.1,
        "interstitial_countdown": 3, "rewarded_countdown": 12.5, "rewarded_close_grace": 4,
        "reward_type": "gems", "reward_amount": 25, "seed": 4000000000,
        "test_unit_ids": {"interstitial": "ti", "banner": "tb", "rewarded": "tr", "rewarded_interstitial": "tri"}
    })");
    const auto s = load_house_ads_settings(dir.str());
    EXPECT_FLOAT_EQ(s.fill_rate, 0.75f);
    EXPECT_FLOAT_EQ(s.load_latency, 2.0f);
    EXPECT_FLOAT_EQ(s.failure_rate, 0.1f);
    EXPECT_FLOAT_EQ(s.interstitial_countdown, 3.0f);
    EXPECT_FLOAT_EQ(s.rewarded_countdown, 12.5f);
    EXPECT_FLOAT_EQ(s.rewarded_close_grace, 4.0f);
    EXPECT_EQ(s.reward_type, "gems");
    EXPECT_DOUBLE_EQ(s.reward_amount, 25);
    EXPECT_EQ(s.seed, 4000000000u);
    EXPECT_EQ(s.test_interstitial_id, "ti");
    EXPECT_EQ(s.test_banner_id, "tb");
    EXPECT_EQ(s.test_rewarded_id, "tr");
    EXPECT_EQ(s.test_rewarded_interstitial_id, "tri");
    EXPECT_TRUE(log.lines().empty());
}

struct BadFile {
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    const char* named_in_log; // what the one log line must point at
};

class MalformedAdsJson : public HouseAdsSettingsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(MalformedAdsJson, OneLogLineNamingFileAndFieldAndTheDefaultsStand) {
    dir.write("ads.json", GetParam().text);
    const auto s = load_house_ads_settings(dir.str());
    // Comparing with a default-built object instead of literals keeps the table valid when a
    // default changes.
    const HouseAdsSettings d;
    EXPECT_FLOAT_EQ(s.fill_rate, d.fill_rate);
    EXPECT_FLOAT_EQ(s.load_latency, d.load_latency);
    EXPECT_FLOAT_EQ(s.failure_rate, d.failure_rate);
    EXPECT_EQ(s.seed, d.seed);
    EXPECT_EQ(s.test_banner_id, d.test_banner_id);
    const auto lines = log.lines();
    // Has to be fatal: the lines below index lines[0], which does not exist when nothing was
    // logged.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((dir.path() / "ads.json").string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(GetParam().named_in_log), std::string::npos) << lines[0];
}

// Each row pairs a text with the piece of the log line that locates the fault, for fields a slash
// path such as /test_unit_ids/banner. The truncated row holds a readable 0.5 before the text
// breaks off, yet the default must stand. 4294967296 is one more than an unsigned 32-bit seed can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedAdsJson,
    ::testing::Values(
        BadFile{"empty", "", "not valid JSON"}, BadFile{"truncated", R"({"fill_rate": 0.5)", "byte"},
        BadFile{"array", "[1, 2]", "expected a JSON object"},
        BadFile{"rate_above_one", R"({"fill_rate": 2})", "/fill_rate"},
        BadFile{"rate_as_text", R"({"fill_rate": "high"})", "/fill_rate"},
        BadFile{"negative_latency", R"({"load_latency": -1})", "/load_latency"},
        BadFile{"huge_latency", R"({"load_latency": 1e9})", "/load_latency"},
        BadFile{"negative_seed", R"({"seed": -3})", "/seed"},
        BadFile{"fractional_seed", R"({"seed": 1.5})", "/seed"},
        BadFile{"seed_too_big", R"({"seed": 4294967296})", "/seed"},
        BadFile{"ids_not_object", R"({"test_unit_ids": "x"})", "/test_unit_ids"},
        BadFile{"empty_test_id", R"({"test_unit_ids": {"banner": ""}})", "/test_unit_ids/banner"},
        BadFile{"unknown_format", R"({"test_unit_ids": {"video": "v"}})", "/test_unit_ids/video"},
        BadFile{"misspelt_key", R"({"fil_rate": 0.5})", "/fil_rate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HouseAdsSettingsTest, GoodFieldsSurviveBesideBadOnesAndAllProblemsShareOneLine) {
    // One valid field between two bad ones shows that fields are judged singly: 0.25 is kept while
    // 7 and "soon" fall back to 0 and 0.5.
    dir.write("ads.json", R"({"fill_rate": 0.25, "failure_rate": 7, "load_latency": "soon"})");
    const auto s = load_house_ads_settings(dir.str());
    EXPECT_FLOAT_EQ(s.fill_rate, 0.25f);
    EXPECT_FLOAT_EQ(s.failure_rate, 0.0f);
    EXPECT_FLOAT_EQ(s.load_latency, 0.5f);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/failure_rate"), std::string::npos);
    EXPECT_NE(lines[0].find("/load_latency"), std::string::npos);
}

TEST_F(HouseAdsSettingsTest, DirectoryInPlaceOfTheFileIsReportedNotFatal) {
    // The path exists but cannot be read as a file, which is a different case from the silent
    // missing file.
    std::filesystem::create_directories(dir.path() / "ads.json");
    const auto s = load_house_ads_settings(dir.str());
    EXPECT_FLOAT_EQ(s.fill_rate, 1.0f);
    EXPECT_EQ(log.lines_with("cannot be read").size(), 1u);
}

TEST_F(HouseAdsSettingsTest, NetworkMadeFromTheDataDirectoryUsesTheFile) {
    // A fill rate of 0 makes the answer certain, and a latency of 0 makes it due on a tick of no
    // length.
    dir.write("ads.json", R"({"fill_rate": 0, "load_latency": 0})");
    auto net = make_house_ads(dir.str());
    auto ad = net->create_interstitial("unit");
    AdRecorder rec;
    rec.attach(*ad);
    ad->load(AdRequest::Builder().build());
    net->tick(0);
    drain_main_queue();
    EXPECT_EQ(rec.events, Events{"failed_to_load:no fill"});
}

} // namespace
} // namespace eng::testing
