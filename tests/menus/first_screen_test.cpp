// The first screen: the consent panel of the first run, the rate-us panel of later runs, the thank-you
// path, the "not now" way out, and the garage loaded after each of them.
#include "menus/menu_fixture.h"

namespace {

// The panels are chosen while the Start scene opens, so a test stores its preferences first and
// calls launch afterwards. Preferences carry over from one launch to the next within a test, which
// is how a later run of the game is played out.
class FirstScreen : public MenuTest {
public:
    AdsPersonlize* ap = nullptr;
    // A new process run of the game: the process-wide decision flag starts cleared.
    void launch() {
        // The flag is static and outlives the scene, so a second launch in the same test would
        // otherwise count as the same run and skip the rating decision.
        AdsPersonlize::mainMenuCallingCounterl = false;
        open("Start");
        ap = the<AdsPersonlize>();
    }
    // Brackets the moment of the scene change: for 2.5 the scene must still be Start after 2.4 s
    // and the garage after 2.6 s. Time counts from this call, so it has to follow the press
    // directly.
    void expect_garage_after(float seconds) {
        tw->run_for(seconds - 0.1f);
        EXPECT_EQ(tw->active_scene(), "Start");
        tw->run_for(0.2f);
        EXPECT_EQ(tw->active_scene(), "Player_selection");
    }
    std::string rating() { return prefs().get_string(keys::rating_key(ap->gameTitle).c_str()); }
};

TEST_F(FirstScreen, TheFirstRunAsksForConsentAndContinueWithoutAChoiceIsNonPersonalised) {
    launch();
    EXPECT_TRUE(shown(ap->screenObject) && shown(ap->AdPanel));
    EXPECT_FALSE(shown(ap->rateUsPanel));
    // The first run is counted even though it shows no rating panel; that count of 1 is what lets
    // the next run ask.
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 1);
    // The pending choice already stands at 1 before any press, so Continue has a value to store.
    EXPECT_EQ(ap->npaTempValue, 1);
    press("Continue");
    EXPECT_EQ(prefs().get_int("npa"), 1);
    EXPECT_EQ(prefs().get_int("PolicyCheck"), 1);
    EXPECT_FALSE(shown(ap->screenObject));
    EXPECT_TRUE(shown(ap->loadingBar));
    expect_garage_after(1.0f);
}

TEST_F(FirstScreen, TheConsentChoicesSetTheirMarksTextsAndColours) {
    launch();
    press("Personalised");
    EXPECT_TRUE(shown(ap->Personlisedbar) && shown(ap->AcceptText));
    EXPECT_FALSE(shown(ap->Unpersonlisedbar) || shown(ap->DeclineText));
    EXPECT_EQ(ap->continueBg->color, ap->continueBgGenuineClr);
    // The sense is inverted: 0 is personalised and 1 is non-personalised.
    EXPECT_EQ(ap->npaTempValue, 0);
    press("NonPersonalised");
    EXPECT_TRUE(shown(ap->Unpersonlisedbar) && shown(ap->DeclineText));
    EXPECT_FALSE(shown(ap->Personlisedbar) || shown(ap->AcceptText));
    EXPECT_EQ(ap->continueBg->color, (eng::Color{1, 0, 0, 1}));
    press("Continue");
    EXPECT_EQ(prefs().get_int("npa"), 1);

    launch(); // answered: no consent panel again
    EXPECT_FALSE(shown(ap->AdPanel));
}

TEST_F(FirstScreen, PersonalisedIsStoredAsZeroAndThePrivacyPageOpens) {
    launch();
    press("Personalised");
    press("Privacy");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ap->privacyPolicyAddress);
    // The flag only switches which address is opened; the first address stays in the list, so the
    // new one is read from its back.
    ap->IsThisQuelvar = true;
    ap->OnClickPrivacyPolicy();
    EXPECT_EQ(opened.back(), ap->privacyPolicyQuelvar);
    press("Continue");
    EXPECT_EQ(prefs().get_int("npa"), 0);
}

