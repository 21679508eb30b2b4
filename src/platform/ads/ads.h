// The mobile ads network as the game sees it: full-screen interstitials, banners, rewarded ads and
// rewarded interstitials, each loaded with a request and answering through events; plus the in-app
// review service that asks the player to rate the game.
//
// Every event is handed to the main thread through post_to_main, so handlers run when the frame loop
// drains the main queue and may touch interface objects and the preference store freely. A handle that
// was destroyed gets no further events; a handle the game merely dropped still gets the events of an ad
// already on screen (the network keeps it alive while it is shown).
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

enum class AdFormat { Interstitial, Banner, Rewarded, RewardedInterstitial };

// "interstitial", "banner", "rewarded", "rewarded_interstitial": used in log lines and settings files.
std::string_view ad_format_name(AdFormat format);

// What a load asks the network for. Network extras are key/value strings kept in the order they were
// added (the consent answer travels as the extra "npa").
class AdRequest {
public:
    class Builder {
    public:
        Builder& add_extra(std::string key, std::string value);
        AdRequest build() const;

    private:
        std::vector<std::pair<std::string, std::string>> extras_;
    };

    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }
    // The value of the last extra with this key.
    std::optional<std::string> extra(std::string_view key) const;

private:
    std::vector<std::pair<std::string, std::string>> extras_;
};

// Banner sizes in density-independent pixels. A smart banner spans the screen width and takes a
// height that suits the screen; its width and height are 0 here and resolved by place_banner.
struct AdSize {
    enum class Kind { Banner, LargeBanner, MediumRectangle, FullBanner, Leaderboard, Smart, Custom };
    Kind kind = Kind::Banner;
    int width = 320;
    int height = 50;

    static AdSize banner() { return {Kind::Banner, 320, 50}; }
    static AdSize large_banner() { return {Kind::LargeBanner, 320, 100}; }
    static AdSize medium_rectangle() { return {Kind::MediumRectangle, 300, 250}; }
    static AdSize full_banner() { return {Kind::FullBanner, 468, 60}; }
    static AdSize leaderboard() { return {Kind::Leaderboard, 728, 90}; }
    static AdSize smart() { return {Kind::Smart, 0, 0}; }
    static AdSize custom(int width, int height) { return {Kind::Custom, width, height}; }

    bool operator==(const AdSize&) const = default;
};

// Where a banner sits: anchored to an edge, a corner or the centre, or at an absolute point.
struct AdPosition {
    enum class Anchor { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Centre, Absolute };
    Anchor anchor = Anchor::Bottom;
    int x = 0; // density-independent pixels from the left edge (absolute only)
    int y = 0; // density-independent pixels from the top edge (absolute only)

    static AdPosition top() { return {Anchor::Top}; }
    static AdPosition bottom() { return {Anchor::Bottom}; }
    static AdPosition top_left() { return {Anchor::TopLeft}; }
    static AdPosition top_right() { return {Anchor::TopRight}; }
    static AdPosition bottom_left() { return {Anchor::BottomLeft}; }
    static AdPosition bottom_right() { return {Anchor::BottomRight}; }
    static AdPosition centre() { return {Anchor::Centre}; }
    static AdPosition at(int x, int y) { return {Anchor::Absolute, x, y}; }

    bool operator==(const AdPosition&) const = default;
};

struct AdRect {
    int x = 0; // left edge, same unit as the screen size given
    int y = 0; // top edge
    int width = 0;
    int height = 0;
    bool operator==(const AdRect&) const = default;
};

// The rectangle a banner of this size and position covers on a screen of the given size (top-left
// origin). Anchored banners are centred along their edge; absolute ones are not moved onto the screen.
AdRect place_banner(AdSize size, AdPosition position, int screen_width, int screen_height);

struct AdReward {
    std::string type;  // what the network says was earned ("coins" on the house network)
    double amount = 0; // how much of it
};

struct AdPaidValue {
    std::int64_t value_micros = 0; // revenue of one impression, in millionths of the currency unit
    std::string currency_code;     // ISO 4217, e.g. "USD"
};

// A list of handlers for one event. Handlers are called in subscription order; a handler may
// subscribe, destroy its ad or start new loads while it runs.
template <class... Args> class AdSignal {
public:
    void subscribe(std::function<void(Args...)> handler) {
        if (handler) handlers_.push_back(std::move(handler));
    }
    std::size_t size() const { return handlers_.size(); }

private:
    friend class AdsNetwork;
    // A throwing handler is reported through on_error and the rest still run: no exception may reach
    // the frame loop, and one broken listener must not silence the others.
    template <class OnError> void emit(const OnError& on_error, const Args&... args) const {
        const auto handlers = handlers_;
        for (const auto& h : handlers) {
            try {
                h(args...);
            } catch (const std::exception& e) {
                on_error(e.what());
            } catch (...) {
                on_error("unknown exception");
            }
        }
    }
    std::vector<std::function<void(Args...)>> handlers_;
};

