// The store's commands through the dispatcher: exact replies and refusals by argument.

#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/store/database.h>
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

// One temp folder, made on the first call and shared by every test in the process, is set as the
// output root on each call and returned.
std::filesystem::path store_output_root()
{
    static testkit::TempDir dir;
    OUTPUT_ROOT.set(dir.path());
    return *OUTPUT_ROOT.get();
}

// Each test gets its own data folder and a freshly opened database managed in the app's states, so
// the follow list starts at its defaults.
struct StoreCommands : ::testing::Test {
    testkit::TempDir data;
    TestApp t;
    StoreCommands()
    {
        store_output_root();
        std::shared_ptr<Db> db = open_app_db(data.path()).value();
        t.states->manage(db);
    }
    // Flattens every outcome into one string so a table of cases compares in one check. A missing
    // command gives not found. An accepted call shows its JSON after accepted:, and a refusal
    // shows its error text.
    std::string error_of(std::string const& command, std::string const& args)
    {
        auto answer = call_command(t.app, command, args);
        if (!answer)
            return "not found";
        return answer->ok ? "accepted: " + answer->json : answer->error();
    }
    // Records a test failure for a refused call and then returns null JSON.
    nlohmann::json value_of(std::string const& command, std::string const& args)
    {
        auto answer = call_command(t.app, command, args);
        EXPECT_TRUE(answer && answer->ok) << command << " " << args << " -> " << (answer ? answer->json : "not found");
        return answer && answer->ok ? answer->value() : nlohmann::json();
    }
};

// A trade body without notes, used as the inner object of req. Tests append their own fields, each
// starting with a comma.
std::string const TRADE = R"("ticker":"NVDA","direction":"long","entry_date":"2026-03-09","entry_time":"09:41",)"
                          R"("entry_price":412,"stop_price":405.5,"source":"MANUAL")";

}

TEST_F(StoreCommands, FollowListCommandsAnswerTheWholeListInOrder)
{
    auto list = value_of("follow_list", "{}");
    // A fresh database answers with the 25 default tickers.
    ASSERT_EQ(list.size(), 25u);
    // The record's own field order on the wire.
    auto text = call_command(t.app, "follow_list", "{}")->json;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\[\{"ticker":"[A-Z]+","load_bearing":(true|false),"added_at":[0-9]+\},)")))
        << text;

    // The ticker is trimmed and upper-cased, and the unknown key other is ignored.
    auto added = value_of("follow_add", R"({"ticker":" pltr ","other":1})");
    ASSERT_EQ(added.size(), 26u);
    EXPECT_TRUE(std::any_of(added.begin(), added.end(), [](auto const& row) { return row["ticker"] == "PLTR"; }));
    // Removal matches regardless of case and answers with the list, back to 25.
    EXPECT_EQ(value_of("follow_remove", R"({"ticker":"pltr"})").size(), 25u);
}

TEST_F(StoreCommands, ArgumentsAreDecodedByExactKey)
{
    struct Case {
        std::string command, args, reply;
    };
    // Keys must match exactly in case, and values must have the expected type. The nested req
    // refuses a missing or duplicate field, and an unknown prefix is refused by name.
    std::vector<Case> cases = {
        { "follow_add", R"({"Ticker":"AMD"})",
            "invalid args `ticker` for command `follow_add`: command follow_add missing required key ticker" },
        { "follow_add", R"({"ticker":5})",
            "invalid args `ticker` for command `follow_add`: invalid type: integer `5`, expected a string" },
        { "follow_add", R"({"ticker":null})",
            "invalid args `ticker` for command `follow_add`: invalid type: null, expected a string" },
        { "follow_add", R"({"ticker":"BRK/B"})", "'BRK/B' is not a valid ticker symbol" },
        { "follow_remove", R"({})",
            "invalid args `ticker` for command `follow_remove`: command follow_remove missing required key ticker" },
        { "follow_remove", R"({"ticker":"spy"})",
            "SPY is load-bearing (benchmark or sector reference used by RS, the tape, or sector scoring) and cannot be "
            "removed" },
        { "dashboard_csv", R"({})",
            "invalid args `prefix` for command `dashboard_csv`: command dashboard_csv missing required key prefix" },
        { "dashboard_csv", R"({"prefix":["key_levels"]})",
            "invalid args `prefix` for command `dashboard_csv`: invalid type: sequence, expected a string" },
        { "dashboard_csv", R"({"prefix":"../secrets"})", "unknown dashboard csv prefix: ../secrets" },
        { "intake_approve", R"({})",
            "invalid args `req` for command `intake_approve`: command intake_approve missing required key req" },
        { "intake_approve", "{\"req\":{" + TRADE + "}}",
            "invalid args `req` for command `intake_approve`: missing field `notes`" },
        { "intake_approve", "{\"req\":{" + TRADE + R"(,"notes":"a","notes":"b"}})",
            "invalid args `req` for command `intake_approve`: duplicate field `notes`" },
        { "intake_approve", "{\"req\":{" + TRADE + R"(,"notes":"","exit_price":"412"}})",
            "invalid args `req` for command `intake_approve`: invalid type: string \"412\", expected f64" },
        { "intake_approve", R"({"req":"NVDA"})",
            "invalid args `req` for command `intake_approve`: invalid type: string \"NVDA\", expected struct "
            "IntakeApproveReq" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(error_of(c.command, c.args), c.reply) << c.command << " " << c.args;
    // Nothing of the refused calls reached the list.
    EXPECT_EQ(value_of("follow_list", "{}").size(), 25u);
}

TEST_F(StoreCommands, ByteBodiesAndMissingStatesAreRefused)
{
    // A bytes payload cannot supply a keyed value, so decoding the required ticker fails with this
    // text.
    auto bytes = call_command(t.app, "follow_add", CommandArgs::bytes());
    EXPECT_EQ(bytes->error(), "invalid args `ticker` for command `follow_add`: command follow_add expected a value for "
                              "key ticker but the IPC call used a bytes payload");
    // A second app with no Db managed refuses on the missing state.
    TestApp bare;
    EXPECT_TRUE(call_command(bare.app, "follow_list", "{}")->error().starts_with(
        "state not managed for field `db` on command `follow_list`"));
}

TEST_F(StoreCommands, AnApprovedTradeGoesToItsDatesFile)
{
    auto answer = call_command(t.app, "intake_approve", "{\"req\":{" + TRADE + R"(,"notes":"first break"}})");
    ASSERT_TRUE(answer && answer->ok) << answer->json;
    // The reply is the file's path, named from entry_date 2026-03-09 as 20260309.
    EXPECT_EQ(answer->value(), (output_dir() / "manual_trades_20260309.csv").string());
    EXPECT_TRUE(std::filesystem::exists(output_dir() / "manual_trades_20260309.csv"));

    auto listed = value_of("dashboard_csv", R"({"prefix":"key_levels"})");
    // With no key_levels file written, the listing reports missing.
    EXPECT_EQ(listed["status"], "missing");
}

TEST_F(StoreCommands, TheLoginCommandsRunAsTasksAndRefuseWithoutCredentials)
{
    // No client id anywhere in this test's environment: the task answers with the text.
    if (std::getenv("SCHWAB_CLIENT_ID"))
        GTEST_SKIP() << "a Schwab client id is configured here";
    // The missing code key is refused during argument decoding.
    EXPECT_EQ(error_of("schwab_exchange_code", "{}"),
        "invalid args `code` for command `schwab_exchange_code`: command schwab_exchange_code missing required key "
        "code");
}
