/*
 * Tests opening the app database in a folder and the config kept in its settings table. query_text
 * locks the database, steps a prepared statement and joins the first column of every row with
 * commas. store_config_value writes raw text into the config row without going through config_set,
 * so tests can plant values config_set would never produce. The remaining tests cover a junk file,
 * a lock poisoned by an exception, and waiting on another connection's write lock.
 */
#include <halvorn/app/store/database.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

using namespace halvorn;

namespace {

// Records a failed open as a test failure with the error text before unwrapping.
std::unique_ptr<Db> open_in(testkit::TempDir const& dir)
{
    auto db = open_app_db(dir.path());
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error());
    return std::move(db).value();
}

std::string query_text(Db& db, std::string const& sql)
{
    // The guard holds the database lock until the function returns, across every step.
    auto guard = lock_db(db).value();
    auto query = Statement::prepare(*guard, sql).value();
    std::string out;
    while (query.step().value()) {
        if (!out.empty())
            out += ",";
        out += query.column_text(0).value();
    }
    return out;
}

void store_config_value(Db& db, std::string const& value)
{
    auto guard = lock_db(db).value();
    auto statement = Statement::prepare(*guard, "INSERT OR REPLACE INTO settings (key, value) VALUES ('config', ?1)").value();
    ASSERT_TRUE(statement.bind_text(1, value));
    ASSERT_TRUE(statement.run());
}

}

TEST(StoreDb, FreshFolderGetsFourTablesInWalMode)
{
    testkit::TempDir dir;
    auto db = open_in(dir);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "halvorn.db"));
    EXPECT_EQ(query_text(*db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        "follow_list,messages,pending_actions,settings");
    // The database is left in write-ahead-log journal mode.
    EXPECT_EQ(query_text(*db, "PRAGMA journal_mode"), "wal");
}

TEST(StoreDb, ReopeningKeepsRowsAndChangesNothing)
{
    testkit::TempDir dir;
    {
        auto db = open_in(dir);
        ASSERT_TRUE(config_set(*db, { "dollar", "x" }));
        auto guard = lock_db(*db).value();
        ASSERT_TRUE(guard->execute_batch("INSERT INTO follow_list VALUES ('ZZZ', 0, 7);"
                                         "INSERT INTO messages (role, content, created_at) VALUES ('user', 'hi', 1);"
                                         "INSERT INTO pending_actions (action_type, summary, payload, created_at) VALUES ('follow_add', 's', '{}', 2);"));
    }
    auto db = open_in(dir);
    // config_set stores both fields as a JSON object under the key config, and reopening leaves
    // every row as it was.
    EXPECT_EQ(query_text(*db, "SELECT value FROM settings"), R"({"pct_mode":"dollar","tape_summary_mode":"x"})");
    EXPECT_EQ(query_text(*db, "SELECT ticker || '/' || load_bearing || '/' || added_at FROM follow_list"), "ZZZ/0/7");
    EXPECT_EQ(query_text(*db, "SELECT id || role || content FROM messages"), "1userhi");
    EXPECT_EQ(query_text(*db, "SELECT id || status FROM pending_actions"), "1pending");
}

TEST(StoreDb, AFileThatIsNotADatabaseIsRefusedAndKept)
{
    testkit::TempDir dir;
    std::string const junk(4096, 'x');
    {
        FILE* file = std::fopen((dir.path() / "halvorn.db").c_str(), "wb");
        std::fwrite(junk.data(), 1, junk.size(), file);
        std::fclose(file);
    }
    auto db = open_app_db(dir.path());
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error(), "file is not a database");
    // The refused file keeps its full 4096 bytes, neither truncated nor replaced.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "halvorn.db"), junk.size());
}

TEST(StoreDb, ConfigDefaultsRoundTripsAndKeepsAnyText)
{
    testkit::TempDir dir;
    auto db = open_in(dir);
    // With no stored row, config_get returns the defaults and writes nothing.
    EXPECT_EQ(config_get(*db).value(), (AppConfig { "percent", "deterministic" }));
    EXPECT_EQ(query_text(*db, "SELECT COUNT(*) || '' FROM settings"), "0");

    EXPECT_EQ(config_set(*db, { "dollar", "deterministic" }).value(), (AppConfig { "dollar", "deterministic" }));
    EXPECT_EQ(config_get(*db).value(), (AppConfig { "dollar", "deterministic" }));

    // Quotes and non-ASCII text round-trip, and an empty string is kept rather than replaced by a
    // default.
    AppConfig const odd { "wéird \"q\" ✓", "" };
    ASSERT_TRUE(config_set(*db, odd));
    EXPECT_EQ(config_get(*db).value(), odd);
    EXPECT_EQ(query_text(*db, "SELECT value FROM settings"), R"({"pct_mode":"wéird \"q\" ✓","tape_summary_mode":""})");
}

