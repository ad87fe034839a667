// Assistant turns against a scripted MiniMax fake: the events, payloads, requests and rows of
// each path, with a recording shell, a fresh database and a fixed snapshot.

#include "command_call.h"
#include "model_answers.h"
#include "recording_shell.h"
#include "secrets_test_support.h"
#include "store_fixture.h"

#include <halvorn/app/chat/assistant.h>
#include <halvorn/app/commands/chat.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/app/secrets/credential_store.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/chat.h>
#include <halvorn/app/store/follow.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::StreamPiece;
using halvorn::test::model_answer;
using halvorn::test::model_data_line;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Set as the "minimax" secret in each ChatTurn's sandbox so that turns find a key. The key-less
// test swaps in an empty credential backend rather than deleting this secret.
constexpr char KEY[] = "sk-turn-test-0123456789";

// Wraps the call array in the fenced block that OUTPUT_PROTOCOL asks the model for. A reply ending
// in this fence has its calls run, and the stored text keeps only what comes before the fence, as
// "On it." shows.
std::string actions_block(json const& calls)
{
    return "```halvorn-actions\n" + calls.dump() + "\n```";
}

// Builds one call as {"args":…,"tool":…}. For example, tool_call_json("get_ticker",
// {{"ticker","AMD"}}) dumps with its keys sorted, the way nlohmann::json orders object keys.
json tool_call_json(std::string const& tool, json args) { return { { "tool", tool }, { "args", std::move(args) } }; }

// Returns a new snapshot on each call, so a test may copy and change it without touching the
// fixture's shared one. AMD has every field filled and NVDA only its ticker, so both the full line
// and the gaps line get exercised.
std::shared_ptr<ScanSnapshot const> fixed_snapshot()
{
    auto snapshot = std::make_shared<ScanSnapshot>();
    snapshot->as_of = "2025-03-10T10:05:00-04:00";
    snapshot->phase = SessionPhase::Rth;
    snapshot->market_hours = true;
    snapshot->tape = { "RISK-ON", "#00ff00", "Tape leans risk-on", {} };
    // The two reasons come out joined as "CAT fetch failed · VIX stale" in the turn context, as
    // the last TurnContext test checks.
    snapshot->confidence = { DataConfidenceLevel::Amber, "#ffaa00", "Partly degraded", { "CAT fetch failed", "VIX stale" } };
    // Census entries render as "count name" joined by " · ", giving "2 Coiling · 1 Unknown".
    snapshot->census = { { 2, "Coiling", "#00ff00" }, { 1, "Unknown", "#999999" } };
    ScanRow amd;
    amd.ticker = "AMD";
    amd.current = 186.0;
    amd.pct_open = 0.42;
    amd.vwap = 184.5;
    amd.vwap_status = "Above";
    amd.orh = 186.25;
    amd.orl = 183.0;
    amd.vol_ratio = 1.8;
    amd.rs_vs_sector = 0.3;
    amd.rs_vs_qqq = 0.2;
    amd.label = "A+ long";
    // NVDA keeps default fields, so get_ticker prints None and "-", and its gaps list names all
    // five missing inputs.
    ScanRow nvda;
    nvda.ticker = "NVDA";
    snapshot->tickers = { amd, nvda };
    // States and SQS badges are keyed by ticker, and only AMD has entries here, which is why
    // NVDA's state shows empty or UNKNOWN and its SQS shows "-".
    snapshot->states["AMD"] = BreakoutCard { BreakoutState::Coiling, "Coiling under ORH", "", "#00ff00", std::nullopt };
    snapshot->sqs["AMD"] = SqsBadge { "long", 82, "A" };
    return snapshot;
}

// The exact get_ticker line for AMD against fixed_snapshot(). Optional values print as Some(x),
// and "gaps=" is empty because every field is set. It is checked both on its own and inside the
// TOOL RESULTS message.
std::string const AMD_RESULT = "get_ticker AMD: state=Coiling — Coiling under ORH; label=A+ long; price=Some(186.0); "
                               "pct_open=Some(0.42); SQS=82 (A); vwap=Some(184.5) (Above); orh=Some(186.25) "
                               "orl=Some(183.0); gaps=";

