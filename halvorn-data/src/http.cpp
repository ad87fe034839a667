/*
 * Wraps libcurl in a blocking HTTP client. HttpClient shares a State that holds the config and a
 * pool of idle easy handles. perform takes a handle, configures it for one request and runs it,
 * while three callbacks fill a stack Transfer with status, headers, body, size, idle and cancel
 * flags. A failure before the final response's headers is returned as HttpFailure, and one after
 * them as an HttpResponse carrying body_error; either way the handle goes back to the pool. send,
 * get, post_form and post_json wrap perform, alongside browser-like client builders, status
 * phrases and form and percent encoders.
 */
#include <halvorn/data/http.h>

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace halvorn {

namespace {

// Given to libcurl as its redirect limit and also used by on_header to predict which responses
// libcurl will follow, so both agree on which response is final.
constexpr long MAX_REDIRECTS = 10;
// Handles released beyond this many are cleaned up instead of pooled.
constexpr std::size_t MAX_IDLE_HANDLES = 16;

// The function-local static runs global init once, thread-safe under C++ static initialisation,
// and a failure is reported on every later call.
bool curl_ready()
{
    static bool const ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Trailing CR and LF are removed too, since header lines arrive with their line end.
std::string_view trim_http_space(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What one transfer has seen so far; the header callback decides when the final response's
// headers are complete, which splits transport failures from body failures.
struct Transfer {
    // Lets the callbacks reach the caller's on_headers and on_body_chunk hooks.
    HttpRequest const* request = nullptr;
    bool follows_redirects = true;
    long redirects_seen = 0;
    std::uint16_t status = 0;
    HttpHeaders headers;
    bool headers_done = false;
    bool has_location = false;
    std::string body;
    bool cancelled = false;
    // One bound, checked separately against header bytes, decoded body bytes and raw received
    // bytes.
    std::size_t max_bytes = DEFAULT_MAX_RESPONSE_BYTES;
    std::size_t header_bytes = 0;
    std::size_t decoded_bytes = 0;
    bool too_large = false;
    // The idle bound: when the last byte (or callback's end) was seen, and whether it ran out.
    std::optional<std::chrono::milliseconds> idle_bound;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    bool stalled = false;
};

std::string too_large_text(std::size_t max_bytes)
{
    return "response too large: more than " + size_bound_text(max_bytes);
}

// True (and the transfer marked) when `more` bytes would take a count past the bound.
bool exceeds_bound(Transfer& t, std::size_t& count, std::size_t more)
{
    // Written as a subtraction so that count + more cannot overflow, which keeps count at most
    // max_bytes. Example: with max 100, count 90 and more 20, the check fails since 20 > 10.
    if (more > t.max_bytes - count) {
        t.too_large = true;
        return true;
    }
    count += more;
    return false;
}

// Any return value other than n makes libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    if (exceeds_bound(t, t.header_bytes, n))
        return 0;
    t.last_activity = std::chrono::steady_clock::now();
    std::string_view line(data, n);
    // Example: HTTP/1.1 301 Moved gives status 301, and HTTP/2 200 gives 200. Digits stop at the
    // first non-digit, and the value is clamped to 65535.
    if (line.starts_with("HTTP/")) {
        // A new response (the first, a redirect's target, or after an interim 1xx).
        t.headers.clear();
        t.headers_done = false;
        t.has_location = false;
        t.status = 0;
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            unsigned code = 0;
            for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + static_cast<unsigned>(line[i] - '0');
            t.status = static_cast<std::uint16_t>(std::min(code, 65535u));
        }
        return n;
    }
    auto trimmed = trim_http_space(line);
    // A blank line ends a header block. Interim 1xx blocks and redirects that will be followed are
    // not final. Only the final response sets headers_done and is shown to on_headers, which may
    // cancel by making this callback return 0.
    if (trimmed.empty()) {
        bool const interim = t.status >= 100 && t.status < 200;
        // Predicted from the same settings given to libcurl: redirects on, a 3xx with a Location
        // header, and fewer than MAX_REDIRECTS already followed.
        bool const will_follow = t.follows_redirects && t.status >= 300 && t.status < 400 && t.has_location
            && t.redirects_seen < MAX_REDIRECTS;
        if (will_follow)
            ++t.redirects_seen;
        if (!interim && !will_follow) {
            t.headers_done = true;
            if (t.request->on_headers && !t.request->on_headers(t.status)) {
                t.cancelled = true;
                return 0;
            }
            t.last_activity = std::chrono::steady_clock::now();
        }
        return n;
    }
    // Lines without a colon are dropped. Names are lower-cased so that HttpResponse::header can
    // match them exactly.
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos) {
        auto name = lower_ascii(trim_http_space(trimmed.substr(0, colon)));
        if (name == "location")
            t.has_location = true;
        t.headers.emplace_back(std::move(name), std::string(trim_http_space(trimmed.substr(colon + 1))));
    }
    return n;
}

// With on_body_chunk set, pieces go only to the caller and the response body stays empty.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    std::size_t const n = size * count;
    // The decoded bytes: a gzip bomb is stopped here.
    if (exceeds_bound(t, t.decoded_bytes, n))
        return CURL_WRITEFUNC_ERROR;
    if (t.request->on_body_chunk) {
        if (!t.request->on_body_chunk(std::string_view(data, n))) {
            t.cancelled = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // The idle wait starts once the caller is done with the piece.
        t.last_activity = std::chrono::steady_clock::now();
        return n;
    }
    t.body.append(data, n);
    t.last_activity = std::chrono::steady_clock::now();
    return n;
}

// Called by libcurl often while bytes flow and about once a second when none do. Two jobs: the bytes received so
// far, before decoding (an endless body is stopped here even when it decodes to little), and the
// idle bound.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    // received counts bytes before decoding, unlike decoded_bytes in on_body.
    if (received > 0 && static_cast<std::uint64_t>(received) > t.max_bytes) {
        t.too_large = true;
        return 1;
    }
    // last_activity moves after header lines, the final-headers hook and body pieces. This
    // callback also runs when nothing arrives, so a stall is noticed. A nonzero return aborts the
    // transfer with CURLE_ABORTED_BY_CALLBACK.
    if (t.idle_bound && std::chrono::steady_clock::now() - t.last_activity >= *t.idle_bound) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

// libcurl's description of a failure, never the URL: should a message ever echo the request
// URL or its query, the generic text for the code is used instead.
std::string describe_curl_failure(CURLcode code, char const* buffer, std::string const& url)
{
    // Prefers the error buffer's text and falls back to libcurl's generic text for the code.
    std::string text = buffer && *buffer ? std::string(buffer) : std::string(curl_easy_strerror(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    auto query = url.find('?');
    // Checks the whole URL and, separately, a non-empty query. Example: when the query is k=v, a
    // message containing k=v falls back to the generic text, even without the full URL in it.
    bool leaks = !url.empty() && text.find(url) != std::string::npos;
    if (query != std::string::npos && query + 1 < url.size() && text.find(url.substr(query + 1)) != std::string::npos)
        leaks = true;
    if (leaks || text.empty())
        text = curl_easy_strerror(code);
    return text;
}

}

// Shared through shared_ptr by every copy of an HttpClient; its destructor frees the pooled
// handles.
struct HttpClient::State {
    HttpClientConfig config;
    std::mutex mutex;
    std::vector<CURL*> idle; // each handle keeps its own connection cache

    ~State()
    {
        for (CURL* handle : idle)
            curl_easy_cleanup(handle);
    }

    // Reuses the newest idle handle after curl_easy_reset clears its options; libcurl keeps live
    // connections across a reset. The lock is held only for the list, and a new handle is created
    // outside it, which is null if libcurl cannot start one.
    CURL* acquire()
    {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        return curl_easy_init();
    }

    // Past MAX_IDLE_HANDLES, the handle is cleaned up outside the lock.
    void release(CURL* handle)
    {
        {
            std::lock_guard lock(mutex);
            if (idle.size() < MAX_IDLE_HANDLES) {
                idle.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }
};

HttpClient::HttpClient(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

HttpClientConfig const& HttpClient::config() const { return m_state->config; }

// Blocks until the transfer ends. In the header list sent, the config's default headers come first
// and the request's own headers after them.
ErrorOr<HttpResponse, HttpFailure> HttpClient::perform(HttpRequest const& request) const
{
    CURL* handle = m_state->acquire();
    if (!handle)
        return fail(HttpFailure { "could not start an HTTP transfer" });

    auto const& cfg = m_state->config;
    Transfer transfer;
    transfer.request = &request;
    transfer.max_bytes = cfg.max_response_bytes;
    transfer.idle_bound = cfg.idle_timeout;
    transfer.follows_redirects = cfg.follow_redirects;
    // Lives on this stack frame, which is why the handle is unhooked from it before going back to
    // the pool.
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_slist* header_list = nullptr;
    auto add_header = [&](std::string const& name, std::string const& value) {
        // libcurl sends "Name:" with nothing after it only when written "Name;".
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        header_list = curl_slist_append(header_list, line.c_str());
    };
    for (auto const& [name, value] : m_state->config.default_headers)
        add_header(name, value);
    for (auto const& [name, value] : request.headers)
        add_header(name, value);
    // No "Expect: 100-continue" round trip before larger bodies: send what the caller gave.
    if (request.method != "GET" && request.method != "HEAD")
        header_list = curl_slist_append(header_list, "Expect:");

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    // Only HTTP and HTTPS are allowed, both for the first request and for any redirect.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, cfg.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // An empty string asks for every encoding libcurl supports, so on_body sees decoded bytes,
    // which decoded_bytes then bounds.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // Keeps a proxy's CONNECT response out of on_header, so it is never taken for a response.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Must be 0 for on_progress to be called at all, and both the raw size bound and the idle
    // bound rely on that callback.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (cfg.user_agent)
        curl_easy_setopt(handle, CURLOPT_USERAGENT, cfg.user_agent->c_str());
    if (cfg.connect_timeout)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.connect_timeout->count()));
    if (cfg.timeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(cfg.timeout->count()));
    if (header_list)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list);

    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // libcurl reads the body from request.body without copying it; this works because
        // curl_easy_perform below blocks while request is still alive.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }

    CURLcode const code = curl_easy_perform(handle);
    curl_slist_free_all(header_list);

    // stalled tells the idle bound's abort apart from a size abort, since both end as
    // CURLE_ABORTED_BY_CALLBACK.
    bool const stalled = code == CURLE_ABORTED_BY_CALLBACK && transfer.stalled;
    // A size abort is never reported as a timeout.
    bool const timed_out = !transfer.too_large && (code == CURLE_OPERATION_TIMEDOUT || stalled);
    auto failure_text = [&] {
        if (transfer.too_large)
            return too_large_text(transfer.max_bytes);
        if (stalled)
            return fmt::format("no data received for {} milliseconds", transfer.idle_bound->count());
        return describe_curl_failure(code, error_buffer, request.url);
    };
    ErrorOr<HttpResponse, HttpFailure> result;
    // A failure before the final headers is a transport failure. Too many redirects stays one even
    // though on_header marked the last redirect as final: with redirects_seen at 10, will_follow
    // is false, headers_done is set, and libcurl then fails the transfer.
    if (code != CURLE_OK && (!transfer.headers_done || code == CURLE_TOO_MANY_REDIRECTS)) {
        result = fail(HttpFailure { failure_text(), timed_out });
    } else {
        HttpResponse response;
        response.status = transfer.status;
        response.headers = std::move(transfer.headers);
        response.cancelled = transfer.cancelled;
        if (transfer.too_large) {
            // What was read so far is of no use to anyone and is dropped.
            response.body_error = too_large_text(transfer.max_bytes);
        } else {
            response.body = std::move(transfer.body);
            if (code != CURLE_OK) {
                // A cancel from either hook reports transfer cancelled and is never counted as a
                // timeout; response.cancelled also records it.
                response.body_error = transfer.cancelled ? std::string("transfer cancelled") : failure_text();
                response.body_timed_out = !transfer.cancelled && timed_out;
            }
        }
        result = std::move(response);
    }
    // Unhook the stack buffers before the handle goes back to the pool.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    // The progress data still points at the stack Transfer, and turning progress off keeps that
    // callback from being called.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    m_state->release(handle);
    return result;
}

// Keeps only the failure text, so callers of send cannot tell a timeout from other transport
// failures.
ErrorOr<HttpResponse, std::string> HttpClient::send(HttpRequest const& request) const
{
    auto response = perform(request);
    if (!response)
        return fail(std::move(response.error().text));
    return std::move(*response);
}

ErrorOr<HttpResponse, std::string> HttpClient::get(std::string url, HttpHeaders headers) const
{
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return send(request);
}

ErrorOr<HttpResponse, std::string> HttpClient::post_form(std::string url, HttpHeaders headers,
    std::vector<std::pair<std::string, std::string>> const& pairs) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_urlencode(pairs);
    return send(request);
}

ErrorOr<HttpResponse, std::string> HttpClient::post_json(std::string url, HttpHeaders headers,
    nlohmann::json const& body) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.emplace_back("Content-Type", "application/json");
    // Invalid UTF-8 in strings is replaced rather than thrown on, and the dump is compact.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return send(request);
}