// The events an ad can report. Each format uses those that make sense for it: banners never pay a
// reward; a rewarded interstitial reports its show failure as failed_to_show.
struct AdEvents {
    AdSignal<> loaded;
    AdSignal<const std::string&> failed_to_load; // the network's error message
    AdSignal<> opening;                          // a full-screen ad came up, or a banner opened on a tap
    AdSignal<> closed;                           // ...and went away again
    AdSignal<const std::string&> failed_to_show; // the network's error message
    AdSignal<const AdPaidValue&> paid;
    AdSignal<const AdReward&> earned_reward;
};

class AdsNetwork;

// State shared by every kind of ad handle. Handles are created by the network and owned by the game
// through std::shared_ptr.
class AdHandle : public std::enable_shared_from_this<AdHandle> {
public:
    class Key {
        friend class AdsNetwork;
        Key() = default;
    };
    struct Link; // ties handles to their network; cut when the network goes away

    AdHandle(Key, std::shared_ptr<Link> link, std::uint64_t id, AdFormat format, std::string unit_id);
    virtual ~AdHandle();
    AdHandle(const AdHandle&) = delete;
    AdHandle& operator=(const AdHandle&) = delete;

    AdEvents events;

    std::uint64_t id() const { return id_; }
    AdFormat format() const { return format_; }
    const std::string& unit_id() const { return unit_id_; }
    // True from the loaded event until the ad is shown (full-screen formats) or destroyed.
    bool is_loaded() const { return loaded_; }
    bool is_loading() const { return loading_; }
    bool is_destroyed() const { return destroyed_; }

    // Drops every subscription, cancels a load in flight and takes a banner off the screen. A
    // full-screen ad already showing stays up until the player closes it, but reports nothing more.
    void destroy();

protected:
    AdsNetwork* network() const;
    void load(const AdRequest& request);
    // Full-screen formats only. Refused (failed_to_show and a log line) unless the ad is loaded.
    void show();

private:
    friend class AdsNetwork;
    std::shared_ptr<Link> link_;
    std::uint64_t id_;
    AdFormat format_;
    std::string unit_id_;
    bool loaded_ = false;
    bool loading_ = false;
    bool destroyed_ = false;
};

class InterstitialAd final : public AdHandle {
public:
    using AdHandle::AdHandle;
    using AdHandle::load;
    using AdHandle::show;
};

class BannerView final : public AdHandle {
public:
    BannerView(Key key, std::shared_ptr<Link> link, std::uint64_t id, std::string unit_id, AdSize size,
               AdPosition position);

    using AdHandle::load;
    // A banner appears as soon as it has loaded unless it was hidden; show and hide may come before.
    void show();
    void hide();
    bool is_visible() const { return visible_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

private:
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;
};

class RewardedAd final : public AdHandle {
public:
    using AdHandle::AdHandle;
    using AdHandle::load;
    using AdHandle::show;
};

// Loaded only through AdsNetwork::load_rewarded_interstitial, which hands the ad over once it is ready.
class RewardedInterstitialAd final : public AdHandle {
public:
    using AdHandle::AdHandle;
    // on_reward runs (on the main thread) when the player has earned the reward, after the
    // earned_reward event.
    void show(std::function<void(const AdReward&)> on_reward);

private:
    friend class AdsNetwork;
    std::function<void(const AdReward&)> on_reward_;
    std::function<void(std::shared_ptr<RewardedInterstitialAd>, const std::string&)> on_load_done_;
};

// Either the loaded ad and an empty error, or no ad and the network's error message.
using RewardedInterstitialLoaded =
    std::function<void(std::shared_ptr<RewardedInterstitialAd> ad, const std::string& error)>;

// The face of an ads network. Game code creates ads here and drives them through their handles;
// a backend (the house network, a test double) overrides the protected hooks and answers through the
// deliver_ helpers, which post to the main thread.
class AdsNetwork {
public:
    AdsNetwork();
    virtual ~AdsNetwork();
    AdsNetwork(const AdsNetwork&) = delete;
    AdsNetwork& operator=(const AdsNetwork&) = delete;

    // on_done runs on the main thread once the network is ready; loads made before that are kept.
    virtual void initialise(std::function<void()> on_done) = 0;

    // The network's own ad-unit identifier that always serves test ads of this format.
    virtual std::string test_unit_id(AdFormat format) const = 0;

    // Advances the network's clock by real (unscaled) seconds. Called by the frame loop once a frame,
    // before the main queue is drained, so answers due this frame arrive this frame.
    virtual void tick(float real_seconds) { (void)real_seconds; }

