#pragma once

// The Schwab market-data client: an authorized GET on a market-data URL, with the OAuth 2 access
// token kept in memory and renewed with the refresh token (one renewal in flight per client; the
// calls that wait for it reuse the fresh token). Also the pieces of the login both halves share:
// the authorize URL, the Basic client authentication and the token-endpoint constants.

#include <halvorn/core/clock.h>
#include <halvorn/core/records.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::string_view SCHWAB_API_BASE = "https://api.schwabapi.com";
inline constexpr std::string_view SCHWAB_AUTHORIZE_URL = "https://api.schwabapi.com/v1/oauth/authorize";
inline constexpr std::string_view SCHWAB_TOKEN_URL = "https://api.schwabapi.com/v1/oauth/token";
inline constexpr std::string_view SCHWAB_MARKET_DATA_URL = "https://api.schwabapi.com/marketdata/v1";
// Registered for the app; nothing serves it: the login window catches the navigation to it.
inline constexpr std::string_view SCHWAB_REDIRECT_URI = "https://127.0.0.1";

inline constexpr std::string_view SCHWAB_EXPIRED_MESSAGE
    = "Schwab session expired (7-day limit) — reconnect in Settings to restore real-time data.";
inline constexpr std::string_view SCHWAB_NETWORK_MESSAGE = "Could not reach Schwab (network).";

struct CachedAccessToken {
    std::string access_token; // never empty
    std::int64_t expires_at_ms = 0;
};

struct SchwabClientOptions {
    std::string token_url = std::string(SCHWAB_TOKEN_URL);
    Clock const* clock = nullptr; // the system clock when not given; must outlive the client
};

// Shared by handle between the scan loop and its fetch tasks; only the token cache and the status
// change after creation. Lock order: token, then status.
class SchwabClient {
public:
    std::string client_id;
    std::string client_secret;
    std::string refresh_token;
    HttpClient http;
    std::string token_url;
    Clock const* clock;

    // Held for a whole renewal, the token request included.
    mutable std::mutex token_mutex;
    std::optional<CachedAccessToken> token;

    mutable std::mutex status_mutex;
    SchwabAuthStatus auth_status;

    SchwabClient(std::string id, std::string secret, std::string refresh, HttpClient client, SchwabClientOptions options);
};

using SchwabClientHandle = std::shared_ptr<SchwabClient>;

// Fails with Network and the HTTP client builder's text.
DataResult<SchwabClientHandle> create_schwab_client(std::string client_id, std::string client_secret,
    std::string refresh_token, SchwabClientOptions options = {});

// `url`: a complete market-data URL, query included. Blocks while the token is renewed and while
// the request runs; safe to call from many threads at once.
DataResult<nlohmann::json> schwab_get(SchwabClient& client, std::string const& url);

SchwabAuthStatus current_auth_status(SchwabClient const& client);
void set_auth_status(SchwabClient& client, SchwabAuthStatus status);
// ok, reason "ok", no message, at = now.
SchwabAuthStatus ok_auth_status(Clock const& clock = real_clock());

// "Basic " and the base64 of "id:secret" (neither part escaped first).
std::string basic_auth_value(std::string_view client_id, std::string_view client_secret);

// The authorize URL with response_type=code, client_id, redirect_uri and, when given, state.
std::string build_schwab_authorize_url(std::string_view client_id, std::string_view redirect_uri,
    std::optional<std::string_view> state = std::nullopt, std::string_view authorize_url = SCHWAB_AUTHORIZE_URL);

}
