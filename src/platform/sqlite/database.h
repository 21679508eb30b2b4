// A small RAII layer over SQLite shared by the preference store and the analytics event store: a
// connection opened with the options both need, prepared statements with bind and column helpers, and
// a result that keeps SQLite's code with its message. Private to src/platform/: it includes SQLite.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace eng::sql {

// What a call came to: SQLite's result code (extended when the connection asked for those) and, on
// failure, the message of the step that failed.
struct Result {
    int code = SQLITE_OK;
    std::string message;
    bool ok() const { return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE; }
    explicit operator bool() const { return ok(); }
    int primary() const { return code & 0xff; }
};

struct OpenOptions {
    bool read_only = false;
    bool create = true; // ignored for read-only connections
    int busy_timeout_ms = 2000;
    bool extended_codes = false;
    bool uri = false; // `path` is a "file:" address whose query may carry options (immutable=1)
    // WAL keeps a commit cheap; FULL makes it survive a power cut, not only a killed process.
    bool wal_full_sync = false;
};

class Database {
public:
    Database() = default;
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens `path` (or ":memory:"); on failure the connection is closed again and the result names why.
    Result open(const std::string& path, const OpenOptions& options);
    void close();
    bool is_open() const { return db_ != nullptr; }
    // Hands the connection over to `other`, closing what `other` held.
    void move_to(Database& other);

    // Runs one or more statements without results.
    Result exec(const char* sql);
    // The connection's last failure, as a result.
    Result last_error() const;
    std::string message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
    int error_code() const;
    bool read_only() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }
    bool in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    bool extended_ = false;
};

class Statement {
public:
    Statement() = default;
    // `persistent`: the statement is kept for the connection's life and run many times.
    Statement(const Database& db, const char* sql, bool persistent = false);
    ~Statement() { finalize(); }
    Statement(Statement&& other) noexcept : stmt_(other.stmt_), rc_(other.rc_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr && rc_ == SQLITE_OK; }
    void finalize();

    // Values are bound by position, from 1. Text is not copied: it must outlive the next step.
    Statement& bind(int index, int value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind_text(int index, std::string_view text);

    // SQLITE_ROW while rows come, SQLITE_DONE at the end, anything else a failure.
    int step() { return sqlite3_step(stmt_); }
    void reset() { sqlite3_reset(stmt_); }

    int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
    std::int64_t column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double column_double(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string_view column_text(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

} // namespace eng::sql
