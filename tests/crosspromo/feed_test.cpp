// The feed and the two banner sets against a real HTTP server: screen order, rotation, the installed
// re-runs, the backscreen duplicate test and shuffle, views and taps.
#include "crosspromo/promo_fixture.h"

#include "crosspromo/JarLoader.h"
#include "data/keys.h"
#include "data/scenes.h"
#include "support/test_world.h"
#include "platform/core/object.h"
#include "platform/bridge/bridge.h"
#include "platform/core/ui.h"
#include "platform/prefs/prefs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace promo_test {
namespace {

// Both sets read the same feed here; a test that counts requests for the main set alone uses
// main_only() instead.
std::string fields(const std::string& feed_url, const std::string& more = "") {
    return R"("IAS_AdURL": ")" + feed_url + R"(", "IAS_AdURL_Backscreen": ")" + feed_url + "\"" +
           (more.empty() ? "" : ", " + more);
}

// The main set alone: the backscreen feed is missing, so nothing it fetches mixes into the counts.
std::string main_only(const std::string& feed_url, const std::string& more = "") {
    // The backscreen address refuses the connection, so that set does not get ready and a test
    // built on this waits with main_ready().
    return R"("IAS_AdURL": ")" + feed_url + R"(", "IAS_AdURL_Backscreen": "http://127.0.0.1:1/none")" +
           (more.empty() ? "" : ", " + more);
}

// Screens 1 and 2 as they stand in processing order; the file lists them from last to first.
std::vector<Slot> two_screens(const FeedServer& s) {
    // Counted from the end of the list, screen 1 has train at 0, moto at 1 and cargo at 2, and
    // screen 2 has taxi at 0 and bus at 1. The rotation tests rest on these indices.
    return {
        {"s2b", store("com.krenn.bus"), s.url("/bus.png?1")},
        {"s2a", store("com.krenn.taxi"), s.url("/taxi.png?1")},
        {"s1c", store("com.ostrelplay.cargo"), s.url("/cargo.png?1")},
        {"s1b", store("com.ostrelplay.moto"), s.url("/moto.png?1")},
        {"s1a", store("com.ostrelplay.train"), s.url("/train.png?1")},
    };
}

class Feed : public Promo {
protected:
    void serve(const std::vector<Slot>& slots) {
        server.set("/ad/1.json", {200, feed(slots)});
        // Each picture gets its own red value, from 30 for the bus to 130 for the truck, so no two
        // have the same bytes.
        std::uint8_t red = 10;
        for (const char* name : {"/bus.png", "/taxi.png", "/cargo.png", "/moto.png", "/train.png", "/truck.png"})
            server.set(name, {200, png(red += 20), "image/png"});
    }
};

TEST_F(Feed, OneBannerPerScreenInScreenOrder) {
    serve(two_screens(server));
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    // Nothing stored: the second candidate of each screen, in the reversed (processing) order.
    EXPECT_EQ(manager().Main_BannerURLs,
              (std::vector<std::string>{store("com.ostrelplay.moto"), store("com.krenn.bus")}));
    // Picture addresses stand at the same index as the store addresses and keep their stamps.
    EXPECT_EQ(manager().Main_BannerImageURLs,
              (std::vector<std::string>{server.url("/moto.png?1"), server.url("/bus.png?1")}));
    ASSERT_EQ(manager().Main_BannerTextures.size(), 2u);
    EXPECT_EQ(manager().Main_BannerTextures[0]->width, 8);
    // Places are counted from 1, so place 2 is index 1 of the list. The second argument chooses
    // the backscreen set.
    EXPECT_EQ(manager().GetAdURL(2, false), store("com.krenn.bus"));
    // Just below, just above and negative: a place outside the two screens gives an empty address
    // and no picture, and must not read past the lists.
    for (int outside : {0, 3, -1}) {
        EXPECT_EQ(manager().GetAdURL(outside, false), "");
        EXPECT_EQ(manager().GetAdTexture(outside, false), nullptr);
    }
    EXPECT_EQ(log_with("BannerIndex>>>>>>>>>>>2").size(), 1u);
    EXPECT_EQ(log_with("GetAdTexture requested! bannerIndex:3, isBackscreen:False").size(), 1u);
    EXPECT_GT(manager().MainLastUpdated(), 0.0f);
}