    std::shared_ptr<InterstitialAd> create_interstitial(const std::string& unit_id);
    std::shared_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size, AdPosition position);
    std::shared_ptr<RewardedAd> create_rewarded(const std::string& unit_id);
    // Starts loading a rewarded interstitial; done runs on the main thread with the ad or the error.
    void load_rewarded_interstitial(const std::string& unit_id, const AdRequest& request,
                                    RewardedInterstitialLoaded done);

protected:
    // A load was asked for a live handle that is not already loading.
    virtual void start_load(const std::shared_ptr<AdHandle>& ad, const AdRequest& request) = 0;
    // A loaded full-screen ad is to be shown. Return an error message to refuse (the ad stays loaded
    // and gets failed_to_show); nullopt once it is on its way to the screen.
    virtual std::optional<std::string> start_show(const std::shared_ptr<AdHandle>& ad) = 0;
    virtual void banner_visibility_changed(BannerView& banner) { (void)banner; }
    // The game destroyed the handle: forget loads in flight and banner places.
    virtual void released(AdHandle& ad) { (void)ad; }

    // Answers, each delivered on the main thread at the next drain. Answers to a destroyed handle are
    // dropped at delivery.
    void deliver_loaded(const std::shared_ptr<AdHandle>& ad);
    void deliver_failed_to_load(const std::shared_ptr<AdHandle>& ad, std::string message);
    void deliver_opening(const std::shared_ptr<AdHandle>& ad);
    void deliver_closed(const std::shared_ptr<AdHandle>& ad);
    void deliver_failed_to_show(const std::shared_ptr<AdHandle>& ad, std::string message);
    void deliver_paid(const std::shared_ptr<AdHandle>& ad, AdPaidValue value);
    void deliver_reward(const std::shared_ptr<AdHandle>& ad, AdReward reward);

private:
    friend class AdHandle;
    friend class BannerView;
    void handle_load(AdHandle& ad, const AdRequest& request);
    void handle_show(AdHandle& ad);
    static void forget(AdHandle& ad);
    std::shared_ptr<AdHandle::Link> link_;
    std::uint64_t next_id_ = 1;
};

// ---------------------------------------------------------------------------------------------------
// The house network: a local stand-in for a real ads network that serves the game's own ads. Loads are
// answered after a latency measured by tick(), filled or failed by seeded random draws, and the front
// end draws what view() reports: the full-screen ad on show and the banners.
//
// An interstitial stays up for its countdown, then may be closed. A rewarded ad (video or interstitial)
// plays for its whole countdown, which nothing shortens: the reward is earned the moment it ends, and
// only then. After a short grace the player may leave early with the close control or Esc, and an ad
// left early earns nothing. With close_when_finished (headless runs, where nobody presses close) an ad
// goes away by itself once its countdown is over, so a run on the frame clock sees it end.

struct HouseAdsSettings {
    float fill_rate = 1.0f;              // share of loads answered with an ad, 0..1
    float load_latency = 0.5f;           // seconds of real time between a load and its answer
    float failure_rate = 0.0f;           // share of loads that fail as a dropped connection would, 0..1
    float interstitial_countdown = 5.0f; // seconds an interstitial stays up before it may be closed
    float rewarded_countdown = 10.0f;    // seconds a rewarded ad plays; it pays only when they have run out
    float rewarded_close_grace = 3.0f;   // seconds before the close control of a rewarded ad appears
    std::string reward_type = "coins";   // the reward the network reports (the game pays by its own rules)
    double reward_amount = 10;
    std::uint32_t seed = 1; // of the fill and failure draws, so a headless run repeats exactly
    std::string test_interstitial_id = "house-test/interstitial";
    std::string test_banner_id = "house-test/banner";
    std::string test_rewarded_id = "house-test/rewarded";
    std::string test_rewarded_interstitial_id = "house-test/rewarded-interstitial";
};

// Reads <data_dir>/ads.json. A missing file gives the defaults; a malformed file, or fields of the
// wrong type or out of range, give one log line naming the file and the fields, and the defaults for
// what could not be used.
HouseAdsSettings load_house_ads_settings(const std::string& data_dir, const std::string& config_dir = "");

struct HouseFullScreenAd {
    std::uint64_t ad_id = 0;
    AdFormat format = AdFormat::Interstitial;
    std::string unit_id;
    float duration = 0;       // seconds the countdown started from
    float countdown_left = 0; // seconds until an interstitial may be closed, or a rewarded ad pays
    float grace_left = 0;     // rewarded: seconds until it may be left early (earning nothing)
    bool reward_earned = false;
    bool rewarded() const { return format == AdFormat::Rewarded || format == AdFormat::RewardedInterstitial; }
    // Whether the close control works now.
    bool closable() const { return rewarded() ? reward_earned || grace_left <= 0 : countdown_left <= 0; }
    // Closing now would give up the reward.
    bool closing_forfeits() const { return rewarded() && !reward_earned; }
};

