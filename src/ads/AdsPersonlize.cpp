/*
 * Decides at start which panel the player sees before the next scene loads, using counters and
 * answers kept in the preference store. The consent buttons only change npaTempValue and the
 * display; Continue writes the choice and moves on. The rating panel leads on through a good
 * rating, a thank-you delay or NotNow. These exits meet in load_after_indicator, which shows the
 * loading bar and calls LoadNextScene after a delay.
 */
#include "ads/AdsPersonlize.h"

#include "data/keys.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"

// Static, so it outlives the component and is false again only in a new process.
bool AdsPersonlize::mainMenuCallingCounterl = false;

namespace {

eng::PrefStore& store() {
    return eng::world().prefs();
}

void show(const eng::Handle<eng::Object>& o, bool on) {
    if (o) o->set_active(on);
}

} // namespace

void AdsPersonlize::start() {
    const int policy = store().get_int(keys::PolicyCheck);
    eng::log_line("AdsPersonlize: PolicyCheck " + std::to_string(policy));
    // PolicyCheck becomes 1 only in Continue, so a player who quits at the consent panel meets it
    // again on the next start.
    if (policy == 0) {
        show(screenObject, true);
        show(AdPanel, true);
    } else {
        show(AdPanel, false);
    }
    AlreadyRateUsDoneOrNot();
}

void AdsPersonlize::load_after_indicator() {
    show(loadingBar, true);
    // Finds the method by its name, so this string has to match the op registered in describe.
    invoke("LoadNextScene", kLoadDelay);
}

// Three outcomes: a stored good rating goes straight to loading, a counter of 0 leaves the screen
// to the consent panel, and a later count shows the rating panel. For example, the first run takes
// the counter from 0 to 1 without asking, and the second takes it from 1 to 2 and asks.
void AdsPersonlize::AlreadyRateUsDoneOrNot() {
    if (store().get_string(keys::rating_key(gameTitle)) == keys::rate_us_done) {
        load_after_indicator();
        return;
    }
    const int c = store().get_int(keys::RateUsCounter);
    if (c == 0) {
        store().set_int(keys::RateUsCounter, c + 1);
        mainMenuCallingCounterl = true;
        return; // the consent panel's Continue goes on
    }
    // Keeps the counter from rising and the panel from opening more than once in a process.
    if (mainMenuCallingCounterl) return;
    store().set_int(keys::RateUsCounter, c + 1);
    show(rateUsPanel, true);
    mainMenuCallingCounterl = true;
}

// Changes only the display and the pending value; nothing is stored until Continue.
void AdsPersonlize::PersonalisedadsSet() {
    show(Unpersonlisedbar, false);
    show(Personlisedbar, true);
    show(AcceptText, true);
    show(DeclineText, false);
    npaTempValue = 0;
    if (continueBg) continueBg->color = continueBgGenuineClr;
}

void AdsPersonlize::UnPersonalisedadsSet() {
    show(Unpersonlisedbar, true);
    show(Personlisedbar, false);
    show(AcceptText, false);
    show(DeclineText, true);
    npaTempValue = 1;
    if (continueBg) continueBg->color = eng::Color{1, 0, 0, 1};
}

// Stores whatever is pending, so pressing it without touching either choice saves the initial
// npaTempValue, which is 1 unless the scene sets another.
void AdsPersonlize::Continue() {
    store().set_int(keys::npa, npaTempValue);
    show(screenObject, false);
    store().set_int(keys::PolicyCheck, 1);
    load_after_indicator();
}

void AdsPersonlize::OnClickPrivacyPolicy() {
    eng::open_address(IsThisQuelvar ? privacyPolicyQuelvar : privacyPolicyAddress);
}

// A rating of 4 or more is stored as done before the store page opens, so later runs skip the
// panel. A lower one is not stored, so the next run asks again.
void AdsPersonlize::RateUsPanel(int buttonNo) {
    if (buttonNo >= kGoodRatingFrom) {
        store().set_string(keys::rating_key(gameTitle), keys::rate_us_done);
        eng::open_address(storePageAddress + world().app_identifier);
        show(rateUsPanel, false);
        load_after_indicator();
        return;
    }
    for (int i = 0; i < static_cast<int>(rateUsSTarBtnz.size()); ++i) {
        auto& star = rateUsSTarBtnz[i];
        if (!star) continue;
        // Indexes start at 0 while buttonNo starts at 1: a rating of 3 colours entries 0, 1 and 2.
        if (i < buttonNo)
            if (auto* img = star->object().get_component<eng::Image>()) img->sprite = yellowStarSprite;
        // Every star is locked, not just the chosen ones, so a second press cannot start another
        // thanks routine.
        star->interactable = false;
    }
    show(thankxForFeedBackText, true);
    ThankxForFeedbackOff();
}

void AdsPersonlize::ThankxForFeedbackOff() {
    start_routine(thanks_routine());
}

// With the loading delay added, the scene load is requested about 2.5 s of game time after a low
// rating.
eng::Routine AdsPersonlize::thanks_routine() {
    co_await eng::wait(kThanksDelay);
    show(rateUsPanel, false);
    load_after_indicator();
}

void AdsPersonlize::NotNow() {
    show(rateUsPanel, false);
    load_after_indicator();
}

void AdsPersonlize::LoadNextScene() {
    const auto& list = world().build_list();
    // Build position 1 exists only when the list holds at least two scenes.
    if (kNextScene < static_cast<int>(list.size()))
        world().load_scene_async(list[kNextScene]);
    else
        world().load_scene(kNextScene); // logs that there is none
}

void AdsPersonlize::describe(eng::Describe<AdsPersonlize>& d) {
    using A = AdsPersonlize;
    d.field("screenObject", &A::screenObject)
        .field("AdPanel", &A::AdPanel)
        .field("Personlisedbar", &A::Personlisedbar)
        .field("Unpersonlisedbar", &A::Unpersonlisedbar)
        .field("AcceptText", &A::AcceptText)
        .field("DeclineText", &A::DeclineText)
        .field("continueBg", &A::continueBg)
        .field("continueBgGenuineClr", &A::continueBgGenuineClr)
        .field("npaTempValue", &A::npaTempValue)
        .field("rateUsPanel", &A::rateUsPanel)
        .field("rateUsSTarBtnz", &A::rateUsSTarBtnz)
        .field("yellowStarSprite", &A::yellowStarSprite)
        .field("thankxForFeedBackText", &A::thankxForFeedBackText)
        .field("loadingBar", &A::loadingBar)
        .field("gameTitle", &A::gameTitle)
        .field("IsThisQuelvar", &A::IsThisQuelvar)
        .field("privacyPolicyQuelvar", &A::privacyPolicyQuelvar)
        .field("privacyPolicyAddress", &A::privacyPolicyAddress)
        .field("storePageAddress", &A::storePageAddress);
    d.op("AlreadyRateUsDoneOrNot", &A::AlreadyRateUsDoneOrNot)
        .op("PersonalisedadsSet", &A::PersonalisedadsSet)
        .op("UnPersonalisedadsSet", &A::UnPersonalisedadsSet)
        .op("Continue", &A::Continue)
        .op("OnClickPrivacyPolicy", &A::OnClickPrivacyPolicy)
        .op("RateUsPanel", &A::RateUsPanel)
        .op("ThankxForFeedbackOff", &A::ThankxForFeedbackOff)
        .op("LoadNextScene", &A::LoadNextScene)
        .op("NotNow", &A::NotNow);
}