// Builds the app state that chat_send and chat_turn_task look up: the database, scan snapshot, run
// registry and model settings pointing at the fake server. Members are built in declaration order
// and destroyed in reverse, after the destructor body runs.
struct ChatTurn : halvorn::test::StoreFixture {
    testing_support::SecretsSandbox sandbox;
    FakeServer server;
    TestApp t;
    // Non-owning view of the fixture's db with a no-op deleter, so the state registry can hold it
    // while the fixture keeps ownership. It must not be used once db is gone.
    std::shared_ptr<Db> shared_db;
    std::shared_ptr<ScanShared> scan = std::make_shared<ScanShared>();
    // Holds one entry per running turn, keyed by request id with its cancel flag. Tests check that
    // each turn removes its entry however it ends.
    std::shared_ptr<ChatRuns> runs = std::make_shared<ChatRuns>();
    // Taken from chat_send's result, and replaced by "REQ" in events() so that expected payloads
    // can be written literally.
    std::string request_id;

    ChatTurn()
    {
        shared_db = std::shared_ptr<Db>(db.get(), [](Db*) { });
        t.states->manage(shared_db);
        t.states->manage(scan);
        t.states->manage(runs);
        auto settings = std::make_shared<MinimaxSettings>();
        settings->base_url = server.base_url();
        // Kept well above the 1500 ms pauses in the cancel test's slow stream, so only the cancel
        // ends that round.
        settings->stream_stall_timeout = 10s;
        t.states->manage(settings);
        // Set before any turn starts, because both the turn context and get_ticker read this
        // snapshot.
        scan->snapshot = fixed_snapshot();
        // EXPECT rather than ASSERT: a constructor cannot return early through ASSERT, so a
        // failure is recorded and setup goes on.
        EXPECT_TRUE(set_secret("minimax", KEY));
    }
    // Blocks until background turn work ends, so no task still uses the server, shell or db while
    // members are being destroyed.
    ~ChatTurn() override { t.runtime->wait_idle(); }

    // Each POST to the chat path takes the next response in order, one per model round. A test
    // that scripts more rounds than are requested leaves the rest unused.
    void script(std::vector<FakeResponse> rounds) { server.on_sequence("POST", MINIMAX_CHAT_PATH, std::move(rounds)); }

    // Sends through the dispatcher and waits for the turn to end.
    void send(std::string const& text = "what is AMD doing?")
    {
        // The command returns at once with a request id while the turn itself runs on the runtime.
        // wait_idle then waits for its end, so later checks see all of its events and rows.
        auto got = call_command(t.app, "chat_send", json { { "text", text }, { "uiContext", { { "view", "scanner" } } } }.dump());
        ASSERT_TRUE(got && got->ok) << (got ? got->json : "unknown");
        request_id = got->value()["request_id"].get<std::string>();
        t.runtime->wait_idle();
    }

    // "name payload" per event, the request id written REQ.
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (auto const& event : t.shell->events()) {
            std::string payload = event.payload;
            // The empty-id guard matters because find("") always matches, so the loop would
            // replace forever when no request id has been set.
            for (auto at = payload.find(request_id); !request_id.empty() && at != std::string::npos;
                 at = payload.find(request_id))
                payload.replace(at, request_id.size(), "REQ");
            out.push_back(event.name + " " + payload);
        }
        return out;
    }
    std::vector<json> request_messages() const
    {
        std::vector<json> out;
        // Returns the "messages" array of each recorded request in send order. clear_requests()
        // resets the list between turns.
        for (auto const& request : server.requests_to(MINIMAX_CHAT_PATH))
            out.push_back(json::parse(request.body)["messages"]);
        return out;
    }
    // The last assistant row as "content|reasoning|exclude".
    std::string assistant_row()
    {
        auto guard = lock_db(*db).value();
        auto q = Statement::prepare(*guard,
            "SELECT content, coalesce(reasoning, 'NULL'), exclude_from_context FROM messages WHERE role = 'assistant' "
            "ORDER BY id DESC LIMIT 1")
                     .value();
        if (!q.step().value())
            return "none";
        return q.column_text(0).value() + "|" + q.column_text(1).value() + "|" + std::to_string(q.column_int(2).value());
    }
    std::int64_t last_id(std::string const& table)
    {
        // Returns 0 for an empty table because max(id) is NULL there. The cast lets query() return
        // a single text value for stoll.
        return std::stoll(query("SELECT CAST(coalesce(max(id), 0) AS TEXT) FROM " + table));
    }
    bool runs_empty()
    {
        auto guard = runs->runs.lock();
        // A failed lock counts as not empty, so runs_empty() only passes when the lock succeeds
        // and no entry is left.
        return guard && (*guard)->empty();
    }
    std::string done(std::string const& content, std::string const& reasoning, std::string const& pending = "[]",
        std::string const& applied = "[]")
    {
        // Keys are written in sorted order, applied, message, pending, request_id, to match the
        // dumped payload. The id is read from the newest messages row, so this must be called
        // after the turn has stored its row.
        return "chat:done {\"applied\":" + applied + ",\"message\":{\"content\":" + json(content).dump() + ",\"id\":"
            + std::to_string(last_id("messages")) + ",\"reasoning\":" + json(reasoning).dump()
            + ",\"role\":\"assistant\"},\"pending\":" + pending + ",\"request_id\":\"REQ\"}";
    }
    static std::string delta(std::string const& text, std::string const& kind = "content")
    {
        return "chat:delta {\"kind\":\"" + kind + "\",\"request_id\":\"REQ\",\"text\":" + json(text).dump() + "}";
    }
};

