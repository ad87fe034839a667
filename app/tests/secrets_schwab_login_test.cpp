#include <halvorn/app/secrets/schwab_login.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include "secrets_test_support.h"

#include <deque>

namespace halvorn {
namespace {

using testkit::FakeResponse;
using testkit::FakeServer;

// The shell as the login sees it: one window slot, events recorded, tasks queued until run. Like
// the real shell, destroying or closing the window delivers its destroyed event.
class FakeShell final : public SchwabLoginShell {
public:
    struct Window {
        LoginWindowSpec spec;
        LoginNavigationHandler on_navigation;
        LoginWindowEventHandler on_event;
    };

    void emit(std::string_view event, nlohmann::json const& payload) override
    {
        events.emplace_back(std::string(event), payload);
    }
    bool login_window_open() override { return window.has_value(); }
    void destroy_login_window() override { drop_window(); }
    void close_login_window() override
    {
        ++close_requests;
        if (window)
            window->on_event(LoginWindowEvent::CloseRequested);
        drop_window();
    }
    ErrorOr<void> open_login_window(LoginWindowSpec const& spec, LoginNavigationHandler on_navigation,
        LoginWindowEventHandler on_event) override
    {
        if (refuse_open)
            return fail(std::string("no display"));
        window = Window { spec, std::move(on_navigation), std::move(on_event) };
        ++windows_opened;
        return {};
    }
    void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }

    void run_tasks()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    bool navigate(std::string const& url) { return window->on_navigation(url); }
    std::string state() const
    {
        auto const query = window->spec.url.substr(window->spec.url.find('?') + 1);
        for (auto const& [key, value] : parse_form_query(query))
            if (key == "state")
                return value;
        return {};
    }

    std::optional<Window> window;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::deque<std::function<void()>> tasks;
    int windows_opened = 0;
    int close_requests = 0;
    bool refuse_open = false;

private:
    void drop_window()
    {
        if (!window)
            return;
        auto closing = std::move(*window);
        window.reset();
        closing.on_event(LoginWindowEvent::Destroyed);
    }
};

nlohmann::json connected(bool ok, std::string_view message)
{
    return nlohmann::json { { "message", std::string(message) }, { "ok", ok } };
}

class SchwabLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell = std::make_shared<FakeShell>();
        shell->token_url = server.url("/v1/oauth/token");
        shell->authorize_url = server.url("/v1/oauth/authorize");
        ASSERT_TRUE(set_secret("schwab_client_id", "app-key"));
        ASSERT_TRUE(set_secret("schwab_client_secret", "app-secret"));
        ASSERT_TRUE(set_secret("schwab_refresh_token", "old-token"));
        server.on("POST", "/v1/oauth/token",
            FakeResponse::json({ { "access_token", "at" }, { "refresh_token", "new-token" }, { "expires_in", 1800 } }));
    }

    std::string stored_refresh_token() { return get_secret("schwab_refresh_token").value().value; }
    std::size_t token_requests() const { return server.requests_to("/v1/oauth/token").size(); }
    ErrorOr<std::string> exchange(std::string_view code) { return schwab_exchange_code(code, server.url("/v1/oauth/token")); }

    testing_support::SecretsSandbox sandbox;
    FakeServer server;
    std::shared_ptr<FakeShell> shell;
};

TEST_F(SchwabLoginTest, ConnectNeedsIdAndSecretAndOpensTheWindow)
{
    ASSERT_TRUE(credential_entry("schwab_client_secret")->delete_credential());
    auto const no_secret = schwab_connect(shell);
    ASSERT_FALSE(no_secret);
    EXPECT_EQ(no_secret.error(), "Save your Schwab client secret first, then click Connect");
    ASSERT_TRUE(credential_entry("schwab_client_id")->delete_credential());
    auto const no_id = schwab_connect(shell);
    ASSERT_FALSE(no_id);
    EXPECT_EQ(no_id.error(), "Save your Schwab client id first, then click Connect");
    EXPECT_EQ(shell->windows_opened, 0);

    ASSERT_TRUE(set_secret("schwab_client_id", "app key/1"));
    ASSERT_TRUE(set_secret("schwab_client_secret", "s"));
    ASSERT_TRUE(schwab_connect(shell));
    ASSERT_TRUE(shell->window);
    auto const& spec = shell->window->spec;
    EXPECT_EQ(spec.label, "schwab-login");
    EXPECT_EQ(spec.title, "Connect Schwab — log in and approve");
    EXPECT_EQ(spec.width, 540);
    EXPECT_EQ(spec.height, 760);
    EXPECT_TRUE(spec.focused);
    auto const state = shell->state();
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(spec.url, server.url("/v1/oauth/authorize") + "?response_type=code&client_id=app%20key%2F1"
                           "&redirect_uri=https%3A%2F%2F127.0.0.1&state=" + state);

    shell->refuse_open = true;
    auto const refused = schwab_connect(shell);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "could not open login window: no display");
}

