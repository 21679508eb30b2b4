#include "platform/analytics/event_store.h"

#include "platform/base/log.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>

namespace eng {
namespace {

// A second process (the summary command) may hold the file for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS events ("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " time_ms INTEGER NOT NULL,"
                                " name TEXT NOT NULL,"
                                " params TEXT NOT NULL,"
                                " uploaded INTEGER NOT NULL DEFAULT 0);"
                                "CREATE INDEX IF NOT EXISTS events_waiting ON events(uploaded, id);";

// Proves the file has the columns this code reads and writes.
constexpr const char* kSchemaProbe = "SELECT id, time_ms, name, params, uploaded FROM events LIMIT 0";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

std::string text_column(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

std::string dated_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".broken-" + stamp;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(name, ec); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// Keeps the unusable file (and its journal) for whoever wants to look at it later.
bool move_aside(const std::string& path, std::string& moved_to) {
    moved_to = dated_name(path);
    std::error_code ec;
    std::filesystem::rename(path, moved_to, ec);
    if (ec) return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        if (std::filesystem::exists(path + suffix, ignored))
            std::filesystem::rename(path + suffix, moved_to + suffix, ignored);
    }
    return true;
}

} // namespace

EventStore::~EventStore() {
    sqlite3_close_v2(db_);
}

bool EventStore::open_with(const std::string& path, int flags, bool create_schema, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    bool ready = true;
    if (create_schema) {
        // WAL keeps a commit cheap; FULL makes it survive a power cut, not only a killed process.
        ready =
            exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) && exec(db, kSchema, error);
    }
    if (ready) {
        Statement probe(db, kSchemaProbe);
        ready = probe.ok();
        if (!ready) error = sqlite3_errmsg(db);
    }
    if (!ready) {
        sqlite3_close_v2(db);
        return false;
    }
    std::lock_guard lock(mutex_);
    sqlite3_close_v2(db_);
    db_ = db;
    return true;
}

bool EventStore::open(const std::string& path, std::string& error) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (open_with(path, flags, true, error)) return true;

    // Tell a broken or foreign file apart from a file we merely cannot reach (permissions, a lock held
    // by another process): only the first kind is moved aside.
    sqlite3* db = nullptr;
    bool unusable = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        Statement probe(db, kSchemaProbe);
        const int code = probe.ok() ? SQLITE_OK : sqlite3_errcode(db);
        unusable = code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_ERROR;
    }
    sqlite3_close_v2(db);
    if (!unusable) return false;

    std::string moved_to;
    if (!move_aside(path, moved_to)) {
        error += " (and the file could not be moved aside)";
        return false;
    }
    log_line("analytics: store " + path + " was unusable (" + error + "); kept it as " + moved_to +
             " and started a fresh one");
    error.clear();
    return open_with(path, flags, true, error);
}

bool EventStore::open_in_memory(std::string& error) {
    return open_with(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true, error);
}

bool EventStore::open_read_only(const std::string& path, std::string& error) {
    return open_with(path, SQLITE_OPEN_READONLY, false, error);
}

bool EventStore::append(const std::vector<NewEvent>& events, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_) {
        error = "store is not open";
        return false;
    }
    if (!exec(db_, "BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    {
        Statement insert(db_, "INSERT INTO events (time_ms, name, params, uploaded) VALUES (?, ?, ?, 0)");
        ok = insert.ok();
        for (std::size_t i = 0; ok && i < events.size(); ++i) {
            const NewEvent& e = events[i];
            sqlite3_stmt* s = insert.get();
            sqlite3_bind_int64(s, 1, e.time_ms);
            sqlite3_bind_text(s, 2, e.name.data(), static_cast<int>(e.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, e.params_json.data(), static_cast<int>(e.params_json.size()),
                              SQLITE_STATIC);
            ok = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
        if (!ok) error = sqlite3_errmsg(db_);
    }
    if (ok && exec(db_, "COMMIT", error)) return true;
    std::string ignored;
    exec(db_, "ROLLBACK", ignored);
    return false;
}

std::vector<StoredEvent> EventStore::pending(std::size_t limit, std::string& error) {
    std::vector<StoredEvent> events;
    std::lock_guard lock(mutex_);
    if (!db_) {
        error = "store is not open";
        return events;
    }
    Statement select(db_,
                     "SELECT id, time_ms, name, params FROM events WHERE uploaded = 0 ORDER BY id LIMIT ?");
    if (!select.ok()) {
        error = sqlite3_errmsg(db_);
        return events;
    }
    sqlite3_stmt* s = select.get();
    sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        events.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), text_column(s, 2),
                          text_column(s, 3), false});
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        events.clear();
    }
    return events;
}

bool EventStore::mark_uploaded(const std::vector<std::int64_t>& ids, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_) {
        error = "store is not open";
        return false;
    }
    if (!exec(db_, "BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    {
        Statement update(db_, "UPDATE events SET uploaded = 1 WHERE id = ?");
        ok = update.ok();
        for (std::size_t i = 0; ok && i < ids.size(); ++i) {
            sqlite3_bind_int64(update.get(), 1, ids[i]);
            ok = sqlite3_step(update.get()) == SQLITE_DONE;
            sqlite3_reset(update.get());
        }
        if (!ok) error = sqlite3_errmsg(db_);
    }
    if (ok && exec(db_, "COMMIT", error)) return true;
    std::string ignored;
    exec(db_, "ROLLBACK", ignored);
    return false;
}

bool EventStore::for_each(const std::function<void(const StoredEvent&)>& visit, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_) {
        error = "store is not open";
        return false;
    }
    Statement select(db_, "SELECT id, time_ms, name, params, uploaded FROM events ORDER BY id");
    if (!select.ok()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_stmt* s = select.get();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        visit({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), text_column(s, 2), text_column(s, 3),
               sqlite3_column_int64(s, 4) != 0});
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

} // namespace eng
