// The front end's own overlays: the minimap from the live markers and the house ads on screen, drawn
// into a recording canvas and pressed through the overlay's pointer handling.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/ads/ads.h"
#include "platform/frontend/overlays.h"
#include "platform/minimap/minimap.h"
#include "platform/prefs/prefs.h"
#include "platform/roads/road_world.h"
#include "support/file_size_cap.h"
#include "support/test_world.h"

namespace {

struct Recorder : eng::UiCanvas {
    struct Call {
        std::string what;
        float x0, y0, x1, y1;
        std::string text;
        eng::Color color;
    };
    std::vector<Call> calls;
    void rect(float x0, float y0, float x1, float y1, eng::Color c, float) override {
        calls.push_back({"rect", x0, y0, x1, y1, "", c});
    }
    void frame(float x0, float y0, float x1, float y1, eng::Color c, float) override {
        calls.push_back({"frame", x0, y0, x1, y1, "", c});
    }
    void circle(float x, float y, float r, eng::Color c) override {
        calls.push_back({"circle", x - r, y - r, x + r, y + r, "", c});
    }
    void triangle(eng::Vec2 a, eng::Vec2 b, eng::Vec2, eng::Color c) override {
        calls.push_back({"triangle", a.x, a.y, b.x, b.y, "", c});
    }
    void text(float x0, float y0, float x1, float y1, const std::string& s, float, eng::Color c,
              int) override {
        calls.push_back({"text", x0, y0, x1, y1, s, c});
    }
    void sprite(float x0, float y0, float x1, float y1, const std::string& name, eng::Color c) override {
        calls.push_back({"sprite", x0, y0, x1, y1, name, c});
    }
    void polyline(const std::vector<eng::Vec2>& points, eng::Color c, float thickness) override {
        calls.push_back(
            {"polyline", points.front().x, points.front().y, points.back().x, points.back().y, "", c});
        lines.push_back({points, thickness});
    }
    void push_clip(float x0, float y0, float x1, float y1) override {
        calls.push_back({"push_clip", x0, y0, x1, y1, "", {}});
    }
    void pop_clip() override { calls.push_back({"pop_clip", 0, 0, 0, 0, "", {}}); }
    struct Line {
        std::vector<eng::Vec2> points;
        float thickness;
    };
    std::vector<Line> lines;
    const Call* find_text(const std::string& s) const {
        for (auto& c : calls)
            if (c.what == "text" && c.text == s) return &c;
        return nullptr;
    }
};

struct AdsOnScreen : ::testing::Test {
    void SetUp() override {
        std::ofstream(tw.data_dir + "/ads.json")
            << R"({"load_latency": 0.05, "interstitial_countdown": 0.5})";
        house = std::shared_ptr<eng::HouseAds>(eng::make_house_ads(tw.data_dir));
        tw->ads_network = house;
        house->initialise([] {});
        settle();
    }
    // Real time for the network and frames for its answers to arrive.
    void settle(float seconds = 0.2f) {
        for (float t = 0; t < seconds; t += 0.05f) {
            house->tick(0.05f);
            tw->run_frames(1);
        }
    }
    Recorder draw() {
        Recorder r;
        overlays.draw(*tw.world, r, {}, 1280, 720);
        return r;
    }
    test::TestWorld tw;
    std::shared_ptr<eng::HouseAds> house;
    eng::Overlays overlays;
};

TEST_F(AdsOnScreen, AnInterstitialCoversTheScreenAndClosesOnlyAfterItsCountdown) {
    auto ad = house->create_interstitial(house->test_unit_id(eng::AdFormat::Interstitial));
    ad->load(eng::AdRequest::Builder().build());
    settle();
    ASSERT_TRUE(ad->is_loaded());
    ad->show();
    settle(0.1f);
    ASSERT_TRUE(house->view().current);
    Recorder r = draw();
    ASSERT_TRUE(overlays.ad_shown());
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.front().what, "rect"); // the shade over the whole window
    EXPECT_EQ(r.calls.front().x1, 1280);
    EXPECT_TRUE(r.find_text("1")) << "the countdown is shown while the ad cannot be closed";
    const auto close = overlays.close_area();
    float cx = (close.x0 + close.x1) / 2, cy = (close.y0 + close.y1) / 2;
    EXPECT_TRUE(overlays.pointer_down(*tw.world, cx, cy)); // taken, but too early to close
    EXPECT_TRUE(overlays.pointer_down(*tw.world, 10, 10)); // the game below gets nothing either
    EXPECT_TRUE(house->view().current);
    settle(0.6f);
    r = draw();
    EXPECT_TRUE(r.find_text("X"));
    EXPECT_TRUE(overlays.pointer_down(*tw.world, cx, cy));
    settle(0.1f);
    EXPECT_FALSE(house->view().current);
    draw();
    EXPECT_FALSE(overlays.ad_shown());
    EXPECT_FALSE(overlays.pointer_down(*tw.world, cx, cy)); // nothing up: presses go to the game
}

