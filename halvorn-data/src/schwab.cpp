/*
 * Provides an API client that authenticates with a refresh token and caches the resulting access
 * token. schwab_get reuses the cached token under token_mutex while more than a minute of its
 * lifetime remains. Otherwise it calls renew_access_token, which posts the refresh grant with
 * Basic client credentials, caches the new token with its expiry and records an auth status. A 401
 * or 403 on a data request drops the cached token so the next call renews it. The auth status has
 * its own status_mutex and is read or replaced through current_auth_status and set_auth_status.
 */
#include <halvorn/data/schwab.h>

#include <halvorn/core/json.h>

#include <fmt/format.h>

#include <array>
#include <limits>
#include <utility>

namespace halvorn {

namespace {

// A cached token is renewed once it is within this many milliseconds of expiry.
constexpr std::int64_t RENEW_MARGIN_MS = 60000;
// Lifetime in seconds assumed when the token reply has no expires_in.
constexpr std::int64_t DEFAULT_EXPIRES_IN_S = 1800;

SchwabAuthStatus failed_status(Clock const& clock, std::string reason, std::string message)
{
    SchwabAuthStatus status;
    status.ok = false;
    status.reason = std::move(reason);
    status.message = std::move(message);
    status.at = utc_rfc3339(clock.utc_now());
    return status;
}

// Carries no timestamp, unlike ok_auth_status and failed_status.
SchwabAuthStatus created_status()
{
    SchwabAuthStatus status;
    status.ok = true;
    status.reason = "ok";
    return status;
}

// Renews the token; the caller holds the token mutex.
DataResult<std::string> renew_access_token(SchwabClient& client, std::int64_t now_ms)
{
    HttpHeaders const headers {
        { "Authorization", basic_auth_value(client.client_id, client.client_secret) },
    };
    auto const response = client.http.post_form(client.token_url, headers,
        { { "grant_type", "refresh_token" }, { "refresh_token", client.refresh_token } });
    // Network and HTTP failures drop the cached token and record why. Status 400 or 401 reads as
    // an expired refresh token; other statuses read as unknown.
    if (!response) {
        client.token.reset();
        set_auth_status(client, failed_status(*client.clock, "network", std::string(SCHWAB_NETWORK_MESSAGE)));
        return fail(DataError::network("schwab auth refresh: " + response.error()));
    }
    if (!response->success()) {
        client.token.reset();
        auto const status = response->status;
        if (status == 400 || status == 401)
            set_auth_status(client, failed_status(*client.clock, "expired", std::string(SCHWAB_EXPIRED_MESSAGE)));
        else
            set_auth_status(client, failed_status(*client.clock, "unknown", fmt::format("Schwab auth failed (HTTP {}).", status)));
        return fail(DataError::other(fmt::format("schwab auth refresh: HTTP {}", status)));
    }
    auto const body = response->json();
    if (!body)
        return fail(DataError::parse(body.error()));
    auto access_token = get_str(*body, "access_token");
    if (!access_token || access_token->empty())
        return fail(DataError::other("schwab auth refresh: no access_token"));
    // expires_in is in seconds and the stored expiry is absolute milliseconds, e.g. 1800 with
    // now_ms 5000 gives 1805000.
    auto const expires_in = get_i64(*body, "expires_in").value_or(DEFAULT_EXPIRES_IN_S);

    // Saturate rather than overflow on an absurd lifetime.
    std::int64_t expires_at_ms = 0;
    // On overflow, a negative lifetime saturates low, so the token counts as already expired; a
    // positive one saturates high.
    if (__builtin_mul_overflow(expires_in, std::int64_t { 1000 }, &expires_at_ms)
        || __builtin_add_overflow(expires_at_ms, now_ms, &expires_at_ms))
        expires_at_ms = expires_in < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();

    // set_auth_status takes status_mutex while the caller holds token_mutex, so code holding
    // status_mutex must not then take token_mutex.
    client.token = CachedAccessToken { *access_token, expires_at_ms };
    set_auth_status(client, ok_auth_status(*client.clock));
    return std::move(*access_token);
}

}

SchwabClient::SchwabClient(std::string id, std::string secret, std::string refresh, HttpClient client,
    SchwabClientOptions options)
    : client_id(std::move(id))
    , client_secret(std::move(secret))
    , refresh_token(std::move(refresh))
    , http(std::move(client))
    , token_url(std::move(options.token_url))
    , clock(options.clock != nullptr ? options.clock : &real_clock())
    , auth_status(created_status())
{
}

DataResult<SchwabClientHandle> create_schwab_client(std::string client_id, std::string client_secret,
    std::string refresh_token, SchwabClientOptions options)
{
    HttpClientConfig config;
    // Token and data requests share these limits: 10 seconds to connect and 20 overall.
    config.connect_timeout = std::chrono::seconds(10);
    config.timeout = std::chrono::seconds(20);
    auto http = build_http_client(std::move(config));
    if (!http)
        return fail(DataError::network(http.error()));
    return std::make_shared<SchwabClient>(std::move(client_id), std::move(client_secret), std::move(refresh_token),
        std::move(*http), std::move(options));
}

DataResult<nlohmann::json> schwab_get(SchwabClient& client, std::string const& url)
{
    // The time is read before the lock, so a caller that waited through another caller's renewal
    // judges the new token against this earlier time.
    auto const now_ms = client.clock->unix_millis();
    std::string access_token;
    {
        // Callers that arrive during a renewal wait here, then find the fresh token.
        std::lock_guard lock(client.token_mutex);
        // E.g. with now_ms 0, a token expiring at 60000 is renewed and one expiring at 60001 is
        // reused.
        if (client.token && now_ms + RENEW_MARGIN_MS < client.token->expires_at_ms)
            access_token = client.token->access_token;
        else
            access_token = TRY(renew_access_token(client, now_ms));
    }

    auto const response = client.http.get(url,
        { { "Authorization", "Bearer " + access_token }, { "Accept", "application/json" } });
    if (!response)
        return fail(DataError::network(response.error()));
    // A refused token is dropped so the next call renews it instead of resending it.
    if (response->status == 401 || response->status == 403) {
        std::lock_guard lock(client.token_mutex);
        client.token.reset();
        return fail(DataError::http(response->status));
    }
    if (!response->success())
        return fail(DataError::http(response->status));
    auto body = response->json();
    if (!body)
        return fail(DataError::parse(body.error()));
    return std::move(*body);
}

SchwabAuthStatus current_auth_status(SchwabClient const& client)
{
    std::lock_guard lock(client.status_mutex);
    // Returns a copy taken under status_mutex, so a status being replaced is not read
    // half-written.
    return client.auth_status;
}

void set_auth_status(SchwabClient& client, SchwabAuthStatus status)
{
    std::lock_guard lock(client.status_mutex);
    client.auth_status = std::move(status);
}

SchwabAuthStatus ok_auth_status(Clock const& clock)
{
    SchwabAuthStatus status = created_status();
    status.at = utc_rfc3339(clock.utc_now());
    return status;
}

std::string basic_auth_value(std::string_view client_id, std::string_view client_secret)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string joined;
    joined.reserve(client_id.size() + 1 + client_secret.size());
    joined.append(client_id).append(":").append(client_secret);

