/*
 * Fetches two JSON feeds of banner entries, chooses the banners and loads their pictures, which
 * views then read by an index from 1. start() lists the installed apps first, because both fetches
 * use that list to leave games out, and then starts the fetches as separate routines. Each parsed
 * feed is kept in memory, so a rerun or reset chooses again without another feed request. Both
 * sets share the picture caches in memory and on disk. A set's ready flag rises after its last
 * picture is settled, and a reset works only from that state.
 */
#include "crosspromo/IAS_Manager.h"

#include "crosspromo/JarLoader.h"
#include "crosspromo/ias_address.h"
#include "data/keys.h"
#include "platform/base/json_depth.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace fs = std::filesystem;

// Points to the manager that woke last; the banner views reach both sets through it.
eng::Handle<IAS_Manager> IAS_Manager::Instance;

namespace {

constexpr const char* kLogPrefix = "cross-promotion: ";

void log(const std::string& line) {
    eng::log_line(kLogPrefix + line);
}

float now() {
    return static_cast<float>(eng::world().time().real_time);
}

// Text made only of blanks comes back empty, since the second loop stops where the first one
// ended.
std::string trim(const std::string& s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t a = 0, b = s.size();
    while (a < b && space(s[a]))
        ++a;
    while (b > a && space(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::optional<eng::Json> parse_feed(const std::string& text, const std::string& label) {
    // Measured before parsing: the reader recurses once per level, so a hostile feed nested a hundred
    // thousand deep would otherwise overflow the stack.
    if (const std::string deep = eng::json_depth_error(text, IAS_Manager::kMaxFeedDepth); !deep.empty()) {
        log(label + ": " + deep + "; not a feed");
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad syntax gives a discarded value, which is tested
    // next.
    eng::Json doc = eng::Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        log(label + ": not valid JSON");
        return std::nullopt;
    }
    return doc;
}

// The three texts of an entry as the feed gives them, with the screen number and letter cut from
// the slot name.
struct Entry {
    std::string slotid, adurl, imgurl;
    int screen = 0;
    std::string letter;
};

// The three members of a feed entry and the screen digit of its slot name; false with the reason.
bool read_entry(const eng::Json& e, Entry& out, std::string& why) {
    if (!e.is_object()) {
        why = "not an object";
        return false;
    }
    // All three are checked before the reads below, because operator[] on a const object must not
    // be given a key that is absent.
    for (const char* key : {"slotid", "adurl", "imgurl"}) {
        const auto it = e.find(key);
        if (it == e.end() || !it->is_string()) {
            why = std::string("no text \"") + key + "\"";
            return false;
        }
    }
    out.slotid = e["slotid"].get<std::string>();
    out.adurl = e["adurl"].get<std::string>();
    out.imgurl = e["imgurl"].get<std::string>();
    // The length has to be tested before n - 2 is used, as an unsigned size would wrap round on a
    // shorter name.
    const std::size_t n = out.slotid.size();
    // Screens count from 1; a 0 would stand for no screen at all.
    if (n < 2 || out.slotid[n - 2] < '1' || out.slotid[n - 2] > '9') {
        why = "slot name \"" + ias::for_log(out.slotid) + "\" has no screen digit (1 to 9) before its last character";
        return false;
    }
    // For a slot named "2a" the digit gives '2' - '0' = 2 and the letter is "a".
    out.screen = out.slotid[n - 2] - '0';
    out.letter = out.slotid.substr(n - 1);
    return true;
}

// Written beside the target and renamed over it, so a reader never sees half a picture; the part
// name is unique, since both banner sets may write the same picture at once.
bool write_whole_file(const fs::path& path, const std::string& bytes, std::string& why) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    // A failure here is not looked at: opening the part file then fails as well and supplies the
    // reason.
    fs::create_directories(path.parent_path(), ec);
    const fs::path part = path.string() + "." + std::to_string(counter++) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        // The flush belongs to the test, because a buffered write can appear to succeed and fail
        // only when the bytes leave the buffer.
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            why = "cannot write " + part.string();
            // Closed first, since some systems do not remove a file that is still open.
            out.close();
            fs::remove(part, ec);
            return false;
        }
    }
    // The stream was closed at the end of the scope above, so the renamed file holds all its
    // bytes.
    fs::rename(part, path, ec);
    if (ec) {
        why = "cannot write " + path.string() + " (" + ec.message() + ")";
        fs::remove(part, ec);
        return false;
    }
    return true;
}

// An empty address means that no settings file gave one.
struct FeedSettings {
    std::string main, backscreen;
};

// One settings file over what is already known; a broken file is named once and left out.
void read_settings_file(const fs::path& path, bool must_exist, FeedSettings& into) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // The flag only decides whether a missing file is logged; either way the settings stay as
        // they were.
        if (must_exist) log(path.string() + ": missing; no default feed");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A file that could not be opened leaves the stream failed without having reached its end.
    if (!in && !in.eof()) {
        log(path.string() + ": cannot be read; its feed addresses are not used");
        return;
    }
    if (const std::string deep = eng::json_depth_error(text, IAS_Manager::kMaxFeedDepth); !deep.empty()) {
        log(path.string() + ": " + deep + "; its feed addresses are not used");
        return;
    }
    const eng::Json doc = eng::Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log(path.string() + ": not a JSON object; its feed addresses are not used");
        return;
    }
    // An absent key, or one that holds no text, leaves the field as it was, so one bad key does
    // not spoil the other.
    const auto take = [&](const char* key, std::string& field) {
        const auto it = doc.find(key);
        if (it == doc.end()) return;
        if (!it->is_string()) {
            log(path.string() + ": \"" + key + "\" is not a text; left out");
            return;
        }
        field = it->get<std::string>();
    };
    take("IAS_AdURL", into.main);
    take("IAS_AdURL_Backscreen", into.backscreen);
}

} // namespace