TEST_F(SchwabLoginTest, RedirectWithStateAndCodeIsCancelledAndExchanged)
{
    ASSERT_TRUE(schwab_connect(shell));
    EXPECT_TRUE(shell->navigate("https://api.schwabapi.com/oauth2/login?x=1"));
    EXPECT_TRUE(shell->navigate("https://localhost/?code=abc&state=" + shell->state()));
    EXPECT_TRUE(shell->tasks.empty());

    EXPECT_FALSE(shell->navigate("https://127.0.0.1/?code=C0.abc%40def+g&session=s1&state=" + shell->state()));
    ASSERT_EQ(shell->tasks.size(), 1u);
    shell->run_tasks();

    ASSERT_EQ(token_requests(), 1u);
    auto const request = server.requests_to("/v1/oauth/token").at(0);
    EXPECT_EQ(request.body, "grant_type=authorization_code&code=C0.abc%40def+g&redirect_uri=https%3A%2F%2F127.0.0.1");
    EXPECT_EQ(request.header("Authorization"), "Basic YXBwLWtleTphcHAtc2VjcmV0");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(stored_refresh_token(), "new-token");

    // One event, then the window closes; its own handler stays silent.
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].first, "schwab:connected");
    EXPECT_EQ(shell->events[0].second, connected(true, SCHWAB_CONNECTED_MESSAGE));
    EXPECT_EQ(shell->events[0].second.dump().substr(0, 11), "{\"message\":");
    EXPECT_EQ(shell->close_requests, 1);
    EXPECT_FALSE(shell->window);
}

TEST_F(SchwabLoginTest, RedirectThatIsNotThisLoginsEndsItWithoutExchange)
{
    std::vector<std::string> const targets {
        "https://127.0.0.1/?code=abc&state=wrong",
        "https://127.0.0.1/?code=abc",
        "http://127.0.0.1/?code=abc&state={state}",
        "https://127.0.0.1:8080/cb?code=abc&state={state}",
        "http://127.0.0.1:8080/?&&code=abc&code=def&state={state}",
    };
    for (auto const& target : targets) {
        SCOPED_TRACE(target);
        shell->events.clear();
        ASSERT_TRUE(schwab_connect(shell));
        auto url = target;
        if (auto const at = url.find("{state}"); at != std::string::npos)
            url.replace(at, 7, shell->state());
        EXPECT_FALSE(shell->navigate(url));
        shell->run_tasks();
        ASSERT_EQ(shell->events.size(), 1u);
        EXPECT_EQ(shell->events[0].second, connected(false, SCHWAB_REDIRECT_MISMATCH_MESSAGE));
        EXPECT_FALSE(shell->window);
    }
    EXPECT_EQ(token_requests(), 0u);
    EXPECT_EQ(stored_refresh_token(), "old-token");
}

TEST_F(SchwabLoginTest, DeniedApprovalReportsNoCodeWithoutRequest)
{
    ASSERT_TRUE(schwab_connect(shell));
    EXPECT_FALSE(shell->navigate("https://127.0.0.1/?error=access_denied&state=" + shell->state()));
    // A second answer in the same window is cancelled and adds nothing.
    EXPECT_FALSE(shell->navigate("https://127.0.0.1/?code=late&state=" + shell->state()));
    ASSERT_EQ(shell->tasks.size(), 1u);
    shell->run_tasks();
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].second, connected(false, SCHWAB_NO_CODE_MESSAGE));
    EXPECT_EQ(token_requests(), 0u);
    EXPECT_FALSE(shell->window);
}

TEST_F(SchwabLoginTest, WindowGoneBeforeTheRedirectReportsClosed)
{
    ASSERT_TRUE(schwab_connect(shell));
    auto const first_state = shell->state();
    // Connecting again destroys the open window: its handler reports it.
    ASSERT_TRUE(schwab_connect(shell));
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].second, connected(false, SCHWAB_WINDOW_CLOSED_MESSAGE));
    EXPECT_NE(shell->state(), first_state);
    EXPECT_EQ(shell->windows_opened, 2);

    // Other window events are ignored; the user closing it is reported once.
    shell->window->on_event(LoginWindowEvent::Other);
    shell->window->on_event(LoginWindowEvent::CloseRequested);
    EXPECT_EQ(shell->events.size(), 1u);
    shell->destroy_login_window();
    ASSERT_EQ(shell->events.size(), 2u);
    EXPECT_EQ(shell->events[1].second, connected(false, SCHWAB_WINDOW_CLOSED_MESSAGE));
}

