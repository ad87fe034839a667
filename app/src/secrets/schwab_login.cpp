#include <halvorn/app/secrets/schwab_login.h>

#include <halvorn/app/secrets/credentials.h>
#include <halvorn/core/json.h>
#include <halvorn/core/text.h>
#include <halvorn/data/http.h>

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <random>

#include <sys/random.h>

namespace halvorn {

namespace {

// Holds the parts read_login_redirect compares; a part libcurl cannot supply is left empty.
struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::string port; // the scheme's default when the URL names none
    std::string query;
};

// Parsed by libcurl's URL API; nothing when the text is not a URL with a host.
ErrorOr<ParsedUrl> parse_url(std::string_view text)
{
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return fail(std::string("out of memory"));
    std::string const copy(text);
    // CURLU_NON_SUPPORT_SCHEME lets a URL with a scheme libcurl does not handle still parse.
    auto const code = curl_url_set(handle, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        curl_url_cleanup(handle);
        return fail(std::string(curl_url_strerror(code)));
    }
    // Each part string libcurl allocates is copied and then freed; a missing part, such as no
    // query, becomes "".
    auto part = [&](CURLUPart which, unsigned flags) -> std::string {
        char* value = nullptr;
        std::string result;
        if (curl_url_get(handle, which, &value, flags) == CURLUE_OK && value != nullptr)
            result = value;
        curl_free(value);
        return result;
    };
    ParsedUrl parsed { part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT),
        part(CURLUPART_QUERY, 0) };
    curl_url_cleanup(handle);
    return parsed;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a hex digit; form_decode checks both digits before using
    // them.
    return -1;
}

// "+" as a space, then the escapes; a "%" without two hex digits stays as it is.
std::string form_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // Example: "a%2Fb+c" decodes to "a/b c", while "%zz" and a trailing "%4" are copied
            // unchanged.
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return valid_utf8(bytes);
}

// The first pair with the key wins; a later duplicate is ignored.
std::optional<std::string> first_value(std::vector<std::pair<std::string, std::string>> const& pairs,
    std::string_view key)
{
    for (auto const& [name, value] : pairs) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void end_login(SchwabLoginShell& app, ErrorOr<std::string> const& outcome)
{
    // Success carries the message returned by the exchange; failure carries its error text.
    app.emit(SCHWAB_CONNECTED_EVENT,
        outcome ? schwab_connected_event(true, *outcome) : schwab_connected_event(false, outcome.error()));
    // Every caller sets the attempt's done flag before this runs, so the window's Destroyed event
    // sends no second report.
    if (app.login_window_open())
        app.close_login_window();
}

}

std::string new_login_state()
{
    std::array<unsigned char, 16> bytes {};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, so the loop continues until all 16 are filled.
    while (filled < bytes.size()) {
        auto const got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // Any error, including an interrupted call, stops the loop; the fallback below then
        // refills every byte.
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // The fallback overwrites all 16 bytes, not just the unfilled ones.
    if (filled < bytes.size()) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    std::string state;
    for (auto const byte : bytes)
        state += fmt::format("{:02x}", byte);
    return state;
}

std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // "<=" lets the text after the last "&" be read; empty pieces from "&&" or a trailing "&" are
    // skipped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        auto const piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // Splits at the first "=" only: "a=1&&b&c=x=y" gives (a,"1"), (b,""), (c,"x=y"), in order
        // and with duplicates kept.
        auto const equals = piece.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(form_decode(piece), std::string());
        else
            pairs.emplace_back(form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1)));
    }
    return pairs;
}

std::optional<LoginRedirect> read_login_redirect(std::string_view url, std::string_view expected_state)
{
    auto const target = parse_url(url);
    if (!target || target->host != "127.0.0.1")
        return std::nullopt;
    auto const pairs = parse_form_query(target->query);
    LoginRedirect redirect;
    // A missing code stays empty here; finish_schwab_login reports that case.
    redirect.code = first_value(pairs, "code");

    auto const registered = parse_url(SCHWAB_REDIRECT_URI);
    auto const state = first_value(pairs, "state");
    // matches needs scheme, host and port equal to those of SCHWAB_REDIRECT_URI and a state equal
    // to the expected one. An empty expected state never matches, so an answer without a state is
    // refused.
    redirect.matches = registered && target->scheme == registered->scheme && target->host == registered->host
        && target->port == registered->port && !expected_state.empty() && state == expected_state;
    return redirect;
}

