#include "platform/prefs/prefs.h"

#include "platform/base/log.h"
#include "platform/prefs/prefs_db.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace eng {

using prefs_detail::OpenResult;
using prefs_detail::OpenStatus;
using prefs_detail::PrefsDb;
using prefs_detail::PrefValue;
using prefs_detail::ValueMap;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAsideMarker = ".corrupt-";
constexpr std::string_view kWalSuffix = "-wal";
constexpr std::string_view kShmSuffix = "-shm";
// Saves attempted when the store closes while commits keep failing, before the values are given up.
constexpr int kCloseAttempts = 3;
// While the game is writing, the writer looks for a new batch this often instead of being woken: waking a
// sleeping thread costs the main thread several microseconds (a cross-core interrupt), a look costs it
// nothing. Short against the durability bound, so a batch waits at most this long before its commit starts.
constexpr auto kLookInterval = std::chrono::milliseconds(2);
// After this long without a batch the writer sleeps until woken, so an idle game causes no wake-ups.
constexpr auto kStayAlertFor = std::chrono::seconds(1);

// Whether values reach the store file, as the player is told it.
struct SaveHealth {
    std::string reason;             // empty while saving works
    std::uint32_t times_failed = 0; // how often saving has stopped working this session
};

void put(ValueMap& map, std::string_view key, PrefValue value) {
    if (auto it = map.find(key); it != map.end())
        it->second = std::move(value);
    else
        map.emplace(std::string(key), std::move(value));
}

template <class T> const T* find_as(const ValueMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : std::get_if<T>(&it->second);
}

// Newer writes win: rows that failed to commit go back only where nothing was written since.
void take_back(ValueMap& pending, ValueMap& failed) {
    pending.merge(failed);
    failed.clear();
}

bool exists_at(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

struct MovedAside {
    std::string to;    // empty when the move failed
    std::string error; // why it failed
};

// Moves the store and its companion files out of the way under one dated name that nothing uses yet, so an
// earlier moved-aside store is never overwritten.
MovedAside move_aside(const std::string& path) {
    const std::string base = path + std::string(kAsideMarker) + time_stamp();
    std::string target = base;
    for (int n = 2; exists_at(target) || exists_at(target + std::string(kWalSuffix)) ||
                    exists_at(target + std::string(kShmSuffix));
         ++n)
        target = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) return {{}, ec.message()};
    for (std::string_view suffix : {kWalSuffix, kShmSuffix}) {
        const std::string from = path + std::string(suffix);
        if (exists_at(from)) fs::rename(from, target + std::string(suffix), ec);
    }
    return {target, {}};
}

bool can_access(const std::string& path, int mode) {
    return ::access(path.c_str(), mode) == 0;
}

// The words for the player of the SQLite failures that need no look at the file; empty for the others.
std::string why_from_code(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the save file is locked by another program";
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_NOMEM:
        return "out of memory";
    default:
        return {};
    }
}

// The reason shown to the player, in a few plain words: what stops the store from saving.
std::string why_not_saved(const std::string& path, const OpenResult& opened) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (fs::is_directory(status)) return "a folder is where the save file should be";
    if (std::string why = why_from_code(opened.code); !why.empty()) return why;
    if (fs::exists(status)) {
        if (!can_access(path, R_OK)) return "permission denied (" + path + ")";
        if (!can_access(path, W_OK)) return "the save file is read-only (" + path + ")";
    }
    if (!can_access(folder, W_OK | X_OK)) return "the save folder is read-only (" + folder + ")";
    if ((opened.code & 0xff) == SQLITE_IOERR) return "the disk reported an error";
    return opened.error;
}

// The same for a commit that fails once the session is under way: the system's own reason first where
// SQLite passes one on, since "the disk reported an error" alone does not tell the player what to do.
std::string why_not_saved(const std::string& path, const prefs_detail::WriteResult& written) {
    switch (written.system_errno) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the save file has reached the largest size allowed (" + path + ")";
    case EROFS:
        return "the disk has become read-only";
    case EACCES:
    case EPERM:
        return "permission denied (" + path + ")";
    default:
        break;
    }
    if (std::string why = why_from_code(written.code); !why.empty()) return why;
    switch (written.code & 0xff) {
    case SQLITE_READONLY:
        return "the save file is read-only (" + path + ")";
    case SQLITE_IOERR:
        return "the disk reported an error";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "the save file has been damaged";
    default:
        return written.error;
    }
}

OpenResult try_open(PrefsDb& db, const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        // Somebody's folder, not a damaged store: it is not ours to move.
        OpenResult result;
        result.status = OpenStatus::Unavailable;
        result.error = "a directory is in its place";
        return result;
    }
    OpenResult result = db.open(path);
    // Nothing there to move aside: the place itself is unusable (a missing or read-only folder).
    if (result.status == OpenStatus::Broken && !exists_at(path)) result.status = OpenStatus::Unavailable;
    return result;
}

