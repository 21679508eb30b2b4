// A damaged store file (SQLite finds it corrupt or not a database) never stops the game and is never
// destroyed: it is moved aside under a dated name, logged once, and a fresh store takes its place. Stores
// that are only out of reach are left where they are: prefs_out_of_reach_test.cpp.
#include "platform/prefs/prefs.h"
#include "prefs_test_support.h"

#include <functional>
#include <random>
#include <regex>
#include <unistd.h>

namespace prefs_test {
namespace {

std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A real store spanning many pages, closed cleanly so everything sits in the main file.
void make_store(const std::string& path, int rows) {
    auto store = PrefStore::open(path);
    for (int i = 0; i < rows; ++i)
        store->set_string("row_" + std::to_string(i), std::string(300, 'a' + i % 26));
}

void truncate_to(const std::string& path, std::uintmax_t size) {
    fs::resize_file(path, size);
}

struct Damage {
    const char* name;
    std::function<void(const std::string& path)> make;
};

class DamagedStore : public ::testing::TestWithParam<Damage> {
protected:
    std::string path() const { return scratch_.file(store_name); }

    // What was at the store's place (and beside it) before opening, to compare with what was moved aside.
    std::string snapshot(const std::string& at) const {
        if (fs::is_directory(at)) {
            std::string listing = "dir:";
            for (const auto& e : fs::directory_iterator(at))
                listing += e.path().filename().string() + "=" + read_file(e.path()) + ";";
            return listing;
        }
        return fs::exists(at) ? read_file(at) : "<none>";
    }

    ScratchDir scratch_;
};

const Damage damages[] = {
    {"RandomBytes", [](const std::string& p) { write_file(p, random_bytes(8192, 1)); }},
    {"PlainText", [](const std::string& p) { write_file(p, "coins=100\ncredit=1500\n"); }},
    {"RandomBytesWithCompanions",
     [](const std::string& p) {
         write_file(p, random_bytes(8192, 2));
         write_file(p + "-wal", random_bytes(4096, 3));
         write_file(p + "-shm", random_bytes(32768, 4));
     }},
    {"TruncatedInsideHeader",
     [](const std::string& p) {
         make_store(p, 10);
         truncate_to(p, 60);
     }},
    {"TruncatedToHalf",
     [](const std::string& p) {
         make_store(p, 400);
         truncate_to(p, fs::file_size(p) / 2);
     }},
    {"OverwrittenInTheMiddle",
     [](const std::string& p) {
         make_store(p, 400);
         std::string bytes = read_file(p);
         bytes.replace(bytes.size() / 3, 4096, random_bytes(4096, 5));
         write_file(p, bytes);
     }},
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStore, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DamagedStore, IsMovedAsideWithOneLogLineAndAFreshStoreWorks) {
    GetParam().make(path());
    const std::string before = snapshot(path());
    const bool had_wal = fs::exists(path() + "-wal");
    const bool had_shm = fs::exists(path() + "-shm");
    const std::string wal_before = snapshot(path() + "-wal");

    LogRecorder log;
    auto store = PrefStore::open(path());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto moved = scratch_.names_starting(aside_prefix);
    ASSERT_FALSE(moved.empty());
    const std::string aside = moved.front();
    EXPECT_TRUE(std::regex_match(aside, std::regex(R"(prefs\.db\.corrupt-\d{8}-\d{6})"))) << aside;
    EXPECT_NE(lines[0].find(path()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(aside), std::string::npos) << lines[0];

    // Nothing that was there is lost: the old store and its log sit unchanged under the dated name. The
    // shared-memory index holds nothing of its own (it is rebuilt from the log), so it only has to move.
    EXPECT_TRUE(snapshot(scratch_.file(aside)) == before);
    if (had_wal) {
        EXPECT_TRUE(snapshot(scratch_.file(aside + "-wal")) == wal_before);
    }
    if (had_shm) {
        EXPECT_TRUE(fs::exists(scratch_.file(aside + "-shm")));
    }

    EXPECT_FALSE(store->has_key("row_0"));
    store->set_int("credit", 1500);
    store->set_string("user_name", "Ali");
    store.reset();
    auto reopened = PrefStore::open(path());
    EXPECT_EQ(reopened->get_int("credit"), 1500);
    EXPECT_EQ(reopened->get_string("user_name"), "Ali");
    EXPECT_EQ(log.lines().size(), 1u) << "the fresh store was not clean: " << log.lines().back();
    EXPECT_EQ(scratch_.names_starting(aside_prefix), moved);
}

// An empty file is how a brand-new store can look after a crash during its creation: it is no damage.
TEST(PrefStoreOpen, EmptyFileIsAFreshStoreNotADamagedOne) {
    ScratchDir scratch;
    const std::string path = scratch.file(store_name);
    write_file(path, "");
    LogRecorder log;
    PrefStore::open(path)->set_int("coins", 10);
    EXPECT_EQ(PrefStore::open(path)->get_int("coins"), 10);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(scratch.names_starting(aside_prefix).empty());
}

// Two damaged stores within the same second must not share a name: the second would replace the first.
TEST(PrefStoreOpen, EveryMovedAsideCopyIsKept) {
    ScratchDir scratch;
    const std::string path = scratch.file(store_name);
    LogRecorder log;
    std::vector<std::string> contents;
    for (unsigned round = 0; round < 3; ++round) {
        contents.push_back(random_bytes(4096, 10 + round));
        write_file(path, contents.back());
        write_file(path + "-wal", "wal " + std::to_string(round));
        PrefStore::open(path);
        fs::remove(path); // leaves the fresh store's companions out of the next round
    }
    EXPECT_EQ(log.lines().size(), 3u);
    std::vector<std::string> kept, kept_wal;
    for (const auto& name : scratch.names_starting(aside_prefix)) {
        if (name.ends_with("-wal"))
            kept_wal.push_back(read_file(scratch.file(name)));
        else if (!name.ends_with("-shm"))
            kept.push_back(read_file(scratch.file(name)));
    }
    std::sort(contents.begin(), contents.end());
    std::sort(kept.begin(), kept.end());
    std::sort(kept_wal.begin(), kept_wal.end());
    EXPECT_EQ(kept, contents);
    EXPECT_EQ(kept_wal, (std::vector<std::string>{"wal 0", "wal 1", "wal 2"}));
}

TEST(PrefStoreOpen, MissingFoldersAreCreated) {
    ScratchDir scratch;
    const std::string path = (scratch.dir() / "data" / "drivingschool" / store_name).string();
    LogRecorder log;
    PrefStore::open(path)->set_int("Car", 2);
    EXPECT_EQ(PrefStore::open(path)->get_int("Car"), 2);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// No place to keep a file at all (here a file where the folder should be): the session still runs, on
// values in memory, and the blocking file is left alone.
TEST(PrefStoreOpen, UnusablePlaceKeepsTheSessionInMemory) {
    ScratchDir scratch;
    write_file(scratch.file("data"), "not a folder");
    const std::string path = scratch.file("data") + "/" + store_name;
    LogRecorder log;
    auto store = PrefStore::open(path);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
    EXPECT_EQ(store->path(), path);
    store->set_int("coins", 3);
    store->end_frame();
    store->flush();
    EXPECT_EQ(store->get_int("coins"), 3);
    EXPECT_EQ(read_file(scratch.file("data")), "not a folder");
    EXPECT_EQ(scratch.names_starting("data").size(), 1u);
}

} // namespace
} // namespace prefs_test
