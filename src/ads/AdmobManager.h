// The game's one ad manager: created in the first scene and kept across every scene load, it holds the
// three interstitial, banner, rewarded-video and rewarded-interstitial slots of the ads network, shows
// interstitials behind a loading cover, pays the reward a screen named in `rewardOption` once a rewarded
// advert has been watched, carries the rating panel, and is the game's door to the analytics and review
// services. Menus and the gameplay controller reach it through `instance`.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/keys.h"
#include "platform/ads/ads.h"
#include "platform/core/ui.h"

// Sizes of the parameterless banner request (scene field `bannerAdsize`, as int).
enum class BannerAdSizes {
    StandardBanner_320x50 = 0,
    LargeBanner_320x100 = 1,
    IABMediumRectangle_300x250 = 2,
    IABBanner_468x60 = 3,
    Leaderboard_728x90 = 4,
    SmartBanner = 5,
};

// Screen positions of the network (scene field `bannerAdPosition`, as int).
enum class BannerAdPosition {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6
};

class AdmobManager : public eng::Component {
public:
    static eng::Handle<AdmobManager> instance;
    static int intersNo; // interstitial slot the next RequestInterstitial fills
    static int bannerNo; // banner slot the next RequestBanner fills
    static int rewardBasedVideoNo;
    static int rewardInterBasedVideoNo;
    static std::string rewardOption; // reward the next rewarded advert pays; "" = none pending

    static constexpr int kSlots = 3;
    // Timed showing routine, real seconds.
    static constexpr float kCoverBeforeShow = 2.0f;
    static constexpr float kCoverAfterShow = 1.0f;
    static constexpr float kReloadAfterCover = 2.0f;
    static constexpr const char* kNpaExtra = "npa";

    // ---- settings ----
    std::string ANDROID_BannerId0, ANDROID_BannerId1, ANDROID_BannerId2;
    std::string ANDROID_InterstitialId0, ANDROID_InterstitialId1, ANDROID_InterstitialId2;
    std::string ANDROID_RewardedIdMy0, ANDROID_RewardedIdMy1, ANDROID_RewardedIdMy2;
    std::string ANDROID_RewardedInterstitialId0, ANDROID_RewardedInterstitialId1,
        ANDROID_RewardedInterstitialId2;
    BannerAdSizes bannerAdsize = BannerAdSizes::StandardBanner_320x50;
    BannerAdPosition bannerAdPosition = BannerAdPosition::Bottom;
    bool loadBannerInStart = false;
    bool testAds = false;
    eng::Handle<eng::Object> loadingAdvertPanel;
    eng::Handle<eng::Object> bannerBack;
    // Used by the rewarded formats and the rating prompts.
    eng::Handle<eng::Object> noAdsAvailable, congratesPanel;
    eng::Handle<eng::Text> congratsText;
    bool isQuelvar = false, isOstrelplay = false;
    std::string MoreGamesLink;
    eng::Handle<eng::Object> reviewPanel;
    eng::Handle<eng::Object> reviewPaneltext;
    std::vector<eng::Handle<eng::Object>> starImage; // lit stars 1 to 5
    // Outside pages, opened through the allow-listed open-address service.
    std::string studioDeveloperPage = "https://play.google.com/store/apps/dev?id=drivingschool.studio";
    std::string publisherDeveloperPage = "https://play.google.com/store/apps/dev?id=drivingschool.publisher";
    // The store's app-details page; the running app's identifier is appended.
    std::string storeAppDetailsAddress = "https://play.google.com/store/apps/details?id=";

    // ---- run-time ----
    int NpaValue = keys::npa_absent;
    std::shared_ptr<eng::InterstitialAd> interstitial0, interstitial1, interstitial2;
    std::shared_ptr<eng::BannerView> bannerView0, bannerView1, bannerView2;
    std::string adUnitId;
    std::shared_ptr<eng::RewardedAd> rewardBasedVideo0, rewardBasedVideo1, rewardBasedVideo2;
    std::shared_ptr<eng::RewardedInterstitialAd> rewardedInterstitialAd0, rewardedInterstitialAd1,
        rewardedInterstitialAd2;
    int reviewCounter = 0; // ShowTheReview calls since the panel was last offered
    std::shared_ptr<eng::ReviewService> _reviewManager;

    // ---- interstitials ----
    void RequestInterstitial(bool showInstantly);
    void ShowInterstitial();

    // ---- banners ----
    void RequestBanner();
    void RequestBanner(eng::Vec2 custom_BannerSize, eng::Vec2 custom_BannerPos);
    void RequestBanner(eng::AdSize BannerSize, eng::AdPosition BannerPos, bool Hide);
    void ShowBannerAd();
    void HideBannerAd();
    void DestroyBannerAd();