std::string const CHAT_CHANGED = "data:changed {\"scope\":\"chat\"}";
std::string const FOLLOW_CHANGED = "data:changed {\"scope\":\"follow\"}";

}

TEST_F(ChatTurn, APlainReplyStreamsIsStoredAndEndsTheTurn)
{
    script({ model_answer({ "AMD is ", "coiling." }) });
    send();
    // One delta per streamed piece, then chat:done, then the chat data:changed as the last event.
    EXPECT_EQ(events(), (std::vector<std::string> { delta("AMD is "), delta("coiling."), done("AMD is coiling.", ""), CHAT_CHANGED }));
    EXPECT_EQ(assistant_row(), "AMD is coiling.|NULL|0");
    EXPECT_TRUE(runs_empty());

    // The first request: system, the user's message, the context, in that order.
    auto sent = request_messages();
    ASSERT_EQ(sent.size(), 1u);
    auto follow = follow_list(*db).value();
    // Rebuilds the context from the same view, snapshot and follow list, so the third message can
    // be compared exactly.
    auto const context = build_turn_context(UiContext { "scanner", std::nullopt }, scan->snapshot.get(), follow);
    EXPECT_EQ(sent[0], (json::array({ { { "role", "system" }, { "content", system_message_text() } },
                           { { "role", "user" }, { "content", "what is AMD doing?" } },
                           { { "role", "system" }, { "content", context } } })));

    // The next turn sends the same system message byte for byte, and the reply as history.
    server.clear_requests();
    script({ model_answer({ "Still coiling." }) });
    send("and now?");
    auto again = request_messages();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][0].dump(), sent[0][0].dump());
    // Five messages: system, the first user message, the stored reply, the new user message, and
    // the fresh context last.
    ASSERT_EQ(again[0].size(), 5u);
    EXPECT_EQ(again[0][2], (json { { "role", "assistant" }, { "content", "AMD is coiling." } }));
    EXPECT_EQ(again[0][3]["content"], "and now?");
}

