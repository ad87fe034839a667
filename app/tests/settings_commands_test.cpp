/*
 * Tests the config_get, config_set and chat_clear commands end to end against a real store. Each
 * call goes through call_command on a TestApp whose state holds the fixture's database, and the
 * tests then read the settings table directly with query to see what was actually written. Config
 * lives as one JSON row under the key 'config'. Reads fall back to fixed defaults when that row is
 * absent or cannot be read, and writes check the whole record before touching the table. A
 * poisoned or unmanaged database must come back as an error answer.
 */
#include "command_call.h"
#include "recording_shell.h"
#include "store_fixture.h"

#include <halvorn/app/store/chat.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

struct DbCommands : halvorn::test::StoreFixture {
    TestApp t;

    // The no-op deleter lets the app's state share the fixture's database without owning it; t is
    // a member of this derived struct, so it is destroyed before the base fixture releases db.
    DbCommands() { t.states->manage(std::shared_ptr<Db>(db.get(), [](Db*) { })); }

    // Turns an unregistered command into a thrown error that fails the test; a registered
    // command's answer, ok or not, is returned unchanged.
    CommandAnswer call(std::string const& name, std::string const& args)
    {
        auto answer = call_command(t.app, name, args);
        if (!answer)
            throw std::runtime_error(name + " is not wired");
        return *answer;
    }
};

// What config_get answers when no usable row is stored; every expected string in this file lists
// pct_mode before tape_summary_mode, whatever order the input used.
std::string const DEFAULTS = R"({"pct_mode":"percent","tape_summary_mode":"deterministic"})";

}

TEST_F(DbCommands, ConfigStartsAtTheDefaultsAndRoundTrips)
{
    auto answer = call("config_get", "{}");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, DEFAULTS);
    // Reading the defaults writes nothing, so the table is still empty.
    EXPECT_EQ(query("SELECT CAST(count(*) AS TEXT) FROM settings"), "0");

    // The input lists the keys out of order and adds an unknown x; the answer and the stored row
    // hold only the two known fields, so unknown keys are dropped rather than refused.
    answer = call("config_set", R"({"config":{"tape_summary_mode":"deterministic","pct_mode":"dollar","x":1}})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"pct_mode":"dollar","tape_summary_mode":"deterministic"})");
    EXPECT_EQ(query("SELECT value FROM settings WHERE key = 'config'"),
        R"({"pct_mode":"dollar","tape_summary_mode":"deterministic"})");
    EXPECT_EQ(call("config_get", "{}").json, R"({"pct_mode":"dollar","tape_summary_mode":"deterministic"})");

    // The core judges neither value.
    answer = call("config_set", R"({"config":{"pct_mode":"anything","tape_summary_mode":"ω \"q\""}})");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(call("config_get", "{}").json, R"({"pct_mode":"anything","tape_summary_mode":"ω \"q\""})");
    // Overwriting reuses the 'config' key, so the table still holds exactly one row.
    EXPECT_EQ(query("SELECT CAST(count(*) AS TEXT) FROM settings"), "1");
}

TEST_F(DbCommands, ConfigSetAnswersATextThatIsNotUtf8)
{
    // The page cannot send such a text, but the answer must not fail on one.
    CommandArgs args;
    // Builds the arguments as a JSON value instead of text, so the invalid UTF-8 byte \xff reaches
    // the command without going through a JSON parser.
    args.value = { { "config", { { "pct_mode", "dollar\xff" }, { "tape_summary_mode", "deterministic" } } } };
    auto answer = call_command(t.app, "config_set", std::move(args));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok) << answer->json;
    // The bad byte comes back as the replacement character, and the same text appears in the
    // answer, the stored row and a later read.
    std::string const replaced = R"({"pct_mode":"dollar�","tape_summary_mode":"deterministic"})";
    EXPECT_EQ(answer->json, replaced);
    EXPECT_EQ(query("SELECT value FROM settings WHERE key = 'config'"), replaced);
    EXPECT_EQ(call("config_get", "{}").json, replaced);
}

