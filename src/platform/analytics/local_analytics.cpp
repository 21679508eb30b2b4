#include "platform/analytics/analytics.h"
#include "platform/os/paths.h"

#include "platform/analytics/event_store.h"
#include "platform/base/json_depth.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/net/http.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace eng {
namespace {

using json = nlohmann::json;

constexpr const char* kStoreFile = "analytics.sqlite";
constexpr const char* kSettingsFile = "analytics.json";
constexpr std::size_t kDefaultBatchSize = 50;        // events per upload
constexpr std::size_t kMaxBatchSize = 1000;          // events per upload
constexpr double kDefaultIntervalSeconds = 30.0;     // seconds between upload rounds
constexpr double kMaxIntervalSeconds = 24 * 3600.0;  // seconds
constexpr double kMaxBackoffFactor = 16.0;           // a server that stays down is tried every 16 intervals
constexpr std::size_t kMaxSettingsBytes = 64 * 1024; // bytes; a settings file is a few lines
// Only reached while no store takes writes at all; beyond it the oldest events go.
constexpr std::size_t kMaxQueuedEvents = 10000;
constexpr std::chrono::seconds kStoreRetryDelay{1};
constexpr HttpLimits kUploadLimits{64 * 1024, 5000, 15000}; // the answer's body is not read
// Bounds of the kept history a settings file may ask for.
constexpr std::int64_t kMaxKeepEvents = 10'000'000; // events
constexpr double kMaxKeepDays = 3650;               // days
constexpr double kMsPerDay = 86'400'000;

struct UploadSettings {
    std::string upload_url; // empty: events stay on the device
    std::size_t batch_size = kDefaultBatchSize;
    double interval_seconds = kDefaultIntervalSeconds;
    // The history kept on the device: events not sent anywhere would otherwise pile up for ever, and a
    // server that stays away must not fill the disk either.
    Retention keep;
};

// A missing file is the normal case (no upload). Anything wrong in it costs one log line, and each field
// that cannot be used keeps its default.
UploadSettings read_upload_settings(const std::string& path) {
    UploadSettings settings;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return settings;

    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSettingsBytes) {
        log_line("analytics: " + path + ": unreadable or larger than " + std::to_string(kMaxSettingsBytes) +
                 " bytes; events stay on the device");
        return settings;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (const std::string deep = json_depth_error(text.str()); !deep.empty()) {
        log_line("analytics: " + path + ": " + deep + "; using the defaults (no upload)");
        return settings;
    }
    const json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log_line("analytics: " + path + ": not a JSON object; using the defaults (no upload)");
        return settings;
    }

    std::vector<std::string> problems;
    if (auto it = doc.find("upload_url"); it != doc.end()) {
        const std::string scheme = it->is_string() ? url_scheme(it->get<std::string>()) : std::string();
        if (!it->is_string())
            problems.push_back("/upload_url: expected a string");
        else if (!it->get<std::string>().empty() && scheme != "http" && scheme != "https")
            problems.push_back("/upload_url: expected an http or https address");
        else
            settings.upload_url = it->get<std::string>();
    }
    if (auto it = doc.find("batch_size"); it != doc.end()) {
        if (it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
            it->get<std::int64_t>() <= static_cast<std::int64_t>(kMaxBatchSize))
            settings.batch_size = it->get<std::size_t>();
        else
            problems.push_back("/batch_size: expected an integer from 1 to " + std::to_string(kMaxBatchSize));
    }
    if (auto it = doc.find("interval_seconds"); it != doc.end()) {
        if (it->is_number() && it->get<double>() > 0 && it->get<double>() <= kMaxIntervalSeconds)
            settings.interval_seconds = it->get<double>();
        else
            problems.push_back("/interval_seconds: expected a number of seconds above 0");
    }
    if (auto it = doc.find("keep_events"); it != doc.end()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() >= 1 &&
            it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxKeepEvents))
            settings.keep.max_events = it->get<std::size_t>();
        else
            problems.push_back("/keep_events: expected an integer from 1 to " + std::to_string(kMaxKeepEvents));
    }
    if (auto it = doc.find("keep_days"); it != doc.end()) {
        // NaN fails both comparisons; JSON itself cannot carry an infinity here (1e999 does not parse).
        if (it->is_number() && it->get<double>() > 0 && it->get<double>() <= kMaxKeepDays)
            settings.keep.max_age_ms = static_cast<std::int64_t>(it->get<double>() * kMsPerDay);
        else
            problems.push_back("/keep_days: expected a number of days above 0, at most " +
                               std::to_string(static_cast<int>(kMaxKeepDays)));
    }
    if (!problems.empty()) {
        std::string line = "analytics: " + path + ":";
        for (std::size_t i = 0; i < problems.size(); ++i)
            line += (i ? "; " : " ") + problems[i];
        log_line(line + " (using the default for each)");
    }
    return settings;
}

