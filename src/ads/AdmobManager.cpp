/*
 * Runs the game's adverts on the world's ads network: interstitials, banners, rewarded videos and
 * rewarded interstitials, each kept in numbered slots. Static cursors such as intersNo choose the
 * slot that the next request fills, and every request hooks the network's events to handlers here
 * that log, refill or move the cursor on. A show takes the first usable slot. A reward travels
 * from the advert's callback to AllRewardsOnWatchingRewardedAds(), which hands the static
 * rewardOption to pay() and then clears it, so the option has to be set before the advert is
 * shown. An open interstitial holds game time at zero until it closes.
 */
#include "ads/AdmobManager.h"

#include "gameplay/gameManager.h"
#include "menus/player_selection.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"

eng::Handle<AdmobManager> AdmobManager::instance;
// Slot cursors, one for each kind of advert. A request takes no slot argument but reads its
// cursor, so set the cursor first and request second. Being static, they keep their last value
// when the scene changes.
int AdmobManager::intersNo = 0;
int AdmobManager::bannerNo = 0;
int AdmobManager::rewardBasedVideoNo = 0;
int AdmobManager::rewardInterBasedVideoNo = 0;
// Names what the next earned reward pays. It is read when the reward arrives, not when the advert
// is shown, so changing it in between changes the payment.
std::string AdmobManager::rewardOption;

namespace {
// Null when the world has no ads network, which the requests take to mean that adverts are off;
// test the result before use.
eng::AdsNetwork* network() {
    return eng::world().ads_network.get();
}

// An empty handle is skipped, so a panel that was never assigned does no harm.
void show(const eng::Handle<eng::Object>& o, bool on) {
    if (o) o->set_active(on);
}

eng::PrefStore& store() {
    return eng::world().prefs();
}

} // namespace

// The switch has no default, which lets the compiler warn when a new enumerator is left out. A
// value outside the enum drops past it to the standard banner.
eng::AdSize AdmobManager::sdk_size(BannerAdSizes size) {
    switch (size) {
    case BannerAdSizes::StandardBanner_320x50:
        return eng::AdSize::banner();
    case BannerAdSizes::LargeBanner_320x100:
        return eng::AdSize::custom(320, 100);
    case BannerAdSizes::IABMediumRectangle_300x250:
        return eng::AdSize::medium_rectangle();
    case BannerAdSizes::IABBanner_468x60:
        return eng::AdSize::full_banner();
    case BannerAdSizes::Leaderboard_728x90:
        return eng::AdSize::leaderboard();
    case BannerAdSizes::SmartBanner:
        return eng::AdSize::smart();
    }
    return eng::AdSize::banner();
}

eng::AdPosition AdmobManager::sdk_position(BannerAdPosition position) {
    switch (position) {
    case BannerAdPosition::Top:
        return eng::AdPosition::top();
    case BannerAdPosition::Bottom:
        return eng::AdPosition::bottom();
    case BannerAdPosition::TopLeft:
        return eng::AdPosition::top_left();
    case BannerAdPosition::TopRight:
        return eng::AdPosition::top_right();
    case BannerAdPosition::BottomLeft:
        return eng::AdPosition::bottom_left();
    case BannerAdPosition::BottomRight:
        return eng::AdPosition::bottom_right();
    case BannerAdPosition::Center:
        return eng::AdPosition::centre();
    }
    // Reached only by a value outside the enum, which is placed at the bottom edge.
    return eng::AdPosition::bottom();
}

// Keeps a single manager: the first to wake becomes the instance and stays across scenes, while
// one that wakes later destroys its own object and returns before it can claim ownership.
void AdmobManager::awake() {
    if (instance && instance.get() != this) {
        world().destroy(&object());
        return;
    }
    owner_ = true;
    instance = handle<AdmobManager>();
    object().keep_across_scenes();
}