void IAS_Manager::describe(eng::Describe<IAS_Manager>& d) {
    d.field("BundleID", &IAS_Manager::BundleID)
        .field("includedScreenIDs", &IAS_Manager::includedScreenIDs)
        .field("IAS_AdURL", &IAS_Manager::IAS_AdURL)
        .field("IAS_AdURL_Backscreen", &IAS_Manager::IAS_AdURL_Backscreen)
        .field("isAd1", &IAS_Manager::isAd1)
        .field("isAd2", &IAS_Manager::isAd2)
        .field("isAd3", &IAS_Manager::isAd3)
        .field("isAd4", &IAS_Manager::isAd4)
        .field("isAd5", &IAS_Manager::isAd5)
        .field("Backscreen_AdLimit", &IAS_Manager::Backscreen_AdLimit)
        .field("UseCaching", &IAS_Manager::UseCaching)
        .field("transferTimeout", &IAS_Manager::transferTimeout)
        .field("connectTimeout", &IAS_Manager::connectTimeout)
        .op("ResetMainBanners", &IAS_Manager::ResetMainBanners)
        .op("ResetBackscreenBanners", &IAS_Manager::ResetBackscreenBanners)
        .op("ProcessRequest", &IAS_Manager::ProcessRequest);
}

// One picture shared by all blank places, built on the first call. Its four bytes per pixel are
// all zero, which makes it fully transparent.
IASPicture IAS_Manager::placeholder() {
    static const IASPicture blank = [] {
        auto p = std::make_shared<eng::Picture>();
        p->width = p->height = kPlaceholderSide;
        p->rgba.assign(static_cast<std::size_t>(kPlaceholderSide) * kPlaceholderSide * 4, 0);
        return p;
    }();
    return blank;
}

// Empty when there is no data folder; the picture step and the cleaning then leave the disk alone.
std::string IAS_Manager::cache_dir() const {
    const std::string& data = eng::world().config().data_dir;
    return data.empty() ? std::string() : (fs::path(data) / kCacheFolder).string();
}