TEST_F(ChatTurn, ThreeIdsAreAppliedAndFourAreProposed)
{
    // The first call has three ids and the second has four. The events and rows below show the
    // three being applied at once, with "crm" upper-cased, while the four become one pending
    // action.
    auto reply = "On it.\n" + actions_block(json::array({ tool_call_json("follow_add", { { "tickers", { "PLTR", "crm", "ORCL" } } }),
                                  tool_call_json("follow_add", { { "tickers", { "NFLX", "UBER", "SHOP", "SNOW" } } }) }));
    script({ model_answer({ reply }) });
    send("follow these");
    auto pending_id = last_id("pending_actions");
    ASSERT_GT(pending_id, 0);
    EXPECT_EQ(events(), (std::vector<std::string> { delta(reply),
                            "chat:action_applied {\"action\":\"follow_add\",\"request_id\":\"REQ\",\"summary\":\"Added PLTR, CRM, "
                            "ORCL to the Follow List\",\"undo\":\"remove PLTR, CRM, ORCL to reverse\"}",
                            FOLLOW_CHANGED,
                            done("On it.", "", "[" + std::to_string(pending_id) + "]",
                                "[{\"summary\":\"Added PLTR, CRM, ORCL to the Follow List\",\"undo\":\"remove PLTR, CRM, ORCL to reverse\"}]"),
                            "actions:proposed {\"count\":1}", CHAT_CHANGED }));
    // The pending row stores the call's args as its payload with status pending, and its summary
    // counts the ids.
    EXPECT_EQ(query("SELECT action_type || '|' || summary || '|' || payload || '|' || status FROM pending_actions"),
        "follow_add|Add 4 item(s): NFLX, UBER, SHOP, SNOW|{\"tickers\":[\"NFLX\",\"UBER\",\"SHOP\",\"SNOW\"]}|pending");
    // NFLX is absent because a proposal changes the follow list only once it is approved.
    EXPECT_EQ(query("SELECT ticker FROM follow_list WHERE ticker IN ('PLTR', 'CRM', 'ORCL', 'NFLX') ORDER BY ticker"), "CRM,ORCL,PLTR");
    EXPECT_EQ(assistant_row(), "On it.|NULL|0");
}

TEST_F(ChatTurn, RepliesMadeOnlyOfActions)
{
    struct Case {
        json calls;
        std::string reply;
        int exclude;
        std::string applied;
    };
    // Each case is a reply holding nothing but the fence, so the stored text is generated from the
    // outcome. Proposal-only replies get exclude_from_context = 1 and applied or failed ones 0.
    // The pending rows across the cases are 0 + 1 + 2 + 0 = 3.
    std::vector<Case> const cases {
        { json::array({ tool_call_json("follow_add", { { "tickers", { "PLTR" } } }) }),
            "Added PLTR to the Follow List — to reverse: remove PLTR to reverse.", 0,
            "[{\"summary\":\"Added PLTR to the Follow List\",\"undo\":\"remove PLTR to reverse\"}]" },
        { json::array({ tool_call_json("follow_add", { { "tickers", { "A1", "B1", "C1", "D1" } } }) }),
            "I've proposed 1 change(s) below — review and approve.", 1, "[]" },
        { json::array({ tool_call_json("follow_add", { { "tickers", { "A2", "B2", "C2", "D2" } } }),
              tool_call_json("follow_remove", { { "tickers", { "E2", "F2", "G2", "H2" } } }) }),
            "I've proposed 2 change(s) below — review and approve.", 1, "[]" },
        { json::array({ tool_call_json("follow_add", json::object()) }), "follow_add failed: no ticker ids in action", 0,
            "[{\"summary\":\"follow_add failed: no ticker ids in action\",\"undo\":\"\"}]" },
    };
    for (auto const& c : cases) {
        // A fresh shell per case, so that events() sees only this case. The App is rebuilt around
        // it on the same runtime and states.
        t.shell = std::make_shared<RecordingShell>();
        App app { t.shell, t.runtime, t.states, t.bodies };
        script({ model_answer({ actions_block(c.calls) }) });
        auto got = call_command(app, "chat_send", json { { "text", "go" }, { "uiContext", json::object() } }.dump());
        ASSERT_TRUE(got && got->ok);
        request_id = got->value()["request_id"].get<std::string>();
        t.runtime->wait_idle();
        EXPECT_EQ(assistant_row(), c.reply + "|NULL|" + std::to_string(c.exclude)) << c.calls.dump();
        auto seen = events();
        auto done_event = std::find_if(seen.begin(), seen.end(), [](auto const& e) { return e.starts_with("chat:done"); });
        ASSERT_NE(done_event, seen.end());
        EXPECT_NE(done_event->find("\"applied\":" + c.applied), std::string::npos) << *done_event;
        auto proposed = std::count_if(seen.begin(), seen.end(), [](auto const& e) { return e.starts_with("actions:proposed"); });
        // In these four cases, actions:proposed appears exactly when nothing was applied.
        EXPECT_EQ(proposed, c.applied == "[]" ? 1 : 0);
        // A call that failed sends no event of its own.
        if (c.reply.starts_with("follow_add failed")) {
            EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto const& e) { return e.starts_with("chat:action_applied"); }), 0);
        }
    }
    EXPECT_EQ(query("SELECT CAST(count(*) AS TEXT) FROM pending_actions"), "3");
}

