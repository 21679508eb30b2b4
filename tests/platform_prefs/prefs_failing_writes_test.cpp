// Saving that stops working in the middle of a session (the disk fills up, another program takes the
// file's lock) is said once, in the log and for the player, while every value waits in memory; once a
// retry works it says so once more and the file holds the newest value of every key, nothing older.
#include "full_disk.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/prefs_db.h"
#include "platform/sqlite/database.h"
#include "prefs_test_support.h"
#include "support/file_size_cap.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace prefs_test {
namespace {

using eng::prefs_detail::PrefsDb;
using eng::prefs_detail::ValueMap;

// A value too big to fit under the file-size cap below, so its commit fails wherever the log file is.
constexpr rlim_t cap_bytes = 1 << 20;
const std::size_t big_bytes = 4 << 20;

struct Obstacles {
    std::optional<test::FileSizeCap> cap;
    std::optional<FullDisk> full;
    std::unique_ptr<eng::sql::Database> holder; // another program in the middle of its own write
};

struct MidSessionFault {
    const char* name;
    std::function<void(const std::string& path, Obstacles&)> start;
    std::function<void(Obstacles&)> end;
    std::vector<std::string> reasons; // what the player may be told, any one of them
};

void PrintTo(const MidSessionFault& fault, std::ostream* out) {
    *out << fault.name;
}

const MidSessionFault faults[] = {
    // The kernel cuts the write short at the cap, then refuses it (EFBIG).
    {"FileSizeLimit",
     [](const std::string&, Obstacles& o) { o.cap.emplace(cap_bytes); },
     [](Obstacles& o) { o.cap.reset(); },
     {"the disk is full", "the save file has reached the largest size allowed"}},
    {"DiskFull",
     [](const std::string&, Obstacles& o) { o.full.emplace(); },
     [](Obstacles& o) { o.full.reset(); },
     {"the disk is full"}},
    {"LockedByAnotherProgram",
     [](const std::string& path, Obstacles& o) {
         o.holder = std::make_unique<eng::sql::Database>();
         ASSERT_TRUE(o.holder->open(path, {}));
         ASSERT_TRUE(o.holder->exec("BEGIN IMMEDIATE"));
     },
     [](Obstacles& o) { o.holder.reset(); },
     {"the save file is locked by another program"}},
};

class MidSession : public ::testing::TestWithParam<MidSessionFault> {
protected:
    void SetUp() override {
        // The full-disk layer becomes SQLite's default when first made: before the store opens.
        FullDisk{}.lift();
    }
    std::string path() const { return scratch_.file(store_name); }

    // Empty if the player is told one of the fault's reasons, else what the store says.
    static std::string told(const PrefStore& store, const MidSessionFault& fault) {
        for (const std::string& reason : fault.reasons)
            if (store.cannot_save_reason().find(reason) != std::string::npos) return {};
        return "told \"" + store.cannot_save_reason() + "\"";
    }

    ScratchDir scratch_;
};

INSTANTIATE_TEST_SUITE_P(Faults, MidSession, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MidSession, SaysWhyOnceKeepsEveryValueAndSavesTheNewestOnceItCan) {
    const MidSessionFault& fault = GetParam();
    LogRecorder log;
    auto store = PrefStore::open(path());
    store->set_int("saved_before", 1);
    store->set_int("credit", 10);
    store->flush();
    ASSERT_EQ(store->cannot_save_reason(), "");
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();

    Obstacles obstacles;
    fault.start(path(), obstacles);
    if (HasFatalFailure()) return;
    const std::string big(big_bytes, 'x');
    store->set_string("replay", big);
    store->set_int("credit", 100);
    store->set_int("at_1", 1);
    store->end_frame();
    store->flush();
    EXPECT_EQ(told(*store, fault), "");
    EXPECT_EQ(store->times_saving_failed(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(path()), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(store->cannot_save_reason()), std::string::npos) << log.lines()[0];
    // Nothing of the refused frame is on disk, not even in part.
    const ValueMap on_disk = PrefsDb::read_values(path());
    EXPECT_EQ(std::get<int>(on_disk.at("credit")), 10);
    EXPECT_FALSE(on_disk.contains("at_1"));

    // Frames go on while saving fails: newer values replace queued ones in memory, a key may even change
    // its type, and the player is not told again each frame.
    for (int frame = 2; frame <= 4; ++frame) {
        store->set_int("credit", 100 + frame);
        store->set_int("at_" + std::to_string(frame), frame);
        if (frame % 2 == 0)
            store->set_int("mixed", frame);
        else
            store->set_string("mixed", "frame " + std::to_string(frame));
        store->end_frame();
    }
    store->flush();
    EXPECT_EQ(told(*store, fault), "");
    EXPECT_EQ(store->times_saving_failed(), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(store->get_int("credit"), 104);

    fault.end(obstacles);
    store->end_frame();
    store->flush();
    EXPECT_EQ(store->cannot_save_reason(), "") << "saving works again";
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].find("works again"), std::string::npos) << log.lines()[1];
    {
        const ValueMap saved = PrefsDb::read_values(path());
        EXPECT_EQ(std::get<int>(saved.at("credit")), 104);
        EXPECT_EQ(std::get<int>(saved.at("mixed")), 4);
        for (int frame = 1; frame <= 4; ++frame)
            EXPECT_EQ(std::get<int>(saved.at("at_" + std::to_string(frame))), frame);
        EXPECT_EQ(std::get<std::string>(saved.at("replay")).size(), big.size());
    }

    // Failing again after it had worked again is a new failure the player hears of.
    fault.start(path(), obstacles);
    if (HasFatalFailure()) return;
    store->set_string("replay", std::string(big_bytes, 'y'));
    store->set_int("credit", 200);
    store->flush();
    EXPECT_EQ(told(*store, fault), "");
    EXPECT_EQ(store->times_saving_failed(), 2u);
    EXPECT_EQ(log.lines().size(), 3u);
    fault.end(obstacles);
    store->flush();
    EXPECT_EQ(store->cannot_save_reason(), "");
    EXPECT_EQ(log.lines().size(), 4u);
    store.reset();

    auto reopened = PrefStore::open(path());
    EXPECT_EQ(reopened->get_int("saved_before"), 1);
    EXPECT_EQ(reopened->get_int("credit"), 200);
    EXPECT_EQ(reopened->get_string("replay"), std::string(big_bytes, 'y'));
    EXPECT_EQ(log.lines().size(), 4u) << log.lines().back();
}

} // namespace
} // namespace prefs_test
