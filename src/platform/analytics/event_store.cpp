/*
 * Keeps events in one SQLite table, from logging until they are uploaded or grow too old. The
 * methods share one connection, db_, guarded by mutex_, and those that read or change events fail
 * with "store is not open" until an open call has succeeded. Events enter through append, are
 * handed out oldest first by pending, and leave through remove_uploaded or trim. These three
 * writers run in a transaction, so each call takes effect whole or not at all. Deletes leave free
 * pages in the file, which compact_if_mostly_free gives back.
 */
#include "platform/analytics/event_store.h"

#include "platform/base/log.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace eng {
namespace {

// A second process (the summary command) may hold the file for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 2000;

// AUTOINCREMENT keeps SQLite from reusing the id of a deleted row, so ids rise in insertion order
// even after the table was emptied; trim depends on that. IF NOT EXISTS leaves an existing table
// as it is, whatever its columns, which is why open_with runs the probe afterwards.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS events ("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " time_ms INTEGER NOT NULL,"
                                " name TEXT NOT NULL,"
                                " params TEXT NOT NULL,"
                                " uploaded INTEGER NOT NULL DEFAULT 0);"
                                "CREATE INDEX IF NOT EXISTS events_waiting ON events(uploaded, id);"
                                // The age bound finds the old events without reading the whole table.
                                "CREATE INDEX IF NOT EXISTS events_age ON events(time_ms);";

// Proves the file has the columns this code reads and writes.
constexpr const char* kSchemaProbe = "SELECT id, time_ms, name, params, uploaded FROM events LIMIT 0";

std::string dated_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".broken-" + stamp;
    std::string name = base;
    std::error_code ec;
    // A name already taken gets -2, then -3 and so on, so an earlier file kept in the same second
    // is not overwritten. An error while checking counts as free and ends the loop.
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
    // SQLite finds these companions by the database's file name, so left behind they would sit
    // next to the fresh store as if they were its own. The main file goes first: if that rename
    // fails, nothing has moved.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        if (std::filesystem::exists(path + suffix, ignored))
            std::filesystem::rename(path + suffix, moved_to + suffix, ignored);
    }
    return true;
}

} // namespace

EventStore::~EventStore() = default;

// Builds and checks the connection in a local and hands it to db_ only when everything worked, so
// a failed open leaves db_ untouched and the lock is not held while waiting on the file.
bool EventStore::open_with(const std::string& path, int flags, bool create_schema, std::string& error) {
    sql::OpenOptions options;
    options.read_only = (flags & SQLITE_OPEN_READWRITE) == 0;
    options.create = (flags & SQLITE_OPEN_CREATE) != 0;
    options.busy_timeout_ms = kBusyTimeoutMs;
    options.wal_full_sync = create_schema;
    sql::Database db;
    sql::Result r = db.open(path, options);
    if (r && create_schema) r = db.exec(kSchema);
    // Preparing the probe is enough: SQLite resolves table and column names at that point, so a
    // missing column fails here instead of in a later query.
    if (r && !sql::Statement(db, kSchemaProbe).ok()) r = db.last_error();
    if (!r) {
        error = r.message;
        return false;
    }
    std::lock_guard lock(mutex_);
    db.move_to(db_);
    return true;
}

// Opens the store for writing and, when the file itself is unusable, renames it and starts an
// empty one. In the other failure cases the file stays in place and the first error is returned.
bool EventStore::open(const std::string& path, std::string& error) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (open_with(path, flags, true, error)) return true;

    // Tell a broken or foreign file apart from a file we merely cannot reach (permissions, a lock held
    // by another process): only the first kind is moved aside.
    bool unusable = false;
    {
        // The block ends this connection before the file is renamed. The zero timeout makes a
        // locked file answer at once; its busy code is not among those that count as unusable.
        sql::Database db;
        sql::OpenOptions read_only;
        read_only.read_only = true;
        read_only.busy_timeout_ms = 0;
        if (db.open(path, read_only)) {
            const int code = sql::Statement(db, kSchemaProbe).ok() ? SQLITE_OK : db.error_code();
            // SQLITE_ERROR is what preparing the probe gives when the events table or one of its
            // columns is missing, as in a database made by another program.
            unusable = code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_ERROR;
        }
    }
    if (!unusable) return false;

    std::string moved_to;
    if (!move_aside(path, moved_to)) {
        error += " (and the file could not be moved aside)";
        return false;
    }
    log_warning("analytics: store " + path + " was unusable (" + error + "); kept it as " + moved_to +
             " and started a fresh one");
    error.clear();
    return open_with(path, flags, true, error);
}