TEST_F(FirstScreen, LaterRunsAskForARatingOncePerProcessUntilItIsGood) {
    prefs().set_int("PolicyCheck", 1);
    prefs().set_int("RateUsCounter", 1);
    launch();
    EXPECT_TRUE(shown(ap->rateUsPanel));
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 2);
    // Within the same process the decision is made: no second panel.
    ap->AlreadyRateUsDoneOrNot();
    // The count is raised together with the decision, so an unchanged 2 shows that the second call
    // stopped before it.
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 2);
}

TEST_F(FirstScreen, TwoStarsThankAndMoveOnTwoAndAHalfSecondsLaterAndAskAgainNextTime) {
    prefs().set_int("PolicyCheck", 1);
    prefs().set_int("RateUsCounter", 1);
    launch();
    press("Star2");
    // Star2 fills indexes 0 and 1. All five buttons are locked, which rules out a second vote
    // during the wait.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ap->rateUsSTarBtnz[i]->object().get_component<eng::Image>()->sprite.name,
                  i < 2 ? "star_yellow" : "star_grey");
        EXPECT_FALSE(ap->rateUsSTarBtnz[i]->interactable);
    }
    EXPECT_TRUE(shown(ap->thankxForFeedBackText));
    // Nothing is stored for a low vote, and that is why the next launch asks again.
    EXPECT_EQ(rating(), "");
    expect_garage_after(2.5f);
    launch();
    EXPECT_TRUE(shown(ap->rateUsPanel));
}

TEST_F(FirstScreen, FourStarsAreDoneOpenTheStorePageAndLaterRunsOnlyShowTheLoadingIndicator) {
    prefs().set_int("PolicyCheck", 1);
    prefs().set_int("RateUsCounter", 3);
    launch();
    // Set after the launch, since the store address is put together at the press.
    tw->app_identifier = "org.example.school";
    press("Star4");
    EXPECT_EQ(rating(), "Done");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ap->storePageAddress + "org.example.school");
    EXPECT_FALSE(shown(ap->rateUsPanel));
    EXPECT_TRUE(shown(ap->loadingBar));
    expect_garage_after(1.0f);

    launch();
    EXPECT_FALSE(shown(ap->rateUsPanel));
    EXPECT_TRUE(shown(ap->loadingBar));
    // The count starts at 3, the first launch makes it 4, and the second launch finds the stored
    // rating and leaves it there.
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 4 - 1 + 1) << "a done rating stops the counting";
    expect_garage_after(1.0f);
}

TEST_F(FirstScreen, NotNowLeavesTheRatingPanelWithoutStoringAnything) {
    prefs().set_int("PolicyCheck", 1);
    prefs().set_int("RateUsCounter", 1);
    launch();
    press("NotNow");
    EXPECT_FALSE(shown(ap->rateUsPanel));
    EXPECT_EQ(rating(), "");
    // The 2 comes from the launch, not from the press.
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 2);
    expect_garage_after(1.0f);
}

TEST_F(FirstScreen, AnUnansweredFirstRunShowsConsentAndRatingTogetherNextTime) {
    launch(); // killed before Continue
    // PolicyCheck is still unset, which brings the consent panel back, while the count of 1 left
    // by the first launch opens the rating panel too.
    launch();
    EXPECT_TRUE(shown(ap->AdPanel));
    EXPECT_TRUE(shown(ap->rateUsPanel));
}

TEST_F(FirstScreen, TheRatingKeyIsBuiltFromTheGameTitle) {
    prefs().set_string("Driving SchoolRateUs", "Done"); // as the gameplay scene's rating panel writes it
    launch();
    EXPECT_EQ(ap->gameTitle, "Driving School");
    EXPECT_TRUE(shown(ap->loadingBar));
    // The stored rating is found before the counting, so even a first run leaves the count at its
    // default of 0.
    EXPECT_EQ(prefs().get_int("RateUsCounter"), 0);
}

} // namespace