void IAS_Manager::load_settings() {
    // MainFetch uses this name to keep the game from advertising itself.
    if (BundleID.empty()) BundleID = eng::world().app_identifier;
    FeedSettings defaults, player;
    read_settings_file(fs::path(eng::world().config().content_dir) / kDefaultSettingsFile, true, defaults);
    read_settings_file(fs::path(eng::world().config().data_dir) / kSettingsFile, false, player);
    // The player's file wins, then what the scene set, then the shipped default.
    if (!player.main.empty()) IAS_AdURL = player.main;
    if (!player.backscreen.empty()) IAS_AdURL_Backscreen = player.backscreen;
    if (IAS_AdURL.empty()) IAS_AdURL = defaults.main;
    if (IAS_AdURL_Backscreen.empty()) IAS_AdURL_Backscreen = defaults.backscreen;
    // Comes last, when the main address is settled: a backscreen set without an address of its own
    // uses the main feed.
    if (IAS_AdURL_Backscreen.empty()) IAS_AdURL_Backscreen = IAS_AdURL;
}

void IAS_Manager::awake() {
    Instance = handle<IAS_Manager>();
    load_settings();
}

void IAS_Manager::start() {
    UpdateInstalledPackages();
    start_routine(MainFetch({}));
    start_routine(BackscreenFetch(false));
}

void IAS_Manager::update() {
    // The key rebuilds the main set, and is ignored while a fetch is still filling it.
    if (eng::world().key_pressed("G")) ResetMainBanners();
    // Keys are noted before the frame's steps run, so resting until the next one misses none.
    rest_update();
    eng::world().wake_on_key(this);
}

void IAS_Manager::on_destroy() {
    // A newer manager may have taken Instance already, and the old one must not clear that.
    if (Instance.get() == this) Instance.reset();
}

// Timeouts are clamped in seconds and then turned into milliseconds: a connectTimeout of 0 becomes
// 0.1 s and is passed on as 100, one of 90 as 60000.
eng::WebRequestOptions IAS_Manager::limits(std::size_t max_bytes, bool picture) const {
    eng::WebRequestOptions o;
    o.limits.max_bytes = max_bytes;
    o.limits.connect_timeout_ms = static_cast<long>(std::clamp(connectTimeout, 0.1f, 60.0f) * 1000.0f);
    o.limits.total_timeout_ms = static_cast<long>(std::clamp(transferTimeout, 0.1f, 300.0f) * 1000.0f);
    o.picture = picture;
    return o;
}

// Returns an empty string for a refused address, on which the fetch ends and its set stays not
// ready.
std::string IAS_Manager::feed_address(const std::string& address, const char* which) const {
    std::string why;
    std::string url = ias::fetchable_address(address, eng::world().config().content_dir, why);
    if (url.empty())
        log(std::string(which) + " feed \"" + ias::for_log(address) + "\" refused: " + why + "; no " + which +
            " banners this run");
    return url;
}

// A game counts as installed when any listed name occurs anywhere in its store address; with an
// empty list no game does.
bool IAS_Manager::is_installed(const std::string& storeAddress) const {
    return std::any_of(_InstalledApps.begin(), _InstalledApps.end(),
                       [&](const std::string& name) { return contains(storeAddress, name); });
}

// Screens above 5 have no switch, so MainFetch does not write their rotation back.
bool IAS_Manager::rotation_stored(int screen) const {
    switch (screen) {
    case 1: return isAd1;
    case 2: return isAd2;
    case 3: return isAd3;
    case 4: return isAd4;
    case 5: return isAd5;
    default: return false;
    }
}

// Builds the list anew from one answer per package prefix, each a row of names with a comma after
// every name.
void IAS_Manager::UpdateInstalledPackages() {
    _InstalledApps.clear();
    std::vector<std::string> answers;
    for (const char* prefix : kPackagePrefixes)
        answers.push_back(trim(JarLoader::GetPackageList(prefix)));
    // With no answer at all the list stays empty, and every game can be shown.
    if (std::all_of(answers.begin(), answers.end(), [](const std::string& a) { return a.empty(); })) return;
    for (std::string& answer : answers) {
        if (answer.empty()) continue;
        answer.pop_back(); // the separator after the last name
        std::size_t pieces = 0;
        // For "a,b", the first round takes "a" and moves to 2; the second finds no further comma,
        // so the minimum gives the end, 3, takes "b" and moves to 4, which ends the loop.
        for (std::size_t at = 0; at <= answer.size();) {
            const std::size_t comma = std::min(answer.find(',', at), answer.size());
            // A blank name would be found in every store address and hide every banner.
            if (std::string name = trim(answer.substr(at, comma - at)); !name.empty()) {
                _InstalledApps.push_back(std::move(name));
                ++pieces;
            }
            at = comma + 1;
        }
        // Reached without a name when the answer held nothing but separators and blanks.
        if (pieces == 0) eng::log_line("Installed package array length was 0");
    }
}