// Matches exactly against the stored lower-case names, so callers must pass the name lower-cased;
// of repeated headers, the first wins.
std::optional<std::string> HttpResponse::header(std::string_view lower_case_name) const
{
    for (auto const& [name, value] : headers)
        if (name == lower_case_name)
            return value;
    return std::nullopt;
}

// A body_error always wins over whatever body was kept.
ErrorOr<std::string, std::string> HttpResponse::text() const
{
    if (body_error)
        return fail(*body_error);
    return body;
}

// Parse errors come back as the exception's text rather than being thrown.
ErrorOr<nlohmann::json, std::string> HttpResponse::json() const
{
    if (body_error)
        return fail(*body_error);
    try {
        return nlohmann::json::parse(body);
    } catch (nlohmann::json::exception const& e) {
        return fail(std::string(e.what()));
    }
}

// The probe handle is pooled, so the first request reuses it.
ErrorOr<HttpClient, std::string> build_http_client(HttpClientConfig config)
{
    if (!curl_ready())
        return fail(std::string("the HTTP library could not be initialised"));
    auto state = std::make_shared<HttpClient::State>();
    state->config = std::move(config);
    // Proves now, not on the first request, that transfers can be started.
    CURL* probe = curl_easy_init();
    if (!probe)
        return fail(std::string("the HTTP library could not start a transfer"));
    state->idle.push_back(probe);
    return HttpClient(std::move(state));
}

