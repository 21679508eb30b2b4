// What the game reads back from the preference store: absent values, each type's round trip, type and case
// rules. Every case runs against the in-memory store and against a file store that is closed and reopened
// between writing and reading, so the disk format is held to the same rules as the live copy.
#include "platform/prefs/prefs.h"
#include "prefs_test_support.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using eng::PrefStore;
using prefs_test::LogRecorder;
using prefs_test::ScratchDir;

enum class Backing { memory, file };

class PrefValues : public ::testing::TestWithParam<Backing> {
protected:
    void SetUp() override {
        store_ = GetParam() == Backing::memory ? PrefStore::in_memory() : PrefStore::open(path());
    }

    // The point where a file store has to prove that everything came back from disk.
    void reopen() {
        if (GetParam() == Backing::memory) return;
        store_.reset();
        store_ = PrefStore::open(path());
    }

    std::string path() const { return scratch_.file("prefs.db"); }
    PrefStore& store() { return *store_; }

    LogRecorder log_;
    ScratchDir scratch_;
    std::unique_ptr<PrefStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Backings, PrefValues, ::testing::Values(Backing::memory, Backing::file),
                         [](const auto& info) {
                             return info.param == Backing::memory ? "InMemory" : "File";
                         });

TEST_P(PrefValues, NeverWrittenKeysReadAsTheReadersDefault) {
    reopen();
    EXPECT_EQ(store().get_int("coins"), 0);
    EXPECT_EQ(store().get_float("new_sec1"), 0.0f);
    EXPECT_EQ(store().get_string("user_name"), "");
    EXPECT_EQ(store().get_int("npa", 1), 1);
    EXPECT_EQ(store().get_float("new_sec2", 2.5f), 2.5f);
    EXPECT_EQ(store().get_string("TitleRateUs", "none"), "none");
    for (const char* key : {"coins", "new_sec1", "user_name", "npa"})
        EXPECT_FALSE(store().has_key(key)) << key;
}

// Readers that keep what they read (the cockpit's unit setting) trust the stamp: every kind of write
// must move it, reads must not, and no other store, opened before or after, may ever show the same one.
TEST_P(PrefValues, StampMovesWithEveryWriteAndNoTwoStoresShareOne) {
    std::vector<std::uint64_t> seen{store().stamp()};
    auto moved = [&](const char* what) {
        const std::uint64_t now = store().stamp();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << what;
        seen.push_back(now);
    };
    store().set_int("kmh_mhp", 1), moved("int");
    store().set_int("kmh_mhp", 1), moved("the same int again");
    store().set_float("new_sec1", 2.5f), moved("float");
    store().set_string("user_name", "Ana"), moved("string");
    const std::uint64_t before_reads = store().stamp();
    (void)store().get_int("kmh_mhp"), (void)store().has_key("user_name"), (void)store().get_string("x");
    EXPECT_EQ(store().stamp(), before_reads);
    for (int i = 0; i < 3; ++i) {
        auto other = PrefStore::in_memory();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), other->stamp()), 0);
        seen.push_back(other->stamp());
    }
    if (GetParam() == Backing::file) {
        reopen();
        moved("reopened");
    }
}

// A stored value equal to the usual absent value is still a stored value: a consent answer of 0 must not
// turn back into the reader's default 1.
TEST_P(PrefValues, StoredZeroIsNotAbsent) {
    store().set_int("npa", 0);
    store().set_float("new_sec1", 0.0f);
    store().set_string("user_name", "");
    reopen();
    EXPECT_EQ(store().get_int("npa", 1), 0);
    EXPECT_EQ(store().get_float("new_sec1", 9.0f), 0.0f);
    EXPECT_EQ(store().get_string("user_name", "x"), "");
    for (const char* key : {"npa", "new_sec1", "user_name"})
        EXPECT_TRUE(store().has_key(key)) << key;
}

TEST_P(PrefValues, IntsRoundTrip) {
    const int cases[] = {0, 1, -1, -17, 1500, -1000000, INT_MIN, INT_MAX};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store().set_int("int_" + std::to_string(i), cases[i]);
    reopen();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(store().get_int("int_" + std::to_string(i), 42), cases[i]) << "case " << i;
}

