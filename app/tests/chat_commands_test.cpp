// The assistant panel's commands through the dispatcher: exact replies, events and rows.

#include "command_call.h"
#include "recording_shell.h"
#include "secrets_test_support.h"
#include "store_fixture.h"

#include <halvorn/app/commands/chat.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/chat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

using namespace halvorn;
using namespace halvorn::app_test;
using nlohmann::json;

namespace {

// Adds the app, a secrets sandbox with no key and a ChatRuns registry to the store fixture, whose
// database, query and poison helpers the tests use.
struct ChatCommands : halvorn::test::StoreFixture {
    // No key: every turn these commands start ends at once with missing_key.
    testing_support::SecretsSandbox sandbox;
    TestApp t;
    std::shared_ptr<ChatRuns> runs = std::make_shared<ChatRuns>();

    ChatCommands()
    {
        // The no-op deleter lets the app's states share the fixture's Db without ever deleting it.
        t.states->manage(std::shared_ptr<Db>(db.get(), [](Db*) { }));
        t.states->manage(runs);
    }
    // Waits for background turns to finish before the fixture's members are destroyed.
    ~ChatCommands() override { t.runtime->wait_idle(); }

    CommandAnswer run(std::string const& command, std::string const& args)
    {
        // call_command returns nothing when the command is not registered, and that is turned into
        // a thrown error.
        auto answer = call_command(t.app, command, args);
        if (!answer)
            throw std::runtime_error(command + " is not wired");
        return *answer;
    }
    std::string error_of(std::string const& command, std::string const& args)
    {
        auto answer = run(command, args);
        // A reply that should have been refused comes back as "accepted: " plus its JSON, so the
        // mismatch shows what was returned.
        return answer.ok ? "accepted: " + answer.json : answer.error();
    }
    std::int64_t propose(std::string const& tool, json const& payload)
    {
        // Inserts a pending action directly, with its summary set to "summary of " plus the
        // compact payload.
        return insert_pending_action(*db, tool, "summary of " + payload.dump(), payload).value();
    }
    std::vector<std::string> event_texts() const
    {
        std::vector<std::string> out;
        // Each event becomes "name payload", which keeps the comparisons one string each.
        for (auto const& event : t.shell->events())
            out.push_back(event.name + " " + event.payload);
        return out;
    }
};

}

TEST_F(ChatCommands, SendStoresTheTrimmedTextAndStartsATurn)
{
    auto sent = run("chat_send", R"({"text":" hello ","uiContext":{"view":"scanner","selected":null}})");
    ASSERT_TRUE(sent.ok) << sent.json;
    // The newest message id after the send is the stored user message.
    auto id = std::stoll(query("SELECT CAST(max(id) AS TEXT) FROM messages"));
    std::smatch match;
    // The request id has the form req-<milliseconds>-<message id>, and the keys of the answer come
    // in alphabetical order.
    ASSERT_TRUE(std::regex_match(sent.json, match, std::regex(R"re(\{"request_id":"req-(\d+)-(\d+)","user_message":\{"content":"hello","id":(\d+),"role":"user"\}\})re")))
        << sent.json;
    EXPECT_EQ(std::stoll(match[2]), id);
    EXPECT_EQ(std::stoll(match[3]), id);
    // Greater than 1,700,000,000,000 shows the first number is a timestamp in milliseconds.
    EXPECT_GT(std::stoll(match[1]), 1'700'000'000'000);
    // The stored message is trimmed, has NULL reasoning and is not excluded from context.
    EXPECT_EQ(query("SELECT role || '|' || content || '|' || coalesce(reasoning, 'NULL') || '|' || exclude_from_context FROM messages"),
        "user|hello|NULL|0");
    t.runtime->wait_idle();
    auto request_id = sent.value()["request_id"].get<std::string>();
    // With no key, the turn ends with exactly one chat:error event carrying the same request id,
    // and the finished run is removed from the registry.
    EXPECT_EQ(event_texts(), (std::vector<std::string> { "chat:error {\"code\":\"missing_key\",\"message\":\"missing_key\",\"request_id\":\"" + request_id + "\"}" }));
    EXPECT_TRUE((*runs->runs.lock())->empty());
}