std::string dump(const json& j) {
    // Parameter values come from the game's texts; a broken byte must not cost the event.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string params_to_json(const EventParams& params) {
    json list = json::array();
    for (const auto& [name, value] : params)
        list.push_back(json::array({name, value}));
    return dump(list);
}

std::int64_t unix_time_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string upload_payload(const std::vector<StoredEvent>& batch) {
    json events = json::array();
    for (const StoredEvent& e : batch) {
        json params = json::parse(e.params_json, nullptr, false);
        if (params.is_discarded()) params = json::array();
        // The id lets the server drop a batch it already has when its answer got lost on the way.
        events.push_back(
            {{"id", e.id}, {"time_ms", e.time_ms}, {"name", e.name}, {"params", std::move(params)}});
    }
    return dump(json{{"events", std::move(events)}});
}

// Events are queued by the game on the main thread and written by one writer thread in batches, so the
// frame never waits for the disk. An upload thread, when configured, sends stored events on.
class LocalAnalytics final : public Analytics {
public:
    LocalAnalytics(const std::string& data_dir, const std::string& config_dir) : data_dir_(data_dir) {
        const std::string settings = find_settings_file(kSettingsFile, config_dir, data_dir_, "");
        if (!settings.empty()) settings_ = read_upload_settings(settings);
        writer_ = std::thread([this] { write_loop(); });
        if (!settings_.upload_url.empty()) uploader_ = std::thread([this] { upload_loop(); });
    }

    ~LocalAnalytics() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cancel_upload_ = true;
        queued_.notify_all();
        upload_wake_.notify_all();
        if (uploader_.joinable()) uploader_.join();
        writer_.join();
    }

    void check_dependencies(std::function<void(DependencyStatus)> done) override {
        std::lock_guard lock(mutex_);
        if (!opened_) {
            waiting_checks_.push_back(std::move(done));
            return;
        }
        post_to_main([done = std::move(done), status = status_] { done(status); });
    }

    void log_event(const std::string& name, const EventParams& params) override {
        NewEvent event{unix_time_ms(), name, params_to_json(params)};
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(event));
            if (queue_.size() > kMaxQueuedEvents) {
                queue_.pop_front();
                if (!overflow_logged_)
                    log_line("analytics: more than " + std::to_string(kMaxQueuedEvents) +
                             " events waiting for a store; dropping the oldest");
                overflow_logged_ = true;
            }
        }
        queued_.notify_one();
    }

