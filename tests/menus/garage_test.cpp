// The garage: the first-launch state, browsing limits and arrows, buying, the performance bars, the
// name on the plates, the way on to the level menu, the outside pages and the button reports.
#include <set>

#include "menus/car_paint.h"
#include "menus/menu_fixture.h"

namespace {

// Preferences last through a test while the scene is replaced, so calling open_garage again plays
// a later visit. It also fetches ps anew, because the old pointer belongs to the scene that was
// left.
class Garage : public MenuTest {
public:
    player_selection* ps = nullptr;
    void open_garage() {
        open("Player_selection");
        ps = the<player_selection>();
    }
    // A missing button handle counts as not playable instead of being followed.
    bool playable() const { return ps->play_btn && ps->play_btn->interactable; }
    // Counts the visible car models; any result other than 1 means that browsing left an old car
    // on the stand or showed none.
    int shown_cars() const {
        int n = 0;
        for (auto& p : ps->players)
            n += shown(p);
        return n;
    }
};

TEST_F(Garage, FirstLaunchShowsCarZeroPlayableCarOneOwnedAndTheRestLockedWithPrices) {
    open_garage();
    ASSERT_EQ(ps->players.size(), 8u);
    ASSERT_EQ(ps->color_pack.size(), 8u);
    ASSERT_EQ(ps->number_plate.size(), 16u);
    EXPECT_EQ(ps->shown_car(), 0);
    EXPECT_EQ(shown_cars(), 1);
    EXPECT_TRUE(shown(ps->players[0]) && shown(ps->color_pack[0]));
    EXPECT_TRUE(playable());
    EXPECT_FALSE(shown(ps->lock_image));
    EXPECT_FALSE(shown(ps->arrow_left));
    EXPECT_TRUE(shown(ps->arrow_right));
    // In these keys 1 means owned. Opening the garage grants car 1, so cars 0 and 1 are free and
    // the locks begin at car 2.
    EXPECT_EQ(prefs().get_int(ps->car_lock[1].c_str()), 1);
    EXPECT_EQ(prefs().get_int("Car"), 0);
    EXPECT_LT(tw->screen_sleep_timeout, 0) << "the screen stays awake";
    EXPECT_EQ(text(ps->coins_text), "0");
    EXPECT_EQ(text(ps->crdit_txt), "0");
    EXPECT_EQ(text(ps->car_price_coins), "0");
    for (auto& plate : ps->number_plate)
        EXPECT_EQ(text(plate), "");
    for (int car = 1; car < 8; ++car) {
        ps->next_player();
        EXPECT_EQ(ps->shown_car(), car);
        EXPECT_EQ(shown_cars(), 1);
        // The stored car follows the browsing even onto a locked one; it is the disabled play
        // button that keeps a locked car from being driven.
        EXPECT_EQ(prefs().get_int("Car"), car);
        EXPECT_EQ(ps->car_locked(), car >= 2) << car;
        EXPECT_EQ(playable(), car < 2) << car;
        EXPECT_EQ(shown(ps->buy_coins), car >= 2) << car;
        EXPECT_EQ(text(ps->car_price_coins), std::to_string(ps->price_car_coins[car]));
        EXPECT_EQ(text(ps->car_price_crdit), std::to_string(ps->price_car_crdit[car]));
        // Only cars that are for sale need a price above zero, so nothing is demanded of car 1
        // here.
        if (car >= 2) {
            EXPECT_GT(ps->price_car_coins[car], 0);
        }
    }
}

TEST_F(Garage, PricesRiseWithTheSpecificationBars) {
    open_garage();
    auto bars = [](int car) {
        const auto& b = player_selection::kBars[car];
        return b.engine1 + b.steer1 + b.brake1 + b.torque1;
    };
    // Compares every ordered pair of the cars that are for sale. The margin of 1e-4 keeps sums
    // that differ only by float rounding from demanding an order between their prices.
    for (int a = 2; a < 8; ++a)
        for (int b = 2; b < 8; ++b)
            if (bars(a) < bars(b) - 1e-4f) {
                EXPECT_LT(ps->price_car_coins[a], ps->price_car_coins[b]) << a << " " << b;
                EXPECT_LT(ps->price_car_crdit[a], ps->price_car_crdit[b]) << a << " " << b;
            }
}

TEST_F(Garage, BrowsingStopsAtBothEndsAndTheArrowsFollow) {
    open_garage();
    ps->next_player();
    EXPECT_TRUE(shown(ps->arrow_left));
    // Five steps from car 1 reach car 6, the last but one, where the right arrow must still be
    // there.
    for (int i = 0; i < 5; ++i)
        ps->next_player();
    EXPECT_EQ(ps->shown_car(), 6);
    EXPECT_TRUE(shown(ps->arrow_right));
    ps->next_player();
    EXPECT_EQ(ps->shown_car(), 7);
    EXPECT_FALSE(shown(ps->arrow_right));
    // The number of reports is kept because last_press would show an older event and could not
    // reveal that none was sent.
    const auto reports = presses().size();
    ps->next_player();
    EXPECT_EQ(ps->shown_car(), 7);
    EXPECT_EQ(presses().size(), reports) << "next on the last car reports nothing";
    ps->previous_player();
    EXPECT_TRUE(shown(ps->arrow_right));
    EXPECT_EQ(last_press(), "ScreenName=PlayerSelection|ButtonName=PreviousPlayer");
    while (ps->shown_car() > 0)
        ps->previous_player();
    EXPECT_FALSE(shown(ps->arrow_left));
    // Previous on car 0 stays there, restarts its bars and still reports.
    tw->run_for(0.5f);
    // The bar has settled at 0.6 before the press, so a value under 0.1 one frame later can only
    // come from a restart.
    EXPECT_FLOAT_EQ(ps->engine_bar->fill_amount(), 0.6f);
    ps->previous_player();
    EXPECT_EQ(ps->shown_car(), 0);
    EXPECT_EQ(shown_cars(), 1);
    tw->run_frames(1);
    EXPECT_LT(ps->engine_bar->fill_amount(), 0.1f);
    EXPECT_EQ(last_press(), "ScreenName=PlayerSelection|ButtonName=PreviousPlayer");
}

TEST_F(Garage, TheBarsMoveFromStartToEndOverAThirdOfASecond) {
    open_garage();
    ps->next_player();
    ps->next_player(); // car 2: engine 0.9 → 0.6, steering 0.2 → 0.8
    // Ten frames are half of the movement: the engine goes from 0.9 to 0.75 and the steering from
    // 0.2 to 0.5. The steering covers twice the distance, about 0.03 a frame against 0.015, so its
    // tolerance is twice as wide.
    tw->run_frames(10);  // 1/6 s
    EXPECT_NEAR(ps->engine_bar->fill_amount(), 0.75f, 0.02f);
    EXPECT_NEAR(ps->steer_bar->fill_amount(), 0.5f, 0.04f);
    // Together with the ten frames this is about 0.47 s, past the end of the movement, so the end
    // values must be met and not overshot.
    tw->run_for(0.3f);
    EXPECT_FLOAT_EQ(ps->engine_bar->fill_amount(), 0.6f);
    EXPECT_FLOAT_EQ(ps->steer_bar->fill_amount(), 0.8f);
    EXPECT_FLOAT_EQ(ps->break_bar->fill_amount(), 0.6f);
    EXPECT_FLOAT_EQ(ps->torque->fill_amount(), 0.5f);
}

TEST_F(Garage, BuyingWithExactlyThePriceUnlocksForGoodAndTooLittleShowsThePanelSilently) {
    prefs().set_int("credit", 100);
    open_garage();
    ps->next_player();
    ps->next_player(); // car 2
    // The price is that of the car on show, so it can be read only after browsing to car 2.
    const int price = ps->coins_price();
    // The coins are set while the garage is already open, so the purchase has to look up the
    // balance when it is pressed.
    prefs().set_int("coins", price);
    const auto reports = presses().size();
    // The refused purchase comes first and must leave credit and car untouched, so that the
    // unlocking below can only be the work of the coins.
    ps->BuyWithCrdit();
    EXPECT_TRUE(shown(ps->enough_crdit));
    EXPECT_EQ(prefs().get_int("credit"), 100);
    EXPECT_EQ(presses().size(), reports) << "too little credit sends no event";
    ps->BuyWithCoins();
    // A balance equal to the price is enough and leaves exactly zero.
    EXPECT_EQ(prefs().get_int("coins"), 0);
    EXPECT_EQ(prefs().get_int(ps->car_lock[2].c_str()), 1);
    EXPECT_TRUE(playable());
    EXPECT_FALSE(shown(ps->lock_image));
    EXPECT_FALSE(shown(ps->buy_coins) || shown(ps->buy_creadit));
    EXPECT_EQ(last_press(), "ScreenName=PlayerSelection|ButtonName=BuyWithCoins");
    // The coin label may catch up with the stored balance a frame later.
    tw->run_frames(1);
    EXPECT_EQ(text(ps->coins_text), "0");

    // With no coins left the next car shows the coins panel.
    ps->next_player();
    // The balance is now 0 and car 3 is still locked, so this purchase has to be refused.
    ps->BuyWithCoins();
    EXPECT_TRUE(shown(ps->dont_have));

    // Owned for good: a new garage visit finds car 2 unlocked.
    open_garage();
    ps->next_player();
    ps->next_player();
    EXPECT_FALSE(ps->car_locked());
    EXPECT_TRUE(playable());
}

TEST_F(Garage, BuyingWithCreditTakesThePriceOffTheCredit) {
    prefs().set_int("credit", 20000);
    open_garage();
    for (int i = 0; i < 4; ++i)
        ps->next_player(); // car 4
    ps->BuyWithCrdit();
    // The whole difference is checked, so a price taken twice or taken from another car's entry
    // would show.
    EXPECT_EQ(prefs().get_int("credit"), 20000 - ps->price_car_crdit[4]);
    EXPECT_EQ(prefs().get_int(ps->car_lock[4].c_str()), 1);
    EXPECT_EQ(last_press(), "ScreenName=PlayerSelection|ButtonName=BuyWithCredit");
}

TEST_F(Garage, CarZeroCountsAsOwnedWhateverItsKeyHolds) {
    // A stored 0 means locked for the other cars; car 0 has to ignore it.
    prefs().set_int("car_owned_0", 0);
    open_garage();
    // Going two cars up and two back makes the garage work out the lock state of car 0 again, now
    // coming from a locked car.
    ps->next_player();
    ps->next_player();
    ps->previous_player();
    ps->previous_player();
    tw->run_frames(1);
    EXPECT_TRUE(playable());
    EXPECT_FALSE(shown(ps->lock_image));
    EXPECT_FALSE(shown(ps->buy_coins));
}

TEST_F(Garage, ATypedNameGoesOnEveryPlateAndAnEmptyOneIsIgnored) {
    // Stored before the opening, because the plates take the name while the garage starts.
    prefs().set_string("user_name", "OLD");
    open_garage();
    for (auto& plate : ps->number_plate)
        EXPECT_EQ(text(plate), "OLD");
    ps->user_name->set_text("");
    // Ending the edit is what hands the typed text over; an empty text must not overwrite the
    // stored name.
    ps->user_name->end_edit();
    EXPECT_EQ(prefs().get_string("user_name"), "OLD");
    ps->user_name->set_text("Ada");
    ps->user_name->end_edit();
    EXPECT_EQ(prefs().get_string("user_name"), "Ada");
    for (auto& plate : ps->number_plate)
        EXPECT_EQ(text(plate), "Ada");
}

TEST_F(Garage, PlayShowsTheLoadingOverlayAndOpensTheLevelMenuHalfASecondLater) {
    open_garage();
    press("Play");
    EXPECT_TRUE(shown(ps->loading_scren));
    EXPECT_EQ(last_press(), "ScreenName=PlayerSelection|ButtonName=Select");
    // At 0.45 s the menu must not be there yet; the further 0.15 s passes the half second.
    tw->run_for(0.45f);
    EXPECT_EQ(tw->active_scene(), "Player_selection");
    tw->run_for(0.15f);
    EXPECT_EQ(tw->active_scene(), "level_selection");
}

TEST_F(Garage, OutsidePagesOpenTheirAddressesAndTheRewardButtonsAreOffered) {
    open_garage();
    // Changed after the scene has opened, so the store address must use the identifier current at
    // the press.
    tw->app_identifier = "org.example.school";
    ps->RateUs();
    ps->PrivacyPolicy();
    ps->MoreGames();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], ps->storePageAddress + "org.example.school");
    EXPECT_EQ(opened[1], ps->privacyPolicyAddress);
    EXPECT_EQ(opened[2], ps->developerPageAddress);
    for (const char* path : {"Coins/Reward", "Credit/Reward"}) {
        eng::Object* o = obj(path);
        ASSERT_NE(o, nullptr) << path;
        EXPECT_TRUE(o->get_component<eng::Button>()->usable()) << path;
    }
}

