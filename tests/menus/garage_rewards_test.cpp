// The shipped garage's rewarded offers and its misc tab's rating controls, against the scripted ads
// network: coins and credit pay only after an advert, and the manager's rating panel and the review
// sheet can be reached from the settings.
#include <gtest/gtest.h>

#include "ads/AdmobManager.h"
#include "menus/player_selection.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/core/ui.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "support/scripted_ads.h"
#include "support/test_world.h"

namespace {

// Keeps events in memory in the order sent. The dependency check answers inside the call, so code
// that waits for it carries on without another frame.
struct Recorded : eng::Analytics {
    std::vector<std::pair<std::string, eng::EventParams>> events;
    void check_dependencies(std::function<void(eng::DependencyStatus)> done) override {
        done(eng::DependencyStatus::Available);
    }
    void log_event(const std::string& n, const eng::EventParams& p) override { events.push_back({n, p}); }
    // Copies only the parameters of the matching events, in order. Comparing the whole result
    // makes a missing, extra or repeated event fail the test.
    std::vector<eng::EventParams> named(const std::string& name) const {
        std::vector<eng::EventParams> out;
        for (auto& [n, p] : events)
            if (n == name) out.push_back(p);
        return out;
    }
};

class GarageRewardsTest : public ::testing::Test {
public:
    void SetUp() override {
        // These are static members that survive from one test to the next, so a pending reward or
        // a counter left by an earlier test would change this one.
        AdmobManager::rewardOption.clear();
        AdmobManager::intersNo = AdmobManager::bannerNo = 0;
        AdmobManager::rewardBasedVideoNo = AdmobManager::rewardInterBasedVideoNo = 0;
        // Pins the network state so that results do not depend on the machine running the tests.
        eng::set_network_reachable_override(true);
        eng::set_open_address_recorder([this](const std::string& url) { opened.push_back(url); });
        eng::log_set_quiet(true);
        // The world needs its services before open_garage loads the scene that uses them.
        tw->ads_network = ads;
        tw->analytics = analytics;
        tw->review = review;
    }
    void TearDown() override {
        eng::set_network_reachable_override(std::nullopt);
        // The recorder captures this fixture, so it must be removed before the fixture is
        // destroyed.
        eng::set_open_address_recorder(nullptr);
        AdmobManager::rewardOption.clear();
    }
    // The first frame gives the scene its chance to ask for adverts, the held requests are then
    // granted, and the second frame lets the answers be handled.
    void open_garage() {
        auto errors = tw->load_scene_now("Player_selection");
        // The streamed front() is evaluated only when the assertion fails, so it is not called on
        // an empty list.
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(1);
        ads->succeed_all_held();
        tw->run_frames(1);
    }
    // Paths are relative to the Garage root; the result is null when the root or the path is
    // absent.
    eng::Object* at(const std::string& path) {
        eng::Object* root = tw->find_by_name("Garage");
        return root ? root->find_child(path) : nullptr;
    }
    // Insists on a usable button, so a control on a hidden page has to be made active first. A
    // failed assertion here leaves only this helper, and the calling test runs on.
    void press(const std::string& path) {
        eng::Object* o = at(path);
        ASSERT_NE(o, nullptr) << path;
        auto* b = o->get_component<eng::Button>();
        ASSERT_TRUE(b && b->usable()) << path;
        b->press();
    }
    // The order matters: the advert must be showing, the reward is earned before the closing, and
    // the last frame lets the payment be handled.
    void watch_to_the_end() {
        ASSERT_TRUE(ads->on_screen());
        tw->run_frames(1);
        ads->earn_reward();
        ads->close_on_screen();
        tw->run_frames(1);
    }
    std::string label(const char* path) { return at(path)->get_component<eng::Text>()->text; }

    test::TestWorld tw;
    std::shared_ptr<eng::ScriptedAds> ads = std::make_shared<eng::ScriptedAds>();
    std::shared_ptr<Recorded> analytics = std::make_shared<Recorded>();
    std::shared_ptr<eng::DesktopReview> review = eng::make_desktop_review();
    std::vector<std::string> opened;
};

} // namespace

