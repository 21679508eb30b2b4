/*
 * Looks up the ad manager on each press and forwards the call to it; without a manager the press
 * leaves only a log line, which tells a missing manager from a dead button.
 */
#include "ads/rating_offer.h"

#include "ads/AdmobManager.h"
#include "platform/base/log.h"

namespace {
AdmobManager* manager() {
    AdmobManager* m = AdmobManager::instance.get();
    if (!m) eng::log_line("rating_offer: no ad manager in this run; nothing to rate with");
    return m;
}
} // namespace

void rating_offer::ShowTheReview() {
    if (auto* m = manager()) m->ShowTheReview();
}

void rating_offer::StartInAppReview() {
    if (auto* m = manager()) m->StartInAppReview();
}

void rating_offer::describe(eng::Describe<rating_offer>& d) {
    d.op("ShowTheReview", &rating_offer::ShowTheReview)
        .op("StartInAppReview", &rating_offer::StartInAppReview);
}