void AdmobManager::start() {
    // A duplicate may still get this call before its object is gone; without the check it would
    // move the shared cursors and request a second set of adverts.
    if (!owner_) return;
    // Read ahead of the requests below, because build_request() puts this value into them.
    NpaValue = world().prefs().get_int(keys::npa, keys::npa_absent);

    if (auto* net = network()) {
        // The completion callback is empty: the requests that follow are issued straight away and
        // do not wait for it.
        net->initialise([] {});
        for (int slot = 0; slot < kSlots; ++slot) {
            // The request finds its slot through the cursor, so the loop drives the cursor itself
            // and leaves it on the last slot.
            intersNo = slot;
            RequestInterstitial(false);
        }
        if (loadBannerInStart) RequestBanner();
        for (int slot = 0; slot < kSlots; ++slot) {
            rewardBasedVideoNo = slot;
            RequestRewardedVideo();
        }
        // Asked for once, for the cursor's slot, where the two loops above fill every slot of
        // their kind.
        RequestRewardedInterstitialVideo();
    } else {
        eng::log_line("AdmobManager: no ads network in this build; adverts are off");
    }

    // Only logs a problem; adverts do not depend on the outcome. A world without analytics skips
    // the check.
    if (auto analytics = world().analytics) {
        analytics->check_dependencies([](eng::DependencyStatus status) {
            if (status != eng::DependencyStatus::Available)
                eng::log_line(
                    std::string("Could not resolve all analytics dependencies: ") +
                    (status == eng::DependencyStatus::UnavailableOther ? "UnavailableOther" : "Unknown"));
        });
    }
}

// NpaValue travels as text in the request's extras. It is the copy taken in start(), so a
// preference changed later does not show up here by itself.
eng::AdRequest AdmobManager::build_request() const {
    return eng::AdRequest::Builder().add_extra(kNpaExtra, std::to_string(NpaValue)).build();
}

// Returns the member itself, so assigning to the result replaces the advert in that slot. Any n
// other than 0 or 1 gives the third slot, which is why callers check the range first. The other
// slot and id lookups below work the same way.
std::shared_ptr<eng::InterstitialAd>& AdmobManager::interstitial_slot(int n) {
    return n == 0 ? interstitial0 : n == 1 ? interstitial1 : interstitial2;
}

std::shared_ptr<eng::BannerView>& AdmobManager::banner_slot(int n) {
    return n == 0 ? bannerView0 : n == 1 ? bannerView1 : bannerView2;
}

// Uses the same numbering as the slots: slot 1 loads with the second id.
const std::string& AdmobManager::interstitial_id(int n) const {
    return n == 0 ? ANDROID_InterstitialId0 : n == 1 ? ANDROID_InterstitialId1 : ANDROID_InterstitialId2;
}

const std::string& AdmobManager::banner_id(int n) const {
    return n == 0 ? ANDROID_BannerId0 : n == 1 ? ANDROID_BannerId1 : ANDROID_BannerId2;
}

// ---- interstitials ----

void AdmobManager::RequestInterstitial(bool showInstantly) {
    const int n = intersNo;
    // The cursor is a plain static that other code may set, so a value outside the slots makes the
    // request do nothing.
    if (n < 0 || n >= kSlots) return;
    eng::log_line("<color=red>Request: </color> " + std::to_string(n));
    auto* net = network();
    if (!net) return;
    auto& slot = interstitial_slot(n);
    // The old advert is destroyed before its pointer is overwritten, so do not request a slot
    // whose advert is still on screen.
    if (slot) slot->destroy();
    slot = net->create_interstitial(testAds ? net->test_unit_id(eng::AdFormat::Interstitial)
                                            : interstitial_id(n));
    // The callbacks hold a handle rather than `this`: the network may report after the manager is
    // gone, and the handle then tests false. The same pattern is used for the other kinds of
    // advert.
    auto self = handle<AdmobManager>();
    slot->events.loaded.subscribe([self] {
        if (self) self->HandleInterstitialLoaded();
    });
    slot->events.failed_to_load.subscribe([self](const std::string& m) {
        if (self) self->HandleInterstitialFailedToLoad(m);
    });
    slot->events.opening.subscribe([self] {
        if (self) self->HandleInterstitialOpened();
    });
    slot->events.closed.subscribe([self] {
        if (self) self->HandleInterstitialClosed();
    });
    // Loading starts after the handlers are subscribed, so an early report is not missed.
    slot->load(build_request());
    if (showInstantly) slot->show();
}

// Takes the lowest slot that has finished loading: with 0 still loading and both 1 and 2 ready,
// slot 1 is shown. The show itself runs in wait_advert(), behind the loading cover.
void AdmobManager::ShowInterstitial() {
    // Covers the delay before the advert appears as well as the advert itself, so a second call in
    // that time does not start a second routine.
    if (interstitial_up_) {
        eng::log_line("ads: an interstitial is already on its way; this show adds none");
        return;
    }
    if (interstitial0 && interstitial0->is_loaded()) {
        wait_advert0();
        eng::log_line("<color=red>Show: </color> 0");
    } else if (interstitial1 && interstitial1->is_loaded()) {
        wait_advert1();
        eng::log_line("<color=red>Show: </color> 1");
    } else if (interstitial2 && interstitial2->is_loaded()) {
        wait_advert2();
        eng::log_line("<color=red>Show: </color> 2");
    } else {
        // Nothing is ready, so this call shows no advert; it only loads the cursor's slot for a
        // later one.
        RequestInterstitial(false);
    }
}

