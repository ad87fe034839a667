/*
 * Exercises the chat store on a fixture database: message history and context windows, the
 * pending-action queue, and follow-list mutations carried in JSON payloads. The fixture's query
 * helper returns one column of every row joined with commas. Its poison call leaves the database
 * lock poisoned, so later calls can be checked for the lock error. Several tests call follow_list
 * first so the default list exists before they delete from it or count it.
 */
#include "store_fixture.h"

#include <halvorn/app/store/chat.h>
#include <halvorn/app/store/follow.h>

#include <fmt/format.h>

using namespace halvorn;
using nlohmann::json;
using ChatStore = test::StoreFixture;

namespace {

// Keeps only the text of each message so whole histories compare in one line.
std::vector<std::string> contents(std::vector<ChatMessage> const& messages)
{
    std::vector<std::string> out;
    for (auto const& m : messages)
        out.push_back(m.content);
    return out;
}

}

TEST_F(ChatStore, HistoryIsNewestLimitOldestFirst)
{
    // On an empty table the returned id equals i, and odd i are user messages.
    for (int i = 1; i <= 250; ++i)
        ASSERT_EQ(insert_message(*db, i % 2 ? "user" : "assistant", std::to_string(i), std::nullopt, false).value(), i);

    // With no limit the history holds the newest 200: ids 51 to 250, oldest first.
    auto all = chat_history(*db, std::nullopt).value();
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front().id, 51);
    EXPECT_EQ(all.back().id, 250);
    EXPECT_EQ(all.back().role, "assistant");
    EXPECT_EQ(contents(chat_history(*db, 3).value()), (std::vector<std::string> { "248", "249", "250" }));
    // A limit of zero gives nothing, while a negative limit returns all 250 rows.
    EXPECT_TRUE(chat_history(*db, 0).value().empty());
    EXPECT_EQ(chat_history(*db, -1).value().size(), 250u);
}

TEST_F(ChatStore, ReasoningNullIsAbsentAndEmptyStaysEmpty)
{
    insert_message(*db, "user", "q", std::nullopt, false).value();
    insert_message(*db, "assistant", "a", "", false).value();
    insert_message(*db, "assistant", "b", "thought", true).value();
    auto history = chat_history(*db, std::nullopt).value();
    ASSERT_EQ(history.size(), 3u);
    // A null reasoning reads back as absent and an empty one as an empty string, so the two stay
    // distinct.
    EXPECT_EQ(history[0].reasoning, std::nullopt);
    EXPECT_EQ(history[1].reasoning, std::optional<std::string>(""));
    EXPECT_EQ(history[2].reasoning, std::optional<std::string>("thought"));
    // The bound is above 1.6e12, so created_at is on a millisecond scale.
    EXPECT_GT(history[2].created_at, 1'600'000'000'000);
    // Concatenating with '' turns each integer flag into text for the comma-joined result.
    EXPECT_EQ(query("SELECT exclude_from_context || '' FROM messages ORDER BY id"), "0,0,1");
}

TEST_F(ChatStore, ContextSkipsExcludedMessagesNewestFirst)
{
    for (int i = 1; i <= 40; ++i)
        insert_message(*db, "user", std::to_string(i), std::nullopt, i % 4 == 0).value();
    auto rows = load_context_messages(*db).value();
    ASSERT_EQ(rows.size(), 30u);
    // Newest first: 40 is excluded, so 39 leads, then 38 and 37, and 1 comes last.
    EXPECT_EQ(rows.front(), (std::pair<std::string, std::string>("user", "39")));
    EXPECT_EQ(rows[2].second, "37");
    EXPECT_EQ(rows.back().second, "1");
}

TEST_F(ChatStore, BadRoleAndBadRowsGiveTheDatabaseText)
{
    auto refused = insert_message(*db, "system", "x", std::nullopt, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("CHECK constraint failed"), std::string::npos) << refused.error();

    // The raw insert puts text into created_at. Reading it back fails on column index 4 instead of
    // skipping the row.
    exec("INSERT INTO messages (role, content, created_at) VALUES ('user', 'x', 'soon');");
    EXPECT_EQ(chat_history(*db, std::nullopt).error(), "Invalid column type Text at index: 4, name: created_at");
}

TEST_F(ChatStore, ClearEmptiesBothTablesAndIdsKeepRising)
{
    insert_message(*db, "user", "a", std::nullopt, false).value();
    insert_message(*db, "user", "b", std::nullopt, false).value();
    ASSERT_EQ(insert_pending_action(*db, "follow_add", "s", json { { "ticker", "AMD" } }).value(), 1);
    ASSERT_TRUE(chat_clear(*db));
    EXPECT_TRUE(chat_history(*db, std::nullopt).value().empty());
    EXPECT_TRUE(load_pending_actions(*db).value().empty());
    // Ids keep counting after the clear: the next message gets 3 and the next action 2, so cleared
    // ids are not reused.
    EXPECT_EQ(insert_message(*db, "user", "c", std::nullopt, false).value(), 3);
    EXPECT_EQ(insert_pending_action(*db, "follow_add", "s", json { { "ticker", "AMD" } }).value(), 2);
}