TEST_F(Garage, EachCarLooksDifferentAndItsColourPanelPaintsIt) {
    open_garage();
    // A set drops duplicates, so a size of 8 means that no two cars share a mesh or a paint. The
    // colours go in as joined text, which a set can order.
    std::set<std::string> meshes, paints;
    for (auto& car : ps->players) {
        auto* body = car->find_child("Body")->get_component<eng::MeshRenderer>();
        meshes.insert(body->mesh);
        paints.insert(std::to_string(body->color.r) + std::to_string(body->color.g) + std::to_string(body->color.b));
    }
    EXPECT_EQ(meshes.size(), 8u);
    EXPECT_EQ(paints.size(), 8u);
    auto* paint = ps->color_pack[0]->get_component<car_paint>();
    ASSERT_NE(paint, nullptr);
    paint->paint(2);
    EXPECT_EQ(ps->players[0]->find_child("Body")->get_component<eng::MeshRenderer>()->color, paint->colors[2]);
}

} // namespace

namespace {

// Handles both ways a model can be built: a renderer on the car object itself is taken first,
// otherwise the one on its Body child, which must then exist.
eng::Color body_colour(const eng::Handle<eng::Object>& car) {
    auto* own = car->get_component<eng::MeshRenderer>();
    if (!own) own = car->find_child("Body")->get_component<eng::MeshRenderer>();
    return own->color;
}

TEST_F(Garage, TheColourPickedForACarIsKeptAndTheCarWearsItInTheDrive) {
    open_garage();
    for (int i = 0; i < 3; ++i)
        ps->next_player();
    tw->run_frames(1);
    auto* paint = ps->color_pack[3]->get_component<car_paint>();
    ASSERT_NE(paint, nullptr);
    // Entry 0 is the car's own paint. The colours are copied, since the panel they come from goes
    // away with the scene while they are still needed for comparison.
    const eng::Color own = paint->colors[0], picked = paint->colors[2];
    EXPECT_EQ(body_colour(ps->players[3]), own) << "a car nobody painted wears its own paint";
    press("ColourPanel_3/Swatch2");
    EXPECT_EQ(body_colour(ps->players[3]), picked);
    // What is stored is the index of the swatch and not the colour itself, so reordering the
    // colours would repaint saved cars.
    EXPECT_EQ(prefs().get_int(paint->key), 2);

    // Back in the garage later: the stand shows the car as it was painted.
    open_garage();
    for (int i = 0; i < 3; ++i)
        ps->next_player();
    tw->run_frames(1);
    EXPECT_EQ(body_colour(ps->players[3]), picked);
    // Read while the garage is loaded, because the colour panels belong to this scene.
    const eng::Color own1 = ps->color_pack[1]->get_component<car_paint>()->colors[0];

    // Driven: the gameplay model of the same car wears the same colour, the others their own.
    for (int car : {3, 1}) {
        SCOPED_TRACE(car);
        // The statics are reset before the career choice and the car are set; the scene comes last
        // because it takes all of them at its start.
        reset_statics();
        career("city", 0);
        prefs().set_int("Car", car);
        start_scene();
        // Car 1 was never painted, so it shows that the colour picked for car 3 does not spread to
        // other cars.
        EXPECT_EQ(body_colour(gm->players[car]), car == 3 ? picked : own1);
    }
}

} // namespace