TEST_F(Feed, RotationAdvancesEveryRunAndIsStoredOnlyWithItsFlag) {
    serve(two_screens(server));
    // In processing order, so the stored number can be used as the index.
    const std::string packages[] = {"com.ostrelplay.train", "com.ostrelplay.moto", "com.ostrelplay.cargo"};
    // With nothing stored the start is 0, and each run shows the stored index plus one, modulo the
    // three candidates: 1, 2, 0, 1. The preferences carry the index from one run to the next.
    for (int expected : {1, 2, 0, 1}) {
        SCOPED_TRACE(expected);
        start_run(fields(server.url("/ad/1.json"), R"("isAd1": true)"));
        ASSERT_TRUE(main_ready());
        EXPECT_EQ(manager().Main_BannerURLs[0], store(packages[expected]));
        EXPECT_EQ(world->prefs().get_int(keys::ias_slot_key(0), -1), expected);
        // The flag isAd1 covers screen 1 alone, so screen 2 must leave no index behind.
        EXPECT_FALSE(world->prefs().has_key(keys::ias_slot_key(1)));
    }
    // Without the flag every run reads the stored 1 and shows the candidate after it, storing nothing.
    for (int run = 0; run < 2; ++run) {
        start_run(fields(server.url("/ad/1.json")));
        ASSERT_TRUE(main_ready());
        EXPECT_EQ(manager().Main_BannerURLs[0], store("com.ostrelplay.cargo"));
        EXPECT_EQ(world->prefs().get_int(keys::ias_slot_key(0), -1), 1);
    }
}

TEST_F(Feed, ScreenWithEveryCandidateInstalledIsFilledByOneReRun) {
    serve(two_screens(server));
    // All three candidates of screen 1 but just one of the two of screen 2, so the two screens
    // must be treated differently within one build.
    installed = {"com.ostrelplay.train", "com.ostrelplay.moto", "com.ostrelplay.cargo", "com.krenn.taxi"};
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    // Screen 1 shows an installed game (its second), screen 2 still leaves the installed taxi out.
    EXPECT_EQ(manager().Main_BannerURLs,
              (std::vector<std::string>{store("com.ostrelplay.moto"), store("com.krenn.bus")}));
    EXPECT_EQ(log_with("All games in slot installed (Main) Screen ID: 1").size(), 1u);
    // Screen 2 still has the bus to show, so it is not rebuilt with installed games let in.
    EXPECT_TRUE(log_with("Screen ID: 2").empty());
}

TEST_F(Feed, ThisGameIsNeverShownAndAScreenWithOnlyItKeepsItsPlace) {
    // The middle screen has this game as its one candidate, with a usable screen on either side to
    // show whether places shift.
    std::vector<Slot> slots = {
        {"s3a", store("com.krenn.bus"), server.url("/bus.png")},
        {"s2a", store("com.drivingschool.game"), server.url("/taxi.png")},
        {"s1a", store("com.ostrelplay.train"), server.url("/train.png")},
    };
    serve(slots);
    start_run(main_only(server.url("/ad/1.json")));
    ASSERT_TRUE(main_ready());
    // The empty address holds place 2, so the bus stays on screen 3 and does not slide down to
    // screen 2.
    EXPECT_EQ(manager().Main_BannerURLs,
              (std::vector<std::string>{store("com.ostrelplay.train"), "", store("com.krenn.bus")}));
    EXPECT_EQ(manager().Main_BannerTextures[1], IAS_Manager::placeholder());
    // The skipped entry costs no download. main_only() keeps the backscreen set from asking for
    // the same picture and spoiling the count.
    EXPECT_EQ(server.hits("/taxi.png"), 0);
}

