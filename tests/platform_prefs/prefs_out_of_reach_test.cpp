// A store the game cannot use right now (permissions, a lock, a read-only file or folder, a full disk) is
// not damaged: it is left exactly as it is, the session runs on values in memory and says once why, and
// every value is there again once the obstacle is gone. Only a file SQLite finds corrupt or not a database
// is moved aside.
#include "platform/prefs/prefs.h"
#include "platform/sqlite/database.h"
#include "full_disk.h"
#include "prefs_test_support.h"

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace prefs_test {
namespace {

constexpr int saved_coins = 250;
constexpr const char* saved_name = "Ali";

// What makes the place unusable for the session, and what the player or the system does afterwards.
struct Obstacles {
    std::unique_ptr<eng::sql::Database> holder; // another program's connection holding the file
    std::optional<FullDisk> full;
};

struct Reach {
    const char* name;
    bool unprivileged; // permissions are the obstacle: checked as an ordinary user
    std::function<void(const fs::path& dir, const std::string& path, Obstacles&)> block;
    std::function<void(const fs::path& dir, const std::string& path, Obstacles&)> restore;
    bool moved_aside;
    bool values_in_session; // the session starts from the file's values
    const char* reason;     // part of what the player is told; empty: the store keeps trying to save
};

void PrintTo(const Reach& reach, std::ostream* out) {
    *out << reach.name;
}

const auto nothing = [](const fs::path&, const std::string&, Obstacles&) {};

const Reach reaches[] = {
    {"UnreadableByPermission", true,
     [](const fs::path&, const std::string& p, Obstacles&) { fs::permissions(p, fs::perms::none); },
     [](const fs::path&, const std::string& p, Obstacles&) {
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
     },
     false, false, "permission denied"},
    {"ReadOnlyFile", true,
     [](const fs::path&, const std::string& p, Obstacles&) {
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     [](const fs::path&, const std::string& p, Obstacles&) { fs::permissions(p, fs::perms::all); }, false, true,
     "the save file is read-only"},
    {"ReadOnlyFolder", true,
     [](const fs::path& d, const std::string&, Obstacles&) {
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
     },
     [](const fs::path& d, const std::string&, Obstacles&) { fs::permissions(d, fs::perms::all); }, false, true,
     "the save folder is read-only"},
    {"LockedByAnotherConnection", false,
     [](const fs::path&, const std::string& p, Obstacles& o) {
         o.holder = std::make_unique<eng::sql::Database>();
         ASSERT_TRUE(o.holder->open(p, {}));
         // What another copy of the game holding the store exclusively looks like.
         ASSERT_TRUE(o.holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"));
     },
     [](const fs::path&, const std::string&, Obstacles& o) { o.holder.reset(); }, false, false,
     "locked by another program"},
    {"DiskFull", false, [](const fs::path&, const std::string&, Obstacles& o) { o.full.emplace(); },
     [](const fs::path&, const std::string&, Obstacles& o) { o.full.reset(); }, false, true, ""},
    {"EmptyDirectoryInItsPlace", false,
     [](const fs::path&, const std::string& p, Obstacles&) {
         fs::rename(p, p + ".real");
         fs::create_directory(p);
     },
     [](const fs::path&, const std::string& p, Obstacles&) {
         fs::remove(p);
         fs::rename(p + ".real", p);
     },
     false, false, "a folder is where the save file should be"},
    {"DirectoryWithFilesInItsPlace", false,
     [](const fs::path&, const std::string& p, Obstacles&) {
         fs::rename(p, p + ".real");
         fs::create_directory(p);
         write_file(fs::path(p) / "note.txt", "keep me");
     },
     [](const fs::path&, const std::string& p, Obstacles&) {
         EXPECT_EQ(read_file(fs::path(p) / "note.txt"), "keep me");
         fs::remove_all(p);
         fs::rename(p + ".real", p);
     },
     false, false, "a folder is where the save file should be"},
    {"CorruptFile", false,
     [](const fs::path&, const std::string& p, Obstacles&) {
         std::string bytes = read_file(p);
         std::mt19937 random(7);
         for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 4096 && i < bytes.size(); ++i)
             bytes[i] = static_cast<char>(random() & 0xff);
         write_file(p, bytes);
     },
     nothing, true, false, ""},
    {"NotADatabase", false,
     [](const fs::path&, const std::string& p, Obstacles&) { write_file(p, "coins=250\nuser_name=Ali\n"); },
     nothing, true, false, ""},
};

class OutOfReach : public ::testing::TestWithParam<Reach> {
protected:
    std::string path() const { return scratch_.file(store_name); }

    // A store of many pages (so damage in its middle hits rows), closed cleanly, usable by anyone.
    void make_store() {
        {
            auto store = PrefStore::open(path());
            store->set_int("coins", saved_coins);
            store->set_string("user_name", saved_name);
            for (int i = 0; i < 300; ++i)
                store->set_string("row_" + std::to_string(i), std::string(300, 'a' + i % 26));
        }
        fs::permissions(scratch_.dir(), fs::perms::all);
        fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }

    ScratchDir scratch_;
};

INSTANTIATE_TEST_SUITE_P(Places, OutOfReach, ::testing::ValuesIn(reaches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OutOfReach, LeavesTheFileAloneSaysWhyOnceAndKeepsEveryValue) {
    const Reach& reach = GetParam();
    make_store();
    Obstacles obstacles;
    reach.block(scratch_.dir(), path(), obstacles);
    if (HasFatalFailure()) return;
    const bool is_file = fs::is_regular_file(path());
    const std::string before = is_file ? read_file(path()) : "";

    // The session: what it starts from, what it says, and that it goes on working in memory.
    const std::string path_text = path();
    auto session = [&reach, path_text]() -> std::string {
        LogRecorder log;
        auto store = PrefStore::open(path_text);
        const auto lines = log.lines();
        if (lines.size() != (reach.moved_aside || *reach.reason ? 1u : 0u))
            return "expected one log line, got " + std::to_string(lines.size()) +
                   (lines.empty() ? "" : ": " + lines.front());
        if (!lines.empty() && lines[0].find(path_text) == std::string::npos)
            return "the log line does not name the file: " + lines[0];
        const std::string reason = store->cannot_save_reason();
        if (*reach.reason == '\0' ? !reason.empty() : reason.find(reach.reason) == std::string::npos)
            return "expected the reason \"" + std::string(reach.reason) + "\", got \"" + reason + "\"";
        const bool has_values = store->get_int("coins") == saved_coins && store->get_string("user_name") == saved_name;
        if (has_values != reach.values_in_session)
            return has_values ? "the session unexpectedly has the file's values" : "the session lost the values";
        store->set_int("coins", 5);
        for (int frame = 0; frame < 3; ++frame)
            store->end_frame();
        if (store->get_int("coins") != 5) return "the session does not keep what it writes";
        return {};
    };
    const std::string verdict = reach.unprivileged ? as_unprivileged(session) : session();
    if (verdict == kCannotBecomeNobody) {
        reach.restore(scratch_.dir(), path(), obstacles);
        GTEST_SKIP() << "permissions cannot be checked here: " << verdict;
    }
    EXPECT_EQ(verdict, "");

    if (reach.moved_aside) {
        const auto moved = scratch_.names_starting(aside_prefix);
        ASSERT_FALSE(moved.empty());
        EXPECT_EQ(read_file(scratch_.file(moved.front())), before);
        EXPECT_EQ(PrefStore::open(path())->get_int("coins"), 5) << "the fresh store did not save";
        return;
    }
    EXPECT_TRUE(scratch_.names_starting(aside_prefix).empty());
    if (is_file) {
        EXPECT_TRUE(read_file(path()) == before) << "the file was changed";
    }
    reach.restore(scratch_.dir(), path(), obstacles);

    // With the obstacle gone, the next launch finds everything as it was saved.
    LogRecorder log;
    auto next = PrefStore::open(path());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(next->cannot_save_reason(), "");
    EXPECT_EQ(next->get_int("coins"), saved_coins);
    EXPECT_EQ(next->get_string("user_name"), saved_name);
    EXPECT_EQ(next->get_string("row_299").size(), 300u);
}

} // namespace
} // namespace prefs_test