TEST_F(ChatTurn, GetTickerGoesBackAsToolResultsUpToFourRequests)
{
    // " amd " is trimmed and upper-cased before lookup, and ZZZ is not in the snapshot. Both
    // results go back together in one system message.
    auto lookup = "Let me check.\n" + actions_block(json::array({ tool_call_json("get_ticker", { { "ticker", " amd " } }),
                                         tool_call_json("get_ticker", { { "ticker", "ZZZ" } }) }));
    script({ model_answer({ lookup }), model_answer({ "AMD is coiling at 186." }) });
    send();
    auto sent = request_messages();
    ASSERT_EQ(sent.size(), 2u);
    auto const& second = sent[1];
    // The second request is the first one plus two messages: the model's full round text, fence
    // included, and the tool results.
    ASSERT_EQ(second.size(), sent[0].size() + 2);
    EXPECT_EQ(second[second.size() - 2], (json { { "role", "assistant" }, { "content", lookup } }));
    EXPECT_EQ(second.back(), (json { { "role", "system" }, { "content", "TOOL RESULTS (authoritative):\n" + AMD_RESULT
                                                                               + "\nget_ticker ZZZ: not in the scanned universe" } }));
    EXPECT_EQ(assistant_row(), "AMD is coiling at 186.|NULL|0");

    // A model that keeps looking up stops after the fourth request, with that round's text.
    server.clear_requests();
    // Every round asks for get_ticker again. The turn stops after the fourth request and stores
    // that round's text without its fence, so the fifth scripted answer is never fetched.
    auto again = [](int n) { return model_answer({ "look " + std::to_string(n) + "\n" + actions_block(json::array({ tool_call_json("get_ticker", { { "ticker", "NVDA" } }) })) }); };
    script({ again(1), again(2), again(3), again(4), model_answer({ "never sent" }) });
    send("keep going");
    EXPECT_EQ(request_messages().size(), 4u);
    EXPECT_EQ(assistant_row(), "look 4|NULL|0");
}

TEST_F(ChatTurn, GetTickerLines)
{
    EXPECT_EQ(get_ticker_result(scan->snapshot.get(), { { "ticker", " amd " } }), AMD_RESULT);
    EXPECT_EQ(get_ticker_result(scan->snapshot.get(), { { "ticker", "nvda" } }),
        "get_ticker NVDA: state=; label=-; price=None; pct_open=None; SQS=-; vwap=None (-); orh=None orl=None; "
        "gaps=VWAP/sector RS/volume/RS vs QQQ/opening range");
    // A non-string ticker gives an empty name. A null snapshot still echoes the upper-cased name
    // before its message.
    EXPECT_EQ(get_ticker_result(scan->snapshot.get(), { { "ticker", 5 } }), "get_ticker : not in the scanned universe");
    EXPECT_EQ(get_ticker_result(nullptr, { { "ticker", "amd" } }), "get_ticker AMD: no market snapshot yet");
}

TEST_F(ChatTurn, ThinkOnlyAnswersGetAFinalAnswerRound)
{
    // The first round streams only a think block. The second request repeats it as the assistant's
    // message and adds FINAL_ANSWER_REQUEST as a user message.
    script({ model_answer({ "<think>AMD is above VWAP", "</think>" }), model_answer({ "AMD holds above VWAP." }) });
    send();
    auto sent = request_messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][sent[1].size() - 2], (json { { "role", "assistant" }, { "content", "<think>AMD is above VWAP</think>" } }));
    EXPECT_EQ(sent[1].back(), (json { { "role", "user" }, { "content", std::string(FINAL_ANSWER_REQUEST) } }));
    // Pins the length of the request text, so any edit to it shows up here.
    EXPECT_EQ(FINAL_ANSWER_REQUEST.size(), 96u);
    // The last round gave no reasoning, so none is stored.
    EXPECT_EQ(assistant_row(), "AMD holds above VWAP.|NULL|0");

}

