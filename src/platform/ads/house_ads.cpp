// The house network: serves the game's own ads without leaving the machine, so every ad path of the
// game can be played and tested offline and the same seed gives the same answers.
#include "platform/ads/ads.h"

#include "platform/base/json_depth.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/os/paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace eng {

namespace {

constexpr const char* kSettingsFileName = "ads.json";
// Sanity bounds of the settings file, not of the network: beyond them a value is surely a typo.
constexpr double kMaxLatencySeconds = 60.0;
constexpr double kMaxCountdownSeconds = 300.0;
// Timers count down in steps of frame time; this absorbs the rounding of summed float steps.
constexpr double kTimerSlackSeconds = 1e-6;
// House ads earn nothing; the paid event still fires so impression accounting can be exercised.
constexpr const char* kPaidCurrency = "USD";

using json = nlohmann::json;

// Default stream formatting keeps six significant digits, which hides float noise in messages: a
// 0.1f widened to double still prints as "0.1", and 300.0 prints as "300".
std::string format_number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Reads one settings field, noting a problem (and leaving the default) when it does not fit.
class FieldReader {
public:
    // Keeps a reference only, so the parsed root must outlive the reader.
    explicit FieldReader(const json& root) : root_(root) {}

    // The range check runs in double and the result is narrowed only on success, so a refused
    // field leaves the float default exactly as it was.
    void number(const char* key, double lo, double hi, float& out) {
        double v = out;
        if (read_number(key, lo, hi, v)) out = static_cast<float>(v);
    }
    void number(const char* key, double lo, double hi, double& out) { read_number(key, lo, hi, out); }

    // The parser stores only non-negative integers as unsigned, so -1 and 5.0 are both refused by
    // type. 4294967296 has the right type but fails the range test, instead of wrapping to 0 in
    // the cast below.
    void seed(const char* key, std::uint32_t& out) {
        const json* v = find(key);
        if (!v) return;
        const bool fits =
            v->is_number_unsigned() && v->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
        if (!fits) {
            problem(std::string("/") + key + ": expected a whole number from 0 to 4294967295");
            return;
        }
        out = static_cast<std::uint32_t>(v->get<std::uint64_t>());
    }

    // Takes the object explicitly because it also reads the nested test_unit_ids object. `where`
    // is the path prefix for messages, so "/test_unit_ids/" and "banner" are reported as
    // "/test_unit_ids/banner".
    void text(const json& object, const std::string& where, const char* key, bool non_empty,
              std::string& out) {
        auto it = object.find(key);
        if (it == object.end()) return;
        if (!it->is_string() || (non_empty && it->get<std::string>().empty())) {
            problem(where + key + (non_empty ? ": expected a non-empty string" : ": expected a string"));
            return;
        }
        out = it->get<std::string>();
    }

    void problem(std::string p) { problems_.push_back(std::move(p)); }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    // Null means the key is absent, which is no problem. A key present with a JSON null still
    // yields a pointer, so it fails the caller's type test and is reported.
    const json* find(const char* key) const {
        auto it = root_.find(key);
        return it == root_.end() ? nullptr : &*it;
    }

    // Both bounds are inclusive and whole numbers are accepted. With fill_rate at 1.5, this notes
    // "/fill_rate: expected a number from 0 to 1", returns false and leaves `out` alone.
    bool read_number(const char* key, double lo, double hi, double& out) {
        const json* v = find(key);
        if (!v) return false;
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo ||
            v->get<double>() > hi) {
            problem(std::string("/") + key + ": expected a number from " + format_number(lo) + " to " +
                    format_number(hi));
            return false;
        }
        out = v->get<double>();
        return true;
    }

    const json& root_;
    std::vector<std::string> problems_;
};