TEST_F(SchwabLoginTest, WindowClosedDuringTheExchangeLeavesTheTaskToReport)
{
    ASSERT_TRUE(schwab_connect(shell));
    EXPECT_FALSE(shell->navigate("https://127.0.0.1/?code=abc&state=" + shell->state()));
    shell->destroy_login_window();
    EXPECT_TRUE(shell->events.empty());
    shell->run_tasks();
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].second, connected(true, SCHWAB_CONNECTED_MESSAGE));
    EXPECT_EQ(shell->close_requests, 0);
}

TEST_F(SchwabLoginTest, PastedCodeIsTrimmedAndOnlyItsAtSignsDecoded)
{
    auto const outcome = exchange("  a%40b%40c%2Bd \r\n");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, SCHWAB_CONNECTED_MESSAGE);
    EXPECT_EQ(server.requests_to("/v1/oauth/token").at(0).body,
        "grant_type=authorization_code&code=a%40b%40c%252Bd&redirect_uri=https%3A%2F%2F127.0.0.1");
    EXPECT_EQ(stored_refresh_token(), "new-token");
}

TEST_F(SchwabLoginTest, FailedExchangesKeepTheStoredToken)
{
    std::string const long_body = std::string(150, 'x') + std::string(100, 'y') + "é" + std::string(249, 'z');
    struct Case {
        FakeResponse answer;
        std::string text;
    };
    std::vector<Case> const cases {
        { FakeResponse::text(long_body, 401),
            "Token exchange failed: HTTP 401 Unauthorized — codes are single-use and expire in minutes; get a fresh "
            "login URL and retry" },
        { FakeResponse::json({ { "error", "invalid_grant" } }, 400),
            "Token exchange failed: HTTP 400 Bad Request invalid_grant — codes are single-use and "
            "expire in minutes; get a fresh login URL and retry" },
        { FakeResponse::status_only(499),
            "Token exchange failed: HTTP 499 <unknown status code> — codes are single-use and expire in minutes; "
            "get a fresh login URL and retry" },
        { FakeResponse::json({ { "access_token", "at" } }), "Exchange succeeded but no refresh_token in the response" },
        { FakeResponse::json({ { "refresh_token", 5 } }), "Exchange succeeded but no refresh_token in the response" },
        { FakeResponse::json({ { "refresh_token", "" } }), "Exchange succeeded but no refresh_token in the response" },
        { FakeResponse::json(nlohmann::json::array({ "refresh_token" })),
            "Exchange succeeded but no refresh_token in the response" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        server.on("POST", "/v1/oauth/token", c.answer);
        auto const outcome = exchange("code");
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.text);
        EXPECT_EQ(stored_refresh_token(), "old-token");
    }

    server.on("POST", "/v1/oauth/token", FakeResponse::text("<html>", 200, "text/html"));
    auto const garbled = exchange("code");
    ASSERT_FALSE(garbled);
    EXPECT_TRUE(garbled.error().starts_with("parse: ")) << garbled.error();

    std::string closed_url;
    {
        FakeServer gone;
        closed_url = gone.url("/v1/oauth/token");
    }
    auto const unreachable = schwab_exchange_code("code", closed_url);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("network: ")) << unreachable.error();
    EXPECT_EQ(stored_refresh_token(), "old-token");
}

TEST_F(SchwabLoginTest, ARefusalShowsOnlyTheStatusAndTheJsonErrorTexts)
{
    std::string const tail = " — codes are single-use and expire in minutes; get a fresh login URL and retry";
    std::string const long_description = std::string(190, 'd') + "é" + std::string(50, 'e');
    struct Case {
        FakeResponse answer;
        std::string text;
    };
    std::vector<Case> const cases {
        { FakeResponse::json({ { "error", "invalid_grant" }, { "error_description", "Bad authorization code" },
                                 { "debug", "ignored" } },
              400),
            "Token exchange failed: HTTP 400 Bad Request invalid_grant: Bad authorization code" + tail },
        { FakeResponse::json({ { "error_description", long_description } }, 400),
            "Token exchange failed: HTTP 400 Bad Request " + long_description.substr(0, 201) + tail },
        { FakeResponse::json({ { "error", 5 }, { "message", "not a field we show" } }, 400),
            "Token exchange failed: HTTP 400 Bad Request" + tail },
        { FakeResponse::text("<html><body><h1>502 Bad Gateway</h1></body></html>", 502, "text/html"),
            "Token exchange failed: HTTP 502 Bad Gateway" + tail },
        { FakeResponse::json(nlohmann::json::array({ "error", "invalid_grant" }), 400),
            "Token exchange failed: HTTP 400 Bad Request" + tail },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        server.on("POST", "/v1/oauth/token", c.answer);
        auto const outcome = exchange("code");
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.text);
    }

    // Proxies that echo the request back, as text and inside a JSON error.
    std::string const basic = basic_auth_value("app-key", "app-secret");
    auto echo_text = [](testkit::RecordedRequest const& request) {
        std::string echoed = request.method + " " + request.target + "\n";
        for (auto const& [name, value] : request.headers)
            echoed += name + ": " + value + "\n";
        return FakeResponse::text(echoed + "\n" + request.body, 400);
    };
    auto echo_json = [](testkit::RecordedRequest const& request) {
        return FakeResponse::json({ { "error", "invalid_request" },
                                      { "error_description", "got " + request.header("Authorization").value_or("") } },
            401);
    };
    for (auto const& echo : { testkit::FakeHandler(echo_text), testkit::FakeHandler(echo_json) }) {
        server.on("POST", "/v1/oauth/token", echo);
        auto const outcome = exchange("code");
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(outcome.error().starts_with("Token exchange failed: HTTP 40")) << outcome.error();
        EXPECT_EQ(outcome.error().find("app-secret"), std::string::npos) << outcome.error();
        EXPECT_EQ(outcome.error().find(basic.substr(6)), std::string::npos) << outcome.error();
        EXPECT_EQ(outcome.error().find("Authorization"), std::string::npos) << outcome.error();
    }

    // The in-app login shows the same text in its event.
    server.on("POST", "/v1/oauth/token", echo_text);
    finish_schwab_login(shell, std::string("code"));
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].second["message"].get<std::string>().find("app-secret"), std::string::npos);
    EXPECT_EQ(shell->events[0].second["message"].get<std::string>().find(basic.substr(6)), std::string::npos);
}