    std::string encoded;
    // Base64 output is four characters per started group of three bytes, padded with '='.
    encoded.reserve((joined.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < joined.size(); i += 3) {
        std::uint32_t const n = (static_cast<unsigned char>(joined[i]) << 16)
            | (static_cast<unsigned char>(joined[i + 1]) << 8) | static_cast<unsigned char>(joined[i + 2]);
        encoded += alphabet[(n >> 18) & 63];
        encoded += alphabet[(n >> 12) & 63];
        encoded += alphabet[(n >> 6) & 63];
        encoded += alphabet[n & 63];
    }
    // One leftover byte yields two characters and "==", two yield three characters and "=". E.g.
    // "ab:cd" has five bytes: one full group plus two leftover, giving eight characters.
    std::size_t const rest = joined.size() - i;
    if (rest == 1) {
        std::uint32_t const n = static_cast<unsigned char>(joined[i]) << 16;
        encoded += alphabet[(n >> 18) & 63];
        encoded += alphabet[(n >> 12) & 63];
        encoded += "==";
    } else if (rest == 2) {
        std::uint32_t const n = (static_cast<unsigned char>(joined[i]) << 16) | (static_cast<unsigned char>(joined[i + 1]) << 8);
        encoded += alphabet[(n >> 18) & 63];
        encoded += alphabet[(n >> 12) & 63];
        encoded += alphabet[(n >> 6) & 63];
        encoded += '=';
    }
    return "Basic " + encoded;
}

std::string build_schwab_authorize_url(std::string_view client_id, std::string_view redirect_uri,
    std::optional<std::string_view> state, std::string_view authorize_url)
{
    // Each parameter value is percent-encoded, and state is added only when given.
    std::string url(authorize_url);
    url += "?response_type=code&client_id=";
    url += percent_encode(client_id);
    url += "&redirect_uri=";
    url += percent_encode(redirect_uri);
    if (state) {
        url += "&state=";
        url += percent_encode(*state);
    }
    return url;
}

}