ErrorOr<void> schwab_connect(SchwabLoginShellHandle const& app)
{
    // Both secrets are checked before any window opens, so a missing one is reported at once.
    auto const client_id = get_secret("schwab_client_id");
    if (!client_id)
        return fail(std::string("Save your Schwab client id first, then click Connect"));
    if (!get_secret("schwab_client_secret"))
        return fail(std::string("Save your Schwab client secret first, then click Connect"));

    auto attempt = std::make_shared<SchwabLoginAttempt>();
    attempt->state = new_login_state();
    auto url = build_schwab_authorize_url(client_id->value, SCHWAB_REDIRECT_URI, attempt->state, app->authorize_url);
    // The URL is parsed only to reject one libcurl cannot read before a window is opened.
    if (auto const parsed = parse_url(url); !parsed)
        return fail(fmt::format("bad url: {}", parsed.error()));

    // An earlier login window is destroyed first, since the new one uses the same label.
    if (app->login_window_open())
        app->destroy_login_window();

    // The handlers hold the app weakly: the shell owns them, and they must not keep it alive.
    std::weak_ptr<SchwabLoginShell> weak_app = app;
    LoginWindowSpec spec { std::string(SCHWAB_LOGIN_WINDOW_LABEL), std::move(url), std::string(SCHWAB_LOGIN_WINDOW_TITLE),
        SCHWAB_LOGIN_WINDOW_WIDTH, SCHWAB_LOGIN_WINDOW_HEIGHT, true };
    auto opened = app->open_login_window(
        spec,
        [weak_app, attempt](std::string const& target) {
            auto const shell = weak_app.lock();
            // With the shell gone, the handler allows every navigation.
            return shell ? on_login_navigation(shell, attempt, target) : true;
        },
        [weak_app, attempt](LoginWindowEvent event) {
            if (auto const shell = weak_app.lock())
                on_login_window_event(shell, attempt, event);
        });
    if (!opened)
        return fail(fmt::format("could not open login window: {}", opened.error()));
    return {};
}

bool on_login_navigation(SchwabLoginShellHandle const& app, std::shared_ptr<SchwabLoginAttempt> const& attempt,
    std::string const& url)
{
    auto redirect = read_login_redirect(url, attempt->state);
    if (!redirect)
        return true;
    // Only the first answer of a window counts, so a login reports exactly once.
    if (attempt->done.exchange(true))
        return false;
    if (redirect->matches) {
        // The exchange runs through app->spawn rather than inside the navigation callback, and it
        // receives the code by move.
        app->spawn([app, code = std::move(redirect->code)]() mutable { finish_schwab_login(app, std::move(code)); });
    } else {
        app->spawn([app] { end_login(*app, fail(std::string(SCHWAB_REDIRECT_MISMATCH_MESSAGE))); });
    }
    // The redirect's load is cancelled in every case, so the local address is never requested.
    return false;
}

void on_login_window_event(SchwabLoginShellHandle const& app, std::shared_ptr<SchwabLoginAttempt> const& attempt,
    LoginWindowEvent event)
{
    // A close after the attempt is done is the window end_login shuts, not a user giving up.
    if (event != LoginWindowEvent::Destroyed || attempt->done.load())
        return;
    app->emit(SCHWAB_CONNECTED_EVENT, schwab_connected_event(false, SCHWAB_WINDOW_CLOSED_MESSAGE));
}

nlohmann::json to_event_json(SchwabConnectedEvent const& event)
{
    // The payload has the shape {"ok": bool, "message": text}.
    nlohmann::json payload = nlohmann::json::object();
    payload["ok"] = event.ok;
    payload["message"] = event.message;
    return payload;
}

nlohmann::json schwab_connected_event(bool ok, std::string_view message)
{
    // Arguments are given in the struct's order: message, then ok.
    return to_event_json(SchwabConnectedEvent { std::string(message), ok });
}