TEST(StoreDb, StoredConfigValues)
{
    AppConfig const defaults;
    struct Case {
        std::string stored;
        AppConfig expected;
    };
    // A stored value counts only as one JSON object whose top-level pct_mode and tape_summary_mode
    // each appear once as strings. Key order, whitespace and other members, even ones holding
    // duplicate keys, do not matter. A repeated top-level key, a wrong type, a non-object,
    // trailing text or an empty value falls back to the defaults.
    std::vector<Case> const cases {
        { R"({"pct_mode":"dollar","tape_summary_mode":"t"})", { "dollar", "t" } },
        { R"( {"tape_summary_mode":"t", "pct_mode":"dollar", "extra":{"pct_mode":1,"pct_mode":2}} )", { "dollar", "t" } },
        { R"({"pct_mode":"dollar"})", defaults },
        { R"({"pct_mode":"dollar","tape_summary_mode":"t","pct_mode":"percent"})", defaults },
        { R"({"pct_mode":"dollar","tape_summary_mode":"t","tape_summary_mode":"t"})", defaults },
        { R"({"pct_mode":1,"tape_summary_mode":"t"})", defaults },
        { R"({"pct_mode":null,"tape_summary_mode":"t"})", defaults },
        { R"({"pct_mode":["a"],"tape_summary_mode":"t"})", defaults },
        { R"({"pct_mode":{"a":"b"},"tape_summary_mode":"t"})", defaults },
        { R"(["dollar","t"])", defaults },
        { R"("dollar")", defaults },
        { R"({"pct_mode":"dollar","tape_summary_mode":"t"} x)", defaults },
        { "not json", defaults },
        { "", defaults },
    };
    testkit::TempDir dir;
    auto db = open_in(dir);
    for (auto const& c : cases) {
        store_config_value(*db, c.stored);
        EXPECT_EQ(config_get(*db).value(), c.expected) << c.stored;
    }
    // An extra member is dropped at the next write.
    store_config_value(*db, R"({"pct_mode":"dollar","tape_summary_mode":"t","extra":1})");
    ASSERT_TRUE(config_set(*db, config_get(*db).value()));
    EXPECT_EQ(query_text(*db, "SELECT value FROM settings"), R"({"pct_mode":"dollar","tape_summary_mode":"t"})");
}

TEST(StoreDb, ExceptionWhileLockedPoisonsEveryLaterOperation)
{
    testkit::TempDir dir;
    auto db = open_in(dir);
    // A throw while the guard is alive poisons the lock as the guard unwinds.
    EXPECT_THROW(
        {
            auto guard = lock_db(*db).value();
            throw std::runtime_error("boom");
        },
        std::runtime_error);
    // The poison does not clear after being reported once: each later lock attempt fails the same
    // way.
    for (int i = 0; i < 2; ++i) {
        auto locked = lock_db(*db);
        ASSERT_FALSE(locked.has_value());
        EXPECT_EQ(locked.error(), "database lock poisoned — restart the app");
    }
    // config_get and config_set report the poisoned lock instead of touching the database.
    EXPECT_EQ(config_get(*db).error(), "database lock poisoned — restart the app");
    EXPECT_EQ(config_set(*db, {}).error(), "database lock poisoned — restart the app");
}

TEST(StoreDb, FailingStatementGivesSqliteText)
{
    testkit::TempDir dir;
    auto db = open_in(dir);
    auto guard = lock_db(*db).value();
    auto insert = Statement::prepare(*guard, "INSERT INTO messages (role, content, created_at) VALUES ('robot', 'x', 1)").value();
    auto ran = insert.run();
    ASSERT_FALSE(ran.has_value());
    EXPECT_NE(ran.error().find("CHECK constraint failed"), std::string::npos) << ran.error();
    // Preparing reports SQLite's message alone for an unknown column.
    EXPECT_EQ(Statement::prepare(*guard, "SELECT nope FROM settings").error(), "no such column: nope");
}

TEST(StoreDb, AWriteWaitsForAnotherProcessLock)
{
    testkit::TempDir dir;
    auto db = open_in(dir);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "halvorn.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the second connection, and the insert stays
    // uncommitted until the thread commits after 300 ms.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('other', '1');", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread releaser([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    // Blocks on the other connection's write lock until it commits, well inside the busy timeout.
    auto written = config_set(*db, { "dollar", "d" });
    releaser.join();
    sqlite3_close(other);
    EXPECT_TRUE(written.has_value()) << written.error();
    // Both rows exist afterwards: the other connection's commit, then the config write.
    EXPECT_EQ(query_text(*db, "SELECT key FROM settings ORDER BY key"), "config,other");
}
