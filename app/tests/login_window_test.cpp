// The broker login on the window layer: the window it asks for, and the event when the window
// goes away before the redirect.

#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/shell/login_window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

class LoginShell : public RecordingShell {
public:
    ErrorOr<void> open_window(WindowSpec spec) override
    {
        opened.push_back(spec);
        return RecordingShell::open_window(std::move(spec));
    }
    void destroy_window(std::string_view label) override
    {
        RecordingShell::destroy_window(label);
        for (auto& spec : opened) {
            if (spec.label == label && spec.on_event)
                spec.on_event(WindowEvent::Destroyed);
        }
    }
    std::vector<WindowSpec> opened;
};

}

TEST(LoginWindow, OpensTheBrokerPageAndReportsAWindowClosedBeforeTheRedirect)
{
    char const* saved_id = std::getenv("SCHWAB_CLIENT_ID");
    char const* saved_secret = std::getenv("SCHWAB_CLIENT_SECRET");
    if (saved_id || saved_secret)
        GTEST_SKIP() << "Schwab credentials are configured here";
    setenv("SCHWAB_CLIENT_ID", "test-client", 1);
    setenv("SCHWAB_CLIENT_SECRET", "test-secret", 1);

    auto shell = std::make_shared<LoginShell>();
    auto runtime = std::make_shared<Runtime>(2);
    auto states = std::make_shared<StateRegistry>();
    std::optional<App> app(std::in_place, shell, runtime, states, nullptr);
    auto answer = call_command(*app, "schwab_connect", "{}");

    unsetenv("SCHWAB_CLIENT_ID");
    unsetenv("SCHWAB_CLIENT_SECRET");
    ASSERT_TRUE(answer);
    // Without the desktop keyring the value may still come from the environment; either way a
    // window was asked for, or the credential text came back.
    if (!answer->ok)
        GTEST_SKIP() << "credentials not readable here: " << answer->error();
    EXPECT_EQ(answer->json, "null");
    ASSERT_EQ(shell->opened.size(), 1u);
    auto const& spec = shell->opened[0];
    EXPECT_EQ(spec.label, "schwab-login");
    EXPECT_EQ(spec.title, "Connect Schwab — log in and approve");
    EXPECT_EQ(spec.width, 540);
    EXPECT_EQ(spec.height, 760);
    EXPECT_TRUE(spec.focus);
    EXPECT_NE(spec.url.find("client_id=test-client"), std::string::npos) << spec.url;
    EXPECT_TRUE(shell->has_window("schwab-login"));
    // A navigation elsewhere proceeds.
    EXPECT_TRUE(spec.on_navigation("https://api.schwabapi.com/v1/oauth/authorize?x=1"));

    shell->destroy_window("schwab-login");
    auto events = shell->wait_for_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "schwab:connected");
    EXPECT_EQ(nlohmann::json::parse(events[0].payload),
        nlohmann::json::parse(
            R"({"ok":false,"message":"Login window closed before finishing — click Connect Schwab to try again."})"));
    runtime->wait_idle();

    // The login kept in the app's states holds the app only weakly: once the app and its parts
    // are let go, all of it is freed (the window specs this shell kept included).
    WeakApp const weak_app(*app);
    ASSERT_TRUE(weak_app.lock());
    std::weak_ptr<StateRegistry> const weak_states = states;
    std::weak_ptr<LoginShell> const weak_shell = shell;
    app.reset();
    states.reset();
    shell.reset();
    EXPECT_TRUE(weak_states.expired());
    EXPECT_TRUE(weak_shell.expired());
    EXPECT_FALSE(weak_app.lock());
}