namespace {

// A failure to build the client becomes a network DataError.
DataResult<HttpClient> browser_like(std::chrono::seconds timeout)
{
    HttpClientConfig config;
    config.user_agent = BROWSER_USER_AGENT;
    config.connect_timeout = std::chrono::seconds(10);
    config.timeout = timeout;
    auto client = build_http_client(std::move(config));
    if (!client)
        return fail(DataError::network(std::move(client).error()));
    return std::move(client).value();
}

}

// The three differ only in the whole-request timeout; all share the 10-second connect bound and
// the browser user agent.
DataResult<HttpClient> browser_client() { return browser_like(std::chrono::seconds(20)); }
DataResult<HttpClient> breadth_browser_client() { return browser_like(std::chrono::seconds(30)); }
DataResult<HttpClient> review_browser_client() { return browser_like(std::chrono::seconds(25)); }

// There is no user agent or connect bound here, and any build failure becomes nullopt without its
// reason.
std::optional<HttpClient> probe_http_client(std::uint64_t seconds)
{
    HttpClientConfig config;
    // The whole-request bound is kept in milliseconds; anything beyond that is "no bound" in effect.
    constexpr std::uint64_t max_seconds = 1'000'000'000;
    config.timeout = std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, max_seconds)));
    auto client = build_http_client(std::move(config));
    if (!client)
        return std::nullopt;
    return std::move(client).value();
}