// Does nothing until the set is ready, because a running fetch appends to these same lists and a
// second one would mix its banners in. It also means that a set whose fetch gave up stays empty
// for the run.
void IAS_Manager::ResetMainBanners() {
    if (!_Main_IASReady) return;
    _Main_IASReady = false;
    Main_BannerURLs.clear();
    Main_BannerImageURLs.clear();
    Main_BannerTextures.clear();
    start_routine(MainFetch({}));
}

// Guarded in the same way as the main set; the new fetch draws a new order from the feed already
// held.
void IAS_Manager::ResetBackscreenBanners() {
    if (!_Backscreen_IASReady) return;
    _Backscreen_IASReady = false;
    Backscreen_BannerURLs.clear();
    Backscreen_BannerImageURLs.clear();
    Backscreen_BannerTextures.clear();
    start_routine(BackscreenFetch(false));
}

std::string IAS_Manager::GetAdURL(int bannerIndex, bool isBackscreen) const {
    eng::log_line("BannerIndex>>>>>>>>>>>" + std::to_string(bannerIndex));
    const auto& urls = isBackscreen ? Backscreen_BannerURLs : Main_BannerURLs;
    // The test against 1 comes first, so the cast to an unsigned type never meets a negative
    // number.
    if (bannerIndex < 1 || static_cast<std::size_t>(bannerIndex) > urls.size()) return "";
    return urls[static_cast<std::size_t>(bannerIndex) - 1];
}

// Returns null for an index outside the set, on which a view stops asking until the set is
// rebuilt.
IASPicture IAS_Manager::GetAdTexture(int bannerIndex, bool isBackscreen) const {
    eng::log_line("GetAdTexture requested! bannerIndex:" + std::to_string(bannerIndex) +
                  ", isBackscreen:" + (isBackscreen ? "True" : "False"));
    eng::log_line("COUNT IS>>>>>>>>>>>>>>" + std::to_string(Backscreen_BannerTextures.size()));
    const auto& pictures = isBackscreen ? Backscreen_BannerTextures : Main_BannerTextures;
    if (bannerIndex < 1 || static_cast<std::size_t>(bannerIndex) > pictures.size()) return nullptr;
    return pictures[static_cast<std::size_t>(bannerIndex) - 1];
}

// Sends a request for its effect alone, after the same address check the feeds go through.
void IAS_Manager::ProcessRequest(std::string URL) {
    std::string why;
    const std::string url = ias::fetchable_address(URL, eng::world().config().content_dir, why);
    if (url.empty()) {
        log("request \"" + ias::for_log(URL) + "\" refused: " + why);
        return;
    }
    start_routine(DiscardAnswer(eng::web_request(url, limits(kMaxFeedBytes, false))));
}

// Waits for the request to end and drops the answer, including any error in it.
eng::Routine IAS_Manager::DiscardAnswer(eng::Async<eng::WebResponse> request) {
    co_await request;
}

// Runs at the end of each fetch. Cleaning waits for both sets, so that cached files either of them
// uses have had their time renewed and do not count as old.
void IAS_Manager::OnIASComplete() {
    UpdateInstalledPackages();
    if (_Main_IASReady && _Backscreen_IASReady && !CacheCleanedThisSession) CleanOldCacheData();
}

// Any difference in the stamp counts, not only a later one: a picture held with stamp 5 is fetched
// again for 6 and also for 4.
bool IAS_Manager::NeedToDownload(const std::string& URL, std::int32_t TimeStamp) const {
    const auto it = CachedURLs.find(URL);
    return it == CachedURLs.end() || it->second != TimeStamp;
}

// Both maps have to be written together: NeedToDownload answers from CachedURLs, and PictureStep
// then takes the picture from CachedTextures without a further check.
void IAS_Manager::SetCachedTexture(const std::string& URL, std::int32_t TimeStamp, IASPicture DLTexture) {
    CachedTextures[URL] = std::move(DLTexture);
    CachedURLs[URL] = TimeStamp;
}