TEST_F(GarageRewardsTest, CoinsAndCreditArePaidAfterTheAdvertWithTheBalanceInTheText) {
    struct Case {
        const char* button;
        const char* key;
        int before, after;
        const char* text;
        const char* label;
        eng::EventParams event;
    } cases[] = {{"GarageCanvas/Coins/Reward", "coins", 500, 510, "Congratulations you have won 510 Coins",
                  "GarageCanvas/Coins/Amount", {{"ScreenName", "MainMenu"}, {"RewardType", "10Coins"}}},
                 {"GarageCanvas/Credit/Reward", "credit", 0, 1000, "Congratulations you have won 1000 Credit",
                  "GarageCanvas/Credit/Amount", {{"ScreenName", "MainMenu"}, {"RewardType", "1000Credit"}}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Both cases share one recorder; without the clearing the second would also see the first
        // one's GiveReward.
        analytics->events.clear();
        // Stored before the scene opens, so the garage starts from this balance.
        tw->prefs().set_int(c.key, c.before);
        open_garage();
        press(c.button);
        EXPECT_EQ(tw->prefs().get_int(c.key), c.before) << "nothing before the advert has run";
        watch_to_the_end();
        EXPECT_EQ(tw->prefs().get_int(c.key), c.after);
        EXPECT_EQ(label(c.label), std::to_string(c.after));
        AdmobManager* m = AdmobManager::instance.get();
        ASSERT_NE(m, nullptr);
        // The text names the new balance and not the amount won: 500 coins plus 10 gives 510.
        EXPECT_EQ(m->congratsText->text, c.text);
        EXPECT_TRUE(m->congratesPanel->active_self());
        EXPECT_EQ(analytics->named("GiveReward"), std::vector<eng::EventParams>{c.event});
        // The pending reward must be cleared once paid, or it would still be set when the next
        // advert ends.
        EXPECT_EQ(AdmobManager::rewardOption, "");
        // Closed so that the next case has to see its own reward open the panel.
        m->congratesPanel->set_active(false);
    }
}

TEST_F(GarageRewardsTest, MiscTabOffersTheRatingPanelEverySecondPressAndTheReviewSheet) {
    open_garage();
    // The settings panel opened on its misc tab.
    for (eng::Object* o = at("GarageCanvas/Settings/SettingsPanel/SettingsBox/MiscPage"); o; o = o->parent())
        o->set_active(true);
    AdmobManager* m = AdmobManager::instance.get();
    ASSERT_NE(m, nullptr);
    press("GarageCanvas/Settings/SettingsPanel/SettingsBox/MiscPage/RateGame");
    // The first press only counts; the second one opens the panel.
    EXPECT_FALSE(m->reviewPanel->active_self());
    press("GarageCanvas/Settings/SettingsPanel/SettingsBox/MiscPage/RateGame");
    ASSERT_TRUE(m->reviewPanel->active_self());
    // The panel's own star control.
    m->reviewPanel->find_child("Star_5")->get_component<eng::Button>()->press();
    // The panel closes on a timer after the vote, so its state is read a little over a second
    // later.
    tw->run_for(1.1f);
    EXPECT_FALSE(m->reviewPanel->active_self());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(tw->app_identifier), std::string::npos);

    press("GarageCanvas/Settings/SettingsPanel/SettingsBox/MiscPage/Review");
    // The sheet does not have to open within the press, hence the frames before it is looked for.
    tw->run_frames(2);
    ASSERT_TRUE(review->sheet_open());
    review->choose_stars(4);
    review->set_comment("Good lessons");
    review->send();
    tw->run_frames(2);
    // Event parameters are text, so four stars are reported as "4".
    EXPECT_EQ(analytics->named("InAppReview"),
              (std::vector<eng::EventParams>{{{"Stars", "4"}, {"Comment", "Good lessons"}}}));
}