// The events live only as long as the connection.
bool EventStore::open_in_memory(std::string& error) {
    return open_with(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true, error);
}

// Creates neither file nor table and moves nothing aside, so a reader leaves a store it cannot use
// as it found it.
bool EventStore::open_read_only(const std::string& path, std::string& error) {
    return open_with(path, SQLITE_OPEN_READONLY, false, error);
}

namespace {
// Runs `body` in one write transaction: committed when it returns true, rolled back otherwise.
template <class Body> bool in_transaction(sql::Database& db, std::string& error, Body&& body) {
    // IMMEDIATE takes the write lock up front, so waiting for another process happens here and not
    // halfway through the body.
    if (sql::Result r = db.exec("BEGIN IMMEDIATE"); !r) {
        error = r.message;
        return false;
    }
    if (body()) {
        sql::Result r = db.exec("COMMIT");
        if (r) return true;
        error = r.message;
    }
    // Reached when the body fails and also when COMMIT does, since a failed COMMIT can leave the
    // transaction open. The error text is already saved by then, before this statement can replace
    // the connection's message.
    db.exec("ROLLBACK");
    return false;
}
} // namespace

// Adds the events in the order given, all marked as waiting. One prepared statement serves every
// row and is reset after each; the first failing row undoes the whole batch.
bool EventStore::append(const std::vector<NewEvent>& events, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return false;
    }
    return in_transaction(db_, error, [&] {
        sql::Statement insert(db_,
                              "INSERT INTO events (time_ms, name, params, uploaded) VALUES (?, ?, ?, 0)");
        bool ok = insert.ok();
        for (std::size_t i = 0; ok && i < events.size(); ++i) {
            const NewEvent& e = events[i];
            insert.bind(1, e.time_ms).bind_text(2, e.name).bind_text(3, e.params_json);
            ok = insert.step() == SQLITE_DONE;
            insert.reset();
        }
        if (!ok) error = db_.message();
        return ok;
    });
}

// Returns up to limit waiting events, lowest id first. They are not marked in any way, so the same
// ones come back until remove_uploaded deletes them. An empty result means either nothing waiting
// or a failure; only the failure sets error.
std::vector<StoredEvent> EventStore::pending(std::size_t limit, std::string& error) {
    std::vector<StoredEvent> events;
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return events;
    }
    sql::Statement select(
        db_, "SELECT id, time_ms, name, params FROM events WHERE uploaded = 0 ORDER BY id LIMIT ?");
    if (!select.ok()) {
        error = db_.message();
        return events;
    }
    select.bind(1, static_cast<std::int64_t>(limit));
    int rc = SQLITE_ROW;
    while ((rc = select.step()) == SQLITE_ROW) {
        events.push_back({select.column_int64(0), select.column_int64(1), std::string(select.column_text(2)),
                          std::string(select.column_text(3)), false});
    }
    if (rc != SQLITE_DONE) {
        error = db_.message();
        // A read that broke off partway gives no events, so the caller never works with a partial
        // batch.
        events.clear();
    }
    return events;
}

// An id that is no longer there, or is listed twice, deletes nothing and still counts as success,
// so a trim in between does no harm.
bool EventStore::remove_uploaded(const std::vector<std::int64_t>& ids, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return false;
    }
    return in_transaction(db_, error, [&] {
        sql::Statement remove(db_, "DELETE FROM events WHERE id = ?");
        bool ok = remove.ok();
        for (std::size_t i = 0; ok && i < ids.size(); ++i) {
            ok = remove.bind(1, ids[i]).step() == SQLITE_DONE;
            remove.reset();
        }
        if (!ok) error = db_.message();
        return ok;
    });
}