void IAS_Manager::CleanOldCacheData() {
    // Set before the early returns, so a missing folder is not tried again in this session.
    CacheCleanedThisSession = true;
    const std::string dir = cache_dir();
    if (dir.empty()) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return; // no cache folder yet: nothing to clean
    // The age is taken from the last write time. PictureStep renews it whenever it uses the file,
    // so this measures the time since the last use.
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::seconds(kCacheKeepSeconds);
    int removed = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        // A separate code for the file at hand, so trouble with one file skips only that file,
        // while an error in `ec` ends the walk.
        std::error_code e;
        // Only plain files of the cache itself; a link is never followed out of the folder.
        if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
        const auto written = it->last_write_time(e);
        if (e || written > cutoff) continue;
        if (fs::remove(it->path(), e)) ++removed;
    }
    if (removed > 0) log("removed " + std::to_string(removed) + " cached pictures unused for 30 days");
}

// Groups the feed's entries by screen and then picks one banner for each. A first run gets an
// empty argument. If it leaves some screen without candidates, it starts a second run with one
// flag per screen, and a flagged screen then accepts installed games as well.
eng::Routine IAS_Manager::MainFetch(std::vector<bool> SkipInstalledCheck) {
    const bool rerun = !SkipInstalledCheck.empty();
    if (MainRootNode.is_null()) {
        const std::string url = feed_address(IAS_AdURL, "main");
        if (url.empty()) co_return;
        const eng::WebResponse answer = co_await eng::web_request(url, limits(kMaxFeedBytes, false));
        const std::string label = "main feed " + ias::for_log(IAS_AdURL);
        if (!answer.error.empty()) {
            log(label + ": " + answer.error + "; no main banners this run");
            co_return;
        }
        const std::optional<eng::Json> doc = parse_feed(answer.bytes, label);
        if (!doc) co_return;
        // Processed from the last entry to the first, in this fetch and every later one of the run.
        eng::Json reversed = eng::Json::object();
        // Starts as an empty array, so a feed without slots still leads to a ready set, only with
        // no banners in it.
        reversed["slots"] = eng::Json::array();
        if (doc->is_object() && doc->contains("slots") && (*doc)["slots"].is_array()) {
            const eng::Json& slots = (*doc)["slots"];
            for (auto it = slots.rbegin(); it != slots.rend(); ++it)
                reversed["slots"].push_back(*it);
        } else {
            log(label + ": no \"slots\" array; the main set is empty");
        }
        MainRootNode = std::move(reversed);
    }
    const eng::Json slots = MainRootNode["slots"];

    std::vector<Entry> entries;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Entry e;
        std::string why;
        if (!read_entry(slots[i], e, why)) {
            // The entries stand in reverse, so the place in the feed is counted from the end: of 4
            // entries, i = 0 is the feed's entry 3.
            log("main feed entry " + std::to_string(slots.size() - 1 - i) + ": " + why + "; no main banners this run");
            co_return;
        }
        entries.push_back(std::move(e));
    }
    // The order of the tests matters. The game's own address is refused first, even on a flagged
    // screen; a flag lifts only the installed check.
    const auto taken = [&](const Entry& e) {
        if (!BundleID.empty() && contains(e.adurl, BundleID)) return false;
        const auto s = static_cast<std::size_t>(e.screen - 1);
        if (rerun && s < SkipInstalledCheck.size() && SkipInstalledCheck[s]) return true;
        return !is_installed(e.adurl);
    };

    // First pass: the candidates of each screen.
    std::vector<IAS_Grouping> groupings;
    int previous = 0;
    for (const Entry& e : entries) {
        // A new screen must be one above the number of groups so far: 1, 1, 2 passes, and another
        // 1 after it is refused because 3 is due. This is the reversed order, so the feed itself
        // lists its highest screen first.
        if (e.screen != previous) {
            if (e.screen != static_cast<int>(groupings.size()) + 1) {
                log("main feed: screen " + std::to_string(e.screen) + " (slot \"" + ias::for_log(e.slotid) +
                    "\") after screen " + std::to_string(previous) +
                    "; screens must stand together as 1, 2, 3 ...; no main banners this run");
                co_return;
            }
            groupings.emplace_back();
            groupings[static_cast<std::size_t>(e.screen - 1)].ScreenID = e.screen;
            previous = e.screen;
        }
        if (taken(e)) groupings[static_cast<std::size_t>(e.screen - 1)].SlotIDs.push_back(e.letter);
    }

    bool any_empty = false;
    for (const IAS_Grouping& g : groupings) {
        // On a rerun these flags land behind the ones handed in, so taken() still reads the
        // earlier flags at screen - 1.
        SkipInstalledCheck.push_back(g.SlotIDs.empty());
        if (g.SlotIDs.empty()) {
            eng::log_line("All games in slot installed (Main) Screen ID: " + std::to_string(g.ScreenID));
            any_empty = true;
        }
    }
    // One rerun is the limit, since a further one would choose the same. No banner list has been
    // touched yet, so the new routine starts from the same state.
    if (any_empty && !rerun) {
        start_routine(MainFetch(SkipInstalledCheck));
        co_return;
    }

    // Second pass: each screen's rotation picks its banner among the candidates.
    std::vector<const Entry*> chosen(groupings.size(), nullptr);
    int current = 0;
    std::int64_t rotation = 0, number = 0;
    for (const Entry& e : entries) {
        // The same test as in the first pass, so `number` counts exactly the candidates in SlotIDs
        // and is sure to meet `rotation`, which is below their count.
        if (!taken(e)) continue;
        if (e.screen != current) {
            current = e.screen;
            number = 0;
            const std::string key = keys::ias_slot_key(e.screen - 1);
            const std::int64_t stored = eng::world().prefs().get_int(key, 0);
            const auto count = static_cast<std::int64_t>(groupings[static_cast<std::size_t>(e.screen - 1)].SlotIDs.size());
            // With 3 candidates a stored 0 gives 1, a 1 gives 2, and a 2 goes back to 0. With
            // nothing stored the default 0 therefore picks the second candidate first. A negative
            // value gives 0, and 64 bits keep the addition from overflowing.
            rotation = stored + 1 >= count ? 0 : std::max<std::int64_t>(0, stored + 1);
            if (rotation_stored(e.screen)) eng::world().prefs().set_int(key, static_cast<int>(rotation));
        }
        // Points into `entries`, which must not grow or shrink from here until the addresses are
        // copied out.
        if (number == rotation) chosen[static_cast<std::size_t>(e.screen - 1)] = &e;
        ++number;
    }
    // A screen left without any candidate (its only entries advertise this game) keeps an empty place,
    // so the later screens' banners stay at their screen numbers.
    for (const auto& c : chosen) {
        Main_BannerURLs.push_back(c ? c->adurl : std::string());
        Main_BannerImageURLs.push_back(c ? c->imgurl : std::string());
    }

    for (std::size_t i = 0; i < Main_BannerImageURLs.size(); ++i) {
        // Every screen gets its place before any download, so pictures and addresses keep the same
        // index even if the picture is skipped or fails.
        Main_BannerTextures.push_back(placeholder());
        const int screen = static_cast<int>(i) + 1;
        // An empty list of screens means that all of them get pictures.
        if (!includedScreenIDs.empty() &&
            std::find(includedScreenIDs.begin(), includedScreenIDs.end(), screen) == includedScreenIDs.end())
            continue;
        if (Main_BannerImageURLs[i].empty()) continue;
        eng::Async<IASPicture> picture;
        start_routine(PictureStep(Main_BannerImageURLs[i], false, picture));
        const IASPicture got = co_await picture;
        if (got) Main_BannerTextures[i] = got;
    }
    co_await eng::end_of_frame();
    _Main_IASReady = true;
    // Views compare this time with their own last refresh to notice that the set is new.
    _MainLastUpdated = now();
    OnIASComplete();
}