void AdmobManager::wait_advert0() {
    start_routine(wait_advert(0));
}
void AdmobManager::wait_advert1() {
    start_routine(wait_advert(1));
}
void AdmobManager::wait_advert2() {
    start_routine(wait_advert(2));
}

// Real-time waits: the cover and the advert also come while the game is frozen behind a panel.
eng::Routine AdmobManager::wait_advert(int n) {
    // Runs one advert from cover to reload: cover up, wait, show, wait, cover down, wait, hold
    // until the advert is closed, then refill the slot. The flag goes up before the first wait so
    // that ShowInterstitial() refuses further calls meanwhile.
    interstitial_up_ = true;
    if (loadingAdvertPanel) loadingAdvertPanel->set_active(true);
    co_await eng::wait_realtime(kCoverBeforeShow);
    // The slot is looked up again after the wait, because a request made behind the cover may have
    // replaced its advert.
    if (auto& ad = interstitial_slot(n)) ad->show();
    co_await eng::wait_realtime(kCoverAfterShow);
    if (loadingAdvertPanel) loadingAdvertPanel->set_active(false);
    // Up until the advert closes; an advert that never opened leaves with its cover.
    if (!interstitial_open_) interstitial_up_ = false;
    // Leaves some real time between the cover going down and the reload.
    co_await eng::wait_realtime(kReloadAfterCover);
    // The reload destroys the slot's advert; one still on screen would then never report its close
    // and the game would stay held under it. It is replaced once the player has closed it.
    while (interstitial_open_)
        co_await eng::next_frame();
    interstitial_up_ = false;
    // Points the cursor back at the slot just used, since other requests may have moved it: after
    // slot 1 was shown, slot 1 is the one loaded again.
    intersNo = n;
    RequestInterstitial(false);
}

// ---- banners ----

bool AdmobManager::replace_banner(const std::string& unit_id, eng::AdSize size, eng::AdPosition position,
                                  bool with_loaded) {
    // Common end of the three RequestBanner() overloads. Returns false, leaving the slot
    // untouched, when the cursor is out of range or there is no network; true means that a load
    // was started, not that a banner is visible.
    const int n = bannerNo;
    if (n < 0 || n >= kSlots) return false;
    auto* net = network();
    if (!net) return false;
    auto& slot = banner_slot(n);
    // The previous view is destroyed first, since overwriting the pointer would lose the only
    // reference kept here to a banner that may still be showing.
    if (slot) slot->destroy();
    slot = net->create_banner(unit_id, size, position);
    auto self = handle<AdmobManager>();
    // HandleAdLoaded() switches the backing panel on, so this is subscribed only for callers that
    // want the panel to follow the load. The overload without arguments passes false.
    if (with_loaded)
        slot->events.loaded.subscribe([self] {
            if (self) self->HandleAdLoaded();
        });
    // A failure leads to HandleAdFailedToLoad(), which comes back into this function with the next
    // slot.
    slot->events.failed_to_load.subscribe([self](const std::string& m) {
        if (self) self->HandleAdFailedToLoad(m);
    });
    slot->events.opening.subscribe([self] {
        if (self) self->HandleAdOpened();
    });
    slot->events.closed.subscribe([self] {
        if (self) self->HandleAdClosed();
    });
    slot->load(build_request());
    return true;
}

void AdmobManager::RequestBanner() {
    auto* net = network();
    if (!net) return;
    // The remainder only keeps the id lookup below the slot count; replace_banner() checks the
    // cursor itself and refuses one that is out of range.
    const std::string id = testAds ? net->test_unit_id(eng::AdFormat::Banner) : banner_id(bannerNo % kSlots);
    replace_banner(id, sdk_size(bannerAdsize), sdk_position(bannerAdPosition), false);
}

void AdmobManager::RequestBanner(eng::Vec2 custom_BannerSize, eng::Vec2 custom_BannerPos) {
    if (bannerNo < 0 || bannerNo >= kSlots) return;
    replace_banner(
        banner_id(bannerNo),
        eng::AdSize::custom(static_cast<int>(custom_BannerSize.x), static_cast<int>(custom_BannerSize.y)),
        eng::AdPosition::at(static_cast<int>(custom_BannerPos.x), static_cast<int>(custom_BannerPos.y)),
        true);
}