TEST_F(AdsOnScreen, RewardedAdCountsDownToItsRewardAndEscapeLeavesItWithNone) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "left early");
        auto ad = house->create_rewarded(house->test_unit_id(eng::AdFormat::Rewarded));
        std::vector<std::string> events;
        ad->events.earned_reward.subscribe([&](const eng::AdReward&) { events.push_back("reward"); });
        ad->events.closed.subscribe([&] { events.push_back("closed"); });
        ad->load(eng::AdRequest::Builder().build());
        settle();
        ad->show();
        settle(0.1f);
        Recorder r = draw();
        EXPECT_TRUE(r.find_text("Watch to the end for your reward"));
        EXPECT_TRUE(r.find_text("Reward in 10 s"));
        EXPECT_FALSE(r.find_text("X")) << "no way out during the grace";
        EXPECT_FALSE(overlays.key_down(*tw.world, "Return")) << "other keys go to the game";
        if (watched) {
            settle(10.0f);
            r = draw();
            EXPECT_TRUE(r.find_text("Reward earned!"));
            EXPECT_TRUE(r.find_text("X"));
        }
        EXPECT_TRUE(overlays.key_down(*tw.world, "Escape"));
        settle(0.1f);
        EXPECT_FALSE(house->view().current);
        EXPECT_EQ(events, (watched ? std::vector<std::string>{"reward", "closed"}
                                   : std::vector<std::string>{"closed"}));
    }
}

TEST_F(AdsOnScreen, BannersAreDrawnAtTheirPositionAndTakeTaps) {
    auto top = house->create_banner(house->test_unit_id(eng::AdFormat::Banner), eng::AdSize::banner(),
                                    eng::AdPosition::top());
    auto bottom = house->create_banner(house->test_unit_id(eng::AdFormat::Banner), eng::AdSize::banner(),
                                       eng::AdPosition::bottom());
    top->load(eng::AdRequest::Builder().build());
    bottom->load(eng::AdRequest::Builder().build());
    settle();
    Recorder r = draw();
    std::vector<Recorder::Call> faces;
    for (auto& c : r.calls)
        if (c.what == "rect") faces.push_back(c);
    ASSERT_EQ(faces.size(), 2u);
    const float dp = 720 / eng::Overlays::kScreenHeightDp;
    EXPECT_NEAR(faces[0].y0, 0, 0.5f);
    EXPECT_NEAR(faces[1].y1, 720, 0.5f);
    EXPECT_NEAR(faces[0].x1 - faces[0].x0, 320 * dp, 1.0f);
    EXPECT_NEAR((faces[0].x0 + faces[0].x1) / 2, 640, 1.0f); // centred on its edge
    EXPECT_TRUE(overlays.pointer_down(*tw.world, 640, faces[1].y0 + 5));
    EXPECT_FALSE(overlays.pointer_down(*tw.world, 640, 360)); // between them: the game's
}

