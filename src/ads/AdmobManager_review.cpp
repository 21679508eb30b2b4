// The ad manager's rating panel, in-app review and analytics calls.
#include "ads/AdmobManager.h"

#include "gameplay/rules.h"
#include "platform/analytics/analytics.h"
#include "platform/core/world.h"
#include "platform/os/os.h"

namespace {
using rules::show;
} // namespace

// ---- rating and review ----

void AdmobManager::MoreGames() {
    // isQuelvar is tested first, so it wins when both flags are set; with neither set the general
    // link opens.
    eng::open_address(isQuelvar      ? studioDeveloperPage
                      : isOstrelplay ? publisherDeveloperPage
                                     : MoreGamesLink);
}

void AdmobManager::RateUs() {
    eng::open_address(storeAppDetailsAddress + world().app_identifier);
}

// Only every second call gets past the counter: from 0, the first call makes it 1 and returns, the
// second makes it 2, resets it and goes on.
void AdmobManager::ShowTheReview() {
    if (++reviewCounter < 2) return;
    reviewCounter = 0;
    // The counter is already back at 0 here, so a call made offline uses up its turn and two more
    // calls are needed before the next attempt.
    if (eng::network_reachable()) {
        show(reviewPanel, true);
        // Stars only ever switches images on, so those left lit by an earlier rating have to be
        // cleared when the panel opens.
        for (auto& star : starImage)
            show(star, false);
    } else {
        show(reviewPanel, false);
    }
}

// Lights the images up to the chosen star, so 3 lights entries 0 to 2, and the size check keeps a
// short list from being overrun. A value below 1 or above 5 starts neither closing routine, which
// leaves the panel open.
void AdmobManager::Stars(int star) {
    show(reviewPaneltext, true);
    for (int i = 0; i < star && i < static_cast<int>(starImage.size()); ++i)
        show(starImage[i], true);
    if (star >= 1 && star < kGoodRatingFrom)
        CancelRate();
    else if (star >= kGoodRatingFrom && star <= 5)
        OkThanks();
}

void AdmobManager::CancelRate() {
    start_routine(cancel_rate());
}

void AdmobManager::OkThanks() {
    start_routine(ok_thanks());
}

// Real time: the panel also closes while the game below is frozen.
eng::Routine AdmobManager::cancel_rate() {
    co_await eng::wait_realtime(kRatingCloseDelay);
    show(reviewPanel, false);
}

// Same delay and closing as cancel_rate, but the store page opens once the panel is hidden.
eng::Routine AdmobManager::ok_thanks() {
    co_await eng::wait_realtime(kRatingCloseDelay);
    show(reviewPanel, false);
    RateUs();
}

void AdmobManager::StartInAppReview() {
    start_routine(in_app_review());
}

// Turns the two callback steps of the review service into one sequence: each callback resolves an
// Async that the routine awaits, so the launch cannot begin before a flow has been delivered.
eng::Routine AdmobManager::in_app_review() {
    _reviewManager = world().review;
    if (!_reviewManager) co_return;
    eng::Async<std::optional<eng::ReviewFlow>> requested;
    _reviewManager->request_review_flow(
        [requested](std::optional<eng::ReviewFlow> flow, const std::string&) { requested.resolve(flow); });
    const std::optional<eng::ReviewFlow> flow = co_await requested;
    // An empty flow ends the routine silently; the message passed with it is ignored.
    if (!flow) co_return;
    eng::Async<bool> launched;
    // Resolves with true whatever the message says, so the await marks the end of the flow and not
    // its success.
    _reviewManager->launch_review_flow(*flow, [launched](const std::string&) { launched.resolve(true); });
    co_await launched;
}

// ---- analytics ----

void AdmobManager::OneParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                                         const std::string& param1Value) {
    // Without an analytics service the event is dropped, so callers need no check of their own.
    if (auto a = world().analytics) a->log_event(EventName, {{param1, param1Value}});
}

void AdmobManager::TwoParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                                         const std::string& param1Value, const std::string& param2,
                                         const std::string& param2Value) {
    if (auto a = world().analytics) a->log_event(EventName, {{param1, param1Value}, {param2, param2Value}});
}

void AdmobManager::ThreeParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                                           const std::string& param1Value, const std::string& param2,
                                           const std::string& param2Value, const std::string& param3,
                                           const std::string& param3Value) {
    if (auto a = world().analytics)
        a->log_event(EventName, {{param1, param1Value}, {param2, param2Value}, {param3, param3Value}});
}