// Fields are independent: one bad value costs only its own default, and the good ones around it
// are kept. `r` must have been built on the same `root`, since the numbers and the seed are looked
// up through the reader and the rest through the parameter.
void read_settings(const json& root, HouseAdsSettings& s, FieldReader& r) {
    r.number("fill_rate", 0.0, 1.0, s.fill_rate);
    r.number("load_latency", 0.0, kMaxLatencySeconds, s.load_latency);
    r.number("failure_rate", 0.0, 1.0, s.failure_rate);
    r.number("interstitial_countdown", 0.0, kMaxCountdownSeconds, s.interstitial_countdown);
    r.number("rewarded_countdown", 0.0, kMaxCountdownSeconds, s.rewarded_countdown);
    r.number("rewarded_close_grace", 0.0, kMaxCountdownSeconds, s.rewarded_close_grace);
    r.text(root, "/", "reward_type", false, s.reward_type);
    // The upper bound is the largest finite double, so in practice only negative amounts are
    // refused here.
    r.number("reward_amount", 0.0, std::numeric_limits<double>::max(), s.reward_amount);
    r.seed("seed", s.seed);

    // Must be kept in step with the keys read in this function: a field that is read but not
    // listed here takes effect and is still reported as unknown.
    static const char* known[] = {"fill_rate",
                                  "load_latency",
                                  "failure_rate",
                                  "interstitial_countdown",
                                  "rewarded_countdown",
                                  "rewarded_close_grace",
                                  "reward_type",
                                  "reward_amount",
                                  "seed",
                                  "test_unit_ids"};
    for (const auto& [key, value] : root.items()) {
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            r.problem("/" + key + ": unknown setting");
    }

    auto ids = root.find("test_unit_ids");
    if (ids == root.end()) return;
    if (!ids->is_object()) {
        r.problem("/test_unit_ids: expected an object of ad-unit identifiers by format");
        return;
    }
    // These must not be empty because start_load fails every load whose ad-unit identifier is
    // empty.
    r.text(*ids, "/test_unit_ids/", "interstitial", true, s.test_interstitial_id);
    r.text(*ids, "/test_unit_ids/", "banner", true, s.test_banner_id);
    r.text(*ids, "/test_unit_ids/", "rewarded", true, s.test_rewarded_id);
    r.text(*ids, "/test_unit_ids/", "rewarded_interstitial", true, s.test_rewarded_interstitial_id);
    for (const auto& [key, value] : ids->items()) {
        if (key != "interstitial" && key != "banner" && key != "rewarded" && key != "rewarded_interstitial")
            r.problem("/test_unit_ids/" + key + ": unknown ad format");
    }
}

bool full_screen_pays(AdFormat f) {
    return f == AdFormat::Rewarded || f == AdFormat::RewardedInterstitial;
}

} // namespace

