#pragma once

// The Schwab login: the in-app window's handlers (navigation and window events) over a small
// interface to the shell, and the authorization-code exchange that both the window and the pasted
// code use. The redirect is taken only from the registered address and with this login's `state`.

#include <halvorn/core/error.h>
#include <halvorn/data/schwab.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

inline constexpr std::string_view SCHWAB_LOGIN_WINDOW_LABEL = "schwab-login";
inline constexpr std::string_view SCHWAB_LOGIN_WINDOW_TITLE = "Connect Schwab — log in and approve";
inline constexpr int SCHWAB_LOGIN_WINDOW_WIDTH = 540;
inline constexpr int SCHWAB_LOGIN_WINDOW_HEIGHT = 760;
inline constexpr std::string_view SCHWAB_CONNECTED_EVENT = "schwab:connected";

inline constexpr std::string_view SCHWAB_CONNECTED_MESSAGE
    = "Schwab connected — live data heads the feed on the next refresh. Note: Schwab expires this login "
      "after 7 days; reconnect weekly.";
inline constexpr std::string_view SCHWAB_NO_CODE_MESSAGE
    = "Schwab returned no code — approval was cancelled or denied. Try Connect again.";
inline constexpr std::string_view SCHWAB_WINDOW_CLOSED_MESSAGE
    = "Login window closed before finishing — click Connect Schwab to try again.";
inline constexpr std::string_view SCHWAB_REDIRECT_MISMATCH_MESSAGE
    = "Schwab login not accepted — the answer did not come from this login. Click Connect Schwab to try again.";

// One login attempt, shared by the window's two handlers. `done` turns true once the redirect has
// been seen and the attempt handed to the completion task; it never turns back.
struct SchwabLoginAttempt {
    std::atomic<bool> done { false };
    std::string state;
};

enum class LoginWindowEvent { Destroyed, CloseRequested, Other };

struct LoginWindowSpec {
    std::string label;
    std::string url;
    std::string title;
    int width = 0;
    int height = 0;
    bool focused = true;
};

// Returns true to let a navigation proceed, false to cancel it.
using LoginNavigationHandler = std::function<bool(std::string const& url)>;
using LoginWindowEventHandler = std::function<void(LoginWindowEvent event)>;

// What the login needs of the shell. The shell calls the handlers on its main thread, and must
// deliver the destroyed event whether the user closed the window or the program destroyed it.
class SchwabLoginShell {
public:
    virtual ~SchwabLoginShell() = default;
    virtual void emit(std::string_view event, nlohmann::json const& payload) = 0;
    virtual bool login_window_open() = 0;
    // Hands the request to the event loop and returns; failures are the shell's to swallow.
    virtual void destroy_login_window() = 0;
    virtual void close_login_window() = 0;
    // Builds the window; the event handler is registered before any event can reach it.
    virtual ErrorOr<void> open_login_window(LoginWindowSpec const& spec, LoginNavigationHandler on_navigation,
        LoginWindowEventHandler on_event)
        = 0;
    // Runs the task detached, off the main thread.
    virtual void spawn(std::function<void()> task) = 0;

    std::string token_url = std::string(SCHWAB_TOKEN_URL);
    std::string authorize_url = std::string(SCHWAB_AUTHORIZE_URL);
};

using SchwabLoginShellHandle = std::shared_ptr<SchwabLoginShell>;

// A fresh random value for the authorize URL's state (32 hex digits).
std::string new_login_state();

// The query of a URL read as application/x-www-form-urlencoded pairs ("+" as a space, escapes
// decoded, invalid UTF-8 replaced).
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query);

struct LoginRedirect {
    bool matches = false;            // scheme, host, port and state as registered
    std::optional<std::string> code; // the first "code" pair
};

// Whether a navigation goes to host 127.0.0.1 (and so is never loaded), and what it carries.
std::optional<LoginRedirect> read_login_redirect(std::string_view url, std::string_view expected_state);

// The command body: opens the login window, or fails with the text for the user.
ErrorOr<void> schwab_connect(SchwabLoginShellHandle const& app);

bool on_login_navigation(SchwabLoginShellHandle const& app, std::shared_ptr<SchwabLoginAttempt> const& attempt,
    std::string const& url);
void on_login_window_event(SchwabLoginShellHandle const& app, std::shared_ptr<SchwabLoginAttempt> const& attempt,
    LoginWindowEvent event);

// The payload of "schwab:connected".
struct SchwabConnectedEvent {
    std::string message;
    bool ok = false;
};

// {"message", "ok"}, keys written sorted.
nlohmann::json to_event_json(SchwabConnectedEvent const& event);
nlohmann::json schwab_connected_event(bool ok, std::string_view message);

// The success text, or the failure text.
ErrorOr<std::string> exchange_authorization_code(std::string_view code, std::string const& token_url = std::string(SCHWAB_TOKEN_URL));

// The completion task of an in-app login: exchange (when there is a code), one event, then the
// close request for whichever login window is open.
void finish_schwab_login(SchwabLoginShellHandle const& app, std::optional<std::string> code);

// The pasted-code command body.
ErrorOr<std::string> schwab_exchange_code(std::string_view code, std::string const& token_url = std::string(SCHWAB_TOKEN_URL));

}
