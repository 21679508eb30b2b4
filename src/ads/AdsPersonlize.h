// The first screen: on the first run a consent panel for personalised or non-personalised advertising,
// from the second run on a five-star rate-us panel until the player gives 4 or 5 stars; every path ends
// by loading the garage (the scene at build position 1).
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

class AdsPersonlize : public eng::Component {
public:
    static constexpr float kLoadDelay = 1.0f;     // s of game time from the loading indicator to the load
    static constexpr float kThanksDelay = 1.5f;   // s of game time the thank-you text stays
    static constexpr int kGoodRatingFrom = 4;     // stars
    static constexpr int kNextScene = 1;          // build position of the garage
    // The rate-us decision has been made in this process run.
    static bool mainMenuCallingCounterl;

    eng::Handle<eng::Object> screenObject; // the consent screen as a whole
    eng::Handle<eng::Object> AdPanel;
    eng::Handle<eng::Object> Personlisedbar, Unpersonlisedbar;
    eng::Handle<eng::Object> AcceptText, DeclineText;
    eng::Handle<eng::Image> continueBg;
    eng::Color continueBgGenuineClr{0.18f, 0.62f, 0.31f, 1};
    int npaTempValue = 1; // 0 personalised, 1 non-personalised
    eng::Handle<eng::Object> rateUsPanel;
    std::vector<eng::Handle<eng::Button>> rateUsSTarBtnz; // in star order, each with its Image
    eng::SpriteRef yellowStarSprite;
    eng::Handle<eng::Object> thankxForFeedBackText;
    eng::Handle<eng::Object> loadingBar;
    std::string gameTitle = "Driving School"; // the gameplay scene's title shares the rating key
    bool IsThisQuelvar = false;
    // Settings: the two privacy-policy pages and the game's store page (the package identifier is appended).
    std::string privacyPolicyQuelvar = "https://quelvar.example.org/privacy";
    std::string privacyPolicyAddress = "https://drivingschool.example.org/privacy";
    std::string storePageAddress = "https://play.google.com/store/apps/details?id=";

    void AlreadyRateUsDoneOrNot();
    void PersonalisedadsSet();
    void UnPersonalisedadsSet();
    void Continue();
    void OnClickPrivacyPolicy();
    void RateUsPanel(int buttonNo);
    void ThankxForFeedbackOff();
    void LoadNextScene();
    // Leaves the rate-us panel without rating: on to the garage, nothing stored.
    void NotNow();

    void start() override;
    static void describe(eng::Describe<AdsPersonlize>& d);

private:
    eng::Routine thanks_routine();
    void load_after_indicator();
};
