#pragma once

// The one HTTP client of the data layer (libcurl underneath) and its ready-made configurations.
//
// A request that gets no response (connect failure, time-out before the response headers, TLS
// failure, invalid URL) fails with the transport's description. Once the headers are in, the
// response is returned even when reading its body then fails (time-out or connection lost
// mid-body): `body_error` says why, and `text()` / `json()` report it as a body failure.
//
// Error texts come from libcurl's error code or buffer and never hold the request URL, so a key
// carried in a query cannot leak into a message. A failure by a time-out (the connect bound, the
// whole-request bound or the idle bound) is told apart from every other transport failure.

#include <halvorn/core/error.h>
#include <halvorn/data/data_error.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

inline constexpr char BROWSER_USER_AGENT[]
    = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0 Safari/537.36";

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // When set, the body is handed over chunk by chunk instead of being collected; returning
    // false stops the transfer (the response then carries `cancelled`).
    std::function<bool(std::string_view chunk)> on_body_chunk;
    // Called once the final response's headers are in, before any of its body; returning false
    // stops the transfer there (the response then carries `cancelled`).
    std::function<bool(std::uint16_t status)> on_headers;
};

struct HttpResponse {
    std::uint16_t status = 0;
    HttpHeaders headers; // names in lower case, in arrival order
    std::string body;
    std::optional<std::string> body_error; // reading the body failed after the headers arrived
    bool body_timed_out = false;           // that failure was a time-out or an idle stall
    bool cancelled = false;                // a callback asked to stop

    bool success() const { return status >= 200 && status <= 299; }
    std::optional<std::string> header(std::string_view lower_case_name) const;
    // The whole body, or why it could not be read.
    ErrorOr<std::string, std::string> text() const;
    // The body read as JSON, or the body failure / the JSON reader's description.
    ErrorOr<nlohmann::json, std::string> json() const;
};

// The default bound on one response's size: far above any real chart, page or token answer.
inline constexpr std::size_t DEFAULT_MAX_RESPONSE_BYTES = std::size_t { 64 } << 20;

struct HttpClientConfig {
    std::optional<std::string> user_agent;
    // Bounds the TCP connect and TLS handshake only.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // From the start of the request, connecting included, until the body is read completely.
    std::optional<std::chrono::milliseconds> timeout;
    // No byte received for this long, before or after the headers, ends the transfer as a
    // time-out. Looked at about once a second, so the end may come up to a second late.
    std::optional<std::chrono::milliseconds> idle_timeout;
    HttpHeaders default_headers; // sent with every request, before the request's own
    // One response may bring at most this many bytes, counted as received and again once decoded
    // (a small compressed body may inflate without end). Past it the transfer stops: the body
    // fails with a "response too large" text, or sending fails when the headers alone exceed it.
    std::size_t max_response_bytes = DEFAULT_MAX_RESPONSE_BYTES;
    // Off: a 3xx answer is returned as the answer, its Location not followed.
    bool follow_redirects = true;
};

// Why a request got no response.
struct HttpFailure {
    std::string text;
    bool timed_out = false; // the connect, whole-request or idle bound ran out

    bool operator==(HttpFailure const&) const = default;
};

// A cheap shared handle over a pool of connections; safe to use from many threads at once.
// Follows at most 10 redirects (http and https only) unless told not to, decodes compressed bodies, and takes proxy
// settings from the environment.
class HttpClient {
public:
    HttpClientConfig const& config() const;

    // The response, or why there was none.
    ErrorOr<HttpResponse, HttpFailure> perform(HttpRequest const& request) const;
    // perform with the failure's text alone.
    ErrorOr<HttpResponse, std::string> send(HttpRequest const& request) const;
    ErrorOr<HttpResponse, std::string> get(std::string url, HttpHeaders headers = {}) const;
    // A POST of `pairs` as application/x-www-form-urlencoded.
    ErrorOr<HttpResponse, std::string> post_form(std::string url, HttpHeaders headers,
        std::vector<std::pair<std::string, std::string>> const& pairs) const;
    ErrorOr<HttpResponse, std::string> post_json(std::string url, HttpHeaders headers,
        nlohmann::json const& body) const;

    struct State;

private:
    friend ErrorOr<HttpClient, std::string> build_http_client(HttpClientConfig config);
    explicit HttpClient(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// Fails with the builder's description (for example when the TLS back end cannot start).
ErrorOr<HttpClient, std::string> build_http_client(HttpClientConfig config);

// Browser-like clients: BROWSER_USER_AGENT, connect time-out 10 s, whole request 20 / 30 / 25 s.
DataResult<HttpClient> browser_client();
DataResult<HttpClient> breadth_browser_client();
// The post-session review's and the intraday leaderboard's one-minute fetches.
DataResult<HttpClient> review_browser_client();
// No User-Agent, no connect time-out, the whole request bounded by `seconds`; nothing on failure.
std::optional<HttpClient> probe_http_client(std::uint64_t seconds);

// The status number, a space and its standard reason phrase ("429 Too Many Requests"), or
// "<unknown status code>" in place of the phrase.
std::string http_status_text(std::uint16_t status);

// application/x-www-form-urlencoded (the WHATWG serializer): letters, digits and "*-._" kept, a
// space as "+", every other byte as %XX. Used for form bodies and for query strings.
std::string form_urlencode(std::vector<std::pair<std::string, std::string>> const& pairs);
std::string form_urlencode_component(std::string_view text);

// Percent-encoding of the UTF-8 bytes: letters, digits and "-._~" kept, every other byte as %XX
// with upper-case digits. Safe for a path segment or a query value: "/", "?", "#" and "%" in
// outside text cannot change the path or the query.
std::string percent_encode(std::string_view text);

}