TEST(Minimap, MarkersAreDrawnAroundTheCarWithItsHeadingUp) {
    test::TestWorld tw;
    tw.load(R"({"objects": [
      {"name": "Car", "id": "car", "tag": "my_Player", "position": [10, 0, 10], "rotation": [0, 90, 0]},
      {"name": "Ahead", "position": [30, 0, 10], "components": {"MinimapMarker": {"color": "#ff0000", "size": 20}}},
      {"name": "Behind", "position": [-10, 0, 10], "components": {"MinimapMarker": {"color": "#00ff00", "size": 20}}},
      {"name": "FarAway", "position": [900, 0, 10], "components": {"MinimapMarker": {"color": "#0000ff"}}},
      {"name": "Map", "components": {"MinimapView": {"follow": "@car", "range": 100}}}
    ]})");
    tw->run_frames(1);
    eng::Overlays o;
    Recorder r;
    o.draw(*tw.world, r, {}, 1280, 720);
    const Recorder::Call *ahead = nullptr, *behind = nullptr, *far = nullptr;
    for (auto& c : r.calls) {
        if (c.what != "circle") continue;
        if (c.color.r == 1 && c.color.g == 0) ahead = &c;
        if (c.color.g == 1 && c.color.r == 0) behind = &c;
        if (c.color.b == 1 && c.color.r == 0 && c.color.g == 0) far = &c;
    }
    ASSERT_TRUE(ahead && behind);
    EXPECT_FALSE(far) << "markers beyond the map's range stay off it";
    // The car faces +X; with the map turning under it, the marker ahead is straight up and the one
    // behind straight down, the same distance from the centre.
    float ax = (ahead->x0 + ahead->x1) / 2, ay = (ahead->y0 + ahead->y1) / 2;
    float bx = (behind->x0 + behind->x1) / 2, by = (behind->y0 + behind->y1) / 2;
    EXPECT_NEAR(ax, bx, 0.5f);
    EXPECT_LT(ay, by);
    EXPECT_NEAR(ay + by, 2 * 200, 1.0f); // centre of the default 200-pixel map at y 100..300
    tw->find_by_name("Ahead")->get_component<eng::MinimapMarker>()->remove_marker();
    Recorder again;
    o.draw(*tw.world, again, {}, 1280, 720);
    for (auto& c : again.calls)
        EXPECT_FALSE(c.what == "circle" && c.color.r == 1 && c.color.g == 0)
            << "a removed marker is gone at once";
}

// The roads of the place under the map, turned with the car: standing on a road and facing along it,
// the car sees that road run straight up the map through its own arrow, as wide as the road is, clipped
// to the map's frame; roads far off are not drawn at all; the markers go on top of the roads.
TEST(Minimap, RoadsAreDrawnTurnedAndCentredWithTheCar) {
    test::TestWorld tw;
    tw.load(R"({"objects": [
      {"name": "Ground", "components": {"RoadWorld": {"place": "learning_ground"}}},
      {"name": "Car", "id": "car", "tag": "my_Player"},
      {"name": "Goal", "components": {"MinimapMarker": {"color": "#ff0000", "size": 20}}},
      {"name": "Map", "components": {"MinimapView": {"follow": "@car", "range": 100}}}
    ]})");
    auto* place = tw->find_by_name("Ground")->get_component<eng::RoadWorld>();
    ASSERT_TRUE(place && place->loaded());
    // The longest straight stretch of the place's road shapes: the car stands on its middle.
    const eng::RoadWorld::Shape* road = nullptr;
    std::size_t at = 0;
    float best = 0;
    for (auto& shape : place->minimap_shapes())
        for (std::size_t i = 0; i + 1 < shape.points.size(); ++i) {
            eng::Vec2 a = shape.points[i], b = shape.points[i + 1];
            float len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > best) best = len, road = &shape, at = i;
        }
    ASSERT_TRUE(road) << "the place has no road shapes";
    eng::Vec2 a = road->points[at], b = road->points[at + 1];
    eng::Vec3 mid{(a.x + b.x) / 2, 0, (a.y + b.y) / 2};
    float yaw = std::atan2(b.x - a.x, b.y - a.y) * 180 / 3.14159265f;
    eng::Object* car = tw->find_by_name("Car");
    car->set_position(mid);
    car->set_local_rotation(eng::Quat::euler(0, yaw, 0));
    tw->find_by_name("Goal")->set_position(mid + eng::Vec3{0, 0, 5});
    tw->run_frames(1);
    eng::Overlays o;
    Recorder r;
    o.draw(*tw.world, r, {}, 1280, 720);
    // The default map: 200 pixels at x 1060..1260, y 100..300, 100 m across: 2 pixels a metre.
    const float cx = 1160, cy = 200, px_per_m = 2;
    const Recorder::Line* under = nullptr;
    for (auto& line : r.lines)
        if (line.points.size() == road->points.size()) {
            eng::Vec2 p = line.points[at], q = line.points[at + 1];
            if (std::fabs((p.x + q.x) / 2 - cx) < 1 && std::fabs((p.y + q.y) / 2 - cy) < 1) under = &line;
        }
    ASSERT_TRUE(under) << "no road drawn under the car's arrow";
    eng::Vec2 p = under->points[at], q = under->points[at + 1];
    EXPECT_NEAR(p.x, q.x, 0.5f) << "the road the car faces along runs straight up the map";
    EXPECT_LT(q.y, p.y) << "its far end ahead of the car is up";
    EXPECT_NEAR(p.y - q.y, best * px_per_m, 1.0f);
    EXPECT_NEAR(under->thickness, road->width * px_per_m, 0.01f);
    EXPECT_LT(r.lines.size(), place->minimap_shapes().size() + 1);
    // Every road inside the clip, the frame and markers over them.
    std::size_t clip = 0, unclip = 0, first_line = 0, last_line = 0, marker = 0;
    for (std::size_t i = 0; i < r.calls.size(); ++i) {
        const auto& c = r.calls[i];
        if (c.what == "push_clip") {
            clip = i;
            EXPECT_EQ(c.x0, 1060);
            EXPECT_EQ(c.y1, 300);
        }
        if (c.what == "pop_clip") unclip = i;
        if (c.what == "polyline") last_line = i, first_line = first_line ? first_line : i;
        if (c.what == "circle" && c.color.r == 1 && c.color.g == 0) marker = i;
    }
    EXPECT_LT(clip, first_line);
    EXPECT_LT(last_line, unclip);
    EXPECT_GT(marker, unclip) << "the next goal is drawn over the roads";
}