TEST_F(DbCommands, ConfigSetRefusesBadRecordsAndStoresNothing)
{
    // Every refusal starts with this prefix naming the argument and the command; only the rest
    // changes with the fault.
    std::string const prefix = "invalid args `config` for command `config_set`: ";
    // Key names are matched case-sensitively, so Config counts as missing; a repeated field is
    // refused instead of letting the last one win; types are checked per field and for the record
    // as a whole.
    std::vector<std::pair<std::string, std::string>> cases = {
        { R"({})", prefix + "command config_set missing required key config" },
        { R"({"Config":{"pct_mode":"dollar","tape_summary_mode":"d"}})", prefix + "command config_set missing required key config" },
        { R"({"config":{"pct_mode":"dollar"}})", prefix + "missing field `tape_summary_mode`" },
        { R"({"config":{"pct_mode":"dollar","pct_mode":"percent","tape_summary_mode":"d"}})",
            prefix + "duplicate field `pct_mode`" },
        { R"({"config":{"pct_mode":5,"tape_summary_mode":"d"}})", prefix + "invalid type: integer `5`, expected a string" },
        { R"({"config":{"pct_mode":null,"tape_summary_mode":"d"}})", prefix + "invalid type: null, expected a string" },
        { R"({"config":"dollar"})", prefix + "invalid type: string \"dollar\", expected struct AppConfig" },
        { R"({"config":null})", prefix + "invalid type: null, expected struct AppConfig" },
    };
    for (auto const& [args, error] : cases) {
        auto answer = call("config_set", args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_EQ(answer.error(), error) << args;
    }
    // After all eight refusals the table is still empty, so a bad record writes nothing.
    EXPECT_EQ(query("SELECT CAST(count(*) AS TEXT) FROM settings"), "0");
}

TEST_F(DbCommands, AnUnreadableStoredConfigReadsAsTheDefaults)
{
    // Each text fails differently: a missing field, a duplicate field, a wrong type, an array
    // instead of an object, and text that is not JSON.
    for (std::string stored : {
             R"({"pct_mode":"dollar"})",
             R"({"pct_mode":"dollar","tape_summary_mode":"x","pct_mode":"dollar"})",
             R"({"pct_mode":"dollar","tape_summary_mode":7})",
             R"(["dollar","deterministic"])",
             R"(not json)",
         }) {
        {
            // Writes the row directly, bypassing config_set's checks; the upsert replaces the
            // previous round's row, and the inner block drops the guard before the command takes
            // the lock itself.
            auto guard = lock_db(*db).value();
            auto insert = Statement::prepare(*guard,
                "INSERT INTO settings (key, value) VALUES ('config', ?1) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                              .value();
            ASSERT_TRUE(insert.bind_text(1, stored));
            ASSERT_TRUE(insert.run());
        }
        auto answer = call("config_get", "{}");
        ASSERT_TRUE(answer.ok) << stored;
        EXPECT_EQ(answer.json, DEFAULTS) << stored;
    }
}

TEST_F(DbCommands, ChatClearEmptiesBothTablesAndIdsAreNeverReused)
{
    auto first = insert_message(*db, "user", "hello", std::nullopt, false).value();
    insert_message(*db, "assistant", "hi", std::string_view("because"), false).value();
    auto action = insert_pending_action(*db, "follow_add", "Add 1 item(s): PLTR", { { "ticker", "PLTR" } }).value();

    // An argument the command does not use is ignored rather than refused.
    auto answer = call("chat_clear", R"({"unused":true})");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_TRUE(chat_history(*db, std::nullopt).value().empty());
    EXPECT_TRUE(load_pending_actions(*db).value().empty());

    // first + 1 was taken by the second message, so a new id above it shows the clear did not
    // reset the id counter; the same holds for pending actions.
    EXPECT_GT(insert_message(*db, "user", "again", std::nullopt, false).value(), first + 1);
    EXPECT_GT(insert_pending_action(*db, "follow_add", "s", { { "ticker", "AMD" } }).value(), action);
}

TEST_F(DbCommands, APoisonedOrMissingDatabaseIsReported)
{
    // Poisons the fixture's database; each command must then answer with the restart message
    // instead of throwing.
    poison();
    for (auto [name, args] : std::vector<std::pair<std::string, std::string>> {
             { "config_get", "{}" },
             { "config_set", R"({"config":{"pct_mode":"dollar","tape_summary_mode":"d"}})" },
             { "chat_clear", "{}" },
         }) {
        auto answer = call(name, args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error(), "database lock poisoned — restart the app") << name;

        // A fresh app with no database in its state, so each command reports the missing state by
        // its field name db.
        TestApp bare;
        auto missing = call_command(bare.app, name, args);
        ASSERT_TRUE(missing);
        EXPECT_TRUE(missing->error().starts_with("state not managed for field `db` on command `" + name + "`"))
            << missing->json;
    }
}