TEST_F(ChatTurn, ThinkingInEveryRoundEndsWithTheNoAnswerFallback)
{
    // All four rounds only think, so the turn stores REPLY_NO_ANSWER with the last round's
    // reasoning and excludes it from context. Its done event is second to last, followed by the
    // chat data:changed.
    auto think = model_answer({ "<think>weighing it</think>" });
    script({ think, think, think, think });
    send();
    EXPECT_EQ(request_messages().size(), 4u);
    EXPECT_EQ(assistant_row(), std::string(REPLY_NO_ANSWER) + "|weighing it|1");
    auto seen = events();
    EXPECT_EQ(seen[seen.size() - 2], done(std::string(REPLY_NO_ANSWER), "weighing it"));

    // The fallback never returns as history.
    server.clear_requests();
    script({ model_answer({ "ok" }) });
    send("next");
    auto sent = request_messages();
    ASSERT_EQ(sent.size(), 1u);
    for (auto const& m : sent[0])
        EXPECT_NE(m["content"], std::string(REPLY_NO_ANSWER));
}

TEST_F(ChatTurn, TruncatedRounds)
{
    // A think-only round cut off by "length" gets no further round. REPLY_CUT_OFF is stored with
    // the reasoning and excluded.
    script({ model_answer({ "<think>long</think>" }, "length") });
    send();
    EXPECT_EQ(request_messages().size(), 1u);
    EXPECT_EQ(assistant_row(), std::string(REPLY_CUT_OFF) + "|long|1");

    script({ model_answer({ "Partial answer" }, "length") });
    send("again");
    // Visible text cut off by "length" is kept with a truncation warning appended, and it stays in
    // context.
    EXPECT_EQ(assistant_row(), "Partial answer\n\n⚠ response may be truncated|NULL|0");
}

TEST_F(ChatTurn, NothingReceivedBlamesTheKey)
{
    // A stream with no content at all stores REPLY_NOTHING_RECEIVED, excluded from context.
    script({ model_answer({}) });
    send();
    EXPECT_EQ(assistant_row(), std::string(REPLY_NOTHING_RECEIVED) + "|NULL|1");
}

TEST_F(ChatTurn, WithoutAKeyTheTurnFailsAndSendsNothing)
{
    // An empty in-memory backend means no key is found. The turn fails before any request, stores
    // nothing, and still removes its run entry.
    set_credential_backend(std::make_shared<MemoryCredentialBackend>());
    send();
    EXPECT_EQ(events(), (std::vector<std::string> { "chat:error {\"code\":\"missing_key\",\"message\":\"missing_key\",\"request_id\":\"REQ\"}" }));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(assistant_row(), "none");
    EXPECT_TRUE(runs_empty());
}

TEST_F(ChatTurn, ACancelInRoundTwoKeepsRoundOneChanges)
{
    // The get_ticker call forces a second round, and the applied follow_add is what must survive
    // the cancel.
    auto first = "Adding.\n" + actions_block(json::array({ tool_call_json("follow_add", { { "tickers", { "PLTR" } } }),
                                   tool_call_json("get_ticker", { { "ticker", "AMD" } }) }));
    // Pauses of 1500 ms between pieces leave time to cancel after the first piece of round two
    // arrives.
    std::vector<StreamPiece> slow { { 0ms, model_data_line({ { "content", "Round two" } }) },
        { 1500ms, model_data_line({ { "content", " more" } }) }, { 1500ms, model_data_line({ { "content", " and more" } }) },
        { 0ms, "data: [DONE]\n\n" } };
    script({ model_answer({ first }), FakeResponse::stream(slow) });
    auto got = call_command(t.app, "chat_send", json { { "text", "add PLTR" }, { "uiContext", json::object() } }.dump());
    ASSERT_TRUE(got && got->ok);
    request_id = got->value()["request_id"].get<std::string>();
    // delta, action_applied, data:changed, then round two's first delta.
    ASSERT_GE(t.shell->wait_for_events(4).size(), 4u);
    auto cancelled = call_command(t.app, "chat_cancel", json { { "requestId", request_id } }.dump());
    ASSERT_TRUE(cancelled && cancelled->ok);
    t.runtime->wait_idle();

    // The reader sees the flag at its next piece; nothing of round two is stored.
    auto seen = events();
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[3], delta("Round two"));
    EXPECT_EQ(seen.back(), "chat:error {\"code\":\"aborted\",\"message\":\"aborted\",\"request_id\":\"REQ\"}");
    // Round one's follow_add stays applied even though the turn was cancelled.
    EXPECT_EQ(query("SELECT ticker FROM follow_list WHERE ticker = 'PLTR'"), "PLTR");
    EXPECT_EQ(assistant_row(), "none");
    EXPECT_TRUE(runs_empty());
}