struct HouseBanner {
    std::uint64_t ad_id = 0;
    std::string unit_id;
    AdSize size;
    AdPosition position;
    bool loaded = false;
    bool visible = true;
    bool drawn() const { return loaded && visible; }
};

struct HouseAdsView {
    std::optional<HouseFullScreenAd> current; // the full-screen panel, when one is up
    std::vector<HouseBanner> banners;         // every live banner, in creation order
};

class HouseAds final : public AdsNetwork {
public:
    explicit HouseAds(HouseAdsSettings settings);
    ~HouseAds() override;

    void initialise(std::function<void()> on_done) override;
    std::string test_unit_id(AdFormat format) const override;
    void tick(float real_seconds) override;

    // The player's close control on the full-screen panel. Refused (false) when nothing is shown, while
    // an interstitial counts down, and during a rewarded ad's grace. A rewarded ad closed before its end
    // reports closed and no reward.
    bool close_current();
    // Esc or the back key: a rewarded ad is left at once (earning nothing unless it had ended); an
    // interstitial behaves as with the close control.
    bool dismiss_current();
    // Headless runs: every full-screen ad goes away by itself once its countdown is over.
    void set_close_when_finished(bool on);
    // The player tapped a banner: it reports opening and, the house having nothing to open, closed.
    void click_banner(std::uint64_t ad_id);

    HouseAdsView view() const;
    const HouseAdsSettings& settings() const;
    void reseed(std::uint32_t seed);

protected:
    void start_load(const std::shared_ptr<AdHandle>& ad, const AdRequest& request) override;
    std::optional<std::string> start_show(const std::shared_ptr<AdHandle>& ad) override;
    void released(AdHandle& ad) override;

private:
    void take_down(); // the ad on screen goes; closed is reported
    struct State;
    std::unique_ptr<State> state_;
    // Loads are pending or an ad is on screen: the clock has work. Kept beside the state's pointer, so
    // the clock of a frame with neither reads no more than this object.
    bool busy_ = false;
};

std::unique_ptr<HouseAds> make_house_ads(const std::string& data_dir, const std::string& config_dir = "");

// ---------------------------------------------------------------------------------------------------
// In-app review: first ask for a review flow, then launch it with the ticket that came back.

struct ReviewFlow {
    std::uint64_t ticket = 0; // names the flow to launch; good for one launch
};

class ReviewService {
public:
    // The flow, or no flow and the service's error message.
    using FlowReady = std::function<void(std::optional<ReviewFlow> flow, const std::string& error)>;
    // Empty on success (the player sent a review), otherwise why the flow ended without one.
    using FlowDone = std::function<void(const std::string& error)>;

    virtual ~ReviewService() = default;
    // done runs on the main thread.
    virtual void request_review_flow(FlowReady done) = 0;
    // done runs on the main thread once the flow has finished, whatever the player did.
    virtual void launch_review_flow(const ReviewFlow& flow, FlowDone done) = 0;
};

// Failure codes of a launched flow.
inline constexpr const char* kReviewDismissed = "dismissed";        // the player closed the sheet
inline constexpr const char* kReviewNoFlow = "no such review flow"; // never granted, or used up
inline constexpr const char* kReviewNoScreen = "no screen to show the review sheet on";

// The desktop's own review sheet. A launched flow puts a small panel over whatever is on screen, made
// of ordinary interface elements so the front end draws it and a script can press it: five stars, an
// optional comment, "Send" (usable once a star is chosen) and "Not now". A sent review is kept in the
// analytics store as the event "InAppReview" with "Stars" and "Comment".
class DesktopReview final : public ReviewService {
public:
    static constexpr const char* kSheetName = "ReviewSheet";
    static constexpr const char* kEventName = "InAppReview";
    static constexpr int kCommentLimit = 500; // characters

    DesktopReview();
    ~DesktopReview() override;

    void request_review_flow(FlowReady done) override;
    void launch_review_flow(const ReviewFlow& flow, FlowDone done) override;

    int requests() const { return requests_; }
    int launches() const { return launches_; }
    // A non-empty message makes later requests fail with it, as an offline store would.
    void fail_requests_with(std::string message) { failure_ = std::move(message); }

    // What the sheet offers, for code and tests; the sheet's buttons call these.
    bool sheet_open() const;
    void choose_stars(int stars); // 1..5
    void set_comment(std::string text);
    void send();
    void dismiss();

private:
    struct Sheet;
    void finish(const std::string& error);
    int requests_ = 0;
    int launches_ = 0;
    std::uint64_t next_ticket_ = 1;
    std::vector<std::uint64_t> open_tickets_;
    std::string failure_;
    std::unique_ptr<Sheet> sheet_;
};

std::unique_ptr<DesktopReview> make_desktop_review();

} // namespace eng
