// The durable side of the analytics service: one SQLite database of events with an uploaded flag.
// Private to src/platform/analytics/. Calls may come from several threads; they are serialised.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sqlite/database.h"

namespace eng {

struct NewEvent {
    std::int64_t time_ms = 0; // unix time in milliseconds when the event was logged
    std::string name;
    std::string params_json; // [["name","value"], ...] in the order they were given
};

struct StoredEvent {
    std::int64_t id = 0; // grows with every event; upload order
    std::int64_t time_ms = 0;
    std::string name;
    std::string params_json;
    bool uploaded = false;
};

// How much history the store keeps: past either bound the oldest events go first.
struct Retention {
    std::size_t max_events = 20000;              // events
    std::int64_t max_age_ms = 90LL * 86'400'000; // ms: 90 days
};

class EventStore {
public:
    EventStore() = default;
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // Opens or creates the store file. A file that is not a usable store is moved aside under a dated
    // name (never deleted) with a log line, and a fresh store begins.
    bool open(const std::string& path, std::string& error);
    // A store that lasts as long as the process, for when the file cannot be used.
    bool open_in_memory(std::string& error);
    bool open_read_only(const std::string& path, std::string& error);

    // All or nothing: either every event is stored, or none is.
    bool append(const std::vector<NewEvent>& events, std::string& error);
    // The oldest events not yet uploaded, oldest first.
    std::vector<StoredEvent> pending(std::size_t limit, std::string& error);
    // The server has these: they are removed (nothing else needs them once they are out).
    bool remove_uploaded(const std::vector<std::int64_t>& ids, std::string& error);
    // Removes events older than `keep.max_age_ms` before `now_ms`, then the oldest beyond
    // `keep.max_events`, and any left marked uploaded by an older build. `removed` counts them.
    bool trim(const Retention& keep, std::int64_t now_ms, std::size_t& removed, std::string& error);
    // Gives the space of removed events back to the disk when most of the file is unused (a store from
    // before the history was bounded); SQLite reuses that space anyway, so this is rarely needed.
    bool compact_if_mostly_free(std::string& error);
    // Every event, oldest first.
    bool for_each(const std::function<void(const StoredEvent&)>& visit, std::string& error);

private:
    bool open_with(const std::string& path, int flags, bool create_schema, std::string& error);

    mutable std::mutex mutex_;
    sql::Database db_;
};

} // namespace eng