// Searches the table linearly; a code not listed, such as 299, gives 299 <unknown status code>.
std::string http_status_text(std::uint16_t status)
{
    static constexpr std::pair<std::uint16_t, std::string_view> phrases[] {
        { 100, "Continue" }, { 101, "Switching Protocols" }, { 102, "Processing" }, { 103, "Early Hints" },
        { 200, "OK" }, { 201, "Created" }, { 202, "Accepted" }, { 203, "Non-Authoritative Information" },
        { 204, "No Content" }, { 205, "Reset Content" }, { 206, "Partial Content" }, { 207, "Multi-Status" },
        { 208, "Already Reported" }, { 226, "IM Used" }, { 300, "Multiple Choices" },
        { 301, "Moved Permanently" }, { 302, "Found" }, { 303, "See Other" }, { 304, "Not Modified" },
        { 305, "Use Proxy" }, { 307, "Temporary Redirect" }, { 308, "Permanent Redirect" },
        { 400, "Bad Request" }, { 401, "Unauthorized" }, { 402, "Payment Required" }, { 403, "Forbidden" },
        { 404, "Not Found" }, { 405, "Method Not Allowed" }, { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" }, { 408, "Request Timeout" }, { 409, "Conflict" },
        { 410, "Gone" }, { 411, "Length Required" }, { 412, "Precondition Failed" },
        { 413, "Payload Too Large" }, { 414, "URI Too Long" }, { 415, "Unsupported Media Type" },
        { 416, "Range Not Satisfiable" }, { 417, "Expectation Failed" }, { 418, "I'm a teapot" },
        { 421, "Misdirected Request" }, { 422, "Unprocessable Entity" }, { 423, "Locked" },
        { 424, "Failed Dependency" }, { 425, "Too Early" }, { 426, "Upgrade Required" },
        { 428, "Precondition Required" }, { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" }, { 451, "Unavailable For Legal Reasons" },
        { 500, "Internal Server Error" }, { 501, "Not Implemented" }, { 502, "Bad Gateway" },
        { 503, "Service Unavailable" }, { 504, "Gateway Timeout" }, { 505, "HTTP Version Not Supported" },
        { 506, "Variant Also Negotiates" }, { 507, "Insufficient Storage" }, { 508, "Loop Detected" },
        { 510, "Not Extended" }, { 511, "Network Authentication Required" },
    };
    for (auto const& [code, phrase] : phrases) {
        if (code == status)
            return fmt::format("{} {}", status, phrase);
    }
    return fmt::format("{} <unknown status code>", status);
}

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Uses upper-case hex, so byte 0x2F becomes %2F.
void append_escape(std::string& out, unsigned char byte)
{
    out += '%';
    out += HEX[byte >> 4];
    out += HEX[byte & 0x0F];
}

bool ascii_alnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}

// Spaces become +, and only letters, digits and * - . _ stay as they are, so ~ is escaped here
// even though percent_encode keeps it. Example: a b&c becomes a+b%26c.
std::string form_urlencode_component(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += ch;
        else if (c == ' ')
            out += '+';
        else
            append_escape(out, c);
    }
    return out;
}

// Pairs keep their order and are joined by &. Example: q with x y and n with 1 give q=x+y&n=1.
std::string form_urlencode(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    std::string out;
    for (auto const& [name, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += form_urlencode_component(name);
        out += '=';
        out += form_urlencode_component(value);
    }
    return out;
}

// Unlike the form encoder, a space becomes %20 and * is escaped. Example: a b~ becomes a%20b~.
std::string percent_encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += ch;
        else
            append_escape(out, c);
    }
    return out;
}

}
