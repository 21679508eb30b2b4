// The picture cache: device file names, the first and later runs, version stamps, broken files,
// failed downloads, addresses that try to leave the cache folder, and the 30-day clean-up.
#include "crosspromo/promo_fixture.h"

#include "crosspromo/ias_address.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace promo_test {
namespace {


// Reads in binary, so the result can be compared byte for byte with what the server was told to
// send. A file that cannot be opened gives an empty string, which then fails the comparison.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Moves the file's last write time into the past, which stands in for waiting. The file has to
// exist: this form of last_write_time throws when it does not.
void age(const fs::path& p, std::chrono::hours by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// Days as hours, the unit age() takes: kDays(31) is 744 hours.
constexpr std::chrono::hours kDays(int n) {
    return std::chrono::hours(24 * n);
}

TEST(ImageAddress, SplitsBaseAndStampAndNamesASafeDeviceFile) {
    // Each row gives an address and the three things made from it. The stamp is the number after
    // the first question mark: "?18?extra" gives 18, while "?v2" and a number too large for an int
    // give 0. The file name comes from the last path part, cut at slashes and backslashes alike,
    // with leading dots dropped, odd characters turned into underscores and the stamp put before
    // the extension. When nothing is left of the name, "banner" takes its place.
    const struct {
        const char* address;
        const char* base;
        int stamp;
        const char* file;
    } cases[] = {
        {"http://x/img/racer.png?17", "http://x/img/racer.png", 17, "racer_17.png"},
        {"http://x/img/racer.png", "http://x/img/racer.png", 0, "racer_0.png"},
        {"http://x/racer.png?18?extra", "http://x/racer.png", 18, "racer_18.png"},
        {"http://x/racer.png?v2", "http://x/racer.png", 0, "racer_0.png"},
        {"http://x/racer.png?-3", "http://x/racer.png", -3, "racer_-3.png"},
        {"http://x/racer.png?99999999999", "http://x/racer.png", 0, "racer_0.png"},
        {"http://x/../../../../evil.png?3", "http://x/../../../../evil.png", 3, "evil_3.png"},
        {"http://x/%2e%2e%2fevil.png?3", "http://x/%2e%2e%2fevil.png", 3, "_2e_2e_2fevil_3.png"},
        {"http://x/a\\..\\evil.png", "http://x/a\\..\\evil.png", 0, "evil_0.png"},
        {"http://x/.hidden.png", "http://x/.hidden.png", 0, "hidden_0.png"},
        {"http://x/..", "http://x/..", 0, "banner_0"},
        {"http://x/", "http://x/", 0, "banner_0"},
        {"http://x/my banner;rm.jpg", "http://x/my banner;rm.jpg", 0, "my_banner_rm_0.jpg"},
        {"http://x/pic.png#frag", "http://x/pic.png#frag", 0, "pic_0.png"},
        {"content:crosspromo/banners/taxi_rush.png?1", "content:crosspromo/banners/taxi_rush.png", 1,
         "taxi_rush_1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const ias::ImageAddress a = ias::split_image_address(c.address);
        EXPECT_EQ(a.base, c.base);
        EXPECT_EQ(a.stamp, c.stamp);
        // The name is built from the split parts, so this line also fails when the split is wrong.
        // Percent signs are not decoded: "%2e%2e%2fevil.png" with stamp 3 becomes
        // "_2e_2e_2fevil_3.png", which holds no path step.
        EXPECT_EQ(ias::device_file_name(a.base, a.stamp), c.file);
    }
    // The last path part is 304 characters long here. The limit of 80 covers the whole file name,
    // with stamp and extension.
    const std::string long_name = "http://x/" + std::string(300, 'a') + ".png";
    EXPECT_LE(ias::device_file_name(long_name, 0).size(), 80u);
}

TEST(ImageAddress, OnlyHttpHttpsAndPathsInsideTheContentFolderAreFetched) {
    // The content folder is "/c" for every row, so "content:crosspromo/b.png?4" becomes a file
    // address below it and loses its stamp. The scheme is matched without regard to case. A path
    // with "..", ".", an empty part or a leading slash is refused, and so are a blank in an
    // address and one without a scheme.
    const struct {
        const char* address;
        const char* fetched; // empty: refused
    } cases[] = {
        {"http://x/a.png", "http://x/a.png"},
        {"HTTPS://x/a.png", "HTTPS://x/a.png"},
        {"content:crosspromo/ad/1.json", "file:///c/crosspromo/ad/1.json"},
        {"content:crosspromo/b.png?4", "file:///c/crosspromo/b.png"},
        {"content:../secret", ""},
        {"content:/etc/passwd", ""},
        {"content:a//b", ""},
        {"content:a/./b", ""},
        {"file:///etc/passwd", ""},
        {"ftp://x/a.png", ""},
        {"javascript:alert(1)", ""},
        {"http://x/a b.png", ""},
        {"/ad/1.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Declared inside the loop, so a reason left by one row cannot pass for the reason of the
        // next.
        std::string why;
        EXPECT_EQ(ias::fetchable_address(c.address, "/c", why), c.fetched);
        // The reason and the result go together: a refused address must say why, and an accepted
        // one must leave the text empty.
        EXPECT_EQ(why.empty(), *c.fetched != '\0');
    }
}

// The main feed at /ad/1.json; the backscreen set has a feed of its own with other pictures, so each
// test knows which set fetched what.
class Cache : public Promo {
protected:
    // This override hides the fixture's own set-up, so it has to call it.
    void SetUp() override {
        Promo::SetUp();
        std::vector<Slot> back;
        // Three pictures under three different store identifiers, so the duplicate test of the
        // backscreen set drops none of them. Their addresses carry no stamp, which makes their
        // device files b1_0.png, b2_0.png and b3_0.png.
        for (const char* n : {"1", "2", "3"}) {
            server.set(std::string("/b") + n + ".png", {200, png(250), "image/png"});
            back.push_back({std::string("b1") + n, store(std::string("com.krenn.back") + n),
                            server.url(std::string("/b") + n + ".png")});
        }
        server.set("/back.json", {200, feed(back)});
    }
    // Gives the inside of a JSON object without its braces. `more` is a further field in the same
    // form, and the comma is added just when there is one.
    std::string fields(const std::string& main_url, const std::string& more = "") const {
        return R"("IAS_AdURL": ")" + main_url + R"(", "IAS_AdURL_Backscreen": ")" + server.url("/back.json") +
               "\"" + (more.empty() ? "" : ", " + more);
    }
    // One screen with one candidate, so rotation has nothing else to pick. Calling it again
    // replaces the feed for the next run.
    void serve_racer(const std::string& imgurl) {
        server.set("/ad/1.json", {200, feed({{"s1a", store("com.krenn.racer"), imgurl}})});
    }
};

TEST_F(Cache, FirstRunDownloadsAndWritesLaterRunsReadTheFile) {
    const std::string racer = png(200);
    server.set("/img/racer.png", {200, racer, "image/png"});
    serve_racer(server.url("/img/racer.png?17"));
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    const fs::path file = cache_dir() + "/racer_17.png";
    EXPECT_EQ(read(file), racer) << "the bytes exactly as downloaded";
    EXPECT_EQ(server.hits("/img/racer.png"), 1);

    // Ten days is old enough for a renewed time to show below, yet under the 30 days after which
    // the clean-up would remove the file.
    age(file, kDays(10));
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(server.hits("/img/racer.png"), 1) << "read from the device file";
    EXPECT_EQ(manager().Main_BannerTextures[0]->width, 8);
    EXPECT_GT(fs::last_write_time(file), fs::file_time_type::clock::now() - kDays(1)) << "its time renewed";

    // A new stamp downloads into a new file; the old one stays for the clean-up.
    serve_racer(server.url("/img/racer.png?18"));
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    // The count goes by path without the stamp, so the downloads for ?17 and ?18 add up to 2.
    EXPECT_EQ(server.hits("/img/racer.png"), 2);
    EXPECT_TRUE(fs::exists(cache_dir() + "/racer_18.png"));
    EXPECT_TRUE(fs::exists(file));

    // No stamp counts as stamp 0, which is a third file name and not a match for either stored
    // file.
    serve_racer(server.url("/img/racer.png"));
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    EXPECT_TRUE(fs::exists(cache_dir() + "/racer_0.png"));
}

TEST_F(Cache, ATruncatedCachedFileIsReplacedInTheSameFetch) {
    const std::string racer = png(120, 40, 20);
    server.set("/racer.png", {200, racer, "image/png"});
    serve_racer(server.url("/racer.png?17"));
    // An output stream does not create folders, and no run has made the cache folder yet.
    fs::create_directories(cache_dir());
    // The first half of the real picture keeps a valid PNG start, so the damage shows when the
    // file is decoded and not from its name or first bytes.
    std::ofstream(cache_dir() + "/racer_17.png", std::ios::binary) << racer.substr(0, racer.size() / 2);
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(server.hits("/racer.png"), 1);
    EXPECT_EQ(read(cache_dir() + "/racer_17.png"), racer);
    // Width 40 belongs to this picture; the ones made without a size are 8 wide.
    EXPECT_EQ(manager().Main_BannerTextures[0]->width, 40);
    EXPECT_EQ(log_with("cached picture racer_17.png cannot be used").size(), 1u);
}

TEST_F(Cache, OnlyTheIncludedScreensFetchTheirPictures) {
    std::vector<Slot> slots;
    // Listed from screen 3 down to 1, because the main feed is processed from its last entry to
    // its first.
    for (int screen = 3; screen >= 1; --screen) {
        const std::string n = std::to_string(screen);
        server.set("/p" + n + ".png", {200, png(static_cast<std::uint8_t>(screen * 50)), "image/png"});
        slots.push_back({"s" + n + "a", store("com.krenn.g" + n), server.url("/p" + n + ".png")});
    }
    server.set("/ad/1.json", {200, feed(slots)});
    // The list holds screen numbers counted from 1, so [2] is index 1 of the pictures.
    start_run(fields(server.url("/ad/1.json"), R"("includedScreenIDs": [2])"));
    ASSERT_TRUE(main_ready());
    const auto& pictures = manager().Main_BannerTextures;
    // Excluded screens keep their places with the placeholder; if they were dropped, the later
    // banners would move to other screens.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], IAS_Manager::placeholder());
    EXPECT_EQ(pictures[2], IAS_Manager::placeholder());
    EXPECT_EQ(pictures[0]->width, IAS_Manager::kPlaceholderSide);
    EXPECT_NE(pictures[1], IAS_Manager::placeholder());
    EXPECT_EQ(server.hits("/p1.png") + server.hits("/p3.png"), 0);
    EXPECT_EQ(server.hits("/p2.png"), 1);
}

TEST_F(Cache, AFailedDownloadIsNeitherWrittenNorUsedAndIsTriedAgain) {
    server.set("/racer.png", {500, "<html>server error</html>", "text/html"});
    serve_racer(server.url("/racer.png?17"));
    start_run(fields(server.url("/ad/1.json")));
    // A picture that fails does not hold up the set: it gets ready with the placeholder in that
    // place.
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(manager().Main_BannerTextures[0], IAS_Manager::placeholder());
    EXPECT_FALSE(fs::exists(cache_dir() + "/racer_17.png"));
    EXPECT_EQ(log_with("HTTP status 500; the banner stays blank").size(), 1u);

    server.set("/racer.png", {200, png(90), "image/png"});
    // The G key rebuilds the main set in the same run. With a single candidate the rotation comes
    // back to the same banner, so its picture is asked for again.
    world->note_key_pressed("G");
    // The key press needs a frame to be handled. Without it main_ready() could be answered by the
    // set that was ready before.
    world->run_frames(1);
    ASSERT_TRUE(main_ready());
    EXPECT_NE(manager().Main_BannerTextures[0], IAS_Manager::placeholder());
    EXPECT_TRUE(fs::exists(cache_dir() + "/racer_17.png"));
}

TEST_F(Cache, FeedAddressesCannotWriteOutsideTheCacheFolder) {
    server.set("/evil.png", {200, png(66), "image/png"});
    server.set("/../evil2.png", {200, png(67), "image/png"}); // the server decodes the path
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    server.set("/ad/1.json", {200, feed({
                                       {"s3a", store("com.krenn.c"), "file:///etc/passwd"},
                                       {"s2a", store("com.krenn.b"), base + "/%2e%2e%2fevil2.png?3"},
                                       {"s1a", store("com.krenn.a"), base + "/../../../../evil.png?3"},
                                   })});
    start_run(fields(server.url("/ad/1.json")));
    // Both sets have to be finished before the folder is listed, as the backscreen pictures are in
    // the expected list too.
    ASSERT_TRUE(both_ready());
    std::vector<std::string> written;
    // Walks the whole data folder and not just the cache folder, so a picture written one level
    // too high would show up in the list.
    for (const auto& e : fs::recursive_directory_iterator(data_dir))
        if (e.is_regular_file() && e.path().extension() == ".png")
            written.push_back(fs::relative(e.path(), data_dir).string());
    // A directory walk has no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"ias_cache/_2e_2e_2fevil2_3.png", "ias_cache/b1_0.png",
                                                 "ias_cache/b2_0.png", "ias_cache/b3_0.png",
                                                 "ias_cache/evil_3.png"}));
    // Looks one level above the data folder as well, where two steps up from the cache folder
    // would lead.
    for (const auto& e : fs::directory_iterator(fs::path(data_dir).parent_path()))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
    EXPECT_EQ(manager().Main_BannerTextures[2], IAS_Manager::placeholder());
    EXPECT_EQ(log_with("scheme not allowed: file").size(), 1u);
}