// Works from the file inwards: find, open, check depth, parse, then read the fields. A failure
// before the field stage returns the untouched defaults, while a problem with a single field
// affects that field alone.
HouseAdsSettings load_house_ads_settings(const std::string& data_dir, const std::string& config_dir) {
    HouseAdsSettings s;
    const std::string found = find_settings_file(kSettingsFileName, config_dir, data_dir, "");
    if (found.empty()) return s;
    const std::filesystem::path path = found;
    std::error_code ec;
    const std::string where = "ads: " + path.string() + ": ";

    std::ifstream in(path, std::ios::binary);
    // On some platforms a directory opens as a stream without error, hence the second test. The
    // error_code overload keeps that test from throwing.
    if (!in || std::filesystem::is_directory(path, ec)) {
        log_warning(where + "cannot be read; the house network uses its defaults");
        return s;
    }
    std::stringstream text;
    text << in.rdbuf();

    // The depth check works on the raw text and has to precede the parse, so a file it rejects
    // never becomes a JSON tree.
    if (const std::string deep = json_depth_error(text.str()); !deep.empty()) {
        log_warning(where + deep + "; the house network uses its defaults");
        return s;
    }
    json root;
    try {
        // parse_error derives from json::exception, so its handler has to come first for the byte
        // position to reach the log.
        root = json::parse(text.str());
    } catch (const json::parse_error& e) {
        log_warning(where + "not valid JSON (at byte " + std::to_string(e.byte) +
                    "); the house network uses its defaults");
        return s;
    } catch (const json::exception& e) {
        // A number too large for a double (1e999) is refused by the parser as out of range, not as syntax.
        log_warning(where + e.what() + "; the house network uses its defaults");
        return s;
    }
    if (!root.is_object()) {
        log_line(where + "expected a JSON object of settings; the house network uses its defaults");
        return s;
    }

    FieldReader reader(root);
    try {
        read_settings(root, s, reader);
    } catch (const std::exception& e) {
        log_warning(where + e.what() + "; the house network uses its defaults");
        // An exception may have left `s` partly filled, so a fresh object is returned to make the
        // log line's "defaults" true.
        return HouseAdsSettings{};
    }
    // All field problems are joined into one log line, separated by "; ", however many there are.
    if (!reader.problems().empty()) {
        std::string line = where;
        for (std::size_t i = 0; i < reader.problems().size(); ++i)
            line += (i ? "; " : "") + reader.problems()[i];
        log_line(line + " (defaults used for these)");
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------

struct HouseAds::State {
    // One unanswered load. Its outcome is already settled in start_load; only the answer waits.
    // The weak pointer lets a handle the game drops die in the meantime, and tick then discards
    // the answer.
    struct PendingLoad {
        std::weak_ptr<AdHandle> ad;
        // Only the network holds a rewarded interstitial until its load completes and hands it over.
        std::shared_ptr<AdHandle> owned;
        double remaining = 0; // seconds of real time until the answer
        std::string error;    // empty: the load fills
    };
    // The ad on show. `duration` stays as set at the start for view() to report, while `countdown`
    // and `grace` run down side by side and stop at 0.
    struct OnScreen {
        std::shared_ptr<AdHandle> ad; // kept alive while up, even if the game drops its handle
        double duration = 0;          // seconds
        double countdown = 0;         // seconds until an interstitial may be closed or a rewarded ad pays
        double grace = 0;             // rewarded: seconds until it may be left early
        bool earned = false;          // rewarded: the countdown ran out and the reward was reported
    };

    HouseAdsSettings settings;
    std::mt19937 random;
    std::vector<PendingLoad> pending;
    std::optional<OnScreen> current;
    // Filled by a banner's first load, so a banner that was never loaded is not listed. Entries
    // may be expired or destroyed, and each reader has to skip those.
    std::vector<std::weak_ptr<BannerView>> banners;
    bool close_when_finished = false;

    // 24 random bits in [0, 1): the same on every standard library, unlike the distributions.
    double draw() { return static_cast<double>(random() >> 8) / static_cast<double>(1u << 24); }
};

HouseAds::HouseAds(HouseAdsSettings settings) : state_(std::make_unique<State>()) {
    state_->settings = std::move(settings);
    // Seeds from the stored settings because the parameter has been moved from by now.
    state_->random.seed(state_->settings.seed);
}

// Defined here because State is complete only in this file, and destroying the unique_ptr needs
// the complete type.
HouseAds::~HouseAds() = default;

std::unique_ptr<HouseAds> make_house_ads(const std::string& data_dir, const std::string& config_dir) {
    return std::make_unique<HouseAds>(load_house_ads_settings(data_dir, config_dir));
}

const HouseAdsSettings& HouseAds::settings() const {
    return state_->settings;
}

// Restarts the draws for later loads only. Loads already pending keep the outcome they drew, and
// settings().seed still shows the configured seed.
void HouseAds::reseed(std::uint32_t seed) {
    state_->random.seed(seed);
}

void HouseAds::initialise(std::function<void()> on_done) {
    const auto& s = state_->settings;
    log_line("house ads: ready (fill rate " + format_number(s.fill_rate) + ", latency " +
             format_number(s.load_latency) + " s, failure rate " + format_number(s.failure_rate) + ")");
    // Posted, not called, so the callback runs on a later drain and never inside the caller's own
    // call to initialise.
    if (on_done) post_to_main(std::move(on_done));
}

std::string HouseAds::test_unit_id(AdFormat format) const {
    const auto& s = state_->settings;
    switch (format) {
    case AdFormat::Interstitial:
        return s.test_interstitial_id;
    case AdFormat::Banner:
        return s.test_banner_id;
    case AdFormat::Rewarded:
        return s.test_rewarded_id;
    case AdFormat::RewardedInterstitial:
        return s.test_rewarded_interstitial_id;
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

void HouseAds::start_load(const std::shared_ptr<AdHandle>& ad, const AdRequest& request) {
    (void)request; // house ads are not targeted, so consent extras change nothing here
    auto& st = *state_;
    // Both draws are made for every load so that one load's outcome never shifts the next one's.
    const double failure_draw = st.draw();
    const double fill_draw = st.draw();

    State::PendingLoad p;
    p.ad = ad;
    if (ad->format() == AdFormat::RewardedInterstitial) p.owned = ad;
    p.remaining = st.settings.load_latency;
    if (ad->unit_id().empty()) {
        p.error = "empty ad-unit identifier";
    } else if (failure_draw < st.settings.failure_rate) {
        p.error = "network error";
    } else if (fill_draw >= st.settings.fill_rate) {
        p.error = "no fill";
    }
    if (ad->format() == AdFormat::Banner) {
        auto banner = std::static_pointer_cast<BannerView>(ad);
        const AdSize size = banner->size();
        // Only custom sizes are checked, since a smart banner is legitimately 0x0 here. This
        // message replaces any error chosen above.
        if (size.kind == AdSize::Kind::Custom && (size.width <= 0 || size.height <= 0))
            p.error = "invalid banner size " + std::to_string(size.width) + "x" + std::to_string(size.height);
        // Gone banners leave the list here, where it grows, rather than in a walk every frame: every
        // reader of the list passes over them anyway.
        std::erase_if(st.banners, [](const std::weak_ptr<BannerView>& b) {
            auto v = b.lock();
            return !v || v->is_destroyed();
        });
        // A banner may be loaded again, and a second entry would make view() report it twice.
        bool listed = false;
        for (const auto& b : st.banners)
            listed = listed || b.lock() == banner;
        if (!listed) st.banners.push_back(banner);
    }
    st.pending.push_back(std::move(p));
    busy_ = true;
}

void HouseAds::tick(float real_seconds) {
    if (!busy_) return; // most frames: nothing loading, nothing on screen
    auto& st = *state_;
    // A negative step would lengthen the waits. A NaN would be worse: it would stick in
    // `remaining`, which would then never compare below the slack, and the load would never be
    // answered.
    const double dt = std::isfinite(real_seconds) && real_seconds > 0 ? real_seconds : 0.0;
    // Answer in the order the loads were made; answers post to the main queue, so nothing re-enters here.
    std::vector<State::PendingLoad> due;
    // A latency of 0.5 s with 0.1 s frames is answered on the fifth tick, where the slack absorbs
    // any tiny remainder. Moving the entry into `due` also keeps an owned rewarded interstitial
    // alive until its answer has been handed on.
    for (auto it = st.pending.begin(); it != st.pending.end();) {
        it->remaining -= dt;
        if (it->remaining <= kTimerSlackSeconds) {
            due.push_back(std::move(*it));
            it = st.pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due) {
        auto ad = p.ad.lock();
        if (!ad || ad->is_destroyed()) continue;
        if (p.error.empty())
            deliver_loaded(ad);
        else
            deliver_failed_to_load(ad, p.error);
    }

    if (st.current) {
        // This reference points into st.current, which take_down resets, so `c` must not be used
        // after that call.
        auto& c = *st.current;
        c.countdown = std::max(0.0, c.countdown - dt);
        c.grace = std::max(0.0, c.grace - dt);
        const bool over = c.countdown <= kTimerSlackSeconds;
        // The countdown stays at 0 while the ad waits to be closed, so without the `earned` test
        // the reward would be delivered again on every further frame.
        if (over && full_screen_pays(c.ad->format()) && !c.earned) {
            // Earned by watching to the end, and only then; the close that follows pays nothing more.
            c.earned = true;
            log_line("house ads: " + std::string(ad_format_name(c.ad->format())) + " '" + c.ad->unit_id() +
                     "' played to its end; reward earned");
            deliver_reward(c.ad, AdReward{st.settings.reward_type, st.settings.reward_amount});
        }
        // Comes after the reward step so that the reward is posted before closed, and so that
        // take_down sees `earned` set and does not log a forfeit.
        if (over && st.close_when_finished) take_down();
    }
    busy_ = !st.pending.empty() || st.current.has_value();
}

// One ad at a time: a second is refused until take_down has cleared the first. The timers are
// copied from the settings here, and an interstitial gets a grace of 0 because only its countdown
// matters.
std::optional<std::string> HouseAds::start_show(const std::shared_ptr<AdHandle>& ad) {
    auto& st = *state_;
    if (st.current) return "another ad is on screen";
    const bool pays = full_screen_pays(ad->format());
    const double countdown = pays ? st.settings.rewarded_countdown : st.settings.interstitial_countdown;
    st.current =
        State::OnScreen{ad, countdown, countdown, pays ? st.settings.rewarded_close_grace : 0.0, false};
    busy_ = true;
    log_line("house ads: showing " + std::string(ad_format_name(ad->format())) + " '" + ad->unit_id() + "'");
    // Posting order is the order the game sees: opening first, then paid.
    deliver_opening(ad);
    deliver_paid(ad, AdPaidValue{0, kPaidCurrency});
    return std::nullopt;
}

// Requires an ad on screen; callers check first. The handle is moved out before the reset because
// the state may hold the last reference, and it is still needed for the log line and the closed
// event. The screen is free at once, before any closed handler has run.
void HouseAds::take_down() {
    auto& st = *state_;
    auto ad = std::move(st.current->ad);
    const bool forfeited = full_screen_pays(ad->format()) && !st.current->earned;
    st.current.reset();
    if (forfeited)
        log_line("house ads: " + std::string(ad_format_name(ad->format())) + " '" + ad->unit_id() +
                 "' closed before its end; no reward");
    deliver_closed(ad);
}

bool HouseAds::close_current() {
    auto& st = *state_;
    if (!st.current) {
        log_line("house ads: close pressed with no ad on screen");
        return false;
    }
    const auto& c = *st.current;
    // With a 10 s countdown and 3 s grace, a rewarded ad refuses to close at 2 s, closes without
    // reward at 4 s and closes with it after 10 s. If the countdown is the shorter of the two,
    // `earned` opens the control before the grace has ended.
    const bool allowed = full_screen_pays(c.ad->format()) ? c.earned || c.grace <= kTimerSlackSeconds
                                                          : c.countdown <= kTimerSlackSeconds;
    if (!allowed) return false;
    take_down();
    return true;
}

// Unlike close_current, this ignores a rewarded ad's grace. An interstitial that is still counting
// down stays up and the result is false.
bool HouseAds::dismiss_current() {
    auto& st = *state_;
    if (!st.current) return false;
    if (!full_screen_pays(st.current->ad->format())) return close_current();
    take_down();
    return true;
}

// Takes effect at the next tick, which also removes an ad whose countdown had already ended.
void HouseAds::set_close_when_finished(bool on) {
    state_->close_when_finished = on;
}

void HouseAds::click_banner(std::uint64_t ad_id) {
    for (const auto& b : state_->banners) {
        auto v = b.lock();
        // Destroyed, unloaded and hidden banners cannot be tapped; their identifiers fall through
        // to the log line below.
        if (v && v->id() == ad_id && !v->is_destroyed() && v->is_loaded() && v->is_visible()) {
            deliver_opening(v);
            deliver_closed(v);
            return;
        }
    }
    log_line("house ads: tap on banner " + std::to_string(ad_id) + ", which is not on screen");
}

// Also sweeps out loads whose handle has expired. An ad on screen is left alone, and a destroyed
// banner stays listed until the next banner load prunes it.
void HouseAds::released(AdHandle& ad) {
    std::erase_if(state_->pending, [&](const State::PendingLoad& p) {
        auto v = p.ad.lock();
        return !v || v.get() == &ad;
    });
}

// Returns a copy with no handles in it, so the caller can keep it without prolonging an ad's life,
// but has to ask again to see changes.
HouseAdsView HouseAds::view() const {
    HouseAdsView v;
    if (const auto& c = state_->current) {
        v.current = HouseFullScreenAd{c->ad->id(),
                                      c->ad->format(),
                                      c->ad->unit_id(),
                                      static_cast<float>(c->duration),
                                      static_cast<float>(c->countdown),
                                      static_cast<float>(c->grace),
                                      c->earned};
    }
    for (const auto& b : state_->banners) {
        auto banner = b.lock();
        if (!banner || banner->is_destroyed()) continue;
        // Banners that are hidden or still loading are included with their flags;
        // HouseBanner::drawn() tells which ones to paint.
        v.banners.push_back(HouseBanner{banner->id(), banner->unit_id(), banner->size(), banner->position(),
                                        banner->is_loaded(), banner->is_visible()});
    }
    return v;
}

} // namespace eng
