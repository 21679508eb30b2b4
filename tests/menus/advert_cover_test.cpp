// The "Loading advert..." cover lies over everything on screen while it is up: the panel that asked for
// the advert, its cross-promotion banners and the rest of the interface are drawn before it.
#include "ads/AdmobManager.h"
#include "crosspromo/IAS_Handler.h"
#include "menus/menu_fixture.h"
#include "platform/uidraw/ui_layout.h"

namespace {

class AdvertCover : public MenuTest {
public:
    // Index of the cover in drawing order, and the shown boxes drawn after it that are not its own.
    void check_cover_on_top(const std::string& where) {
        SCOPED_TRACE(where);
        auto* ads = AdmobManager::instance.get();
        ASSERT_NE(ads, nullptr);
        eng::Object* cover = ads->loadingAdvertPanel.get();
        ASSERT_NE(cover, nullptr);
        ASSERT_TRUE(cover->active_in_hierarchy()) << "the cover is up";
        const auto boxes = eng::layout_ui(*tw.world, 1280, 720);
        std::size_t at = boxes.size();
        int banners_under = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const eng::Object* o = boxes[i].object;
            if (o == cover) at = i;
            bool own = false;
            for (const eng::Object* p = o; p; p = p->parent())
                own = own || p == cover;
            if (own || !o->active_in_hierarchy()) continue;
            const bool banner = o->get_component<IAS_Handler>() != nullptr;
            if (at < boxes.size()) {
                ADD_FAILURE() << o->name() << " is drawn over the cover";
            } else if (banner) {
                ++banners_under;
            }
        }
        ASSERT_LT(at, boxes.size()) << "the cover is laid out";
        EXPECT_EQ(banners_under, 3) << "the panel's three banners are shown, under the cover";
    }
};

TEST_F(AdvertCover, ThePausePanelsBannersLieUnderTheCover) {
    ads->answer_loads_with(eng::ScriptedAds::Answer::succeed);
    career("city", 0);
    start_scene();
    gm->Skip_Btn();
    tw->run_for(1);
    press("Pause");
    tw->run_for(0.5f);
    check_cover_on_top("pause");
}

TEST_F(AdvertCover, ASecondShowWhileTheFirstIsOnItsWayAddsNoCoverAndNoAdvert) {
    ads->answer_loads_with(eng::ScriptedAds::Answer::succeed);
    open("level_selection");
    tw->run_for(0.5f);
    auto* a = AdmobManager::instance.get();
    ASSERT_NE(a, nullptr);
    // A career button runs its level and its environment operation: two shows in one press.
    a->ShowInterstitial();
    tw->run_for(1);
    a->ShowInterstitial();
    EXPECT_TRUE(logged("already on its way"));
    tw->run_for(1.5f);
    ASSERT_EQ(ads->shown().size(), 1u) << "one advert";
    ads->close_on_screen();
    tw->run_for(4);
    EXPECT_FALSE(a->loadingAdvertPanel->active_self()) << "no cover left behind";
    EXPECT_FALSE(a->interstitial_up());
    // Once that one is over, the next show brings its own cover and advert.
    a->ShowInterstitial();
    EXPECT_TRUE(a->loadingAdvertPanel->active_self());
    tw->run_for(2.5f);
    EXPECT_EQ(ads->shown().size(), 2u);
}

TEST_F(AdvertCover, OnTheWayIntoALevelTheCoverComesThenTheAdvertHoldsTheLevelUntilItCloses) {
    ads->answer_loads_with(eng::ScriptedAds::Answer::succeed);
    open("level_selection");
    tw->run_for(0.5f);
    auto* lm = tw->find_component<level_manager>();
    ASSERT_NE(lm, nullptr);
    // One press of a career level: its level and its environment operation.
    lm->level_select(0);
    lm->city_select();
    auto* a = AdmobManager::instance.get();
    EXPECT_TRUE(a->loadingAdvertPanel->active_self()) << "the cover first";
    tw->run_for(2.5f);
    EXPECT_EQ(tw->active_scene(), "GamePlay");
    ASSERT_EQ(ads->shown().size(), 1u) << "one advert for the press";
    const double held_at = tw->time().time;
    tw->run_for(5);
    EXPECT_EQ(tw->time().time, held_at) << "the level does not run on under the advert";
    EXPECT_FALSE(a->loadingAdvertPanel->active_self()) << "no cover left over the advert's end";
    ads->close_on_screen();
    tw->run_for(1);
    EXPECT_GT(tw->time().time, held_at + 0.9) << "closed, the level runs";
    EXPECT_EQ(ads->shown().size(), 1u);
}

} // namespace
