#include "platform/prefs/prefs_db.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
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

// Only damage to the file itself justifies moving it aside. Everything else (permissions, a lock held by
// another copy of the game, a read-only file or folder, a full disk, a failed allocation, an I/O error of
// the device) says nothing about the saved data, which must stay where the next launch will find it.
OpenStatus classify(int extended_code) {
    switch (extended_code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return OpenStatus::Broken;
    default:
        return OpenStatus::Unavailable;
    }
}

// Reads one stored row back into a value; false when the row was written by something this build does not
// understand (an unknown type code, or a value of the wrong kind or range).
bool decode(const sql::Statement& st, PrefValue& out) {
    const std::int64_t type = st.column_int64(1);
    const int storage = st.column_type(2);
    switch (type) {
    case kTypeInt: {
        if (storage != SQLITE_INTEGER) return false;
        const std::int64_t v = st.column_int64(2);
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
        out = static_cast<float>(st.column_double(2));
        return true;
    case kTypeString:
        if (storage != SQLITE_TEXT) return false;
        out = std::string(st.column_text(2));
        return true;
    default:
        return false;
    }
}

// "file:" address of `path` opened as a file nothing changes (no locks, no companion files).
std::string immutable_uri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

OpenResult failed_open(const sql::Result& r) {
    OpenResult result;
    result.status = classify(r.code);
    result.code = r.code;
    result.error = "open: " + r.message;
    return result;
}

} // namespace

PrefsDb::~PrefsDb() {
    close();
}

OpenResult PrefsDb::fail(OpenStatus status, std::string_view step) {
    OpenResult result;
    result.status = status;
    result.code = db_.error_code();
    result.error = std::string(step) + ": " + db_.message();
    close();
    return result;
}

OpenResult PrefsDb::check_health(const std::string& path) {
    sql::OpenOptions read_only;
    read_only.read_only = true;
    read_only.extended_codes = true;
    read_only.busy_timeout_ms = kBusyWaitMs;
    if (sql::Result r = db_.open(path, read_only); !r) return failed_open(r);

    std::string verdict;
    int step;
    {
        sql::Statement check(db_, "PRAGMA integrity_check");
        if (!check.ok()) return fail(classify(db_.error_code()), "read");
        step = check.step();
        if (step == SQLITE_ROW) verdict = std::string(check.column_text(0));
    }
    if (step != SQLITE_ROW) return fail(classify(db_.error_code()), "integrity check");
    if (verdict != "ok") {
        OpenResult result = fail(OpenStatus::Broken, "integrity check");
        result.error = "integrity check: " + verdict;
        return result;
    }

    // Some other program's database at this place is not ours to write into.
    bool has_table;
    {
        sql::Statement layout(db_, "SELECT 1 FROM sqlite_schema WHERE name = 'prefs'");
        has_table = layout.ok() && layout.step() == SQLITE_ROW;
    }
    if (has_table && !sql::Statement(db_, kSelectSql).ok()) return fail(OpenStatus::Broken, "table layout");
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
    sql::OpenOptions options;
    options.extended_codes = true;
    options.busy_timeout_ms = kBusyWaitMs;
    if (sql::Result r = db_.open(path, options); !r) return failed_open(r);

    if (db_.read_only()) {
        // SQLite fell back to reading: the player's values are all there, only saving is refused.
        OpenResult result;
        load(result);
        result.status = OpenStatus::Unavailable;
        result.code = SQLITE_READONLY;
        result.read_only = true;
        result.error = "the file cannot be written";
        close();
        return result;
    }

    // Full sync on each commit: a frame's writes must survive a power cut, not only a killed process.
    if (!db_.exec("PRAGMA journal_mode = WAL")) return fail(classify(db_.error_code()), "journal mode");
    if (!db_.exec("PRAGMA synchronous = FULL")) return fail(classify(db_.error_code()), "sync mode");
    if (!db_.exec(kCreateTableSql)) return fail(classify(db_.error_code()), "create table");

    OpenResult result;
    if (!load(result)) return fail(classify(db_.error_code()), "read table");
    upsert_ = sql::Statement(db_, kUpsertSql, true);
    if (!upsert_.ok()) return fail(OpenStatus::Broken, "table layout");
    return result;
}

bool PrefsDb::load(OpenResult& result) {
    sql::Statement st(db_, kSelectSql);
    if (!st.ok()) return false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        PrefValue value;
        if (decode(st, value))
            result.values.insert_or_assign(std::string(st.column_text(0)), std::move(value));
        else
            ++result.skipped_rows;
    }
    return rc == SQLITE_DONE;
}

ValueMap PrefsDb::read_values(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    sql::OpenOptions read_only;
    read_only.read_only = true;
    read_only.extended_codes = true;
    read_only.busy_timeout_ms = 0; // a lock was the reason already; do not wait for it twice
    auto try_read = [&](const std::string& name, bool uri) {
        PrefsDb db;
        read_only.uri = uri;
        OpenResult result;
        if (db.db_.open(name, read_only) && db.load(result))
            return std::optional<ValueMap>(std::move(result.values));
        return std::optional<ValueMap>();
    };
    if (auto values = try_read(path, false)) return std::move(*values);
    // A store closed cleanly has no log beside it, and reading it the usual way needs a lock file the
    // folder may refuse (a read-only folder): read the main file as it stands instead. Only then, since
    // a log beside it may hold the newest commits.
    if (std::filesystem::exists(path + "-wal", ec)) return {};
    if (auto values = try_read(immutable_uri(path), true)) return std::move(*values);
    return {};
}

WriteResult PrefsDb::write(const ValueMap& rows) {
    if (!db_.is_open() || !upsert_.ok()) return {false, "store is not open", SQLITE_MISUSE, 0};
    auto failed = [this](std::string_view step) {
        // Taken before the rollback below, which would replace them with its own.
        WriteResult result{false, std::string(step) + ": " + db_.message(), db_.error_code(), 0};
        // SQLite keeps the system's errno only for these; for any other failure it is an old one.
        const int primary = result.code & 0xff;
        if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)
            result.system_errno = sqlite3_system_errno(db_.handle());
        upsert_.reset();
        // A failed statement usually ends the transaction itself, but not always.
        if (db_.in_transaction()) db_.exec("ROLLBACK");
        return result;
    };
    if (db_.in_transaction()) db_.exec("ROLLBACK");
    if (!db_.exec("BEGIN IMMEDIATE")) return failed("begin");
    for (const auto& [key, value] : rows) {
        upsert_.bind_text(1, key).bind(2, static_cast<int>(value.index()));
        if (const int* i = std::get_if<int>(&value))
            upsert_.bind(3, *i);
        else if (const float* f = std::get_if<float>(&value))
            upsert_.bind(3, static_cast<double>(*f));
        else
            upsert_.bind_text(3, std::get<std::string>(value));
        if (upsert_.step() != SQLITE_DONE) return failed("save \"" + key + "\"");
        upsert_.reset();
    }
    if (!db_.exec("COMMIT")) return failed("commit");
    return {};
}

void PrefsDb::close() {
    upsert_.finalize();
    db_.close();
}

} // namespace eng::prefs_detail