// Best race times are compared with stored ones, so a float must come back bit for bit.
TEST_P(PrefValues, FloatsRoundTripExactly) {
    const float cases[] = {0.0f,
                           -0.0f,
                           0.1f,
                           1.0f / 3.0f,
                           -27.5f,
                           2.0f,
                           123456.789f,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store().set_float("float_" + std::to_string(i), cases[i]);
    store().set_float("nan", std::numeric_limits<float>::quiet_NaN());
    reopen();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store().get_float("float_" + std::to_string(i), 42.0f)),
                  std::bit_cast<std::uint32_t>(cases[i]))
            << "case " << i << " (" << cases[i] << ")";
    EXPECT_TRUE(std::isnan(store().get_float("nan", 42.0f)));
}

TEST_P(PrefValues, StringsRoundTripByteForByte) {
    const std::string cases[] = {
        "",
        "Ali",
        "O'Brien",
        "say \"hi\"",
        "'); DROP TABLE prefs; --",
        "?1 ?2 :name @x $y",
        "\xc3\xbc \xe2\x82\xac \xf0\x9f\x9a\x97 \xe6\x97\xa5\xe6\x9c\xac", // ü € car 日本
        "line\nbreak\ttab\r",
        "\xff\xfe not utf-8 \x80",
        std::string(100000, 'x'),
        std::string("before\0after", 12)};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store().set_string("str_" + std::to_string(i), cases[i]);
    reopen();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(store().get_string("str_" + std::to_string(i), "absent"), cases[i]) << "case " << i;
}

TEST_P(PrefValues, KeysAreAnyText) {
    const std::string keys[] = {"",      "it's", "key \"quoted\"", "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87",
                                "a b;c", "%_*"};
    for (std::size_t i = 0; i < std::size(keys); ++i)
        store().set_int(keys[i], static_cast<int>(i) + 100);
    reopen();
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(store().get_int(keys[i]), static_cast<int>(i) + 100) << "key '" << keys[i] << "'";
    // LIKE-style wildcards must not match other keys.
    EXPECT_FALSE(store().has_key("%"));
}

TEST_P(PrefValues, KeysDifferingOnlyByCaseAreDifferent) {
    store().set_int("Car", 3);
    store().set_int("car", 5);
    store().set_string("CAR", "red");
    reopen();
    EXPECT_EQ(store().get_int("Car"), 3);
    EXPECT_EQ(store().get_int("car"), 5);
    EXPECT_EQ(store().get_string("CAR"), "red");
    EXPECT_FALSE(store().has_key("cAr"));
}

// Each key holds one type; asking for another type is like asking for a key that is not there, and the
// last write decides the type.
TEST_P(PrefValues, ReadingAnotherTypeGivesTheAbsentValue) {
    struct Case {
        const char* name;
        void (*write)(PrefStore&);
        bool int_stored, float_stored, string_stored;
    };
    const Case cases[] = {
        {"int", [](PrefStore& s) { s.set_int("k", 7); }, true, false, false},
        {"float", [](PrefStore& s) { s.set_float("k", 7.5f); }, false, true, false},
        {"string", [](PrefStore& s) { s.set_string("k", "7"); }, false, false, true},
        {"int then string", [](PrefStore& s) { s.set_int("k", 7), s.set_string("k", "7"); }, false, false,
         true},
        {"string then float", [](PrefStore& s) { s.set_string("k", "7"), s.set_float("k", 7.5f); }, false,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(store());
        reopen();
        EXPECT_TRUE(store().has_key("k"));
        EXPECT_EQ(store().get_int("k", -9), c.int_stored ? 7 : -9);
        EXPECT_EQ(store().get_float("k", -9.0f), c.float_stored ? 7.5f : -9.0f);
        EXPECT_EQ(store().get_string("k", "absent"), c.string_stored ? "7" : "absent");
    }
}

// Rewrites land in different frames while earlier commits may still be running; the last one must win.
TEST_P(PrefValues, LastWriteWinsAcrossFrames) {
    for (int frame = 1; frame <= 20; ++frame) {
        store().set_int("credit", frame * 10);
        store().set_int("credit", frame * 10 + 1);
        if (frame % 3 != 0) store().end_frame();
    }
    store().set_int("credit", -17);
    reopen();
    EXPECT_EQ(store().get_int("credit"), -17);
}

TEST_P(PrefValues, StoreWithoutProblemsLogsNothing) {
    store().set_int("coins", 1);
    store().end_frame();
    store().flush();
    reopen();
    EXPECT_EQ(store().get_int("coins"), 1);
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

TEST(PrefStorePath, NamesTheFileItWasOpenedWith) {
    ScratchDir scratch;
    const std::string path = scratch.file("prefs.db");
    EXPECT_EQ(PrefStore::open(path)->path(), path);
    EXPECT_EQ(PrefStore::in_memory()->path(), "");
}

} // namespace