TEST_F(Cache, CleanUpRemovesOnlyOldPicturesOfTheCacheFolder) {
    server.set("/racer.png", {200, png(10), "image/png"});
    serve_racer(server.url("/racer.png?1"));
    fs::create_directories(cache_dir() + "/inner");
    // One old and one fresh picture in the cache folder, an old one in a folder below it, and two
    // old files beside the cache folder. Just the first may go.
    const fs::path old_picture = cache_dir() + "/racer_0.png", fresh_picture = cache_dir() + "/taxi_4.png",
                   old_inner = cache_dir() + "/inner/old.png", progress = data_dir + "/prefs.sqlite",
                   old_top = data_dir + "/drivingschool.log";
    for (const fs::path& p : {old_picture, fresh_picture, old_inner, old_top})
        std::ofstream(p) << "x";
    start_run(fields(server.url("/ad/1.json")));
    // Ageing comes after start_run because prefs.sqlite is not written by this test and must exist
    // by now, or age() would throw. It comes before both_ready() so that the clean-up meets the
    // old times.
    for (const fs::path& p : {old_picture, old_inner, progress, old_top})
        age(p, kDays(31));
    // 29 days against the 31 above puts the two cache files on either side of the 30-day limit.
    age(fresh_picture, kDays(29));
    ASSERT_TRUE(both_ready());
    EXPECT_TRUE(manager().CacheCleanedThisSession);
    EXPECT_FALSE(fs::exists(old_picture));
    for (const fs::path& p : {fresh_picture, old_inner, progress, old_top, fs::path(cache_dir() + "/racer_1.png")})
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(log_with("removed 1 cached pictures").size(), 1u);
}

} // namespace
} // namespace promo_test
