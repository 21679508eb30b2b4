// What every ads backend shares: handles, their state rules and the delivery of events to the main thread.
#include "platform/ads/ads.h"

#include "platform/base/log.h"
#include "platform/base/main_thread.h"

#include <algorithm>
#include <exception>

namespace eng {

// One Link is shared by a network and all the handles it creates. Handles may outlive the network,
// so they reach it through this pointer, which the network's destructor sets to null.
struct AdHandle::Link {
    AdsNetwork* network = nullptr;
};

namespace {

// Smart banners take the height that suits the screen, as phone networks do: short on a landscape
// phone, taller on tablets. Heights in density-independent pixels.
constexpr int kSmartShortScreen = 400; // screen heights up to this get the short banner
// Heights from 401 up to this one get the medium banner, and anything above it the tall one.
constexpr int kSmartMediumScreen = 720;
constexpr int kSmartShortHeight = 32;
constexpr int kSmartMediumHeight = 50;
constexpr int kSmartTallHeight = 90;

std::string describe(const AdHandle& ad) {
    return std::string(ad_format_name(ad.format())) + " '" + ad.unit_id() + "'";
}

// Reports a handler that threw; the delivery goes on.
auto reporter(const AdHandle& ad, const char* event) {
    // The lambda holds the ad by reference and must not outlive it. The delivery tasks meet this
    // by keeping a shared pointer to the ad while they emit.
    return [&ad, event](const char* what) {
        log_line("ads: a " + std::string(event) + " handler of " + describe(ad) + " threw: " + what);
    };
}

// For the single callbacks (load completion, reward payment) that are not signals.
template <class F> void guarded(const AdHandle& ad, const char* event, F&& run) {
    const auto report = reporter(ad, event);
    try {
        run();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        // Catches thrown values that do not derive from std::exception, so they cannot escape into
        // the main-thread task either.
        report("unknown exception");
    }
}

} // namespace

std::string_view ad_format_name(AdFormat format) {
    switch (format) {
    case AdFormat::Interstitial:
        return "interstitial";
    case AdFormat::Banner:
        return "banner";
    case AdFormat::Rewarded:
        return "rewarded";
    case AdFormat::RewardedInterstitial:
        return "rewarded_interstitial";
    }
    // Reached only when the enum holds a value outside its named formats.
    return "unknown";
}

AdRequest::Builder& AdRequest::Builder::add_extra(std::string key, std::string value) {
    // A repeated key is kept as a second entry, not overwritten; extra settles which one counts.
    extras_.emplace_back(std::move(key), std::move(value));
    return *this;
}

// Copies the extras, so the builder can be changed and used again without touching requests
// already built.
AdRequest AdRequest::Builder::build() const {
    AdRequest r;
    r.extras_ = extras_;
    return r;
}

std::optional<std::string> AdRequest::extra(std::string_view key) const {
    // Searches from the back so that the latest entry wins: after adding "a" as "1" and then as
    // "2", the lookup gives "2".
    for (auto it = extras_.rbegin(); it != extras_.rend(); ++it)
        if (it->first == key) return it->second;
    return std::nullopt;
}

// Returns the banner's rectangle with the origin at the top left. A smart banner on an 800 by 360
// screen is 800 by 32, and anchored at the bottom it starts at y = 328.
AdRect place_banner(AdSize size, AdPosition position, int screen_width, int screen_height) {
    int w = size.width;
    int h = size.height;
    if (size.kind == AdSize::Kind::Smart) {
        w = screen_width;
        h = screen_height <= kSmartShortScreen    ? kSmartShortHeight
            : screen_height <= kSmartMediumScreen ? kSmartMediumHeight
                                                  : kSmartTallHeight;
    }
    // A 320 wide banner on an 800 wide screen gets 240 as its centred x and 480 as its
    // right-aligned x. A banner wider than the screen gets negative values, so it hangs over the
    // edge.
    const int centre_x = (screen_width - w) / 2;
    const int right = screen_width - w;
    const int bottom = screen_height - h;
    using A = AdPosition::Anchor;
    switch (position.anchor) {
    case A::Top:
        return {centre_x, 0, w, h};
    case A::Bottom:
        return {centre_x, bottom, w, h};
    case A::TopLeft:
        return {0, 0, w, h};
    case A::TopRight:
        return {right, 0, w, h};
    case A::BottomLeft:
        return {0, bottom, w, h};
    case A::BottomRight:
        return {right, bottom, w, h};
    case A::Centre:
        return {centre_x, (screen_height - h) / 2, w, h};
    case A::Absolute:
        // The caller's coordinates are used as given, with no clamping to the screen.
        return {position.x, position.y, w, h};
    }
    return {0, 0, w, h};
}

// --- handles ---------------------------------------------------------------------------------------

AdHandle::AdHandle(Key, std::shared_ptr<Link> link, std::uint64_t id, AdFormat format, std::string unit_id)
    : link_(std::move(link)), id_(id), format_(format), unit_id_(std::move(unit_id)) {}

AdHandle::~AdHandle() = default;

// Null once the network has been destroyed, so callers have to test the result.
AdsNetwork* AdHandle::network() const {
    return link_->network;
}

void AdHandle::destroy() {
    if (destroyed_) return;
    // The handle is marked destroyed and its handlers dropped before the backend hears of it. This
    // step needs no live network, so destroy also works after the network has gone; a second call
    // does nothing.
    AdsNetwork::forget(*this);
    if (auto* net = link_->network) net->released(*this);
}

void AdHandle::load(const AdRequest& request) {
    // With no network there is nobody to deliver events, so the call is only logged and no failure
    // handler runs.
    if (!link_->network) {
        log_line("ads: load of " + describe(*this) + " ignored: its network is gone");
        return;
    }
    link_->network->handle_load(*this, request);
}

void AdHandle::show() {
    if (!link_->network) {
        log_line("ads: show of " + describe(*this) + " ignored: its network is gone");
        return;
    }
    link_->network->handle_show(*this);
}

BannerView::BannerView(Key key, std::shared_ptr<Link> link, std::uint64_t id, std::string unit_id,
                       AdSize size, AdPosition position)
    : AdHandle(key, std::move(link), id, AdFormat::Banner, std::move(unit_id)), size_(size),
      position_(position) {}

void BannerView::show() {
    // Banners bypass handle_show: they need no loaded ad and can be shown and hidden repeatedly. A
    // call that would not change the state is not passed on.
    if (is_destroyed() || visible_) return;
    // Changed before the backend is told, so it sees the new state if it asks the banner.
    visible_ = true;
    if (auto* net = network()) net->banner_visibility_changed(*this);
}

void BannerView::hide() {
    if (is_destroyed() || !visible_) return;
    visible_ = false;
    if (auto* net = network()) net->banner_visibility_changed(*this);
}

void RewardedInterstitialAd::show(std::function<void(const AdReward&)> on_reward) {
    if (is_destroyed()) return;
    // Kept only if the show is accepted; a refused show must not pay a later one.
    auto previous = std::exchange(on_reward_, std::move(on_reward));
    // Has to be read before the call, because an accepted show clears the loaded flag.
    const bool was_loaded = is_loaded();
    AdHandle::show();
    if (!was_loaded) on_reward_ = std::move(previous);
}

// --- the network -----------------------------------------------------------------------------------

AdsNetwork::AdsNetwork() : link_(std::make_shared<AdHandle::Link>()) {
    link_->network = this;
}

AdsNetwork::~AdsNetwork() {
    // The handles still hold the Link, so this is how they learn that their network is gone.
    link_->network = nullptr;
}

// Creating a handle loads nothing; the caller attaches handlers and then calls load. The id
// counter is shared by all formats, so ids do not repeat within a network.
std::shared_ptr<InterstitialAd> AdsNetwork::create_interstitial(const std::string& unit_id) {
    return std::make_shared<InterstitialAd>(AdHandle::Key{}, link_, next_id_++, AdFormat::Interstitial,
                                            unit_id);
}

std::shared_ptr<BannerView> AdsNetwork::create_banner(const std::string& unit_id, AdSize size,
                                                      AdPosition position) {
    return std::make_shared<BannerView>(AdHandle::Key{}, link_, next_id_++, unit_id, size, position);
}

std::shared_ptr<RewardedAd> AdsNetwork::create_rewarded(const std::string& unit_id) {
    return std::make_shared<RewardedAd>(AdHandle::Key{}, link_, next_id_++, AdFormat::Rewarded, unit_id);
}

void AdsNetwork::load_rewarded_interstitial(const std::string& unit_id, const AdRequest& request,
                                            RewardedInterstitialLoaded done) {
    auto ad = std::make_shared<RewardedInterstitialAd>(AdHandle::Key{}, link_, next_id_++,
                                                       AdFormat::RewardedInterstitial, unit_id);
    // Stored before the load starts, so the callback is in place however soon the backend answers.
    // The caller first receives the ad through it; until then the shared pointer given to
    // start_load is what can keep the ad alive.
    ad->on_load_done_ = std::move(done);
    handle_load(*ad, request);
}

void AdsNetwork::handle_load(AdHandle& ad, const AdRequest& request) {
    if (ad.destroyed_) {
        log_line("ads: load of destroyed " + describe(ad) + " ignored");
        return;
    }
    if (ad.loading_) {
        log_line("ads: load of " + describe(ad) + " ignored: it is already loading");
        return;
    }
    // A new load gives up an ad that was already loaded. Both flags are set before start_load, so
    // a result that comes back quickly is not overwritten.
    ad.loaded_ = false;
    ad.loading_ = true;
    // shared_from_this requires the handle to be owned by a shared pointer, which the create
    // methods ensure.
    start_load(ad.shared_from_this(), request);
}

void AdsNetwork::handle_show(AdHandle& ad) {
    if (ad.destroyed_) {
        log_line("ads: show of destroyed " + describe(ad) + " ignored");
        return;
    }
    auto self = ad.shared_from_this();
    if (!ad.loaded_) {
        log_warning("ads: show of " + describe(ad) + " refused: no ad has loaded");
        // An attempt to show too early is reported to the game as a failed show, not just logged,
        // so its handlers can move on.
        deliver_failed_to_show(self, "no ad loaded");
        return;
    }
    // An empty result means the backend accepted. On a refusal the loaded flag stays set, so the
    // same ad can be tried again.
    if (auto refusal = start_show(self)) {
        log_warning("ads: show of " + describe(ad) + " refused: " + *refusal);
        deliver_failed_to_show(self, *refusal);
        return;
    }
    // A full-screen ad is good for one showing.
    ad.loaded_ = false;
}

void AdsNetwork::forget(AdHandle& ad) {
    ad.destroyed_ = true;
    ad.loaded_ = false;
    ad.loading_ = false;
    // Handlers often hold the game object that created the ad; let them go now.
    ad.events = AdEvents{};
    // These callbacks are kept outside events, so clearing the signals alone would leave them
    // holding their captures.
    if (ad.format_ == AdFormat::RewardedInterstitial) {
        auto& ri = static_cast<RewardedInterstitialAd&>(ad);
        ri.on_reward_ = nullptr;
        ri.on_load_done_ = nullptr;
    }
}

void AdsNetwork::deliver_loaded(const std::shared_ptr<AdHandle>& ad) {
    // The task owns a shared pointer, so the handle survives until it runs. The destroyed test
    // sits inside the task because the game may destroy the ad after the event was posted; the
    // other deliveries follow the same pattern.
    post_to_main([ad] {
        if (ad->destroyed_) return;
        // The flags change before the handlers run, so a loaded handler may call show straight
        // away.
        ad->loading_ = false;
        ad->loaded_ = true;
        ad->events.loaded.emit(reporter(*ad, "loaded"));
        if (ad->format_ == AdFormat::RewardedInterstitial) {
            auto ri = std::static_pointer_cast<RewardedInterstitialAd>(ad);
            // The callback runs from a local variable, so an ad destroyed from inside it does not
            // delete the function being executed.
            if (auto done = std::move(ri->on_load_done_))
                guarded(*ad, "load completion", [&] { done(ri, ""); });
        }
    });
}

void AdsNetwork::deliver_failed_to_load(const std::shared_ptr<AdHandle>& ad, std::string message) {
    post_to_main([ad, message = std::move(message)] {
        if (ad->destroyed_) return;
        // Cleared before the handlers run, so that one of them can start a new load without being
        // turned away as already loading.
        ad->loading_ = false;
        ad->loaded_ = false;
        ad->events.failed_to_load.emit(reporter(*ad, "failed-to-load"), message);
        if (ad->format_ == AdFormat::RewardedInterstitial) {
            auto ri = std::static_pointer_cast<RewardedInterstitialAd>(ad);
            // Failure is signalled by a null ad together with the message; success passes the ad
            // and an empty message.
            if (auto done = std::move(ri->on_load_done_))
                guarded(*ad, "load completion", [&] { done(nullptr, message); });
        }
    });
}

void AdsNetwork::deliver_opening(const std::shared_ptr<AdHandle>& ad) {
    post_to_main([ad] {
        if (ad->destroyed_) return;
        ad->events.opening.emit(reporter(*ad, "opening"));
    });
}

// The loaded flag was already dropped when the show was accepted, so a closed handler that wants
// another ad has to load again.
void AdsNetwork::deliver_closed(const std::shared_ptr<AdHandle>& ad) {
    post_to_main([ad] {
        if (ad->destroyed_) return;
        ad->events.closed.emit(reporter(*ad, "closed"));
    });
}

void AdsNetwork::deliver_failed_to_show(const std::shared_ptr<AdHandle>& ad, std::string message) {
    post_to_main([ad, message = std::move(message)] {
        if (ad->destroyed_) return;
        ad->events.failed_to_show.emit(reporter(*ad, "failed-to-show"), message);
    });
}

void AdsNetwork::deliver_paid(const std::shared_ptr<AdHandle>& ad, AdPaidValue value) {
    // The value moves into the task, so the handlers do not depend on anything the backend keeps.
    post_to_main([ad, value = std::move(value)] {
        if (ad->destroyed_) return;
        ad->events.paid.emit(reporter(*ad, "paid"), value);
    });
}

void AdsNetwork::deliver_reward(const std::shared_ptr<AdHandle>& ad, AdReward reward) {
    post_to_main([ad, reward = std::move(reward)] {
        if (ad->destroyed_) return;
        // Signal handlers hear of the reward first, then the callback given to show. Should a
        // second reward arrive for the same showing, the signal fires again but the callback has
        // already been taken.
        ad->events.earned_reward.emit(reporter(*ad, "earned-reward"), reward);
        if (ad->format_ == AdFormat::RewardedInterstitial) {
            auto& ri = static_cast<RewardedInterstitialAd&>(*ad);
            // One showing pays once.
            if (auto pay = std::exchange(ri.on_reward_, nullptr))
                guarded(*ad, "reward", [&] { pay(reward); });
        }
    });
}

} // namespace eng