TEST_F(Feed, BackscreenSetNeverHoldsOneStoreIdentifierTwice) {
    // The bus comes twice with different addresses but the same id, and the train twice with
    // different pictures. Duplicates are judged by the store identifier, not by the whole address.
    std::vector<Slot> slots = {
        {"b1a", store("com.krenn.bus"), server.url("/bus.png")},
        {"b1b", store("com.krenn.bus") + "&hl=en", server.url("/taxi.png")},
        {"b1c", store("com.ostrelplay.train"), server.url("/train.png")},
        {"b1d", store("com.ostrelplay.cargo"), server.url("/cargo.png")},
        {"b1e", store("com.ostrelplay.train"), server.url("/moto.png")},
    };
    serve(slots);
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(both_ready());
    const auto& urls = manager().Backscreen_BannerURLs;
    // Compared as sets because the order is shuffled. The bus address expected here lacks
    // "&hl=en", so the entry listed first is the one kept.
    EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()),
              (std::set<std::string>{store("com.krenn.bus"), store("com.ostrelplay.train"),
                                     store("com.ostrelplay.cargo")}));
    EXPECT_EQ(manager().Backscreen_BannerTextures.size(), 3u);
    // The second train entry is the one that names /moto.png. No request for it means the first
    // entry won again.
    EXPECT_EQ(server.hits("/moto.png"), 0);
}

TEST_F(Feed, TooFewUninstalledGamesBringTheInstalledOnesInShuffled) {
    std::vector<Slot> slots;
    const char* packages[] = {"com.krenn.bus", "com.krenn.taxi", "com.ostrelplay.train", "com.ostrelplay.cargo",
                              "com.ostrelplay.moto"};
    const char* pictures[] = {"/bus.png", "/taxi.png", "/train.png", "/cargo.png", "/moto.png"};
    for (int i = 0; i < 5; ++i)
        slots.push_back({"b1" + std::string(1, char('a' + i)), store(packages[i]), server.url(pictures[i])});
    serve(slots);
    // This leaves two games that are not installed, too few for the three pictures of the
    // backscreen set.
    installed = {"com.ostrelplay.train", "com.ostrelplay.cargo", "com.ostrelplay.moto"};
    std::set<std::vector<std::string>> orders;
    for (int run = 0; run < 6; ++run) {
        start_run(fields(server.url("/ad/1.json")));
        // Seeded after the run starts and before the set is built, so each of the six runs
        // shuffles with its own seed, 1 to 6.
        world->random_stream(IAS_Manager::kRandomStream).seed(static_cast<std::uint64_t>(run) + 1);
        ASSERT_TRUE(both_ready());
        const auto& urls = manager().Backscreen_BannerURLs;
        // All five games are in the list once the installed ones are let in, and none of them
        // twice.
        EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()).size(), 5u);
        // The set holds five addresses but loads three pictures, one for each banner of a row.
        EXPECT_EQ(manager().Backscreen_BannerTextures.size(), 3u);
        orders.insert(urls);
    }
    EXPECT_GT(orders.size(), 1u) << "the backscreen set is shuffled";
}

// The feed comes in at a moment the network decides; if its shuffle drew from the run's generator, a
// seeded run would pay a different win bonus (or pick another weather) depending on the machine's load.
TEST_F(Feed, BackscreenShuffleLeavesTheDrawsOfPlayAlone) {
    std::vector<Slot> slots;
    char slot = 'a';
    for (const char* p : {"bus", "taxi", "train", "cargo", "moto"})
        slots.push_back({std::string("b1") + slot++, store(std::string("com.krenn.") + p),
                         server.url("/" + std::string(p) + ".png")});
    serve(slots);
    start_run(fields(server.url("/ad/1.json")));
    // Both generators are copied before the feed is in. The copies stay where they are while the
    // world goes on, so comparing later draws shows which stream the shuffle used.
    eng::Random expected = world->random();
    eng::Random shuffle = world->random_stream(IAS_Manager::kRandomStream);
    ASSERT_TRUE(both_ready());
    // If loading the set had taken even one number from the run's generator, the original would be
    // ahead of its copy and the draws would differ.
    for (int draw = 0; draw < 4; ++draw)
        EXPECT_EQ(world->random().range_inclusive(0, 1 << 30), expected.range_inclusive(0, 1 << 30)) << draw;
    // The shuffle still follows the run's seed: its own stream went on, the same from run to run.
    EXPECT_NE(world->random_stream(IAS_Manager::kRandomStream).range_inclusive(0, 1 << 30),
              shuffle.range_inclusive(0, 1 << 30));
    // Taken as a copy, because the manager's list belongs to the run that end_run() closes.
    std::vector<std::string> first = manager().Backscreen_BannerURLs;
    end_run();
    start_run(fields(server.url("/ad/1.json")));
    ASSERT_TRUE(both_ready());
    // Both runs start from the same seed, so the shuffle must give the same order although the
    // feed may arrive at another moment.
    EXPECT_EQ(manager().Backscreen_BannerURLs, first);
}