TEST_F(ChatTurn, APoisonedDatabaseEndsTheTurnAndItsEntryIsRemoved)
{
    // Registers the run entry by hand as chat_send would, then calls the turn task directly on
    // this thread, so its events are complete when it returns.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    request_id = "req-1-1";
    (*runs->runs.lock())->emplace(request_id, cancel);
    poison();
    chat_turn_task(t.app, request_id, "hi", {}, cancel);
    // A poisoned db lock ends the turn before any request with model_error, and the entry is still
    // removed.
    EXPECT_EQ(events(), (std::vector<std::string> { "chat:error {\"code\":\"model_error\",\"message\":\"model_error: database lock "
                                                    "poisoned — restart the app\",\"request_id\":\"REQ\"}" }));
    EXPECT_TRUE(runs_empty());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ChatTurn, AProposalThatCannotBeStoredIsToldInTheReply)
{
    // The trigger makes every insert into pending_actions fail with "no room".
    exec("CREATE TRIGGER refuse_pending BEFORE INSERT ON pending_actions BEGIN SELECT RAISE(FAIL, 'no room'); END;");
    script({ model_answer({ actions_block(json::array({ tool_call_json("follow_remove", { { "tickers", { "AMD", "META", "TSLA", "WMT" } } }) })) }) });
    ::testing::internal::CaptureStderr();
    send("drop four");
    auto err = ::testing::internal::GetCapturedStderr();
    // The storage failure is logged to stderr, and the reply reports the call as failed instead of
    // proposed.
    EXPECT_EQ(err, "assistant: pending action not stored: no room\n");
    EXPECT_EQ(assistant_row(), "follow_remove failed: no room|NULL|0");
    auto seen = events();
    EXPECT_EQ(seen[seen.size() - 2],
        done("follow_remove failed: no room", "", "[]", "[{\"summary\":\"follow_remove failed: no room\",\"undo\":\"\"}]"));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto const& e) { return e.starts_with("actions:proposed"); }), 0);
}

TEST_F(ChatTurn, OnlyTheNewestThirtyIncludedMessagesGoOutOldestFirst)
{
    // Forty included messages alternate between user and assistant, followed by one excluded
    // fallback row, which is not counted or sent.
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(insert_message(*db, i % 2 ? "user" : "assistant", "m" + std::to_string(i), std::nullopt, false));
    ASSERT_TRUE(insert_message(*db, "assistant", std::string(REPLY_NOTHING_RECEIVED), std::nullopt, true));
    script({ model_answer({ "ok" }) });
    send("m41");
    auto sent = request_messages();
    ASSERT_EQ(sent.size(), 1u);
    // 32 = system + the 30 newest included messages + context. The 30 run m12 to m41, including
    // the message just sent.
    ASSERT_EQ(sent[0].size(), 32u);
    EXPECT_EQ(sent[0][1]["content"], "m12");
    EXPECT_EQ(sent[0][29]["content"], "m40");
    EXPECT_EQ(sent[0][30]["content"], "m41");
    EXPECT_EQ(sent[0][31]["role"], "system");
}