namespace {

// What a refused exchange's body adds to the failure text: only the "error" and
// "error_description" texts of a JSON object, joined by ": " and cut to 200 characters. Never raw
// body text: an endpoint or proxy that echoes its request would put the Basic header (client id
// and secret) on the page. A detail that still holds a credential is left out as well.
std::string refusal_detail(std::string_view body, std::initializer_list<std::string_view> credentials)
{
    // Parsing without exceptions turns a non-JSON body into a discarded value, which is not an
    // object.
    auto const document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object())
        return {};
    std::string detail;
    // Example: {"error":"invalid_grant","error_description":" expired "} gives "invalid_grant:
    // expired".
    for (auto key : { "error", "error_description" }) {
        auto const text = get_str(document, key);
        if (!text || trim(*text).empty())
            continue;
        if (!detail.empty())
            detail += ": ";
        detail += trim(*text);
    }
    detail = truncate_chars(valid_utf8(detail), 200);
    for (auto credential : credentials)
        if (!credential.empty() && detail.find(credential) != std::string::npos)
            return {};
    return detail;
}

}

ErrorOr<std::string> exchange_authorization_code(std::string_view code, std::string const& token_url)
{
    auto const client_id = get_secret("schwab_client_id");
    if (!client_id)
        return fail(std::string("Save your Schwab client id first"));
    auto const client_secret = get_secret("schwab_client_secret");
    if (!client_secret)
        return fail(std::string("Save your Schwab client secret first"));

    // The code is trimmed, and each "%40" in it is turned back into "@".
    std::string cleaned(trim(code));
    // The next search starts at at + 1, which is after the "@" just written.
    for (auto at = cleaned.find("%40"); at != std::string::npos; at = cleaned.find("%40", at + 1))
        cleaned.replace(at, 3, "@");

    auto const exchange = [&]() -> DataResult<std::string> {
        HttpClientConfig config;
        // A request that takes longer than 20 seconds fails as a network error.
        config.timeout = std::chrono::seconds(20);
        auto http = build_http_client(std::move(config));
        if (!http)
            return fail(DataError::network(http.error()));
        std::string const authorization = basic_auth_value(client_id->value, client_secret->value);
        auto const response = http->post_form(token_url, { { "Authorization", authorization } },
            { { "grant_type", "authorization_code" }, { "code", cleaned },
                { "redirect_uri", std::string(SCHWAB_REDIRECT_URI) } });
        if (!response)
            return fail(DataError::network(response.error()));
        if (!response->success()) {
            // The text after the "Basic " prefix is checked as well, so a detail quoting the
            // encoded header is also dropped.
            std::string_view const encoded = std::string_view(authorization).substr(std::string_view("Basic ").size());
            auto const detail = refusal_detail(response->text().value_or(std::string()),
                { client_secret->value, encoded });
            // Example: a refusal with detail "invalid_grant" reads "Token exchange failed: HTTP
            // <status text> invalid_grant — …"; with no detail, the separating space is left out.
            return fail(DataError::other(fmt::format(
                "Token exchange failed: HTTP {}{}{} — codes are single-use and expire in minutes; get a fresh login "
                "URL and retry",
                http_status_text(response->status), detail.empty() ? "" : " ", detail)));
        }
        auto const document = response->json();
        // A successful response whose body is not JSON becomes a parse error.
        if (!document)
            return fail(DataError::parse(document.error()));
        // An empty token would replace a working one with nothing.
        auto token = document->is_object() ? get_str(*document, "refresh_token") : std::nullopt;
        if (!token || token->empty())
            return fail(DataError::other("Exchange succeeded but no refresh_token in the response"));
        return std::move(*token);
    }();
    // Network, parse and other errors are all turned into text by describe_data_error.
    if (!exchange)
        return fail(describe_data_error(exchange.error()));

    // A store failure fails the call even though the exchange itself succeeded.
    if (auto const stored = set_secret("schwab_refresh_token", *exchange); !stored)
        return fail(stored.error());
    return std::string(SCHWAB_CONNECTED_MESSAGE);
}

void finish_schwab_login(SchwabLoginShellHandle const& app, std::optional<std::string> code)
{
    if (!code) {
        end_login(*app, fail(std::string(SCHWAB_NO_CODE_MESSAGE)));
        return;
    }
    // The exchange runs on whatever thread spawn gave it; end_login then emits the result and
    // closes the window.
    end_login(*app, exchange_authorization_code(*code, app->token_url));
}

ErrorOr<std::string> schwab_exchange_code(std::string_view code, std::string const& token_url)
{
    // Runs the same exchange without the login window or its event.
    return exchange_authorization_code(code, token_url);
}

}