TEST_F(Feed, TapOpensTheShownStoreAndRebuildsFromMemoryWithinTheFrame) {
    serve(two_screens(server));
    // A view needs an Image beside its handler: the handler puts the picture there and controls
    // its visibility through alpha.
    const std::string view = R"({"name": "Banner", "components": {"Image": {}, "IAS_Handler": {"bannerID": 1}}})";
    // The flag isAd1 stores the index after each build, so each rebuild below moves one candidate
    // on: moto, cargo, train, then moto again.
    start_run(main_only(server.url("/ad/1.json"), R"("isAd1": true)"), view);
    eng::Object* banner = world->find_by_name("Banner");
    auto* image = banner->get_component<eng::Image>();
    EXPECT_EQ(image->color.a, 0.0f) << "invisible until its set is ready";
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(manager().Main_BannerURLs[0], store("com.ostrelplay.moto"));
    // The G key rebuilds the main set with the rotation advanced; two presses fetch the other two
    // pictures of screen 1.
    for (const char* next : {"com.ostrelplay.cargo", "com.ostrelplay.train"}) {
        world->note_key_pressed("G");
        world->run_frames(1);
        ASSERT_TRUE(main_ready());
        EXPECT_EQ(manager().Main_BannerURLs[0], store(next));
    }
    // The view notices the rebuilt set in its own update, so it gets frames to fetch the new
    // picture before it is checked.
    world->run_frames(2);
    ASSERT_NE(image->picture, nullptr);
    EXPECT_EQ(image->picture, manager().Main_BannerTextures[0]);
    EXPECT_EQ(image->color.a, 1.0f);
    // Noted after all three pictures of screen 1 have been downloaded once. Any later increase
    // would mean the rebuild went to the network.
    const int feed_hits = server.hits("/ad/1.json"), picture_hits = server.hits("/moto.png");

    banner->get_component<IAS_Handler>()->FncBtnPress();
    // The address opened is the one on show at the tap, not the one the rebuild brings in.
    EXPECT_EQ(opened, (std::vector<std::string>{store("com.ostrelplay.train")}));
    // The tap marks the set as not ready at once, and the next frame finishes the rebuild.
    EXPECT_FALSE(manager().Main_IASReady());
    world->run_frames(1);
    EXPECT_TRUE(manager().Main_IASReady()) << "ready again at the end of the frame of the tap";
    // The train was index 0, so the tap moves on to index 1, the moto, whose picture was the first
    // one downloaded in this run.
    EXPECT_EQ(manager().Main_BannerURLs[0], store("com.ostrelplay.moto"));
    world->run_frames(2);
    EXPECT_EQ(image->picture, manager().Main_BannerTextures[0]) << "the view reloads its picture";
    EXPECT_EQ(server.hits("/ad/1.json"), feed_hits);
    EXPECT_EQ(server.hits("/moto.png"), picture_hits) << "pictures served from memory";
    EXPECT_EQ(server.hits("/ad/1.json"), 1) << "the feed is downloaded once a run";
    EXPECT_EQ(log_with("Banner: I am clicked.").size(), 1u);
}