// Commits batches on its own thread. The main thread hands over what was written since the last hand-over
// at the end of a frame, but only when the writer is free: while a commit (and its fsync) is still running
// the writes wait in memory for a later frame, so a frame never waits on the disk. The writer holds the
// lock only to take a batch and to say it is done, never across the commit. A write is thus durable
// within at most two commits and two frames of being made (see kDurableWithin in prefs.h).
// Only a sleeping writer is woken by the main thread; an alert one finds the batch at its next look.
// Whether commits are failing reaches the main thread at the same hand-overs, for the player's notice.
class Writer {
public:
    Writer(std::unique_ptr<PrefsDb> db, std::string path)
        : db_(std::move(db)), path_(std::move(path)), thread_([this] { run(); }) {}

    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Hands over `pending` (left empty) unless a batch is still in flight, in which case `pending` stays
    // as it is for a later call. Rows of a failed commit come back into `pending` first. Never waits for
    // the disk. `health` gets how saving went up to the last finished commit.
    void hand_over(ValueMap& pending, SaveHealth& health) {
        std::unique_lock lock(mutex_);
        pass_on(health);
        if (in_flight_) return;
        take_back_failed(pending);
        if (pending.empty()) return;
        batch_.swap(pending);
        in_flight_ = true;
        const bool wake = asleep_;
        lock.unlock();
        if (wake) wake_.notify_one();
    }

    // Waits for the batch in flight; false (its rows back in `pending`) if it could not be committed.
    bool settle(ValueMap& pending, SaveHealth& health) {
        std::unique_lock lock(mutex_);
        const bool ok = wait_idle(lock, pending);
        pass_on(health);
        return ok;
    }

    const std::string& path() const { return path_; }

private:
    bool wait_idle(std::unique_lock<std::mutex>& lock, ValueMap& pending) {
        if (in_flight_) {
            // About to wait anyway: do not also wait for the writer's next look.
            wake_.notify_one();
            done_.wait(lock, [this] { return !in_flight_; });
        }
        return take_back_failed(pending);
    }

    // With the lock held. Copies only on a change: this runs at every frame's end.
    void pass_on(SaveHealth& health) const {
        if (health.times_failed != health_.times_failed || health.reason != health_.reason) health = health_;
    }

    // With the lock held: false (the failed batch's rows back in `pending`) if the last commit failed.
    bool take_back_failed(ValueMap& pending) {
        if (!last_failed_) return true;
        take_back(pending, batch_);
        last_failed_ = false;
        return false;
    }

    void run() {
        std::unique_lock lock(mutex_);
        auto has_work = [this] { return in_flight_ || stop_; };
        auto last_batch = std::chrono::steady_clock::now();
        for (;;) {
            if (std::chrono::steady_clock::now() - last_batch < kStayAlertFor) {
                wake_.wait_for(lock, kLookInterval, has_work);
            } else {
                asleep_ = true;
                wake_.wait(lock, has_work);
                asleep_ = false;
            }
            if (!in_flight_) {
                if (stop_) return;
                continue;
            }
            // The main thread does not touch the batch while it is in flight.
            lock.unlock();
            const prefs_detail::WriteResult result = db_->write(batch_);
            const std::string why = result.ok ? std::string() : why_not_saved(path_, result);
            report(result, why, batch_.size());
            lock.lock();
            if (!result.ok && health_.reason.empty()) ++health_.times_failed;
            health_.reason = why;
            last_batch = std::chrono::steady_clock::now();
            if (result.ok) batch_.clear();
            last_failed_ = !result.ok;
            in_flight_ = false;
            done_.notify_all();
        }
    }

    // One line when saving starts failing and one when it works again, not one per frame.
    void report(const prefs_detail::WriteResult& result, const std::string& why, std::size_t rows) {
        if (!result.ok && !failing_)
            log_warning("prefs: cannot save " + std::to_string(rows) + " value(s) to " + path_ + " (" +
                        result.error + "; " + why + "); keeping them in memory and retrying every frame");
        else if (result.ok && failing_)
            log_line("prefs: saving to " + path_ + " works again");
        failing_ = !result.ok;
    }

    std::unique_ptr<PrefsDb> db_;
    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    ValueMap batch_; // guarded by mutex_ unless in flight
    bool in_flight_ = false;
    bool last_failed_ = false;
    bool stop_ = false;
    bool asleep_ = false;  // waiting without looks, so a new batch needs a wake-up call
    SaveHealth health_;    // as of the last finished commit
    bool failing_ = false; // writer thread only
    std::thread thread_;   // last: starts once everything above exists
};

} // namespace

namespace {
// Every store's stamp comes from this one count, so no two states of any two stores share a stamp.
std::atomic<std::uint64_t> g_stamps{0};
} // namespace

