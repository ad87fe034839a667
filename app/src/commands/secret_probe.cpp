/*
 * Checks a credential value against its service and returns a verdict word with a short detail.
 * secret_probe validates the account name, cleans the value, then dispatches by account: the
 * Polygon key gets a status-only GET, the MiniMax key gets a one-token chat request, the calendar
 * URL gets a reachability GET, and every other account gets a fixed unknown verdict. Each live
 * check builds its own HTTP client, using that service's time-out from ProbeSettings. Network
 * trouble, rate limits and unexpected statuses all end in unknown rather than invalid.
 */
#include <halvorn/app/commands/settings.h>
#include <halvorn/app/commands/secret_probe.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/json.h>
#include <halvorn/core/text.h>
#include <halvorn/data/http.h>
#include <halvorn/data/minimax.h>
#include <halvorn/data/polygon.h>

#include <fmt/format.h>

#include <array>
#include <optional>

namespace halvorn {

namespace {

// Packs a verdict word and its detail text. The callers in this file use only the words valid,
// invalid and unknown.
ProbeVerdict verdict(std::string_view kind, std::string detail)
{
    return { std::string(kind), std::move(detail) };
}

constexpr char const* NO_CHECK_CLIENT = "Could not start a network check.";

// The verdict rests on the status line alone: the body is never read, so a large or slow body
// neither costs the time-out nor reaches anything.
HttpRequest status_only_request(std::string method, std::string url)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.on_body_chunk = [](std::string_view) { return false; };
    return request;
}

// Only an exact 200 counts as valid. A 204, or any status other than 401, 403 and 429, falls to
// unknown with the status number in the detail.
ProbeVerdict probe_polygon(std::string const& key, ProbeSettings const& settings)
{
    auto client = probe_http_client(settings.polygon_timeout_seconds);
    if (!client)
        return verdict("unknown", NO_CHECK_CLIENT);
    auto response = client->send(status_only_request(
        "GET", settings.polygon_base + "/v1/marketstatus/now?apiKey=" + percent_encode(key)));
    if (!response)
        return verdict("unknown", "Could not reach Polygon to verify.");
    switch (response->status) {
    case 200:
        return verdict("valid", "Polygon key accepted.");
    case 401:
    case 403:
        return verdict("invalid", "Polygon rejected this key (401/403).");
    case 429:
        return verdict("unknown", "Polygon rate-limited the check — key may be fine.");
    default:
        return verdict("unknown", fmt::format("Polygon returned HTTP {}.", response->status));
    }
}

// Uses a plain, case-sensitive substring search, so the caller lower-cases the text first. Note
// that "token" also matches "tokens".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (auto word : words) {
        if (text.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

ProbeVerdict probe_minimax(std::string const& key, ProbeSettings const& settings, MinimaxSettings const& minimax)
{
    auto client = probe_http_client(settings.minimax_timeout_seconds);
    if (!client)
        return verdict("unknown", NO_CHECK_CLIENT);

    nlohmann::json body = nlohmann::json::object();
    body["model"] = MINIMAX_MODEL;
    // Limiting the reply to one token keeps the request minimal while still showing whether the
    // service accepts the key.
    body["max_tokens"] = 1;
    nlohmann::json message = nlohmann::json::object();
    message["role"] = "user";
    message["content"] = "ping";
    body["messages"] = nlohmann::json::array({ message });

    HttpRequest request;
    request.method = "POST";
    request.url = minimax.chat_url();
    request.headers = { { "Authorization", "Bearer " + key }, { "content-type", "application/json" } };
    request.body = body.dump();
    auto response = client->send(request);
    if (!response)
        return verdict("unknown", "Could not reach MiniMax to verify.");
    // Only 401 is judged from the status line. Every other status, 403 included, goes on to the
    // reply body.
    if (response->status == 401)
        return verdict("invalid", "MiniMax rejected this key (401).");

    auto reply = response->json();
    if (!reply)
        return verdict("unknown", "MiniMax response was unreadable.");
    auto error = minimax_reply_error(*reply);
    // A readable reply with no error in it counts as valid, whatever its HTTP status.
    if (!error)
        return verdict("valid", "MiniMax key accepted.");
    // The service's message only steers the verdict; it is never shown.
    auto const text = ascii_lower(describe_data_error(*error));
    // Order matters here: the auth words are tested first, so a message that mentions both a token
    // and a low balance gives invalid, not valid.
    if (contains_any(text, { "auth", "api key", "token" }))
        return verdict("invalid", "MiniMax rejected this key.");
    if (contains_any(text, { "balance", "insufficient" }))
        return verdict("valid", "Key accepted (note: MiniMax balance is low).");
    return verdict("unknown", "MiniMax could not confirm the key right now.");
}

ProbeVerdict probe_url(std::string const& url, ProbeSettings const& settings)
{
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return verdict("invalid", "Enter a full http(s) URL.");
    auto client = probe_http_client(settings.url_timeout_seconds);
    if (!client)
        return verdict("unknown", NO_CHECK_CLIENT);
    auto response = client->send(status_only_request("GET", url));
    if (!response)
        return verdict("unknown", "Could not reach that URL.");
    // Any success status passes here, unlike the exact-200 test for Polygon. A failing status
    // gives unknown, never invalid.
    if (response->success())
        return verdict("valid", "URL reachable.");
    return verdict("unknown", fmt::format("URL returned HTTP {}.", response->status));
}

}

void to_json(OrderedJson& j, ProbeVerdict const& v)
{
    // OrderedJson keeps verdict ahead of detail in the output.
    j = OrderedJson::object();
    j["verdict"] = v.verdict;
    j["detail"] = v.detail;
}

ProbeSettings::ProbeSettings()
    : polygon_base(POLYGON_BASE_URL)
{
}

ErrorOr<ProbeVerdict> secret_probe(std::string_view account, std::string_view value, ProbeSettings const& settings,
    MinimaxSettings const& minimax)
{
    // An unknown account name fails through TRY before the value is looked at. An empty cleaned
    // value is judged invalid without any network call.
    TRY(parse_credential_account(account));
    auto cleaned = clean_secret_value(value);
    if (!cleaned)
        return verdict("invalid", "Empty value.");
    if (account == "polygon")
        return probe_polygon(*cleaned, settings);
    if (account == "minimax")
        return probe_minimax(*cleaned, settings, minimax);
    if (account == "macro_calendar_url")
        return probe_url(*cleaned, settings);
    if (account == "schwab_client_id" || account == "schwab_client_secret")
        return verdict("unknown", "Saved. Schwab keys are verified when you click Connect Schwab.");
    return verdict("unknown", "Saved (no live check available for this field).");
}

CommandResult cmd_secret_probe(App const& app, CommandArgs const& args, std::string_view name)
{
    auto account = TRY(arg_text(args, "account", name));
    auto value = TRY(arg_secret_value(args, "value", name));
    // Settings stored on the app replace the defaults for both checks. Without them,
    // ProbeSettings() and the configured MiniMax settings are used.
    auto overridden = app.state<ProbeSettings>();
    auto minimax = app.state<MinimaxSettings>();
    auto result = TRY(secret_probe(account, value, overridden ? *overridden : ProbeSettings(),
        minimax ? *minimax : configured_minimax_settings()));
    return dump_json(OrderedJson(result));
}

}
