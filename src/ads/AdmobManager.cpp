#include "ads/AdmobManager.h"

#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

eng::Handle<AdmobManager> AdmobManager::instance;
int AdmobManager::intersNo = 0;
int AdmobManager::bannerNo = 0;
int AdmobManager::rewardBasedVideoNo = 0;
int AdmobManager::rewardInterBasedVideoNo = 0;
std::string AdmobManager::rewardOption;

namespace {
eng::AdsNetwork* network() {
    return eng::world().ads_network.get();
}
} // namespace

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
    return eng::AdPosition::bottom();
}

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
    if (!owner_) return;
    NpaValue = world().prefs().get_int(keys::npa, keys::npa_absent);

    if (auto* net = network()) {
        net->initialise([] {});
        for (int slot = 0; slot < kSlots; ++slot) {
            intersNo = slot;
            RequestInterstitial(false);
        }
        if (loadBannerInStart) RequestBanner();
        // The rewarded slots are requested here once the rewarded formats are part of the manager.
    } else {
        eng::log_line("AdmobManager: no ads network in this build; adverts are off");
    }

    if (auto analytics = world().analytics) {
        analytics->check_dependencies([](eng::DependencyStatus status) {
            if (status != eng::DependencyStatus::Available)
                eng::log_line(
                    std::string("Could not resolve all analytics dependencies: ") +
                    (status == eng::DependencyStatus::UnavailableOther ? "UnavailableOther" : "Unknown"));
        });
    }
}

eng::AdRequest AdmobManager::build_request() const {
    return eng::AdRequest::Builder().add_extra(kNpaExtra, std::to_string(NpaValue)).build();
}

std::shared_ptr<eng::InterstitialAd>& AdmobManager::interstitial_slot(int n) {
    return n == 0 ? interstitial0 : n == 1 ? interstitial1 : interstitial2;
}

std::shared_ptr<eng::BannerView>& AdmobManager::banner_slot(int n) {
    return n == 0 ? bannerView0 : n == 1 ? bannerView1 : bannerView2;
}

const std::string& AdmobManager::interstitial_id(int n) const {
    return n == 0 ? ANDROID_InterstitialId0 : n == 1 ? ANDROID_InterstitialId1 : ANDROID_InterstitialId2;
}

const std::string& AdmobManager::banner_id(int n) const {
    return n == 0 ? ANDROID_BannerId0 : n == 1 ? ANDROID_BannerId1 : ANDROID_BannerId2;
}

// ---- interstitials ----

void AdmobManager::RequestInterstitial(bool showInstantly) {
    const int n = intersNo;
    if (n < 0 || n >= kSlots) return;
    eng::log_line("<color=red>Request: </color> " + std::to_string(n));
    auto* net = network();
    if (!net) return;
    auto& slot = interstitial_slot(n);
    if (slot) slot->destroy();
    slot = net->create_interstitial(testAds ? net->test_unit_id(eng::AdFormat::Interstitial)
                                            : interstitial_id(n));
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
    slot->load(build_request());
    if (showInstantly) slot->show();
}

void AdmobManager::ShowInterstitial() {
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
    if (loadingAdvertPanel) loadingAdvertPanel->set_active(true);
    co_await eng::wait_realtime(kCoverBeforeShow);
    if (auto& ad = interstitial_slot(n)) ad->show();
    co_await eng::wait_realtime(kCoverAfterShow);
    if (loadingAdvertPanel) loadingAdvertPanel->set_active(false);
    co_await eng::wait_realtime(kReloadAfterCover);
    intersNo = n;
    RequestInterstitial(false);
}

// ---- banners ----

bool AdmobManager::replace_banner(const std::string& unit_id, eng::AdSize size, eng::AdPosition position,
                                  bool with_loaded) {
    const int n = bannerNo;
    if (n < 0 || n >= kSlots) return false;
    auto* net = network();
    if (!net) return false;
    auto& slot = banner_slot(n);
    if (slot) slot->destroy();
    slot = net->create_banner(unit_id, size, position);
    auto self = handle<AdmobManager>();
    if (with_loaded)
        slot->events.loaded.subscribe([self] {
            if (self) self->HandleAdLoaded();
        });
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
    if (!net || bannerNo < 0 || bannerNo >= kSlots) return;
    const std::string id = testAds ? net->test_unit_id(eng::AdFormat::Banner) : banner_id(bannerNo);
    if (replace_banner(id, BannerSize, BannerPos, true) && Hide) HideBannerAd();
}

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
}
void AdmobManager::HandleInterstitialClosed() {
    eng::log_line("HandleInterstitialClosed event received");
}
void AdmobManager::HandleInterstitialLeftApplication() {
    eng::log_line("HandleInterstitialLeftApplication event received");
}

void AdmobManager::HandleAdLoaded() {
    eng::log_line("HandleAdLoaded event received");
    if (bannerBack) bannerBack->set_active(true);
}

void AdmobManager::HandleAdFailedToLoad(const std::string&) {
    eng::log_line("HandleFailedToReceiveAd event received with message: ");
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

// ---- analytics ----

void AdmobManager::OneParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                                         const std::string& param1Value) {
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
    d.op("RequestInterstitial", &A::RequestInterstitial)
        .op("ShowInterstitial", &A::ShowInterstitial)
        .op("RequestBanner", static_cast<void (A::*)()>(&A::RequestBanner))
        .op("ShowBannerAd", &A::ShowBannerAd)
        .op("HideBannerAd", &A::HideBannerAd)
        .op("DestroyBannerAd", &A::DestroyBannerAd);
}