void AdmobManager::RequestBanner(eng::AdSize BannerSize, eng::AdPosition BannerPos, bool Hide) {
    auto* net = network();
    // Checked here as well as in replace_banner(), because choosing the id already needs the
    // network and a valid slot number.
    if (!net || bannerNo < 0 || bannerNo >= kSlots) return;
    const std::string id = testAds ? net->test_unit_id(eng::AdFormat::Banner) : banner_id(bannerNo);
    // Hiding is tried only if a banner was really created; after a refused request the banners
    // already there are left as they are.
    if (replace_banner(id, BannerSize, BannerPos, true) && Hide) HideBannerAd();
}

// Finds the lowest slot that holds a view, whether or not it has finished loading, and returns
// null if no request has created one yet. The result points at the slot itself, not at a copy of
// its pointer.
std::shared_ptr<eng::BannerView>* AdmobManager::first_banner() {
    for (int n = 0; n < kSlots; ++n)
        if (banner_slot(n)) return &banner_slot(n);
    return nullptr;
}

void AdmobManager::ShowBannerAd() {
    eng::log_line("Banner Hidden");
    if (auto* b = first_banner()) (*b)->show();
    if (bannerBack) bannerBack->set_active(false);
}

void AdmobManager::HideBannerAd() {
    eng::log_line("Banner Hidden");
    if (auto* b = first_banner()) (*b)->hide();
    if (bannerBack) bannerBack->set_active(false);
}

void AdmobManager::DestroyBannerAd() {
    eng::log_line("Banner Hidden");
    if (auto* b = first_banner()) (*b)->destroy();
    if (bannerBack) bannerBack->set_active(false);
}

// ---- event handlers ----

void AdmobManager::HandleInterstitialLoaded() {
    eng::log_line("HandleInterstitialLoaded event received");
}
void AdmobManager::HandleInterstitialFailedToLoad(const std::string&) {
    eng::log_line("HandleInterstitialFailedToLoad event received with message: ");
}
void AdmobManager::HandleInterstitialOpened() {
    eng::log_line("HandleInterstitialOpened event received");
    // Only the first opening saves the time scale. With a scale of 1, it saves 1 and sets 0; a
    // repeated report would otherwise save that 0, and closing would leave the game frozen. If a
    // panel had already frozen the game, 0 is saved and closing keeps it frozen.
    if (!interstitial_open_) {
        held_time_scale_ = world().time().time_scale;
        world().time().time_scale = 0;
    }
    interstitial_open_ = true;
}
void AdmobManager::HandleInterstitialClosed() {
    eng::log_line("HandleInterstitialClosed event received");
    // A scene that set its own time scale meanwhile (a garage start sets normal speed) keeps it.
    if (interstitial_open_ && world().time().time_scale == 0) world().time().time_scale = held_time_scale_;
    interstitial_open_ = false;
    // If the cover is still up, the flag is left to wait_advert(), which clears it when it takes
    // the cover down. Clearing it here would let another show start behind the same cover.
    if (!loadingAdvertPanel || !loadingAdvertPanel->active_self()) interstitial_up_ = false;
}
void AdmobManager::HandleInterstitialLeftApplication() {
    eng::log_line("HandleInterstitialLeftApplication event received");
}

void AdmobManager::HandleAdLoaded() {
    eng::log_line("HandleAdLoaded event received");
    // Reached only for banners requested with with_loaded set, so the backing appears together
    // with the banner and not while it is still loading.
    if (bannerBack) bannerBack->set_active(true);
}

void AdmobManager::HandleAdFailedToLoad(const std::string&) {
    eng::log_line("HandleFailedToReceiveAd event received with message: ");
    // Tries the next slot's id and wraps after the last: with three slots, 2 is followed by 0. The
    // new request uses the configured size and position, even if the failed banner had custom
    // ones.
    bannerNo = (bannerNo + 1) % kSlots;
    RequestBanner();
}

void AdmobManager::HandleAdOpened() {
    eng::log_line("HandleAdOpened event received");
}

void AdmobManager::HandleAdClosed() {
    eng::log_line("HandleAdClosed event received");
    if (bannerBack) bannerBack->set_active(false);
}

void AdmobManager::HandleAdLeftApplication() {
    eng::log_line("HandleAdLeftApplication event received");
}

// ---- rewarded videos ----

std::shared_ptr<eng::RewardedAd>& AdmobManager::rewarded_slot(int n) {
    return n == 0 ? rewardBasedVideo0 : n == 1 ? rewardBasedVideo1 : rewardBasedVideo2;
}

std::shared_ptr<eng::RewardedInterstitialAd>& AdmobManager::rewarded_interstitial_slot(int n) {
    return n == 0 ? rewardedInterstitialAd0 : n == 1 ? rewardedInterstitialAd1 : rewardedInterstitialAd2;
}