// Takes games in feed order, each one once, and shuffles them. If leaving out the installed ones
// yields too few, it runs once more without that check.
eng::Routine IAS_Manager::BackscreenFetch(bool SkipInstalledCheck) {
    if (BackscreenRootNode.is_null()) {
        const std::string url = feed_address(IAS_AdURL_Backscreen, "backscreen");
        if (url.empty()) co_return;
        const eng::WebResponse answer = co_await eng::web_request(url, limits(kMaxFeedBytes, false));
        const std::string label = "backscreen feed " + ias::for_log(IAS_AdURL_Backscreen);
        if (!answer.error.empty()) {
            log(label + ": " + answer.error + "; no backscreen banners this run");
            co_return;
        }
        const std::optional<eng::Json> doc = parse_feed(answer.bytes, label);
        if (!doc) co_return;
        eng::Json node = eng::Json::object();
        node["slots"] = eng::Json::array();
        if (doc->is_object() && doc->contains("slots") && (*doc)["slots"].is_array())
            node["slots"] = (*doc)["slots"];
        else
            log(label + ": no \"slots\" array; no backscreen banners");
        BackscreenRootNode = std::move(node);
    }
    const eng::Json slots = BackscreenRootNode["slots"];

    for (std::size_t i = 0; i < slots.size(); ++i) {
        Entry e;
        std::string why;
        if (!read_entry(slots[i], e, why)) {
            log("backscreen feed entry " + std::to_string(i) + ": " + why + "; no backscreen banners this run");
            co_return;
        }
        eng::log_line(std::to_string(e.screen));
        bool rejected = !SkipInstalledCheck && is_installed(e.adurl);
        for (std::size_t k = 0; !rejected && k < Backscreen_BannerURLs.size(); ++k) {
            // The store identifier of an accepted game: after its first "=", up to the next one.
            const std::string& accepted = Backscreen_BannerURLs[k];
            const std::size_t eq = accepted.find('=');
            if (eq == std::string::npos) {
                log("backscreen feed: store address \"" + ias::for_log(accepted) +
                    "\" has no \"=\" before its identifier; no backscreen banners this run");
                co_return;
            }
            const std::size_t next = accepted.find('=', eq + 1);
            const std::string id =
                accepted.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
            // An address that holds an accepted identifier anywhere counts as the same game: once
            // "x?id=abc" is in, "y?id=abc" is left out.
            rejected = contains(e.adurl, id);
        }
        if (rejected) continue;
        Backscreen_BannerURLs.push_back(e.adurl);
        Backscreen_BannerImageURLs.push_back(e.imgurl);
    }

    // Raised to at least 0 before the cast, since a negative limit would turn into a huge unsigned
    // number.
    const auto limit = static_cast<std::size_t>(std::max(0, Backscreen_AdLimit));
    // The lists are kept for the second run, which adds to them. With 4 wanted and 3 found, those
    // 3 are passed over as repeats and installed games fill up the set.
    if (!SkipInstalledCheck && Backscreen_BannerURLs.size() < limit) {
        start_routine(BackscreenFetch(true));
        co_return;
    }
    const int count = static_cast<int>(Backscreen_BannerURLs.size());
    eng::Random& random = eng::world().random_stream(kRandomStream);
    // Each place k swaps with one drawn from k to the end, so a place already settled is not moved
    // again. Both lists swap alike to keep each picture with its store address.
    for (int k = 0; k < count; ++k) {
        const int j = random.range_inclusive(k, count - 1);
        std::swap(Backscreen_BannerURLs[static_cast<std::size_t>(k)], Backscreen_BannerURLs[static_cast<std::size_t>(j)]);
        std::swap(Backscreen_BannerImageURLs[static_cast<std::size_t>(k)],
                  Backscreen_BannerImageURLs[static_cast<std::size_t>(j)]);
    }

    // Only this many places get pictures, though the address lists may be longer.
    const std::size_t shown = std::min(limit, Backscreen_BannerImageURLs.size());
    for (std::size_t i = 0; i < shown; ++i) {
        eng::Async<IASPicture> picture;
        start_routine(PictureStep(Backscreen_BannerImageURLs[i], true, picture));
        const IASPicture got = co_await picture;
        // A failed picture keeps a blank place, so the views' indexes still match the addresses.
        Backscreen_BannerTextures.push_back(got ? got : placeholder());
        eng::log_line("test>>>>>>" + std::to_string(Backscreen_BannerTextures.size()));
    }
    co_await eng::end_of_frame();
    // Only the second run can still be short here, because a first run this short has handed over
    // above.
    if (Backscreen_BannerURLs.size() < limit) {
        log("only " + std::to_string(Backscreen_BannerURLs.size()) + " backscreen banners in the feed, " +
            std::to_string(limit) + " needed; the backscreen set stays not ready");
        co_return;
    }
    _Backscreen_IASReady = true;
    _BackscreenLastUpdated = now();
    OnIASComplete();
}