TEST_F(Feed, ViewsOutsideTheSetAndUnsafeStoreAddressesDoNothing) {
    // The address has a normal id, so the feed accepts it and the banner is built. The scheme is
    // judged when the store is to be opened.
    std::vector<Slot> slots = {{"s1a", "javascript:alert(1)?id=com.krenn.bus", server.url("/bus.png")}};
    serve(slots);
    // The set has one screen, so place 4 does not exist while place 1 does.
    const std::string views =
        R"({"name": "Far", "components": {"Image": {}, "IAS_Handler": {"bannerID": 4}}},
           {"name": "Evil", "components": {"Image": {}, "IAS_Handler": {"bannerID": 1}}})";
    start_run(fields(server.url("/ad/1.json")), views);
    ASSERT_TRUE(main_ready());
    // Thirty frames give the view without a banner thirty chances to ask, which the count of log
    // lines below would show.
    world->run_frames(30);
    auto* far = world->find_by_name("Far");
    EXPECT_EQ(far->get_component<eng::Image>()->color.a, 0.0f);
    far->get_component<IAS_Handler>()->FncBtnPress();
    EXPECT_TRUE(manager().Main_IASReady()) << "a tap on a place the set lacks does nothing";
    // Asked once for the missing place, not once a frame.
    EXPECT_EQ(log_with("bannerIndex:4").size(), 1u);
    world->find_by_name("Evil")->get_component<IAS_Handler>()->FncBtnPress();
    // The refusal happens before the handler that records opened addresses is reached.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log_with("open_address: refused").size(), 1u);
}

TEST_F(Feed, InstalledPackageAnswersAreTrimmedSplitAndBlankNamesDropped) {
    // Takes the place of the device's package list. The lister gets two arguments, the second
    // being the name prefix to look for.
    eng::bridge_register(std::string(eng::kPackageListerClass), std::string(eng::kPackageListerMethod),
                         [](const eng::BridgeArgs& args) -> std::optional<std::string> {
                             // A wrong call answers with a text that would turn up as a package
                             // name and fail the comparison below.
                             if (args.size() != 2 || args[0].empty()) return "wrong call";
                             // One answer ends in a comma, the other has blanks around the name,
                             // an empty name and a line break, so both splitting and trimming are
                             // tested.
                             return args[1] == "com.krenn." ? "com.krenn.bus," : " com.ostrelplay.train , ,\n";
                         });
    start_run(fields(server.url("/ad/1.json")));
    IAS_Manager& m = manager();
    m.UpdateInstalledPackages();
    // The answers for both prefixes are joined into one list, with the blank names gone.
    EXPECT_EQ(m.InstalledApps(), (std::vector<std::string>{"com.ostrelplay.train", "com.krenn.bus"}));
    EXPECT_EQ(world->find_by_name(JarLoader::kObjectName)->name(), JarLoader::kObjectName);
    // A second loader object removes itself; the package list still comes from the first.
    world->create_object("Another")->add_component<JarLoader>();
    // The second loader is gone after a frame, not at the moment it is added.
    world->run_frames(1);
    EXPECT_EQ(world->find_by_name("Another"), nullptr);
    // Registering the same class and method again replaces the answer, so the next update sees
    // nothing but blanks.
    eng::bridge_register(std::string(eng::kPackageListerClass), std::string(eng::kPackageListerMethod),
                         [](const eng::BridgeArgs&) -> std::optional<std::string> { return " , ,"; });
    m.UpdateInstalledPackages();
    EXPECT_TRUE(m.InstalledApps().empty()) << "a blank name would hide every banner";
    // Two lines, one for the empty answer to each of the two prefixes.
    EXPECT_EQ(log_with("Installed package array length was 0").size(), 2u);
}