const std::string& AdmobManager::rewarded_id(int n) const {
    return n == 0 ? ANDROID_RewardedIdMy0 : n == 1 ? ANDROID_RewardedIdMy1 : ANDROID_RewardedIdMy2;
}

const std::string& AdmobManager::rewarded_interstitial_id(int n) const {
    return n == 0   ? ANDROID_RewardedInterstitialId0
           : n == 1 ? ANDROID_RewardedInterstitialId1
                    : ANDROID_RewardedInterstitialId2;
}

// Puts a new advert into the cursor's slot, starts its load and hooks its handlers. Handlers
// belong to one advert object, so each replacement has to be registered again.
void AdmobManager::RequestRewardedVideo() {
    eng::log_line("Request Reward");
    const int n = rewardBasedVideoNo;
    auto* net = network();
    if (n >= 0 && n < kSlots && net) {
        eng::log_line("<color=red>Rewarded Video Request: </color> " + std::to_string(n));
        adUnitId = testAds ? net->test_unit_id(eng::AdFormat::Rewarded) : rewarded_id(n);
        // The old ad is only dropped: one on screen keeps playing and can still pay.
        rewarded_slot(n) = net->create_rewarded(adUnitId);
        rewarded_slot(n)->load(build_request());
    }
    RegisterRewardEvents();
}

void AdmobManager::RegisterRewardEvents() {
    const int n = rewardBasedVideoNo;
    // Also covers an empty slot, as when no network was there to create an advert.
    if (n < 0 || n >= kSlots || !rewarded_slot(n)) return;
    auto& ad = rewarded_slot(n);
    auto self = handle<AdmobManager>();
    ad->events.loaded.subscribe([self] {
        if (self) self->HandleRewardedAdLoaded();
    });
    ad->events.failed_to_load.subscribe([self](const std::string& m) {
        if (self) self->HandleRewardedAdFailedToLoad(m);
    });
    ad->events.opening.subscribe([self] {
        if (self) self->HandleRewardedAdOpening();
    });
    ad->events.failed_to_show.subscribe([self](const std::string& m) {
        if (self) self->HandleRewardedAdFailedToShow(m);
    });
    // One watched advert pays once, however often the network reports it.
    auto paid = std::make_shared<bool>(false);
    // The id is copied because the slot may hold a newer advert by the time the reward arrives.
    // The flag is shared so that copies of the callback see the same one, and each registration
    // makes its own, so the next advert can pay again.
    ad->events.earned_reward.subscribe([self, paid, id = ad->id()](const eng::AdReward& r) {
        if (!self) return;
        if (*paid) {
            eng::log_line("AdmobManager: a repeated reward report of rewarded advert " + std::to_string(id) +
                          " was ignored");
            return;
        }
        *paid = true;
        self->HandleUserEarnedReward(id, r);
    });
    ad->events.closed.subscribe([self] {
        if (self) self->HandleRewardedAdClosed();
    });
}

// Tries loaded rewarded videos first, then a rewarded interstitial. If neither can be shown, it
// requests both for next time and opens the "no adverts" panel.
void AdmobManager::ShowRewardBasedVideo() {
    if (!eng::network_reachable()) {
        show(noAdsAvailable, true);
        return;
    }
    for (int n = 0; n < kSlots; ++n) {
        auto& ad = rewarded_slot(n);
        if (!ad || !ad->is_loaded()) continue;
        // Moves the cursor to the slot being shown, so that the request two lines down refills
        // this slot and not another.
        rewardBasedVideoNo = n;
        ad->show();
        // Replaces the slot while its advert is playing; that advert still pays through its own
        // subscriptions. `ad` refers to the slot, so from here on it names the new advert.
        RequestRewardedVideo();
        eng::log_line("<color=red>Rewarded Video Show: </color> " + std::to_string(n));
        return;
    }
    if (show_first_rewarded_interstitial()) return;
    RequestRewardedInterstitialVideo();
    RequestRewardedVideo();
    // No advert was shown for this option. Left in place, it could be paid by a later advert shown
    // for something else.
    rewardOption.clear();
    show(noAdsAvailable, true);
}

// An empty slot counts as not ready, and so does one still loading.
bool AdmobManager::IsVideoAdReady0() {
    return rewardBasedVideo0 && rewardBasedVideo0->is_loaded();
}
bool AdmobManager::IsVideoAdReady1() {
    return rewardBasedVideo1 && rewardBasedVideo1->is_loaded();
}
bool AdmobManager::IsVideoAdReady2() {
    return rewardBasedVideo2 && rewardBasedVideo2->is_loaded();
}