TEST(TurnContext, MatchesTheKeptTextWithoutASnapshot)
{
    auto text = build_turn_context({}, nullptr, std::vector<FollowRow> { { "QQQ", true, 1 }, { "NVDA", false, 2 } });
    auto path = std::filesystem::path(HALVORN_TEST_DATA) / "turn_context_no_snapshot.txt";
    // With HALVORN_UPDATE_GOLDEN set, the kept file is rewritten before it is read back, so the
    // comparison then passes. Binary mode keeps line endings byte for byte.
    if (std::getenv("HALVORN_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(text, kept.str());
}

TEST(TurnContext, TickerLinesAndStandIns)
{
    // Copies the fixed snapshot and empties its reasons and census, so those render as nothing
    // after their labels.
    auto snapshot = std::make_shared<ScanSnapshot>(*fixed_snapshot());
    snapshot->confidence.reasons.clear();
    snapshot->census.clear();
    auto text = build_turn_context({ "dashboard", "AMD" }, snapshot.get(), {});
    EXPECT_NE(text.find("USER'S SCREEN: view=dashboard selected=AMD\n"), std::string::npos);
    // Price 186.0 prints as 186. An empty follow list leaves nothing after the follow_list line's
    // colon.
    EXPECT_NE(text.find("\nMARKET SNAPSHOT as of 2025-03-10T10:05:00-04:00 (phase Rth, market_hours=true):\n"
                        "TAPE: Tape leans risk-on | RISK-ON\n"
                        "DATA CONFIDENCE: Amber — Partly degraded (reasons: )\n"
                        "CENSUS: \n\n"
                        "TICKERS (id = ticker symbol; one line each):\n"
                        "id | state | label | price | pct_open | SQS | vwap_status | gaps\n"
                        "AMD | Coiling | A+ long | 186 | 0.42 | 82 | Above | none\n"
                        "NVDA | UNKNOWN | - | - | - | - | - | VWAP/sector RS/volume/RS vs QQQ/opening range\n"
                        "\nMUTABLE COLLECTIONS:\n"
                        "- follow_list (tools: follow_add, follow_remove; ids are ticker symbols): \n"),
        std::string::npos)
        << text;
    auto full = build_turn_context({}, fixed_snapshot().get(), {});
    EXPECT_NE(full.find("DATA CONFIDENCE: Amber — Partly degraded (reasons: CAT fetch failed · VIX stale)\nCENSUS: 2 Coiling · 1 Unknown\n"),
        std::string::npos);
}

TEST(ThinkBlocks, AnswerAndThoughtApart)
{
    using P = std::pair<std::string, std::string>;
    // Think blocks are removed, leaving inner spaces as they were while trimming the ends. Each
    // thought is trimmed and they are joined with one space.
    EXPECT_EQ(split_think_blocks(" a <think> t1 </think> b<think>t2</think> c "), (P { "a  b c", "t1 t2" }));
    // An unclosed <think> takes the rest of the text as thought.
    EXPECT_EQ(split_think_blocks("answer <think>unclosed rest"), (P { "answer", "unclosed rest" }));
    EXPECT_EQ(split_think_blocks("plain"), (P { "plain", "" }));
    // A closing tag with no opening one is left in the answer as it is.
    EXPECT_EQ(split_think_blocks("</think> x"), (P { "</think> x", "" }));
}

TEST(Prompts, CarryTheirSectionsToolsAndFence)
{
    EXPECT_TRUE(SYSTEM_PROMPT.starts_with("# In-App Agent — System Prompt\n"));
    EXPECT_TRUE(SYSTEM_PROMPT.ends_with("\n"));
    std::size_t at = 0;
    // Each heading is searched from the previous heading's position, so the sections must appear
    // in this order.
    for (auto section : { "## Role", "## Grounding", "## Explaining what the user sees", "## Actions and mutations", "## Boundaries", "## Style" }) {
        auto found = SYSTEM_PROMPT.find(section, at);
        ASSERT_NE(found, std::string_view::npos) << section;
        at = found;
    }
    EXPECT_NE(SYSTEM_PROMPT.find("<3>"), std::string_view::npos);
    EXPECT_TRUE(OUTPUT_PROTOCOL.starts_with("\n## Output protocol (this app)\n"));
    for (auto literal : { "```halvorn-actions\n", "\"tool\"", "\"args\"", "\"follow_add\"", "\"follow_remove\"", "\"get_ticker\"",
             "To ACT, end your reply with exactly one fenced block:", "Available tools", "Rules:", "NARROW" })
        EXPECT_NE(OUTPUT_PROTOCOL.find(literal), std::string_view::npos) << literal;
    EXPECT_TRUE(VISUAL_ENCODINGS.starts_with("\nVISUAL ENCODINGS (how the scanner draws its data):\n- Breakout circle field:"));
}