TEST_F(Feed, ShippedDefaultFeedShowsBannersWithNoNetwork) {
    // No fields given, so the manager keeps its built-in addresses, which point into the content
    // folder.
    start_run("");
    ASSERT_TRUE(both_ready());
    EXPECT_EQ(manager().IAS_AdURL, "content:crosspromo/ad/1.json");
    EXPECT_EQ(manager().Main_BannerURLs.size(), 2u);
    for (const auto* set : {&manager().Main_BannerTextures, &manager().Backscreen_BannerTextures})
        for (const IASPicture& p : *set) {
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p, IAS_Manager::placeholder());
            // The shipped pictures are 480 wide, which tells them from the placeholder and from
            // the small test pictures.
            EXPECT_EQ(p->width, 480);
        }
    EXPECT_EQ(manager().Backscreen_BannerTextures.size(), 3u);
    // Pictures from the content folder go through the cache as well, and their stamp 1 is in the
    // file name. Either name will do, as this test does not fix which banners are chosen.
    EXPECT_TRUE(std::filesystem::exists(cache_dir() + "/taxi_rush_1.png") ||
                std::filesystem::exists(cache_dir() + "/bus_park_1.png"));
}

TEST_F(Feed, PlayersSettingsFileReplacesTheDefaultFeedAndABrokenOneIsNamed) {
    serve(two_screens(server));
    // Written before start_run, which is when the file is read. The stream is a temporary, so the
    // text is flushed and the file closed at the end of this statement.
    std::ofstream(data_dir + "/" + IAS_Manager::kSettingsFile)
        << R"({"IAS_AdURL": ")" << server.url("/ad/1.json") << R"("})";
    start_run("");
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(manager().Main_BannerURLs[1], store("com.krenn.bus"));
    // A field the file leaves out keeps its default; the file does not replace the settings as a
    // whole.
    EXPECT_EQ(manager().IAS_AdURL_Backscreen, "content:crosspromo/ad/1.json");

    // Opening the stream again empties the file first. The new text lacks its closing brace, so it
    // is not a JSON object, and nothing in it may be used.
    std::ofstream(data_dir + "/" + IAS_Manager::kSettingsFile) << R"({"IAS_AdURL": 7)";
    start_run("");
    ASSERT_TRUE(main_ready());
    EXPECT_EQ(manager().IAS_AdURL, "content:crosspromo/ad/1.json");
    EXPECT_EQ(log_with(std::string(IAS_Manager::kSettingsFile) + ": not a JSON object").size(), 1u);
}

// The shipped scenes: main banners in the garage, the backscreen row on the pause, lose and win panels.
TEST_F(Feed, GarageAndRunPanelsCarryBannerViewsThatFillWithNoNetwork) {
    // The garage has one view for each of the two main screens. The nine in GamePlay are three
    // panels with a row of three each.
    const struct {
        const char* scene;
        std::size_t main_views, backscreen_views;
    } scenes_with_views[] = {{"Player_selection", 2, 0}, {"GamePlay", 0, 9}};
    for (const auto& c : scenes_with_views) {
        SCOPED_TRACE(c.scene);
        // The old world has to be closed before the next one is built on the same data folder.
        end_run();
        world = std::make_unique<eng::World>(
            eng::WorldConfig{test::content_dir(), data_dir, true, 12345, scenes::player_tag, scenes::fallback});
        ASSERT_TRUE(world->load_scene_now(c.scene).empty());
        std::vector<IAS_Handler*> views;
        // Views are added to the one list root by root. Inactive objects are included, as the
        // panels are hidden until their moment comes.
        for (eng::Object* root : world->roots())
            root->get_components_in_children(views, true);
        EXPECT_EQ(std::count_if(views.begin(), views.end(), [](auto* v) { return !v->backscreen_ad; }),
                  static_cast<long>(c.main_views));
        EXPECT_EQ(std::count_if(views.begin(), views.end(), [](auto* v) { return v->backscreen_ad; }),
                  static_cast<long>(c.backscreen_views));
        ASSERT_TRUE(both_ready());
        world->run_frames(3);
        for (IAS_Handler* v : views) {
            // A view on a hidden panel gets no updates and so loads no picture. It counts towards
            // the totals above but cannot be checked here.
            if (!v->object().active_in_hierarchy()) continue;
            EXPECT_TRUE(v->textureSet) << v->object().name();
            EXPECT_EQ(v->TextureIas->picture->width, 480);
        }
    }
}

} // namespace
} // namespace promo_test