void AdmobManager::HandleRewardedAdLoaded() {
    eng::log_line("HandleRewardedAdLoaded event received");
}

void AdmobManager::HandleRewardedAdFailedToLoad(const std::string&) {
    eng::log_line("HandleRewardedAdFailedToLoad event received with message: ");
    // Only moves the cursor; the next slot is not loaded until something calls
    // RequestRewardedVideo() again.
    rewardBasedVideoNo = (rewardBasedVideoNo + 1) % kSlots;
}

void AdmobManager::HandleRewardedAdOpening() {
    eng::log_line("HandleRewardedAdOpening event received");
}

void AdmobManager::HandleRewardedAdFailedToShow(const std::string&) {
    eng::log_line("HandleRewardedAdFailedToShow event received with message: ");
}

void AdmobManager::HandleUserEarnedReward(std::uint64_t, const eng::AdReward&) {
    // Pays what rewardOption names, not the amount in the network's report, which is ignored.
    AllRewardsOnWatchingRewardedAds();
    // ShowRewardBasedVideo() has already refilled the slot by now, but ApplyAds() shows a video
    // without a refill and relies on this request to replace it.
    RequestRewardedVideo();
    eng::log_line("Reward");
}

void AdmobManager::HandleRewardedAdClosed() {
    eng::log_line("HandleRewardedAdClosed event received");
}

// ---- rewarded interstitials ----

void AdmobManager::RequestRewardedInterstitialVideo() {
    // Works differently from the other kinds: the network delivers a finished advert to
    // AdLoadCallback(), so the slot keeps its old content until then.
    const int n = rewardInterBasedVideoNo;
    auto* net = network();
    if (n < 0 || n >= kSlots || !net) return;
    adUnitId = rewarded_interstitial_id(n);
    auto self = handle<AdmobManager>();
    net->load_rewarded_interstitial(
        adUnitId, eng::AdRequest::Builder().build(),
        [self](std::shared_ptr<eng::RewardedInterstitialAd> ad, const std::string& e) {
            if (self) self->AdLoadCallback(std::move(ad), e);
        });
}

void AdmobManager::AdLoadCallback(std::shared_ptr<eng::RewardedInterstitialAd> ad, const std::string& error) {
    // A failed load leaves the slot as it was and is not retried here.
    if (!error.empty() || !ad) return;
    // The cursor is read when the advert arrives, so moving it while a load is under way changes
    // the slot that the advert lands in.
    const int n = rewardInterBasedVideoNo;
    if (n < 0 || n >= kSlots) return;
    auto& slot = rewarded_interstitial_slot(n);
    slot = std::move(ad);
    auto self = handle<AdmobManager>();
    slot->events.failed_to_show.subscribe([self](const std::string& m) {
        if (self) self->HandleAdFailedToPresent(m);
    });
    slot->events.opening.subscribe([self] {
        if (self) self->HandleAdDidPresent();
    });
    slot->events.closed.subscribe([self] {
        if (self) self->HandleAdDidDismiss();
    });
    slot->events.paid.subscribe([self](const eng::AdPaidValue& v) {
        if (self) self->HandlePaidEvent(v);
    });
}

// A filled slot is enough here, with no is_loaded() test, because AdLoadCallback() stores only
// adverts that have loaded. True means that an advert was told to show; if it then cannot appear,
// HandleAdFailedToPresent() hears of it.
bool AdmobManager::show_first_rewarded_interstitial() {
    for (int n = 0; n < kSlots; ++n) {
        auto& ad = rewarded_interstitial_slot(n);
        if (!ad) continue;
        auto self = handle<AdmobManager>();
        // The reward callback goes in with the show instead of being subscribed beforehand, as it
        // is for rewarded videos.
        ad->show([self](const eng::AdReward& r) {
            if (self) self->userEarnedRewardCallback(r);
        });
        return true;
    }
    return false;
}

void AdmobManager::ShowRewardedInterstitialAd() {
    show_first_rewarded_interstitial();
}

void AdmobManager::userEarnedRewardCallback(const eng::AdReward&) {
    AllRewardsOnWatchingRewardedAds();
}

void AdmobManager::HandleAdFailedToPresent(const std::string&) {
    eng::log_line("Rewarded interstitial ad has failed to present.");
    // Moves on to the next slot before requesting, so the new load uses another id: after a
    // failure at slot 0, slot 1 is asked for.
    rewardInterBasedVideoNo = (rewardInterBasedVideoNo + 1) % kSlots;
    show(noAdsAvailable, true);
    RequestRewardedInterstitialVideo();
}

