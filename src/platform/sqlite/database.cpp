/*
 * Wraps an SQLite connection and its prepared statements so that each handle has one owner and
 * failures come back as a code with a message. Database opens, configures and closes the
 * connection; a Statement is compiled against it, bound, stepped and read. The stored extended
 * flag decides which kind of error code later calls report.
 */
#include "platform/sqlite/database.h"

#include <utility>

namespace eng::sql {

Result Database::open(const std::string& path, const OpenOptions& o) {
    // Opening again drops the old connection first; its handle would otherwise be overwritten and
    // leak.
    close();
    int flags =
        o.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (o.create ? SQLITE_OPEN_CREATE : 0);
    if (o.uri) flags |= SQLITE_OPEN_URI;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. Code and message belong
        // to it, so both are read before close; without a handle only rc is left.
        Result r{db_ ? (o.extended_codes ? sqlite3_extended_errcode(db_) : sqlite3_errcode(db_)) : rc,
                 message()};
        close();
        return r;
    }
    extended_ = o.extended_codes;
    if (extended_) sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, o.busy_timeout_ms);
    if (o.wal_full_sync && !o.read_only) {
        Result r = exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        if (!r) {
            close();
            return r;
        }
    }
    return {};
}

void Database::close() {
    // The v2 call accepts statements that are still unfinalized and frees the connection once the
    // last of them is gone.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::move_to(Database& other) {
    // Without this test, moving to itself would close the very connection being moved.
    if (&other == this) return;
    other.close();
    other.db_ = std::exchange(db_, nullptr);
    other.extended_ = extended_;
}

int Database::error_code() const {
    if (!db_) return SQLITE_NOMEM;
    return extended_ ? sqlite3_extended_errcode(db_) : sqlite3_errcode(db_);
}

Result Database::last_error() const {
    return {error_code(), message()};
}

Result Database::exec(const char* sql) {
    if (!db_) return {SQLITE_MISUSE, "store is not open"};
    char* text = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &text) == SQLITE_OK) return {};
    // The message is copied into the result before SQLite's buffer is freed.
    Result r{error_code(), text ? text : message()};
    sqlite3_free(text);
    return r;
}

Statement::Statement(const Database& db, const char* sql, bool persistent) {
    // A closed database leaves rc_ at SQLITE_ERROR, so ok() is false.
    if (!db.handle()) return;
    rc_ =
        sqlite3_prepare_v3(db.handle(), sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Releases the statement held so far, which would leak once stmt_ is overwritten.
        finalize();
        stmt_ = std::exchange(other.stmt_, nullptr);
        rc_ = other.rc_;
    }
    return *this;
}

void Statement::finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

Statement& Statement::bind(int index, int value) {
    sqlite3_bind_int(stmt_, index, value);
    return *this;
}
Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
    return *this;
}
Statement& Statement::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}
Statement& Statement::bind_text(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
}

std::string_view Statement::column_text(int column) const {
    // The text is fetched before its size because fetching may convert the value, and the size
    // must be that of the converted text. The view points into SQLite's memory and ends with the
    // next step, reset or finalize; NULL reads as empty.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int bytes = sqlite3_column_bytes(stmt_, column);
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

} // namespace eng::sql