struct PrefStore::State {
    std::string path;
    ValueMap values;                // what every read sees, main thread only
    ValueMap pending;               // written since the last hand-over, main thread only
    std::unique_ptr<Writer> writer; // none when the store lives in memory only
    // Why this session's progress is not being saved right now, as the writer last reported it, or for
    // good when a store opened from a file keeps the session in memory.
    SaveHealth health;
};

PrefStore::PrefStore(std::unique_ptr<State> state) : state_(std::move(state)), stamp_(++g_stamps) {}

std::unique_ptr<PrefStore> PrefStore::in_memory() {
    return std::unique_ptr<PrefStore>(new PrefStore(std::make_unique<State>()));
}

std::unique_ptr<PrefStore> PrefStore::open(const std::string& file_path) {
    auto state = std::make_unique<State>();
    state->path = file_path;
    auto memory_only = [&state] { return std::unique_ptr<PrefStore>(new PrefStore(std::move(state))); };

    std::error_code ec;
    const fs::path folder = fs::path(file_path).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec); // a failure shows up as an open failure below

    auto db = std::make_unique<PrefsDb>();
    OpenResult opened = try_open(*db, file_path);
    if (opened.status == OpenStatus::Broken) {
        const MovedAside moved = move_aside(file_path);
        if (moved.to.empty()) {
            log_warning("prefs: " + file_path + " cannot be used (" + opened.error + ") nor moved aside (" +
                        moved.error + "); this session's values are kept in memory only");
            state->health = {"the save file is damaged and cannot be moved aside (" + moved.error + ")", 1};
            return memory_only();
        }
        log_warning("prefs: " + file_path + " cannot be used (" + opened.error + "); moved it aside to " +
                    moved.to + " and started a fresh store");
        opened = try_open(*db, file_path);
    }
    if (opened.status != OpenStatus::Ok) {
        // The file stays exactly as it is: the next launch, with the lock gone or the permission back,
        // finds every value. This session starts from whatever can be read of it.
        // Not while another program holds it: it may be halfway through writing.
        const int primary = opened.code & 0xff;
        const bool held = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        state->values = opened.read_only ? std::move(opened.values)
                        : held           ? ValueMap()
                                         : PrefsDb::read_values(file_path);
        state->health = {why_not_saved(file_path, opened), 1};
        log_warning("prefs: cannot save to " + file_path + " (" + opened.error + "; " + state->health.reason +
                    "); this session's values are kept in memory only and the file is left as it is" +
                    (state->values.empty()
                         ? ""
                         : ", starting from its " + std::to_string(state->values.size()) + " value(s)"));
        return memory_only();
    }
    if (opened.skipped_rows > 0)
        log_line("prefs: " + file_path + ": ignored " + std::to_string(opened.skipped_rows) +
                 " stored value(s) of an unknown type");

    state->values = std::move(opened.values);
    state->writer = std::make_unique<Writer>(std::move(db), file_path);
    return std::unique_ptr<PrefStore>(new PrefStore(std::move(state)));
}

PrefStore::~PrefStore() {
    if (!state_->writer) return;
    for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
        flush();
        if (state_->pending.empty()) return;
    }
    log_line("prefs: " + std::to_string(state_->pending.size()) + " value(s) could not be saved to " +
             state_->path + " before closing");
}

int PrefStore::get_int(std::string_view key, int absent) const {
    const int* v = find_as<int>(state_->values, key);
    return v ? *v : absent;
}

float PrefStore::get_float(std::string_view key, float absent) const {
    const float* v = find_as<float>(state_->values, key);
    return v ? *v : absent;
}

std::string PrefStore::get_string(std::string_view key, const std::string& absent) const {
    const std::string* v = find_as<std::string>(state_->values, key);
    return v ? *v : absent;
}

void PrefStore::set_int(std::string_view key, int value) {
    stamp_ = ++g_stamps;
    put(state_->values, key, value);
    if (state_->writer) put(state_->pending, key, value);
}

void PrefStore::set_float(std::string_view key, float value) {
    stamp_ = ++g_stamps;
    put(state_->values, key, value);
    if (state_->writer) put(state_->pending, key, value);
}

void PrefStore::set_string(std::string_view key, std::string_view value) {
    stamp_ = ++g_stamps;
    put(state_->values, key, std::string(value));
    if (state_->writer) put(state_->pending, key, std::string(value));
}

bool PrefStore::has_key(std::string_view key) const {
    return state_->values.contains(key);
}

void PrefStore::end_frame() {
    if (state_->writer) state_->writer->hand_over(state_->pending, state_->health);
}

void PrefStore::flush() {
    if (!state_->writer) return;
    Writer& writer = *state_->writer;
    writer.settle(state_->pending, state_->health);
    writer.hand_over(state_->pending, state_->health);
    writer.settle(state_->pending, state_->health);
}

const std::string& PrefStore::path() const {
    return state_->path;
}

const std::string& PrefStore::cannot_save_reason() const {
    return state_->health.reason;
}

std::uint32_t PrefStore::times_saving_failed() const {
    return state_->health.times_failed;
}

} // namespace eng