TEST_F(SchwabLoginTest, ExchangeNeedsIdAndSecretAndReportsAStoreRefusal)
{
    auto backend = std::make_shared<MemoryCredentialBackend>();
    set_credential_backend(backend);
    auto const no_id = exchange("code");
    ASSERT_FALSE(no_id);
    EXPECT_EQ(no_id.error(), "Save your Schwab client id first");
    ASSERT_TRUE(set_secret("schwab_client_id", "id"));
    auto const no_secret = exchange("code");
    ASSERT_FALSE(no_secret);
    EXPECT_EQ(no_secret.error(), "Save your Schwab client secret first");
    EXPECT_EQ(token_requests(), 0u);

    // The id and secret may also come from the environment.
    ::setenv("SCHWAB_CLIENT_SECRET", "env-secret", 1);
    backend->set_unavailable("credential store: the keyring is locked");
    ::setenv("SCHWAB_CLIENT_ID", "env-id", 1);
    auto const refused = exchange("code");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "credential store: the keyring is locked");
    EXPECT_EQ(server.requests_to("/v1/oauth/token").at(0).header("Authorization"),
        basic_auth_value("env-id", "env-secret"));
}

TEST(LoginRedirect, QueryIsReadAsFormPairs)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(parse_form_query("&&code=a&code=b"), (Pairs { { "code", "a" }, { "code", "b" } }));
    EXPECT_EQ(parse_form_query("code"), (Pairs { { "code", "" } }));
    EXPECT_EQ(parse_form_query("a+b=c%2Bd+e%40f&x=%zz%4"), (Pairs { { "a b", "c+d e@f" }, { "x", "%zz%4" } }));
    EXPECT_EQ(parse_form_query("k=%FFok=1"), (Pairs { { "k", "\xEF\xBF\xBDok=1" } }));
    EXPECT_EQ(parse_form_query(""), Pairs {});
}

TEST(LoginRedirect, OnlyHost127001IsCaught)
{
    EXPECT_FALSE(read_login_redirect("https://localhost/?code=1", "s"));
    EXPECT_FALSE(read_login_redirect("https://127.0.0.2/?code=1", "s"));
    EXPECT_FALSE(read_login_redirect("about:blank", "s"));
    EXPECT_FALSE(read_login_redirect("not a url", "s"));

    auto const bare = read_login_redirect("https://127.0.0.1/?code&state=s", "s");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->matches);
    EXPECT_EQ(bare->code, "");

    auto const no_code = read_login_redirect("https://127.0.0.1?error=denied&state=s", "s");
    ASSERT_TRUE(no_code);
    EXPECT_TRUE(no_code->matches);
    EXPECT_EQ(no_code->code, std::nullopt);

    auto const explicit_port = read_login_redirect("https://127.0.0.1:443/?code=x&state=s", "s");
    ASSERT_TRUE(explicit_port);
    EXPECT_TRUE(explicit_port->matches);

    auto const other_port = read_login_redirect("http://127.0.0.1:8080/some/path?&&code=first&code=second", "s");
    ASSERT_TRUE(other_port);
    EXPECT_FALSE(other_port->matches);
    EXPECT_EQ(other_port->code, "first");

    // No state expected means nothing matches.
    auto const empty_state = read_login_redirect("https://127.0.0.1/?code=x&state=", "");
    ASSERT_TRUE(empty_state);
    EXPECT_FALSE(empty_state->matches);
}

}
}
