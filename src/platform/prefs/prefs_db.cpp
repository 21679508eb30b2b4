#include "platform/prefs/prefs_db.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>

namespace eng::prefs_detail {
namespace {

// A store that another copy of the game holds locked is waited for this long before giving up on it.
constexpr int kBusyWaitMs = 2000;

constexpr const char* kCreateTableSql =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
    "WITHOUT ROWID";
constexpr const char* kSelectSql = "SELECT key, type, value FROM prefs";
constexpr const char* kUpsertSql =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";

constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;
constexpr int kTypeString = 2;
static_assert(std::is_same_v<std::variant_alternative_t<kTypeInt, PrefValue>, int>);
static_assert(std::is_same_v<std::variant_alternative_t<kTypeFloat, PrefValue>, float>);
static_assert(std::is_same_v<std::variant_alternative_t<kTypeString, PrefValue>, std::string>);

// Only damage to the file itself justifies moving it aside; a lock, a full disk or a failed allocation say
// nothing about the saved data, which must stay where the next launch will find it.
OpenStatus classify(int extended_code) {
    switch (extended_code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
        return OpenStatus::Unavailable;
    case SQLITE_IOERR:
        return extended_code == SQLITE_IOERR_READ || extended_code == SQLITE_IOERR_SHORT_READ
                   ? OpenStatus::Broken
                   : OpenStatus::Unavailable;
    default:
        return OpenStatus::Broken;
    }
}

std::string_view column_text(sqlite3_stmt* st, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const int bytes = sqlite3_column_bytes(st, column);
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

// Reads one stored row back into a value; false when the row was written by something this build does not
// understand (an unknown type code, or a value of the wrong kind or range).
bool decode(sqlite3_stmt* st, PrefValue& out) {
    const sqlite3_int64 type = sqlite3_column_int64(st, 1);
    const int storage = sqlite3_column_type(st, 2);
    switch (type) {
    case kTypeInt: {
        if (storage != SQLITE_INTEGER) return false;
        const sqlite3_int64 v = sqlite3_column_int64(st, 2);
        if (v < INT_MIN || v > INT_MAX) return false;
        out = static_cast<int>(v);
        return true;
    }
    case kTypeFloat:
        // SQLite keeps NaN as NULL.
        if (storage == SQLITE_NULL) {
            out = std::numeric_limits<float>::quiet_NaN();
            return true;
        }
        if (storage != SQLITE_FLOAT) return false;
        out = static_cast<float>(sqlite3_column_double(st, 2));
        return true;
    case kTypeString:
        if (storage != SQLITE_TEXT) return false;
        out = std::string(column_text(st, 2));
        return true;
    default:
        return false;
    }
}

} // namespace

PrefsDb::~PrefsDb() {
    close();
}

OpenResult PrefsDb::fail(OpenStatus status, std::string_view step) {
    OpenResult result;
    result.status = status;
    result.error = std::string(step) + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    close();
    return result;
}

OpenResult PrefsDb::check_health(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) return fail(classify(db_ ? sqlite3_extended_errcode(db_) : rc), "open");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);

    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK)
        return fail(classify(sqlite3_extended_errcode(db_)), "read");
    const int step = sqlite3_step(check);
    std::string verdict = step == SQLITE_ROW ? std::string(column_text(check, 0)) : std::string();
    sqlite3_finalize(check);
    if (step != SQLITE_ROW) return fail(classify(sqlite3_extended_errcode(db_)), "integrity check");
    if (verdict != "ok") {
        OpenResult result = fail(OpenStatus::Broken, "integrity check");
        result.error = "integrity check: " + verdict;
        return result;
    }

    // Some other program's database at this place is not ours to write into.
    sqlite3_stmt* layout = nullptr;
    const bool has_table = sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_schema WHERE name = 'prefs'", -1,
                                              &layout, nullptr) == SQLITE_OK &&
                           sqlite3_step(layout) == SQLITE_ROW;
    sqlite3_finalize(layout);
    layout = nullptr;
    if (has_table) {
        const bool fits = sqlite3_prepare_v2(db_, kSelectSql, -1, &layout, nullptr) == SQLITE_OK;
        sqlite3_finalize(layout);
        if (!fits) return fail(OpenStatus::Broken, "table layout");
    }
    close();
    return {};
}

OpenResult PrefsDb::open(const std::string& path) {
    close();
    // The health check runs on a read-only connection: a read-write one would, on closing, checkpoint into
    // a damaged file and delete its -wal and -shm, destroying what should be moved aside intact.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        OpenResult checked = check_health(path);
        if (checked.status != OpenStatus::Ok) return checked;
    }
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(classify(db_ ? sqlite3_extended_errcode(db_) : rc), "open");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);

    if (sqlite3_db_readonly(db_, "main") == 1) {
        // Keep what can be read so the fresh store can start with it.
        OpenResult result;
        load(result);
        result.status = OpenStatus::Broken;
        result.read_only = true;
        result.error = "the file cannot be written";
        close();
        return result;
    }

    // Full sync on each commit: a frame's writes must survive a power cut, not only a killed process.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(classify(sqlite3_extended_errcode(db_)), "journal mode");
    if (sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(classify(sqlite3_extended_errcode(db_)), "sync mode");
    if (sqlite3_exec(db_, kCreateTableSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(classify(sqlite3_extended_errcode(db_)), "create table");

    OpenResult result;
    if (!load(result)) return fail(classify(sqlite3_extended_errcode(db_)), "read table");
    if (sqlite3_prepare_v3(db_, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK)
        return fail(OpenStatus::Broken, "table layout");
    return result;
}

bool PrefsDb::load(OpenResult& result) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, kSelectSql, -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        PrefValue value;
        if (decode(st, value))
            result.values.insert_or_assign(std::string(column_text(st, 0)), std::move(value));
        else
            ++result.skipped_rows;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

WriteResult PrefsDb::write(const ValueMap& rows) {
    if (!db_ || !upsert_) return {false, "store is not open"};
    auto failed = [this](std::string_view step) {
        WriteResult result{false, std::string(step) + ": " + sqlite3_errmsg(db_)};
        sqlite3_reset(upsert_);
        // A failed statement usually ends the transaction itself, but not always.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    };
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failed("begin");
    for (const auto& [key, value] : rows) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, static_cast<int>(value.index()));
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(upsert_, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_double(upsert_, 3, static_cast<double>(*f));
        } else {
            const auto& s = std::get<std::string>(value);
            sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
        if (sqlite3_step(upsert_) != SQLITE_DONE) return failed("save \"" + key + "\"");
        sqlite3_reset(upsert_);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return failed("commit");
    return {};
}

void PrefsDb::close() {
    if (upsert_) sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

} // namespace eng::prefs_detail