// Looks for one picture in memory, then on disk, then at its address, and resolves `done` with it
// or with null. Every way out has to resolve `done`, or the fetch waiting on it would never go on.
eng::Routine IAS_Manager::PictureStep(std::string imageAddress, bool backscreen, eng::Async<IASPicture> done) {
    const ias::ImageAddress parts = ias::split_image_address(imageAddress);
    if (!NeedToDownload(parts.base, parts.stamp)) {
        done.resolve(CachedTextures[parts.base]);
        co_return;
    }
    std::string why;
    const std::string remote = ias::fetchable_address(imageAddress, eng::world().config().content_dir, why);
    if (remote.empty()) {
        log("picture \"" + ias::for_log(imageAddress) + "\" refused: " + why + "; the banner stays blank");
        done.resolve(nullptr);
        co_return;
    }
    const std::string dir = cache_dir();
    const std::string file_name = ias::device_file_name(parts.base, parts.stamp);
    const fs::path LocalName = fs::path(dir.empty() ? "." : dir) / file_name;
    // Without a cache folder LocalName is only a name: this flag keeps the file from being read or
    // written.
    bool file_unusable = dir.empty();
    // Goes round again only when the cached file fails; the next round then finds no usable file
    // and downloads the picture.
    while (true) {
        bool NeedToRewrite = false;
        std::error_code ec;
        const bool FileExists = !file_unusable && fs::is_regular_file(LocalName, ec);
        if (backscreen) {
            const std::string full = fs::path(parts.base).filename().string();
            eng::log_line("Filename: " + ias::for_log(fs::path(full).stem().string()));
            eng::log_line("Filetype: " + ias::for_log(fs::path(full).extension().string()));
            eng::log_line("FullFilename: " + ias::for_log(full));
            eng::log_line("LocalName: " + LocalName.string());
        }
        eng::Async<eng::WebResponse> request;
        // With UseCaching off the file is not read, yet the download is still written over it.
        if (FileExists && UseCaching) {
            request = eng::web_request(eng::file_url(LocalName.string()), limits(kMaxPictureBytes, true));
        } else {
            request = eng::web_request(remote, limits(kMaxPictureBytes, true));
            NeedToRewrite = true;
        }
        const eng::WebResponse answer = co_await request;
        // NeedToRewrite is false only for an answer that came from the cached file, so a failed
        // download does not take this branch.
        if (!answer.error.empty() && !NeedToRewrite) {
            log("cached picture " + file_name + " cannot be used (" + answer.error + "); downloading it again");
            fs::remove(LocalName, ec);
            // A file that cannot be removed is not read again, or this would go round for ever.
            if (ec || fs::exists(LocalName, ec)) file_unusable = true;
            continue;
        }
        if (!answer.error.empty()) {
            // Neither written nor used: the banner keeps its placeholder and the next fetch tries again.
            log("picture " + ias::for_log(imageAddress) + ": " + answer.error + "; the banner stays blank");
            done.resolve(nullptr);
            co_return;
        }
        if (NeedToRewrite && !file_unusable) {
            // A failed write is only logged, as the picture itself is at hand and is used all the
            // same.
            if (!write_whole_file(LocalName, answer.bytes, why)) log("picture cache: " + why);
        } else if (FileExists) {
            // Marks the file as used now, which is what the cleaning goes by.
            fs::last_write_time(LocalName, fs::file_time_type::clock::now(), ec); // a failure is of no matter
        }
        // Done whether or not the disk write worked, so a later fetch of this run finds the
        // picture in memory under the same stamp.
        SetCachedTexture(parts.base, parts.stamp, answer.picture);
        done.resolve(answer.picture);
        co_return;
    }
}