void AdmobManager::HandleAdDidPresent() {
    eng::log_line("Rewarded interstitial ad has presented.");
}

void AdmobManager::HandleAdDidDismiss() {
    eng::log_line("Rewarded interstitial ad has dismissed presentation.");
}

void AdmobManager::HandlePaidEvent(const eng::AdPaidValue&) {
    // The player gets nothing here; the reward comes through the callback given to show().
    eng::log_line("Rewarded interstitial ad has received a paid event.");
}

// Shows whatever advert is available, in the order rewarded video, rewarded interstitial, plain
// interstitial.
void AdmobManager::ApplyAds() {
    // With the option cleared, a reward earned from this advert matches no known name and pays
    // nothing, unless the option is set again before it arrives.
    rewardOption.clear();
    for (int n = 0; n < kSlots; ++n) {
        auto& ad = rewarded_slot(n);
        if (!ad || !ad->is_loaded()) continue;
        // HandleUserEarnedReward() refills the cursor's slot, so the cursor has to name the video
        // shown here.
        rewardBasedVideoNo = n;
        ad->show();
        eng::log_line("<color=red>Rewarded Video Show: </color> " + std::to_string(n));
        return;
    }
    if (show_first_rewarded_interstitial()) return;
    for (int n = 0; n < kSlots; ++n) {
        auto& ad = interstitial_slot(n);
        if (!ad || !ad->is_loaded()) continue;
        // Shown directly, without the loading cover and the waits of wait_advert(). The opened and
        // closed handlers still freeze and release game time.
        ad->show();
        eng::log_line("<color=red>Show: </color> " + std::to_string(n));
        return;
    }
    // Nothing could be shown, so both kinds of interstitial are requested for a later call.
    RequestInterstitial(false);
    RequestRewardedInterstitialVideo();
}

// ---- paying ----

bool AdmobManager::pay(const std::string& option) {
    // Pays one option and returns false, with no balance changed, when the object that should
    // receive it is not in the scene: the garage for "Coins" and "Credit", the game manager for
    // the rest.
    auto congratulate = [this](const std::string& text) {
        if (congratsText) congratsText->text = text;
        CongratesPanel();
    };
    const std::string won = "Congratulations you have won ";
    if (option == "Coins" || option == "Credit") {
        player_selection* garage = world().find_component<player_selection>();
        if (!garage) return false;
        const bool coins = option == "Coins";
        const char* key = coins ? keys::coins : keys::credit;
        const int balance = store().get_int(key) + (coins ? kRewardCoins : kRewardCredit);
        store().set_int(key, balance);
        garage->update_coins();
        congratulate(won + std::to_string(balance) + (coins ? " Coins" : " Credit"));
        TwoParamAnalyticsFunc("GiveReward", "ScreenName", "MainMenu", "RewardType",
                              coins ? "10Coins" : "1000Credit");
        return true;
    }
    // Looked up only after the garage options have returned, so those can be paid with no game
    // manager present.
    gameManager* gm = gameManager::instance.get();
    if (!gm) return false;
    if (option == "CoinsG") {
        // The sum stops at the largest int instead of overflowing, so a huge balance does not turn
        // negative.
        const int coins = eng::saturating_add(store().get_int(keys::coins), kRewardCoins);
        store().set_int(keys::coins, coins);
        // The new total is already stored, so a scene without this label loses only the display.
        if (gm->display_coins) gm->display_coins->text = std::to_string(coins);
        congratulate(won + std::to_string(coins) + " Coins");
        TwoParamAnalyticsFunc("GiveReward", "ScreenName", "GamePlay", "RewardType", "10Coins");
    } else if (option == "Continue") {
        // The one option that opens no congratulations panel.
        gm->continoue_withAds();
        TwoParamAnalyticsFunc("GiveReward", "ScreenName", "Failed", "RewardType", "ContinuePlay");
    } else {
        // Takes every name not handled above. It means "DoubleCoins" only because the caller lets
        // no unknown name through.
        gm->CridetDouble();
        // The balance is read after CridetDouble() has run, so the text shows what the store holds
        // at that point.
        congratulate(won + std::to_string(store().get_int(keys::coins)) + " Coins");
        TwoParamAnalyticsFunc("GiveReward", "ScreenName", "Complete", "RewardType", "DoubleCoins");
    }
    return true;
}

