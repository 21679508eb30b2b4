// Feeds and pictures from servers that misbehave: the game keeps its frames, the set stays not ready
// or keeps its placeholder, and one clear line says what went wrong.
#include "crosspromo/promo_fixture.h"

#include "platform/core/object.h"

namespace promo_test {
namespace {

struct BadCase {
    const char* name;
    Route feed;        // served at /ad/1.json
    const char* line;  // in the one log line about the main feed
    bool main_ready;   // a feed without "slots" is an empty but ready main set
};

class BadServer : public Promo, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadServer, NoCrashNoHangOneLine) {
    const BadCase& c = GetParam();
    Route feed = c.feed;
    if (!feed.location.empty()) feed.location = server.url(feed.location);
    server.set("/ad/1.json", feed);
    server.set("/pic.png", {200, "this is not a picture", "image/png"});
    const std::string url = std::string(c.name) == "refused"
                                ? "http://127.0.0.1:1/ad/1.json"
                                : server.url("/ad/1.json");
    start_run(R"("IAS_AdURL": ")" + url + R"(", "IAS_AdURL_Backscreen": ")" + url +
              R"(", "transferTimeout": 0.5, "connectTimeout": 0.5)");
    const std::uint64_t first_frame = world->time().frame_count;
    ASSERT_TRUE(run_until([&] {
        return !log_with("cross-promotion: main feed").empty() && !log_with("cross-promotion: backscreen feed").empty();
    }))
        << "no answer within the guard";
    world->run_frames(30);
    EXPECT_GT(world->time().frame_count, first_frame + 30) << "frames keep coming";
    EXPECT_EQ(manager().Main_IASReady(), c.main_ready);
    EXPECT_FALSE(manager().Backscreen_IASReady());
    // One line for each feed: both sets read the same address here.
    const auto main_lines = log_with("cross-promotion: main feed");
    ASSERT_EQ(main_lines.size(), 1u);
    EXPECT_NE(main_lines[0].find(c.line), std::string::npos) << main_lines[0];
    EXPECT_EQ(log_with("cross-promotion: backscreen feed").size(), 1u);
    if (c.main_ready) {
        for (const IASPicture& p : manager().Main_BannerTextures)
            EXPECT_EQ(p, IAS_Manager::placeholder());
    }
}

// {"s":{"s":...0...}}: each level is five bytes, so 150,000 levels still fit under the feed's size limit.
std::string nested_objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += R"({"s":)";
    return text + "0" + std::string(static_cast<std::size_t>(levels), '}');
}

const std::string kGoodEntry = R"({"slotid": "s1a", "adurl": "https://x/?id=com.krenn.a", "imgurl": "/pic.png"})";

INSTANTIATE_TEST_SUITE_P(
    Answers, BadServer,
    ::testing::Values(
        BadCase{"not_found", {404, "no such feed", "text/html"}, "HTTP status 404", false},
        BadCase{"server_error", {500, "oops", "text/plain"}, "HTTP status 500", false},
        BadCase{"refused", {}, "no main banners this run", false},
        BadCase{"stalls_past_the_limit", {200, R"({"slots": []})", "application/json", 3000}, "timed out", false},
        BadCase{"ten_mebibytes", {200, std::string(10u << 20, ' ')}, "larger than 1048576 bytes", false},
        BadCase{"redirect_loop", {302, "", "text/plain", 0, "/ad/1.json"}, "more than 3 redirects", false},
        BadCase{"malformed_json", {200, R"({"slots": [{"slotid": )"}, "not valid JSON", false},
        BadCase{"too_deep", {200, std::string(100000, '[') + std::string(100000, ']')}, "nested deeper", false},
        // Refused at the first bracket past the limit, named by its place, before the reader recurses.
        BadCase{"objects_150000_deep", {200, nested_objects(150000)}, "nested deeper than 64 levels at line 1, column 321",
                false},
        BadCase{"no_slots", {200, R"({"banners": []})"}, "no \"slots\" array", true},
        BadCase{"entry_missing_a_key", {200, R"({"slots": [{"slotid": "s1a", "adurl": "https://x/?id=a"}]})"},
                "no text \"imgurl\"", false},
        BadCase{"screen_without_digit", {200, R"({"slots": [{"slotid": "sxa", "adurl": "a", "imgurl": "b"}]})"},
                "has no screen digit", false},
        BadCase{"screens_out_of_order",
                {200, R"({"slots": [{"slotid": "s1a", "adurl": "a", "imgurl": "b"},
                                    {"slotid": "s3a", "adurl": "c", "imgurl": "d"}]})"},
                "screens must stand together", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Promo, APictureThatIsNotAPictureLeavesItsPlaceholder) {
    server.set("/pic.png", {200, "<html>this is not a picture</html>", "image/png"});
    server.set("/cut.png", {200, png(3).substr(0, 30), "image/png"});
    server.set("/ad/1.json", {200, feed({{"s2a", store("com.krenn.b"), server.url("/cut.png")},
                                         {"s1a", store("com.krenn.a"), server.url("/pic.png")}})});
    start_run(R"("IAS_AdURL": ")" + server.url("/ad/1.json") + R"(")");
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(manager().Main_BannerTextures,
              (std::vector<IASPicture>{IAS_Manager::placeholder(), IAS_Manager::placeholder()}));
    EXPECT_EQ(log_with("not a usable picture: not a PNG or JPEG").size(), 1u);
    EXPECT_EQ(log_with("not a usable picture: truncated PNG").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(cache_dir() + "/pic_0.png"));
}

} // namespace
} // namespace promo_test
