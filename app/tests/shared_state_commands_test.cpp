/*
 * Tests three commands that act on in-memory shared state rather than the store: scan_refresh_now
 * signals ScanShared's refresh, schwab_status copies the recorded auth status, and chat_cancel
 * sets the cancel flag of a running chat turn held in ChatRuns. The fixture creates both states
 * and hands them to the app, so each test can inspect and change the very objects the commands
 * see. Poisoned locks must come back as error answers, and with no state managed, each command
 * names the missing field before reading its arguments.
 */
#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/states/states.h>

#include <gtest/gtest.h>

#include <thread>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

struct SharedStateCommands : ::testing::Test {
    TestApp t;
    std::shared_ptr<ScanShared> shared = std::make_shared<ScanShared>();
    std::shared_ptr<ChatRuns> runs = std::make_shared<ChatRuns>();

    SharedStateCommands()
    {
        t.states->manage(shared);
        t.states->manage(runs);
    }

    CommandAnswer call(std::string const& name, std::string const& args)
    {
        auto answer = call_command(t.app, name, args);
        if (!answer)
            throw std::runtime_error(name + " is not wired");
        return *answer;
    }

    // Registers a turn under id with a cancel flag that starts false, and returns the flag so the
    // test can see whether chat_cancel set it.
    std::shared_ptr<std::atomic<bool>> add_run(std::string const& id)
    {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        (**runs->runs.lock())[id] = flag;
        return flag;
    }
};

// Throws while the guard is still held and swallows the int, leaving the mutex marked poisoned so
// the commands' next lock reports it.
template<typename T>
void poison(PoisoningMutex<T>& mutex)
{
    try {
        auto guard = mutex.lock();
        throw 1;
    } catch (int) {
    }
}

}

TEST_F(SharedStateCommands, RefreshWakesAWaitingLoop)
{
    // The thread blocks in wait until the command signals, so join returns only if the refresh
    // reached it.
    std::thread loop([&] { shared->refresh.wait(); });
    auto answer = call("scan_refresh_now", "{}");
    loop.join();
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
}

TEST_F(SharedStateCommands, RefreshesDuringAPassLeaveOnePermit)
{
    // Three signals with no one waiting collapse into one permit: the zero-timeout wait takes it,
    // and the 20 ms wait after it finds none.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(call("scan_refresh_now", "{}").json, "null");
    EXPECT_TRUE(shared->refresh.wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(shared->refresh.wait_for(std::chrono::milliseconds(20)));
}

TEST_F(SharedStateCommands, CancelSetsTheFlagOfARunningTurnOnly)
{
    auto running = add_run("req-1-7");
    auto other = add_run("req-1-8");

    std::string const missing_key
        = "invalid args `requestId` for command `chat_cancel`: command chat_cancel missing required key requestId";
    // The key must be exactly requestId. An id with a trailing space and an id that never ran both
    // answer null but set no flag.
    std::vector<std::pair<std::string, std::string>> cases = {
        { R"({"request_id":"req-1-7"})", missing_key },
        { R"({"RequestId":"req-1-7"})", missing_key },
        { R"({"requestId":7})", "invalid args `requestId` for command `chat_cancel`: invalid type: integer `7`, expected a string" },
        { R"({"requestId":"req-1-7 "})", "" },
        { R"({"requestId":"never-ran"})", "" },
    };
    for (auto const& [args, error] : cases) {
        auto answer = call("chat_cancel", args);
        EXPECT_EQ(answer.ok, error.empty()) << args;
        EXPECT_EQ(answer.ok ? answer.json : answer.error(), error.empty() ? "null" : error) << args;
    }
    // None of the cases above set the running turn's flag.
    EXPECT_FALSE(running->load());

    ASSERT_EQ(call("chat_cancel", R"({"requestId":"req-1-7"})").json, "null");
    EXPECT_TRUE(running->load());
    EXPECT_FALSE(other->load());
    // The entry stays for the turn to remove.
    EXPECT_EQ((*runs->runs.lock())->size(), 2u);

    // Once the runs mutex is poisoned, the command answers with an error instead of throwing.
    poison(runs->runs);
    EXPECT_EQ(call("chat_cancel", R"({"requestId":"req-1-8"})").error(), "chat runs lock poisoned");
}

TEST_F(SharedStateCommands, SchwabStatusCopiesTheRecordedStatus)
{
    // Until a status is recorded, the command answers null.
    EXPECT_EQ(call("schwab_status", "{}").json, "null");

    **shared->schwab_auth.lock() = SchwabAuthStatus { false, "expired",
        std::string("Schwab session expired (7-day limit) — reconnect in Settings to restore real-time data."),
        std::string("2026-03-02T14:31:00+00:00") };
    auto answer = call("schwab_status", "{}");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.json,
        R"({"ok":false,"reason":"expired","message":"Schwab session expired (7-day limit) — reconnect in Settings )"
        R"(to restore real-time data.","at":"2026-03-02T14:31:00+00:00"})");

    **shared->schwab_auth.lock() = SchwabAuthStatus {};
    EXPECT_EQ(call("schwab_status", "{}").json, R"({"ok":true,"reason":"ok","message":null,"at":null})");

    poison(shared->schwab_auth);
    EXPECT_EQ(call("schwab_status", "{}").error(), "status lock poisoned");
}

// With nothing managed and empty arguments, every command fails on the missing state; chat_cancel
// would otherwise report its missing requestId, so the state check comes first.
TEST(SharedStateCommandsMissing, EachNamesItsStateBeforeReadingArguments)
{
    TestApp t;
    for (auto [name, field] : std::vector<std::pair<std::string, std::string>> {
             { "scan_refresh_now", "shared" }, { "schwab_status", "shared" }, { "chat_cancel", "runs" } }) {
        auto answer = call_command(t.app, name, "{}");
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_TRUE(answer->error().starts_with("state not managed for field `" + field + "` on command `" + name + "`"))
            << answer->json;
    }
}