void AdmobManager::AllRewardsOnWatchingRewardedAds() {
    eng::log_line("Reward");
    // Guards pay(), whose last branch would double the coins for an unknown or cleared option. A
    // new option has to be added both here and in pay().
    static const char* const known[] = {"Coins", "CoinsG", "Credit", "Continue", "DoubleCoins"};
    const bool listed = std::find(std::begin(known), std::end(known), rewardOption) != std::end(known);
    // A reward whose screen is not here (a garage reward earned after leaving the garage) pays nothing.
    if (listed && !pay(rewardOption))
        eng::log_line("AdmobManager: reward \"" + rewardOption +
                      "\" earned with no screen to receive it; nothing paid");
    // Cleared even when nothing was paid, so that the option cannot be paid out by the next
    // advert.
    rewardOption.clear();
}

void AdmobManager::CongratesPanel() {
    show(congratesPanel, true);
}

void AdmobManager::CongratsOkButtonFunc() {
    show(congratesPanel, true);
}

// Registers fields and operations under string names. The strings are separate from the C++
// identifiers: renaming a member here does not change them, while editing a string breaks whatever
// looks the member up by its old name.
void AdmobManager::describe(eng::Describe<AdmobManager>& d) {
    using A = AdmobManager;
    d.field("ANDROID_BannerId0", &A::ANDROID_BannerId0)
        .field("ANDROID_BannerId1", &A::ANDROID_BannerId1)
        .field("ANDROID_BannerId2", &A::ANDROID_BannerId2)
        .field("ANDROID_InterstitialId0", &A::ANDROID_InterstitialId0)
        .field("ANDROID_InterstitialId1", &A::ANDROID_InterstitialId1)
        .field("ANDROID_InterstitialId2", &A::ANDROID_InterstitialId2)
        .field("ANDROID_RewardedIdMy0", &A::ANDROID_RewardedIdMy0)
        .field("ANDROID_RewardedIdMy1", &A::ANDROID_RewardedIdMy1)
        .field("ANDROID_RewardedIdMy2", &A::ANDROID_RewardedIdMy2)
        .field("ANDROID_RewardedInterstitialId0", &A::ANDROID_RewardedInterstitialId0)
        .field("ANDROID_RewardedInterstitialId1", &A::ANDROID_RewardedInterstitialId1)
        .field("ANDROID_RewardedInterstitialId2", &A::ANDROID_RewardedInterstitialId2)
        .field("bannerAdsize", &A::bannerAdsize)
        .field("bannerAdPosition", &A::bannerAdPosition)
        .field("loadBannerInStart", &A::loadBannerInStart)
        .field("testAds", &A::testAds)
        .field("loadingAdvertPanel", &A::loadingAdvertPanel)
        .field("bannerBack", &A::bannerBack)
        .field("noAdsAvailable", &A::noAdsAvailable)
        .field("congratesPanel", &A::congratesPanel)
        .field("congratsText", &A::congratsText)
        .field("isQuelvar", &A::isQuelvar)
        .field("isOstrelplay", &A::isOstrelplay)
        .field("MoreGamesLink", &A::MoreGamesLink)
        .field("reviewPanel", &A::reviewPanel)
        .field("reviewPaneltext", &A::reviewPaneltext)
        .field("starImage", &A::starImage);
    d.field("studioDeveloperPage", &A::studioDeveloperPage)
        .field("publisherDeveloperPage", &A::publisherDeveloperPage)
        .field("storeAppDetailsAddress", &A::storeAppDetailsAddress);
    // RequestBanner has three overloads, so its address alone is ambiguous; the cast picks the one
    // without arguments.
    d.op("RequestInterstitial", &A::RequestInterstitial)
        .op("ShowInterstitial", &A::ShowInterstitial)
        .op("RequestBanner", static_cast<void (A::*)()>(&A::RequestBanner))
        .op("ShowBannerAd", &A::ShowBannerAd)
        .op("HideBannerAd", &A::HideBannerAd)
        .op("DestroyBannerAd", &A::DestroyBannerAd)
        .op("RequestRewardedVideo", &A::RequestRewardedVideo)
        .op("ShowRewardBasedVideo", &A::ShowRewardBasedVideo)
        .op("RequestRewardedInterstitialVideo", &A::RequestRewardedInterstitialVideo)
        .op("ShowRewardedInterstitialAd", &A::ShowRewardedInterstitialAd)
        .op("ApplyAds", &A::ApplyAds)
        .op("CongratesPanel", &A::CongratesPanel)
        .op("CongratsOkButtonFunc", &A::CongratsOkButtonFunc)
        .op("MoreGames", &A::MoreGames)
        .op("RateUs", &A::RateUs)
        .op("ShowTheReview", &A::ShowTheReview)
        .op("Stars", &A::Stars)
        .op("CancelRate", &A::CancelRate)
        .op("OkThanks", &A::OkThanks)
        .op("StartInAppReview", &A::StartInAppReview);
}
