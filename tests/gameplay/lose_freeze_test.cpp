// Leaving the lose panel within the second before the loss freezes the game: the pending freeze is
// cancelled, so a continue keeps driving and a restart reaches the new run instead of stopping on the
// loading screen.
#include "gameplay/gameplay_fixture.h"

namespace {

class LoseFreeze : public GameplayTest {};

TEST_F(LoseFreeze, LeavingTheLoseStateBeforeTheFreezeCancelsIt) {
    struct Case {
        const char* name;
        void (gameManager::*leave)();
        bool reloads;
    };
    const Case cases[] = {
        {"continue with an advert", &gameManager::continoue_withAds, false},
        {"continue with coins", &gameManager::continoue_withCoins, false},
        {"restart", &gameManager::restart, true},
        {"main menu", &gameManager::main_menu, true},
    };
    for (const Case& c : cases) {
        career("city", 0);
        prefs().set_int("coins", 100);
        start_scene();
        const int generation = tw->scene_generation();
        gm->loose_game();
        tw->run_for(0.5f);
        (gm->*c.leave)();
        tw->run_for(2.0f);
        EXPECT_FLOAT_EQ(tw->time().time_scale, 1.0f) << c.name;
        EXPECT_EQ(tw->scene_generation() > generation, c.reloads) << c.name;
    }
}

TEST_F(LoseFreeze, StayingOnTheLosePanelStillFreezesAfterASecond) {
    career("city", 0);
    start_scene();
    gm->loose_game();
    tw->run_for(0.9f);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 1.0f);
    tw->run_for(0.2f);
    EXPECT_FLOAT_EQ(tw->time().time_scale, 0.0f);
    EXPECT_FLOAT_EQ(tw->listener_volume(), 0.0f);
}

} // namespace