private:
    void open_store() {
        std::string error;
        bool on_disk = false;
        if (data_dir_.empty()) {
            error = "no data directory";
        } else {
            std::error_code ec;
            std::filesystem::create_directories(data_dir_, ec);
            const std::string path = data_dir_ + "/" + kStoreFile;
            on_disk = store_.open(path, error);
            if (!on_disk) error = path + ": " + error;
        }
        if (!on_disk) {
            std::string memory_error;
            const bool in_memory = store_.open_in_memory(memory_error);
            log_warning("analytics: cannot open the store (" + error + "); events are kept in memory" +
                     (in_memory ? " for this run" : " (" + memory_error + ")"));
        }

        trim_history();
        if (on_disk) {
            std::string compact_error;
            if (!store_.compact_if_mostly_free(compact_error))
                log_line("analytics: cannot give the space of old events back: " + compact_error);
        }

        std::vector<std::function<void(DependencyStatus)>> checks;
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
            status_ = on_disk ? DependencyStatus::Available : DependencyStatus::UnavailableOther;
            checks.swap(waiting_checks_);
        }
        upload_wake_.notify_all();
        for (auto& done : checks)
            post_to_main([done = std::move(done), status = status_] { done(status); });
    }

    void write_loop() {
        open_store();
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, and everything is stored
            std::vector<NewEvent> batch(std::make_move_iterator(queue_.begin()),
                                        std::make_move_iterator(queue_.end()));
            queue_.clear();
            lock.unlock();
            std::string error;
            const bool stored = store_.append(batch, error);
            lock.lock();
            if (stored) {
                store_failing_ = false;
                lock.unlock();
                trim_history();
                lock.lock();
                continue;
            }
            // Keep them, in order, ahead of anything logged meanwhile, and try again a little later.
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                          std::make_move_iterator(batch.end()));
            while (queue_.size() > kMaxQueuedEvents)
                queue_.pop_front();
            if (!store_failing_) log_warning("analytics: cannot store events: " + error + "; will retry");
            store_failing_ = true;
            if (stopping_) {
                log_line("analytics: " + std::to_string(queue_.size()) + " events could not be stored");
                return;
            }
            queued_.wait_for(lock, kStoreRetryDelay, [this] { return stopping_; });
        }
    }

    // Writer thread only. A failure costs one line until trimming works again; the events stay.
    void trim_history() {
        std::size_t removed = 0;
        std::string error;
        const bool ok = store_.trim(settings_.keep, unix_time_ms(), removed, error);
        if (!ok && !trim_failing_) log_warning("analytics: cannot trim the stored history: " + error);
        trim_failing_ = !ok;
    }

    void upload_loop() {
        std::unique_lock lock(mutex_);
        upload_wake_.wait(lock, [this] { return stopping_ || opened_; });
        int failures = 0;
        for (;;) {
            const double factor =
                std::min(kMaxBackoffFactor, static_cast<double>(1u << std::min(failures, 8)));
            const std::chrono::duration<double> delay(settings_.interval_seconds * factor);
            if (upload_wake_.wait_for(lock, delay, [this] { return stopping_; })) return;
            lock.unlock();
            const bool delivered = upload_waiting();
            lock.lock();
            failures = delivered ? 0 : failures + 1;
        }
    }

    // Sends stored events, a batch at a time, until none waits or the server fails.
    bool upload_waiting() {
        for (;;) {
            if (cancel_upload_) return true;
            std::string error;
            const std::vector<StoredEvent> batch = store_.pending(settings_.batch_size, error);
            if (!error.empty()) {
                log_warning("analytics: cannot read events waiting for upload: " + error);
                return false;
            }
            if (batch.empty()) return true;

            HttpLimits limits = kUploadLimits;
            limits.cancel = &cancel_upload_;
            const HttpResult answer =
                http_post(settings_.upload_url, upload_payload(batch), "application/json", limits);
            if (!answer.ok) {
                if (!upload_failing_ && !cancel_upload_)
                    log_warning("analytics: upload to " + settings_.upload_url + " failed (" + answer.error +
                             "); events are kept and sent later");
                upload_failing_ = true;
                return false;
            }
            if (upload_failing_) log_warning("analytics: upload to " + settings_.upload_url + " works again");
            upload_failing_ = false;

            // The server has them: remove them even when shutting down, or they would go twice.
            std::vector<std::int64_t> ids;
            for (const StoredEvent& e : batch)
                ids.push_back(e.id);
            if (!store_.remove_uploaded(ids, error)) {
                log_warning("analytics: cannot remove uploaded events: " + error);
                return false;
            }
            if (batch.size() < settings_.batch_size) return true;
        }
    }

    const std::string data_dir_;
    UploadSettings settings_;
    EventStore store_;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable upload_wake_;
    std::deque<NewEvent> queue_;
    std::vector<std::function<void(DependencyStatus)>> waiting_checks_;
    DependencyStatus status_ = DependencyStatus::UnavailableOther;
    bool opened_ = false;
    bool stopping_ = false;
    bool overflow_logged_ = false;
    bool store_failing_ = false;
    bool trim_failing_ = false; // writer thread only

    std::atomic<bool> cancel_upload_{false};
    bool upload_failing_ = false; // upload thread only

    std::thread writer_;
    std::thread uploader_;
};

} // namespace

std::unique_ptr<Analytics> make_local_analytics(const std::string& data_dir, const std::string& config_dir) {
    return std::make_unique<LocalAnalytics>(data_dir, config_dir);
}

} // namespace eng
