// The language-model host as a setting: with no MinimaxSettings registered, the assistant turn,
// the screenshot intake and the key check go where MINIMAX_BASE_URL (".env" here) points.

#include "command_call.h"
#include "model_answers.h"
#include "recording_shell.h"
#include "secrets_test_support.h"
#include "store_fixture.h"

#include <halvorn/app/commands/chat.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/states/states.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::StreamPiece;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr char HOST_KEY[] = "sk-host-test-0123456789";

// The fixture runs the app with no MinimaxSettings, a stored minimax key, and a .env base URL that
// points at the fake server.
struct MinimaxHost : halvorn::test::StoreFixture {
    testing_support::SecretsSandbox sandbox;
    FakeServer server;
    TestApp t;

    MinimaxHost()
    {
        // The Db belongs to StoreFixture; the no-op deleter lets the registry hold it without
        // freeing it.
        t.states->manage(std::shared_ptr<Db>(db.get(), [](Db*) {}));
        t.states->manage(std::make_shared<ScanShared>());
        t.states->manage(std::make_shared<ChatRuns>());
        EXPECT_TRUE(set_secret("minimax", HOST_KEY));
        // As start-up does: the table is rebuilt from the store, the environment and the file.
        testing_support::write_file(sandbox.work() / ".env", "MINIMAX_BASE_URL=" + server.base_url() + "/\n");
        // Runs after the .env is written, so the rebuilt overlay picks up its base URL.
        sync_secret_env_overlay();
    }
    // Drains the runtime before members such as the server are destroyed, so no running task
    // outlives them.
    ~MinimaxHost() override { t.runtime->wait_idle(); }

    CommandAnswer command(std::string const& name, json const& args)
    {
        // Throws when the command is not registered, so a missing command fails the test loudly
        // instead of as a false answer.
        auto got = call_command(t.app, name, args.dump());
        if (!got)
            throw std::runtime_error(name + " is not wired");
        return *got;
    }
};

FakeResponse intake_reply()
{
    // A non-streamed completion whose message content is the draft as JSON text, which the intake
    // reads back into fields.
    json const draft { { "ticker", "AMD" }, { "action", "buy" }, { "quantity", 10 }, { "price", 150.5 } };
    return FakeResponse::json({ { "choices",
        json::array({ { { "index", 0 },
            { "message", { { "role", "assistant" }, { "content", draft.dump() } } } } }) } });
}

}

TEST_F(MinimaxHost, TheTurnTheIntakeAndTheKeyCheckReachTheConfiguredHost)
{
    // No settings are registered, so the host must come from the environment overlay.
    ASSERT_FALSE(t.app.state<MinimaxSettings>());
    // The three POSTs are answered in order: the streamed turn, the intake reply, then the probe's
    // reply.
    server.on_sequence("POST", MINIMAX_CHAT_PATH,
        { test::model_answer({ "AMD is coiling." }), intake_reply(), FakeResponse::json({ { "id", "ping" } }) });

    auto sent = command(
        "chat_send", { { "text", "what is AMD doing?" }, { "uiContext", { { "view", "scanner" } } } });
    ASSERT_TRUE(sent.ok) << sent.json;
    t.runtime->wait_idle();
    bool done = false;
    for (auto const& event : t.shell->events()) {
        EXPECT_NE(event.name, "chat:error") << event.payload;
        // Passes only if some chat:done payload carries the streamed text.
        done = done
            || (event.name == "chat:done" && event.payload.find("AMD is coiling.") != std::string::npos);
    }
    EXPECT_TRUE(done);

    auto draft = command("intake_parse", { { "imageB64", "QUJD" }, { "kind", "entry" } });
    ASSERT_TRUE(draft.ok) << draft.error();
    auto const fields = json::parse(draft.json);
    EXPECT_EQ(fields["mock"], false);
    EXPECT_EQ(fields["fields"]["ticker"], "AMD");

    auto checked = command("secret_probe", { { "account", "minimax" }, { "value", HOST_KEY } });
    ASSERT_TRUE(checked.ok) << checked.error();
    EXPECT_EQ(json::parse(checked.json)["verdict"], "valid");

    // All three on the fake, under the fixed path, with the key.
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (auto const& request : requests) {
        // Every call used the same fixed chat path on the configured host and sent the stored key
        // as a Bearer token.
        EXPECT_EQ(request.path, "/v1/text/chatcompletion_v2");
        EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + HOST_KEY);
    }
    // The turn asks for a streamed answer, while the intake sends temperature 0.1.
    EXPECT_EQ(json::parse(requests[0].body)["stream"], true);
    EXPECT_EQ(json::parse(requests[1].body)["temperature"], 0.1);
}
