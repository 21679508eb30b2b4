// The SQLite side of the preference store, kept out of prefs.h: one table of typed rows, opened with a full
// health check, written in one transaction per batch. Used by one thread at a time.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/sqlite/database.h"

namespace eng::prefs_detail {

// The variant index is also the type code stored in the table: 0 int, 1 float, 2 string.
using PrefValue = std::variant<int, float, std::string>;

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using ValueMap = std::unordered_map<std::string, PrefValue, KeyHash, std::equal_to<>>;

enum class OpenStatus {
    Ok,
    Broken, // SQLite finds the file damaged or not a database (or not ours): move it aside
    // The file may well be fine but cannot be used now (permissions, a lock, a read-only file or folder,
    // a full disk, out of memory): leave it exactly as it is for a later launch.
    Unavailable,
};

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    std::string error;    // why, for the log line
    int code = SQLITE_OK; // SQLite's extended code of the step that failed, when one did
    ValueMap values;      // every row read (also filled when the file can be read but not written)
    int skipped_rows = 0; // rows whose type code or value this build does not understand
    bool read_only = false;
};

struct WriteResult {
    bool ok = true;
    std::string error;    // why, for the log line
    int code = SQLITE_OK; // SQLite's extended code of the step that failed
    int system_errno = 0; // what the operating system said, when the failure came from it (ENOSPC, EFBIG)
};

class PrefsDb {
public:
    PrefsDb() = default;
    ~PrefsDb();
    PrefsDb(const PrefsDb&) = delete;
    PrefsDb& operator=(const PrefsDb&) = delete;

    // Opens or creates the file, checks its integrity and reads every row.
    OpenResult open(const std::string& path);
    // Reads every row it can without writing anything, not even a lock or a companion file where the
    // folder refuses them: the values of a store that cannot be opened for writing. Empty when nothing
    // can be read.
    static ValueMap read_values(const std::string& path);
    // Writes every row in one transaction; on failure nothing of the batch is kept on disk.
    WriteResult write(const ValueMap& rows);
    void close();

private:
    OpenResult check_health(const std::string& path);
    OpenResult fail(OpenStatus status, std::string_view step);
    bool load(OpenResult& result);

    sql::Database db_;
    sql::Statement upsert_;
};

} // namespace eng::prefs_detail