// Far from every road (the place is a few hundred metres across), nothing but the map and the car.
TEST(Minimap, RoadsOutOfReachAreNotDrawn) {
    test::TestWorld tw;
    tw.load(R"({"objects": [
      {"name": "Ground", "components": {"RoadWorld": {"place": "learning_ground"}}},
      {"name": "Car", "id": "car", "tag": "my_Player", "position": [5000, 0, 5000]},
      {"name": "Map", "components": {"MinimapView": {"follow": "@car", "range": 100}}}
    ]})");
    tw->run_frames(1);
    eng::Overlays o;
    Recorder r;
    o.draw(*tw.world, r, {}, 1280, 720);
    EXPECT_TRUE(r.lines.empty());
}

} // namespace

namespace {

// A session whose progress cannot be saved says so on screen once, with the reason, and then gets out of
// the way; a store that saves shows nothing.
TEST(SaveNotice, AStoreThatCannotSaveIsShownOnceWithItsReason) {
    test::TestWorld tw;
    eng::Overlays overlays;
    auto draw = [&] {
        Recorder r;
        overlays.draw(*tw.world, r, {}, 1280, 720);
        return r;
    };
    const std::string notice = "progress cannot be saved: a folder is where the save file should be";
    EXPECT_FALSE(draw().find_text(notice)) << "an in-memory store made on purpose has nothing to report";

    const std::string blocked = tw.data_dir + "/prefs.sqlite";
    std::filesystem::create_directories(blocked);
    tw->set_prefs(eng::PrefStore::open(blocked));
    tw->run_frames(1);
    const Recorder first = draw();
    const auto* shown = first.find_text(notice);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->y0, 0); // along the top, over the whole width
    EXPECT_EQ(shown->x1, 1280);
    tw->run_frames(int(eng::Overlays::kSaveNoticeSeconds * 60) - 30);
    EXPECT_TRUE(draw().find_text(notice));
    tw->run_frames(60);
    EXPECT_FALSE(draw().find_text(notice));
    tw->run_frames(600);
    EXPECT_FALSE(draw().find_text(notice)) << "said once, not again";
}