TEST(ActionTickerIds, CollectsTrimsUpperCasesAndCollapsesNeighbours)
{
    struct Case {
        json payload;
        std::vector<std::string> ids;
    };
    // Ids come from the tickers array first, then the ticker string. They are trimmed and
    // upper-cased, with blanks and non-strings dropped. Only an id equal to the one just before it
    // is dropped, so AMD, NVDA, AMD keeps all three. Wrong key types or a non-object payload give
    // no ids.
    std::vector<Case> const cases {
        { json::parse(R"({"tickers":["amd","NVDA",3],"ticker":"nvda"})"), { "AMD", "NVDA" } },
        { json::parse(R"({"tickers":["AMD","NVDA","AMD"]})"), { "AMD", "NVDA", "AMD" } },
        { json::parse(R"({"tickers":[" amd ","","  ","AMD"],"ticker":"brk-b"})"), { "AMD", "BRK-B" } },
        { json::parse(R"({"tickers":"AMD","ticker":["NVDA"]})"), {} },
        { json::parse(R"(["AMD"])"), {} },
        { json::parse(R"({})"), {} },
        { json::parse(R"("AMD")"), {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(action_ticker_ids(c.payload), c.ids) << c.payload.dump();
}

TEST_F(ChatStore, ApplyingActionsGivesSummaryAndUndo)
{
    // Seeds the default list, then removes AMD and NVDA so the first case can add both.
    follow_list(*db).value();
    exec("DELETE FROM follow_list WHERE ticker IN ('AMD', 'NVDA');");
    struct Case {
        std::string type;
        std::string payload;
        std::string summary;
        std::string undo;
    };
    // The cases run in order on one list. AMD and NVDA are added and the repeated AMD is a no-op.
    // QQQ is refused as load-bearing, and ZZZZ was never there.
    std::vector<Case> const cases {
        { "follow_add", R"({"tickers":["AMD","NVDA","AMD"]})", "Added AMD, NVDA to the Follow List; AMD already followed (no-op)",
            "remove AMD, NVDA to reverse" },
        { "follow_add", R"({"tickers":["amd"],"ticker":"SPY"})", "AMD, SPY already followed (no-op)", "nothing to undo" },
        { "follow_remove", R"({"tickers":["QQQ","ZZZZ","AMD"]})",
            "Removed AMD from the Follow List; QQQ refused (load-bearing benchmark/sector reference); ZZZZ not on the list (no-op)",
            "add AMD back to reverse" },
        { "follow_remove", R"({"ticker":"QQQ"})", "QQQ refused (load-bearing benchmark/sector reference)", "nothing to undo" },
        { "follow_add", R"({"ticker":"brk-b"})", "Added BRK-B to the Follow List", "remove BRK-B to reverse" },
    };
    for (auto const& c : cases) {
        auto outcome = apply_pending_action(*db, c.type, json::parse(c.payload));
        ASSERT_TRUE(outcome.has_value()) << c.payload << ": " << outcome.error();
        EXPECT_EQ(outcome->summary, c.summary);
        EXPECT_EQ(outcome->undo, c.undo);
    }
    EXPECT_EQ(query("SELECT ticker FROM follow_list WHERE ticker IN ('AMD', 'NVDA', 'BRK-B', 'QQQ') ORDER BY ticker"), "BRK-B,NVDA,QQQ");
    // Tickers added through an action are not load-bearing.
    EXPECT_EQ(query("SELECT load_bearing || '' FROM follow_list WHERE ticker = 'NVDA'"), "0");
}

TEST_F(ChatStore, AFirstActionOnANewDatabaseKeepsTheDefaults)
{
    // With no follow_list call first, the action still starts from the 25 defaults, so removing
    // AMD leaves 24.
    auto removed = apply_pending_action(*db, "follow_remove", json { { "ticker", "AMD" } });
    ASSERT_TRUE(removed.has_value()) << removed.error();
    EXPECT_EQ(removed->summary, "Removed AMD from the Follow List");
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list"), "24");
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list WHERE ticker = 'AMD'"), "0");
}

TEST_F(ChatStore, ApplyRefusals)
{
    EXPECT_EQ(apply_pending_action(*db, "follow_add", json::array({ "AMD" })).error(), "no ticker ids in action");
    EXPECT_EQ(apply_pending_action(*db, "follow_add", json::object()).error(), "no ticker ids in action");
    EXPECT_EQ(apply_pending_action(*db, "get_ticker", json { { "ticker", "AMD" } }).error(), "get_ticker is not a mutation tool");
    // The payload is checked before the action type: get_ticker with no ids reports missing ids,
    // not the wrong type.
    EXPECT_EQ(apply_pending_action(*db, "get_ticker", json::object()).error(), "no ticker ids in action");
    // None of the refused calls created the default list.
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list"), "0");
    poison();
    EXPECT_EQ(apply_pending_action(*db, "follow_add", json { { "ticker", "AMD" } }).error(), "database lock poisoned — restart the app");
    // With the lock poisoned, an empty payload still reports missing ids, so ids are read before
    // the lock is taken.
    EXPECT_EQ(apply_pending_action(*db, "follow_add", json::object()).error(), "no ticker ids in action");
}

TEST_F(ChatStore, ApproveAppliesOnceAndMarksTheRow)
{
    follow_list(*db).value();
    auto const ids = std::vector<std::string> { "ABNB", "UBER", "SHOP", "PLTR" };
    // The summary counts the ids and lists them in the order given.
    auto const summary = pending_action_summary("follow_add", ids);
    EXPECT_EQ(summary, "Add 4 item(s): ABNB, UBER, SHOP, PLTR");
    EXPECT_EQ(pending_action_summary("follow_remove", { "AMD" }), "Remove 1 item(s): AMD");
    auto const first = insert_pending_action(*db, "follow_add", summary, json { { "tickers", ids } }).value();
    auto const second = insert_pending_action(*db, "follow_add", "Add 1 item(s): ROKU", json { { "ticker", "roku" } }).value();
    EXPECT_EQ(query("SELECT payload FROM pending_actions WHERE id = 1"), R"({"tickers":["ABNB","UBER","SHOP","PLTR"]})");

    EXPECT_EQ(load_pending_actions(*db).value(),
        (std::vector<PendingAction> { { first, "follow_add", summary, "pending" }, { second, "follow_add", "Add 1 item(s): ROKU", "pending" } }));
    EXPECT_EQ(nlohmann::ordered_json(PendingAction { 7, "follow_add", "s", "pending" }).dump(),
        R"({"id":7,"action_type":"follow_add","summary":"s","status":"pending"})");

    // Approving applies the stored payload, lower-case roku included, and joins the apply summary
    // and the undo text into one reply.
    EXPECT_EQ(approve_pending_action(*db, second).value(), "Added ROKU to the Follow List — to reverse: remove ROKU to reverse.");
    EXPECT_EQ(query("SELECT status FROM pending_actions ORDER BY id"), "pending,applied");
    EXPECT_EQ(follow_list(*db).value().back().ticker, "ROKU");
    // An action no longer pending reads as not found, the same text as an id that never existed.
    EXPECT_EQ(approve_pending_action(*db, second).error(), fmt::format("pending action {} not found", second));
    EXPECT_EQ(approve_pending_action(*db, 99).error(), "pending action 99 not found");
    EXPECT_EQ(load_pending_actions(*db).value().size(), 1u);

    ASSERT_TRUE(reject_pending_action(*db, first));
    ASSERT_TRUE(reject_pending_action(*db, second));
    // Rejecting succeeds even for an id with no row. Afterwards both rows read rejected and none
    // is pending.
    ASSERT_TRUE(reject_pending_action(*db, 99));
    EXPECT_EQ(query("SELECT status FROM pending_actions ORDER BY id"), "rejected,rejected");
    EXPECT_TRUE(load_pending_actions(*db).value().empty());
    EXPECT_EQ(approve_pending_action(*db, first).error(), fmt::format("pending action {} not found", first));
}

TEST_F(ChatStore, ApproveFailuresLeaveTheActionPending)
{
    exec("INSERT INTO pending_actions (action_type, summary, payload, created_at) VALUES"
         " ('follow_add', 's', 'not json', 1), ('follow_add', 's', '{\"tickers\":[]}', 1), ('get_ticker', 's', '{\"ticker\":\"A\"}', 1);");
    auto bad_json = approve_pending_action(*db, 1);
    ASSERT_FALSE(bad_json.has_value());
    // The parse error keeps its position but not the JSON library's exception prefix.
    EXPECT_NE(bad_json.error().find(" at line 1 column 2"), std::string::npos) << bad_json.error();
    EXPECT_EQ(bad_json.error().find("json.exception"), std::string::npos) << bad_json.error();
    EXPECT_EQ(approve_pending_action(*db, 2).error(), "no ticker ids in action");
    EXPECT_EQ(approve_pending_action(*db, 3).error(), "get_ticker is not a mutation tool");
    EXPECT_EQ(query("SELECT status FROM pending_actions ORDER BY id"), "pending,pending,pending");
    poison();
    // Unlike apply_pending_action, approve reports the poisoned lock even for the row with no ids,
    // so here the lock is taken before the payload is read.
    EXPECT_EQ(approve_pending_action(*db, 2).error(), "database lock poisoned — restart the app");
    EXPECT_EQ(reject_pending_action(*db, 2).error(), "database lock poisoned — restart the app");
    EXPECT_EQ(chat_clear(*db).error(), "database lock poisoned — restart the app");
    EXPECT_EQ(insert_message(*db, "user", "x", std::nullopt, false).error(), "database lock poisoned — restart the app");
}
