// The assistant panel in the real window against a MiniMax fake: a question streams its reply
// into the panel, and after a reload the stored reply comes back from chat_history.

#include "model_answers.h"
#include "secrets_test_support.h"

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/secrets/credentials.h>
#include "window_script.h"

#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/database.h>
#include <halvorn/data/minimax.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::StreamPiece;
using namespace std::chrono_literals;

namespace {

// The machine may be busy: these bound a hang, they measure nothing.
constexpr int LIMIT_SECONDS = 120;

std::mutex calls_mutex;
std::vector<std::string> calls;

// The page's start calls get fixed answers; everything else goes to the real commands.
bool answer_page(App const& app, CommandCall call)
{
    {
        std::lock_guard lock(calls_mutex);
        calls.push_back(call.name);
    }
    if (call.name == "scan_get_state") {
        call.reply->resolve("null");
        return true;
    }
    if (call.name == "config_get") {
        call.reply->resolve(R"({"pct_mode":"percent","tape_summary_mode":"deterministic"})");
        return true;
    }
    return dispatch_command(app, std::move(call));
}

std::size_t count_calls(std::string const& name)
{
    std::lock_guard lock(calls_mutex);
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
}

}

TEST(ChatWindow, AQuestionStreamsIntoThePanelAndItsReplyComesBackAfterAReload)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    auto index = load_asset(app_assets(), "index.html");
    if (!index || index->bytes.find("id=\"root\"") == std::string::npos)
        GTEST_SKIP() << "the front end was not built into this copy";

    testing_support::SecretsSandbox sandbox;
    ASSERT_TRUE(set_secret("minimax", "sk-window-test-0123456789"));
    FakeServer server;
    // The reply comes in three pieces a second apart, so the panel shows it while it streams.
    server.on("POST", MINIMAX_CHAT_PATH,
        FakeResponse::stream({ { 0ms, test::model_data_line({ { "content", "AMD is " } }) },
            { 1500ms, test::model_data_line({ { "content", "coiling under " } }) },
            { 3000ms, test::model_data_line({ { "content", "its opening high." } }) + "data: [DONE]\n\n" } }));

    testkit::TempDir data;
    ShellConfig config;
    config.assets = &app_assets();
    config.website_data_dir = data.path() / "webdata";
    auto created = GtkShell::create(config, answer_page);
    ASSERT_TRUE(created) << created.error();
    auto shell = *created;
    ASSERT_TRUE(shell->setup([&](App const& app) -> ErrorOr<void> {
        std::shared_ptr<Db> db = TRY(open_app_db(data.path()));
        app.states().manage(db);
        app.states().manage(std::make_shared<ChatRuns>());
        app.states().manage(std::make_shared<ScanShared>());
        auto settings = std::make_shared<MinimaxSettings>();
        settings->base_url = server.base_url();
        app.states().manage(settings);
        return {};
    }));

    auto js = [&](std::string const& body) {
        return app_test::run_in_window(*shell, body, LIMIT_SECONDS);
    };
    auto holds = [&](std::string const& expression) {
        return pump_main_loop_until([&] { return js("return " + expression) == "true"; }, LIMIT_SECONDS);
    };
    auto open_panel = [&] {
        ASSERT_TRUE(holds("document.querySelector('.chat-toggle') !== null"));
        // Clicked until it is open: a click that lands just before a reload is lost with the old page.
        ASSERT_TRUE(holds("(() => { if (!document.querySelector('.agent-panel')) document.querySelector('.chat-toggle').click();"
                          " return document.querySelector('.chat-input textarea') !== null; })()"))
            << "the panel opens with the key present: " << js("return document.body.innerText.slice(-600)");
    };

    // Setup done, so no wizard covers the page after the reload.
    ASSERT_TRUE(holds("document.body.innerText.includes('Waiting for the first market-data snapshot')"));
    js("localStorage.setItem('halvorn-setup-done-v1', '1'); location.reload(); return null");
    ASSERT_TRUE(holds("document.body.innerText.includes('Waiting for the first market-data snapshot') && "
                      "document.querySelectorAll('.wiz-backdrop').length === 0"));
    open_panel();
    js("const ta = document.querySelector('.chat-input textarea');"
       "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ta, 'What is AMD doing?');"
       "ta.dispatchEvent(new Event('input', { bubbles: true })); return null");
    ASSERT_TRUE(holds("document.querySelector('.chat-input textarea').value === 'What is AMD doing?'"));
    js("document.querySelector('.chat-input button[title=Send]').click(); return null");

    // Mid-stream: the live bubble holds the first piece and not yet the last.
    ASSERT_TRUE(holds("(document.querySelector('.bubble.assistant.live')?.innerText ?? '').includes('AMD is')"));
    EXPECT_EQ(js("return document.querySelector('.bubble.assistant.live').innerText.includes('opening high')"), "false");
    ASSERT_TRUE(holds("document.querySelector('.bubble.assistant.live') === null && "
                      "document.body.innerText.includes('AMD is coiling under its opening high.')"));
    EXPECT_EQ(server.request_count(), 1u);

    // A reload starts the page afresh: the conversation comes back from the store.
    auto histories = count_calls("chat_history");
    js("window.__beforeReload = true; location.reload(); return null");
    ASSERT_TRUE(holds("window.__beforeReload === undefined && document.querySelector('.chat-toggle') !== null"));
    open_panel();
    ASSERT_TRUE(pump_main_loop_until([&] { return count_calls("chat_history") > histories; }, LIMIT_SECONDS));
    ASSERT_TRUE(holds("document.body.innerText.includes('AMD is coiling under its opening high.')"));
    EXPECT_EQ(js("return document.querySelectorAll('.bubble.user').length"), "1");
    EXPECT_EQ(js("return document.querySelectorAll('.bubble.assistant').length"), "1");
    EXPECT_EQ(server.request_count(), 1u);
}