// Applies the bounds in order: uploaded rows go first so that they take no room in the count, then
// events past the age, then the oldest beyond max_events. With ids 1 to 10 and max_events 3,
// offset 3 from the top is id 7, so 1 to 7 go and 8 to 10 stay. With three rows or fewer the
// subquery is NULL, the comparison is not true and nothing is deleted.
bool EventStore::trim(const Retention& keep, std::int64_t now_ms, std::size_t& removed, std::string& error) {
    removed = 0;
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return false;
    }
    return in_transaction(db_, error, [&] {
        auto run = [&](const char* sql, auto bind) {
            sql::Statement st(db_, sql);
            if (!st.ok()) return false;
            bind(st);
            if (st.step() != SQLITE_DONE) return false;
            // sqlite3_changes reports only the latest completed DELETE, so it is read after each
            // one and summed.
            removed += static_cast<std::size_t>(sqlite3_changes(db_.handle()));
            return true;
        };
        // The comparison keeps the subtraction from overflowing when the age bound is huge; it
        // expects an age that is not negative. With now 1,000,000 and age 600,000 the cutoff is
        // 400,000: an event at 399,999 goes, one at exactly 400,000 stays.
        const std::int64_t cutoff = now_ms > INT64_MIN + keep.max_age_ms ? now_ms - keep.max_age_ms : INT64_MIN;
        // Ids grow with every event, so "oldest" beyond the count is the lowest ids: everything up to the
        // id that has max_events newer ones.
        const bool ok =
            run("DELETE FROM events WHERE uploaded = 1", [](sql::Statement&) {}) &&
            run("DELETE FROM events WHERE time_ms < ?", [&](sql::Statement& st) { st.bind(1, cutoff); }) &&
            run("DELETE FROM events WHERE id <= (SELECT id FROM events ORDER BY id DESC LIMIT 1 OFFSET ?)",
                [&](sql::Statement& st) { st.bind(1, static_cast<std::int64_t>(keep.max_events)); });
        if (!ok) error = db_.message();
        return ok;
    });
}

// Rewrites the file once more than half its pages are free: of 100 pages, 50 free are left alone
// and 51 trigger it. VACUUM cannot run inside a transaction, so in_transaction is not used here.
// The lock is held throughout, and other calls on this store wait.
bool EventStore::compact_if_mostly_free(std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return false;
    }
    auto pragma = [this](const char* sql) -> std::int64_t {
        sql::Statement st(db_, sql);
        return st.ok() && st.step() == SQLITE_ROW ? st.column_int64(0) : 0;
    };
    const std::int64_t pages = pragma("PRAGMA page_count");
    const std::int64_t free_pages = pragma("PRAGMA freelist_count");
    if (free_pages * 2 <= pages) return true;
    if (sql::Result r = db_.exec("VACUUM"); !r) {
        error = r.message;
        return false;
    }
    return true;
}

// Calls visit for each event in id order with the lock held, so a slow visitor holds up other
// users of the store. On false, visit may already have seen some events, and the caller has to
// discard what it gathered.
bool EventStore::for_each(const std::function<void(const StoredEvent&)>& visit, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!db_.is_open()) {
        error = "store is not open";
        return false;
    }
    sql::Statement select(db_, "SELECT id, time_ms, name, params, uploaded FROM events ORDER BY id");
    if (!select.ok()) {
        error = db_.message();
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = select.step()) == SQLITE_ROW) {
        visit({select.column_int64(0), select.column_int64(1), std::string(select.column_text(2)),
               std::string(select.column_text(3)), select.column_int64(4) != 0});
    }
    if (rc != SQLITE_DONE) {
        error = db_.message();
        return false;
    }
    return true;
}

} // namespace eng
