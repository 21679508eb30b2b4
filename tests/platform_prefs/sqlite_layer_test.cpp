// The SQLite layer under both stores: failures keep SQLite's code with a message that says what went
// wrong, statements bind and read back every kind of value, and a connection can be handed over.
#include <gtest/gtest.h>

#include "platform/sqlite/database.h"
#include "support/test_world.h"

namespace {

TEST(SqliteLayer, FailuresNameTheProblemAndRowsComeBackAsBound) {
    eng::sql::Database db;
    ASSERT_TRUE(db.open(":memory:", {}));
    ASSERT_TRUE(db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT)"));

    eng::sql::Result bad = db.exec("INSERT INTO missing VALUES (1)");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.primary(), SQLITE_ERROR);
    EXPECT_NE(bad.message.find("missing"), std::string::npos) << bad.message;
    EXPECT_FALSE(eng::sql::Statement(db, "SELEC nothing").ok());

    {
        eng::sql::Statement insert(db, "INSERT INTO t VALUES (?, ?, ?)", true);
        ASSERT_TRUE(insert.ok());
        const std::string text("a\0b", 3); // text is taken by length, not up to a zero byte
        EXPECT_EQ(insert.bind(1, std::int64_t{1} << 40).bind(2, 0.25).bind_text(3, text).step(), SQLITE_DONE);
    }
    eng::sql::Statement select(db, "SELECT i, r, s FROM t");
    ASSERT_EQ(select.step(), SQLITE_ROW);
    EXPECT_EQ(select.column_int64(0), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(select.column_double(1), 0.25);
    EXPECT_EQ(select.column_text(2), std::string_view("a\0b", 3));
    EXPECT_EQ(select.step(), SQLITE_DONE);
}

TEST(SqliteLayer, OpeningAMissingFileReadOnlyFailsAndAConnectionMovesWhole) {
    const std::string dir = test::temp_dir("sqlite-layer");
    eng::sql::OpenOptions read_only;
    read_only.read_only = true;
    eng::sql::Database db;
    eng::sql::Result r = db.open(dir + "/absent.sqlite", read_only);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(db.is_open());

    eng::sql::OpenOptions durable;
    durable.wal_full_sync = true;
    ASSERT_TRUE(db.open(dir + "/store.sqlite", durable));
    ASSERT_TRUE(db.exec("CREATE TABLE t (x)"));
    eng::sql::Database other;
    db.move_to(other);
    EXPECT_FALSE(db.is_open());
    EXPECT_TRUE(other.exec("INSERT INTO t VALUES (1)"));
    eng::sql::Statement mode(other, "PRAGMA journal_mode");
    ASSERT_EQ(mode.step(), SQLITE_ROW);
    EXPECT_EQ(mode.column_text(0), "wal");
    mode.finalize();
    other.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