TEST_F(ChatCommands, SendRefusals)
{
    struct Case {
        std::string args;
        std::string error;
    };
    // Text made only of whitespace, including an ideographic space, is empty; a missing, mistyped
    // or duplicated uiContext field is refused with the reason shown.
    std::vector<Case> const cases {
        { R"({"text":" \n\t ","uiContext":{}})", "empty message" },
        { R"({"text":"\u3000","uiContext":{}})", "empty message" },
        { R"({"text":"hi"})", "invalid args `uiContext` for command `chat_send`: command chat_send missing required key uiContext" },
        { R"({"text":"hi","uiContext":"scanner"})",
            "invalid args `uiContext` for command `chat_send`: invalid type: string \"scanner\", expected struct UiContext" },
        { R"({"text":"hi","uiContext":{"view":"a","view":"b"}})", "invalid args `uiContext` for command `chat_send`: duplicate field `view`" },
        { R"({"text":"hi","uiContext":{"view":null}})",
            "invalid args `uiContext` for command `chat_send`: invalid type: null, expected a string" },
        { R"({"text":"hi","uiContext":{"selected":7}})",
            "invalid args `uiContext` for command `chat_send`: invalid type: integer `7`, expected a string" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(error_of("chat_send", c.args), c.error) << c.args;
    // None of the refused sends stored a message.
    EXPECT_EQ(query("SELECT CAST(count(*) AS TEXT) FROM messages"), "0");

    // Other members are ignored; a missing view is "" and a missing selected is null.
    EXPECT_EQ(read_ui_context(json::object(), {}).value(), (UiContext { "", std::nullopt }));
    EXPECT_EQ(read_ui_context(json { { "view", "dashboard" }, { "selected", "AMD" }, { "extra", 1 } }, {}).value(),
        (UiContext { "dashboard", "AMD" }));
    EXPECT_TRUE(run("chat_send", R"({"text":"hi","uiContext":{"other":[1]}})").ok);

    // With the runs lock poisoned, the send fails, but the user message has already been stored.
    runs->runs.poison();
    EXPECT_EQ(error_of("chat_send", R"({"text":"kept","uiContext":{}})"), "chat runs lock poisoned");
    EXPECT_EQ(query("SELECT content FROM messages ORDER BY id DESC LIMIT 1"), "kept");
    // With the database lock poisoned, even reading history fails with DB_LOCK_POISONED.
    poison();
    EXPECT_EQ(error_of("chat_history", "{}"), DB_LOCK_POISONED);
}

TEST_F(ChatCommands, HistoryHonoursItsLimit)
{
    // Odd i gives a user message and even i an assistant one; only message 250 is flagged to be
    // excluded from context.
    for (int i = 1; i <= 250; ++i)
        ASSERT_TRUE(insert_message(*db, i % 2 ? "user" : "assistant", "m" + std::to_string(i), std::nullopt, i == 250));
    auto all = run("chat_history", "{}").value();
    // With no limit, the newest 200 come back oldest first: 250 - 200 + 1 gives m51 through m250.
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front()["content"], "m51");
    EXPECT_EQ(all.back()["content"], "m250");
    // A null limit is treated like no limit.
    EXPECT_EQ(run("chat_history", R"({"limit":null})").value().size(), 200u);
    auto five = run("chat_history", R"({"limit":5})");
    auto first = five.value();
    ASSERT_EQ(first.size(), 5u);
    // A limit of 5 gives the newest five, m246 through m250, oldest first.
    EXPECT_EQ(first[0]["content"], "m246");
    // The record's own field order, no exclusion flag.
    EXPECT_TRUE(five.json.starts_with(fmt::format("[{{\"id\":{},\"role\":\"assistant\",\"content\":\"m246\",\"reasoning\":null,\"created_at\":", first[0]["id"].get<std::int64_t>())))
        << five.json;
    EXPECT_EQ(run("chat_history", R"({"limit":0})").json, "[]");
    // A limit of 0 gives an empty array and a negative limit returns all 250 messages; a
    // fractional limit is refused.
    EXPECT_EQ(run("chat_history", R"({"limit":-1})").value().size(), 250u);
    EXPECT_EQ(error_of("chat_history", R"({"limit":1.5})").substr(0, 40), "invalid args `limit` for command `chat_h");
}

TEST_F(ChatCommands, PendingApproveAndReject)
{
    // Four proposals are made; one is rejected at once so it should not show as pending.
    auto follow_one = propose("follow_add", { { "tickers", { "ROKU" } } });
    auto no_ids = propose("follow_add", json::object());
    auto applied_later = propose("follow_remove", { { "tickers", { "WMT" } } });
    auto rejected = propose("follow_add", { { "tickers", { "PINS" } } });
    ASSERT_TRUE(reject_pending_action(*db, rejected));

    // Only pending actions are listed, in id order, with their stored summaries.
    EXPECT_EQ(run("chat_actions_pending", "{}").json,
        fmt::format(R"([{{"id":{},"action_type":"follow_add","summary":"summary of {{\"tickers\":[\"ROKU\"]}}","status":"pending"}},)"
                    R"({{"id":{},"action_type":"follow_add","summary":"summary of {{}}","status":"pending"}},)"
                    R"({{"id":{},"action_type":"follow_remove","summary":"summary of {{\"tickers\":[\"WMT\"]}}","status":"pending"}}])",
            follow_one, no_ids, applied_later));

    auto approved = run("chat_approve", fmt::format(R"({{"actionId":{}}})", follow_one));
    // Approval returns the change's undo hint text, emits one data:changed event for the follow
    // scope, marks the action applied and adds the ticker.
    EXPECT_EQ(approved.json, "\"Added ROKU to the Follow List — to reverse: remove ROKU to reverse.\"");
    EXPECT_EQ(event_texts(), (std::vector<std::string> { "data:changed {\"scope\":\"follow\"}" }));
    EXPECT_EQ(query(fmt::format("SELECT status FROM pending_actions WHERE id = {}", follow_one)), "applied");
    EXPECT_EQ(query("SELECT ticker FROM follow_list WHERE ticker = 'ROKU'"), "ROKU");

    // Settled ones are not found again, and nothing is emitted for a failure.
    EXPECT_EQ(error_of("chat_approve", fmt::format(R"({{"actionId":{}}})", follow_one)), fmt::format("pending action {} not found", follow_one));
    EXPECT_EQ(error_of("chat_approve", fmt::format(R"({{"actionId":{}}})", rejected)), fmt::format("pending action {} not found", rejected));
    EXPECT_EQ(error_of("chat_approve", fmt::format(R"({{"actionId":{}}})", no_ids)), "no ticker ids in action");
    EXPECT_EQ(query(fmt::format("SELECT status FROM pending_actions WHERE id = {}", no_ids)), "pending");
    // The failed approvals added no events beyond the first.
    EXPECT_EQ(event_texts().size(), 1u);
    EXPECT_EQ(error_of("chat_approve", R"({"actionId":"1"})").substr(0, 44), "invalid args `actionId` for command `chat_ap");

    // Rejecting an unknown id still returns null. Rejecting the applied action also returns null
    // and sets its status to rejected.
    EXPECT_EQ(run("chat_reject", R"({"actionId":987654})").json, "null");
    EXPECT_EQ(run("chat_reject", fmt::format(R"({{"actionId":{}}})", follow_one)).json, "null");
    EXPECT_EQ(query(fmt::format("SELECT status FROM pending_actions WHERE id = {}", follow_one)), "rejected");
    // The two actions still pending are returned comma-joined in id order.
    EXPECT_EQ(query("SELECT CAST(id AS TEXT) FROM pending_actions WHERE status = 'pending' ORDER BY id"),
        fmt::format("{},{}", no_ids, applied_later));
    // Rejections emit no events.
    EXPECT_EQ(event_texts().size(), 1u);
}