// Saving that stops working in the middle of a session (here the file may grow no further, as on a full
// disk) is said on screen the same way, from the frame after the commit failed; the notice goes as soon
// as saving works again, and comes back if it stops working once more.
TEST(SaveNotice, SavingThatStopsWorkingMidSessionIsShownUntilItWorksAgain) {
    test::TestWorld tw;
    eng::Overlays overlays;
    auto notice = [&]() -> std::string {
        Recorder r;
        overlays.draw(*tw.world, r, {}, 1280, 720);
        for (const auto& c : r.calls)
            if (c.what == "text" && c.text.rfind("progress cannot be saved: ", 0) == 0) return c.text;
        return {};
    };
    tw->set_prefs(eng::PrefStore::open(tw.data_dir + "/prefs.sqlite"));
    eng::PrefStore& prefs = tw->prefs();
    prefs.set_int("coins", 1);
    tw->run_frames(2);
    prefs.flush();
    EXPECT_EQ(notice(), "");

    // The cap is this test program's: of its files only the store grows past it, with this value.
    std::optional<test::FileSizeCap> full_disk(1 << 20);
    prefs.set_string("replay", std::string(4 << 20, 'x'));
    tw->run_frames(1);
    prefs.flush();
    ASSERT_NE(prefs.cannot_save_reason(), "");
    tw->run_frames(1);
    EXPECT_EQ(notice(), "progress cannot be saved: " + prefs.cannot_save_reason());
    tw->run_frames(int(eng::Overlays::kSaveNoticeSeconds * 60) - 60);
    EXPECT_NE(notice(), "") << "still failing, still within its time";
    tw->run_frames(90);
    EXPECT_EQ(notice(), "") << "said once, not for the rest of the failure";
    EXPECT_NE(prefs.cannot_save_reason(), "");

    full_disk.reset();
    tw->run_frames(1);
    prefs.flush();
    EXPECT_EQ(prefs.cannot_save_reason(), "");
    EXPECT_EQ(notice(), "");

    full_disk.emplace(1 << 20);
    prefs.set_string("replay", std::string(4 << 20, 'y'));
    prefs.flush();
    tw->run_frames(1);
    EXPECT_NE(notice(), "") << "stopping again after working again is said again";
    full_disk.reset();
    prefs.flush();
    tw->run_frames(1);
    EXPECT_EQ(notice(), "") << "gone as soon as saving works again";
    EXPECT_EQ(eng::PrefStore::open(tw.data_dir + "/prefs.sqlite")->get_string("replay"),
              std::string(4 << 20, 'y'));
}

// A minimap with a place in the interface is drawn with that place's box, so a cover drawn after it
// (the "Loading advert..." panel of a higher canvas) hides it; one without a place comes over all.
TEST(MinimapOverlay, AMapWithAPlaceIsDrawnWithItsBoxNotOverEverything) {
    test::TestWorld tw;
    tw.load(R"({"objects": [
      {"name": "Car", "id": "car", "tag": "my_Player"},
      {"name": "Canvas", "components": {"Canvas": {}}, "children": [
        {"name": "Map", "components": {"Rect": {"size": [200, 200]}, "MinimapView": {"follow": "@car"}}}]}]})");
    tw->run_frames(1);
    eng::Object* map = tw->find_by_name("Map");
    ASSERT_NE(map, nullptr);
    map->get_component<eng::MinimapView>()->follow = tw->find_by_name("Car")->handle();
    const std::vector<eng::UiBox> boxes = {{map, 100, 100, 300, 300, 1}};
    eng::Overlays overlays;
    auto drew_map = [](const Recorder& r) {
        for (auto& c : r.calls)
            if (c.what == "frame" && c.x0 == 100 && c.y0 == 100) return true;
        return false;
    };
    Recorder over_all, with_box;
    overlays.draw(*tw.world, over_all, boxes, 1280, 720);
    overlays.draw_in_box(*tw.world, with_box, boxes, boxes[0], 1280, 720);
    EXPECT_FALSE(drew_map(over_all)) << "not again over everything";
    EXPECT_TRUE(drew_map(with_box));
    Recorder unplaced;
    overlays.draw(*tw.world, unplaced, {}, 1280, 720);
    EXPECT_FALSE(unplaced.calls.empty()) << "without a place it is still drawn, at its default corner";
}

} // namespace
