// The cross-promotion manager: downloads the banner feed of the publisher's other games, leaves out the
// games already installed and this game itself, and builds two banner sets with their pictures: the
// main set (one banner per screen, rotating from one fetch to the next) and the backscreen set (three
// drawn at random). Pictures stay in memory for the run and as files in a cache folder of their own
// across runs. Banner views (IAS_Handler) reach it through `Instance`.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/IAS_Grouping.h"
#include "platform/base/json_depth.h"
#include "platform/core/component.h"
#include "platform/core/describe.h"
#include "platform/image/picture.h"
#include "platform/net/web_request.h"

using IASPicture = std::shared_ptr<const eng::Picture>;

class IAS_Manager : public eng::Component {
public:
    static eng::Handle<IAS_Manager> Instance;

    static constexpr const char* kPackagePrefixes[] = {"com.ostrelplay.", "com.krenn."};
    static constexpr int kPlaceholderSide = 100; // pixels of the blank picture a banner starts with
    static constexpr std::size_t kMaxFeedBytes = 1u << 20;
    static constexpr std::size_t kMaxPictureBytes = 4u << 20;
    static constexpr std::int64_t kCacheKeepSeconds = 30LL * 24 * 3600; // unused this long: deleted
    // Nesting of a feed document (real ones have 3): the limit every JSON reader of the game keeps.
    static constexpr int kMaxFeedDepth = eng::json_max_depth;
    // The picture cache's own folder inside the data folder: the clean-up looks nowhere else.
    static constexpr const char* kCacheFolder = "ias_cache";
    // The backscreen shuffle runs when the feed arrives, whose moment the network decides.
    static constexpr const char* kRandomStream = "cross-promotion";
    // Feed addresses: the player's file in the data folder over the shipped defaults.
    static constexpr const char* kSettingsFile = "crosspromo.json";
    static constexpr const char* kDefaultSettingsFile = "crosspromo/settings.json";

    // ---- settings (scene fields; empty addresses come from the settings files) ----
    std::string BundleID; // empty: the application identifier
    std::vector<int> includedScreenIDs;
    std::string IAS_AdURL, IAS_AdURL_Backscreen;
    bool isAd1 = false, isAd2 = false, isAd3 = false, isAd4 = false, isAd5 = false;
    int Backscreen_AdLimit = 3;
    bool UseCaching = true;
    float transferTimeout = 15.0f; // s for one whole transfer
    float connectTimeout = 5.0f;   // s to reach the server

    // ---- the sets ----
    std::vector<std::string> Main_BannerURLs, Main_BannerImageURLs;
    std::vector<IASPicture> Main_BannerTextures;
    std::vector<std::string> Backscreen_BannerURLs, Backscreen_BannerImageURLs;
    std::vector<IASPicture> Backscreen_BannerTextures;
    bool _Main_IASReady = false, _Backscreen_IASReady = false;
    float _MainLastUpdated = 0, _BackscreenLastUpdated = 0; // s of real time since start
    std::vector<std::string> _InstalledApps;
    eng::Json MainRootNode, BackscreenRootNode; // null until downloaded

    // ---- the picture cache ----
    std::map<std::string, std::int32_t> CachedURLs;
    std::map<std::string, IASPicture> CachedTextures;
    bool CacheCleanedThisSession = false;

    bool Main_IASReady() const { return _Main_IASReady; }
    bool Backscreen_IASReady() const { return _Backscreen_IASReady; }
    float MainLastUpdated() const { return _MainLastUpdated; }
    float BackscreenLastUpdated() const { return _BackscreenLastUpdated; }
    std::vector<std::string>& InstalledApps() { return _InstalledApps; }

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;

    void ResetMainBanners();
    void ResetBackscreenBanners();
    std::string GetAdURL(int bannerIndex, bool isBackscreen) const;
    IASPicture GetAdTexture(int bannerIndex, bool isBackscreen) const;
    void ProcessRequest(std::string URL);
    void OnIASComplete();
    void UpdateInstalledPackages();

    bool NeedToDownload(const std::string& URL, std::int32_t TimeStamp) const;
    void SetCachedTexture(const std::string& URL, std::int32_t TimeStamp, IASPicture DLTexture);
    void CleanOldCacheData();

    std::string cache_dir() const;
    static IASPicture placeholder();

    static void describe(eng::Describe<IAS_Manager>& d);

private:
    eng::Routine MainFetch(std::vector<bool> SkipInstalledCheck);
    eng::Routine BackscreenFetch(bool SkipInstalledCheck);
    eng::Routine PictureStep(std::string imageAddress, bool backscreen, eng::Async<IASPicture> done);
    eng::Routine DiscardAnswer(eng::Async<eng::WebResponse> request);
    void load_settings();
    bool is_installed(const std::string& storeAddress) const;
    bool rotation_stored(int screen) const;
    eng::WebRequestOptions limits(std::size_t max_bytes, bool picture) const;
    // The fetchable address of a feed (logged and empty when refused).
    std::string feed_address(const std::string& address, const char* which) const;
    void DebugLog(const std::string&) const {}
};