    // ---- event handlers ----
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication();
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& message);
    void HandleAdOpened();
    void HandleAdClosed();
    void HandleAdLeftApplication();

    // ---- analytics ----
    void OneParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                               const std::string& param1Value);
    void TwoParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                               const std::string& param1Value, const std::string& param2,
                               const std::string& param2Value);
    void ThreeParamAnalyticsFunc(const std::string& EventName, const std::string& param1,
                                 const std::string& param1Value, const std::string& param2,
                                 const std::string& param2Value, const std::string& param3,
                                 const std::string& param3Value);

    // ---- rewarded videos and rewarded interstitials ----
    static constexpr int kRewardCoins = 10;          // coins of "Coins" and "CoinsG"
    static constexpr int kRewardCredit = 1000;       // credit of "Credit"
    static constexpr float kRatingCloseDelay = 1.0f; // real seconds between a star and the panel closing
    static constexpr int kGoodRatingFrom = 4;        // stars that lead to the store page

    void RequestRewardedVideo();
    void ShowRewardBasedVideo();
    void RequestRewardedInterstitialVideo();
    void AdLoadCallback(std::shared_ptr<eng::RewardedInterstitialAd> ad, const std::string& error);
    void ShowRewardedInterstitialAd();
    void ApplyAds();
    bool IsVideoAdReady0();
    bool IsVideoAdReady1();
    bool IsVideoAdReady2();
    void AllRewardsOnWatchingRewardedAds();
    void CongratesPanel();
    void CongratsOkButtonFunc();

    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const std::string& message);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleUserEarnedReward(std::uint64_t sender, const eng::AdReward& reward);
    void HandleRewardedAdClosed();
    void userEarnedRewardCallback(const eng::AdReward& reward);
    void HandleAdFailedToPresent(const std::string& message);
    void HandleAdDidPresent();
    void HandleAdDidDismiss();
    void HandlePaidEvent(const eng::AdPaidValue& value);

    // ---- rating and review ----
    void MoreGames();
    void RateUs();
    void ShowTheReview();
    void Stars(int star);
    void CancelRate();
    void OkThanks();
    void StartInAppReview();

    // The network's size and position for the scene settings; LargeBanner_320x100 maps to a 320 x 100
    // custom size, since the network has no predefined size for it.
    static eng::AdSize sdk_size(BannerAdSizes size);
    static eng::AdPosition sdk_position(BannerAdPosition position);

    void awake() override;
    void start() override;
    static void describe(eng::Describe<AdmobManager>& d);

private:
    std::shared_ptr<eng::InterstitialAd>& interstitial_slot(int n);
    std::shared_ptr<eng::BannerView>& banner_slot(int n);
    const std::string& interstitial_id(int n) const;
    const std::string& banner_id(int n) const;
    eng::AdRequest build_request() const;
    eng::Routine wait_advert(int n); // wait_advert0..2
    void wait_advert0();
    void wait_advert1();
    void wait_advert2();
    // Creates the banner of slot bannerNo; false when the slot number names no slot.
    bool replace_banner(const std::string& unit_id, eng::AdSize size, eng::AdPosition position,
                        bool with_loaded);
    std::shared_ptr<eng::BannerView>* first_banner();
    std::shared_ptr<eng::RewardedAd>& rewarded_slot(int n);
    std::shared_ptr<eng::RewardedInterstitialAd>& rewarded_interstitial_slot(int n);
    const std::string& rewarded_id(int n) const;
    const std::string& rewarded_interstitial_id(int n) const;
    void RegisterRewardEvents();
    // Shows the first rewarded interstitial held; false when no slot holds one.
    bool show_first_rewarded_interstitial();
    // Pays one reward of the table; false when its receiver is not in this scene.
    bool pay(const std::string& option);
    eng::Routine cancel_rate();
    eng::Routine ok_thanks();
    eng::Routine in_app_review();
    bool owner_ = false; // this object became the instance (a duplicate never did)
    // An interstitial's cover or the interstitial itself is up: a second show asked meanwhile (a
    // career button asks twice, the garage's play button and the level menu's choice come within the
    // cover's two seconds) adds neither a second cover nor a second advert.
    bool interstitial_up_ = false;
    bool interstitial_open_ = false; // between the advert's opened and closed events
    // The game stands still under an interstitial, as a phone's game does behind the advert's own
    // screen, so a level started on the way in does not run on unseen; the time scale it had comes
    // back when the advert closes.
    float held_time_scale_ = 1;

public:
    // True from a show's cover until its advert has closed, the cover went without one, or the slot
    // was reloaded.
    bool interstitial_up() const { return interstitial_up_; }
};
