/*
 * Drives the secret_probe command through the app, with every outbound check pointed at a local
 * FakeServer, and compares each reply with the exact verdict JSON. The fixture registers
 * ProbeSettings and MinimaxSettings aimed at that server with one-second timeouts. probe sends the
 * account and value as a JSON string. Each table test registers its route before every probe, so
 * each row's response decides that verdict. Further tests check what the requests carried, that
 * accounts without a live check and bad input send nothing, and that neither replies nor stderr
 * repeat the value, the address or the service's message.
 */
#include "command_call.h"
#include "recording_shell.h"

#include <halvorn/app/commands/secret_probe.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;

namespace {

using namespace std::chrono_literals;

struct SecretProbe : ::testing::Test {
    FakeServer server;
    TestApp t;

    SecretProbe()
    {
        // The settings are shared objects handed to the app's state, so the command reads these
        // base URLs instead of the real services.
        auto settings = std::make_shared<ProbeSettings>();
        settings->polygon_base = server.base_url();
        // Short, so the never-answering cases stay quick.
        settings->polygon_timeout_seconds = 1;
        settings->minimax_timeout_seconds = 1;
        settings->url_timeout_seconds = 1;
        t.states->manage(settings);
        auto minimax = std::make_shared<MinimaxSettings>();
        minimax->base_url = server.base_url() + "/mm";
        t.states->manage(minimax);
    }

    // Building the args with nlohmann::json escapes any value correctly; an absent answer means
    // the command is not registered, and that is thrown rather than asserted.
    CommandAnswer probe(std::string const& account, std::string const& value)
    {
        nlohmann::json args = { { "account", account }, { "value", value } };
        auto answer = call_command(t.app, "secret_probe", args.dump());
        if (!answer)
            throw std::runtime_error("secret_probe is not wired");
        return *answer;
    }
    // {"verdict":..,"detail":..} exactly as sent.
    static std::string verdict_json(std::string const& verdict, std::string const& detail)
    {
        // ordered_json keeps verdict ahead of detail, so the result can be compared with the reply
        // text byte for byte.
        return nlohmann::ordered_json({ { "verdict", verdict }, { "detail", detail } }).dump();
    }
};

// One table entry: what the server sends, and the verdict and detail the reply must carry.
struct Row {
    FakeResponse response;
    std::string verdict;
    std::string detail;
};

// Holds the headers for five seconds, well past the one-second timeouts, so the probe sees a
// transport failure.
FakeResponse never_answers()
{
    auto response = FakeResponse::json(nlohmann::json::object());
    response.delay_before_headers = 5s;
    return response;
}

// Builds a MiniMax-style body with base_resp.status_code and an optional status_msg; the HTTP
// status defaults to 200, so the reply's code is what gets judged.
FakeResponse minimax_reply(int code, std::optional<std::string> message, int status = 200)
{
    nlohmann::json base = { { "status_code", code } };
    if (message)
        base["status_msg"] = *message;
    return FakeResponse::json({ { "id", "x" }, { "base_resp", base } }, status);
}

}

TEST_F(SecretProbe, PolygonIsJudgedByItsStatusAlone)
{
    // Only the status decides. 200 is valid whatever the body, and 401 and 403 are invalid. 429
    // and any other code are unknown, with the code named in the detail. A timeout is reported as
    // unreachable.
    std::vector<Row> rows = {
        { FakeResponse::json({ { "market", "open" } }), "valid", "Polygon key accepted." },
        { FakeResponse::status_only(401), "invalid", "Polygon rejected this key (401/403)." },
        { FakeResponse::status_only(403), "invalid", "Polygon rejected this key (401/403)." },
        { FakeResponse::status_only(429), "unknown", "Polygon rate-limited the check — key may be fine." },
        { FakeResponse::status_only(404), "unknown", "Polygon returned HTTP 404." },
        { FakeResponse::status_only(503), "unknown", "Polygon returned HTTP 503." },
        // Not JSON, but the body is never looked at.
        { FakeResponse::text("<html>", 200, "text/html"), "valid", "Polygon key accepted." },
        { never_answers(), "unknown", "Could not reach Polygon to verify." },
    };
    for (auto const& row : rows) {
        server.on("GET", "/v1/marketstatus/now", row.response);
        auto answer = probe("polygon", "pk");
        // The command itself succeeds in every row; the verdict is carried inside the reply JSON.
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, verdict_json(row.verdict, row.detail)) << row.detail;
    }
}

TEST_F(SecretProbe, PolygonGetsTheTrimmedKeyPercentEncoded)
{
    server.on("GET", "/v1/marketstatus/now", FakeResponse::status_only(200));
    // Leading and trailing blanks are trimmed and the inner space is kept. Unreserved characters
    // pass through, while +, /, space, = and the two UTF-8 bytes of é are percent-encoded.
    ASSERT_TRUE(probe("polygon", " \tAz09-._~+/ =é\n").ok);
    auto requests = server.requests_to("/v1/marketstatus/now");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "apiKey=Az09-._~%2B%2F%20%3D%C3%A9");
    // The key travels only in the query: no Authorization header and no User-Agent are sent.
    EXPECT_FALSE(requests[0].header("User-Agent"));
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(SecretProbe, MiniMaxIsJudgedBy401ThenByTheReplyItself)
{
    // stalled sends its headers and 4000 leading spaces, then pauses five seconds mid-body. The
    // timeout therefore lands after the reply has started, and the table expects that to read as
    // unreadable rather than unreachable.
    auto stalled = minimax_reply(0, std::nullopt);
    stalled.body = std::string(4000, ' ') + stalled.body;
    stalled.stall_mid_body = 5s;
    // Only 401 is judged from the status; otherwise the body decides. Code 0 or a choices array is
    // valid, and codes 1004, 2049 and 1001 are invalid. 1008 is valid with a low-balance note, and
    // codes such as 1002 and 1013 are unknown. A body that is not JSON or is cut off reads as
    // unreadable.
    std::vector<Row> rows = {
        { minimax_reply(0, "success"), "valid", "MiniMax key accepted." },
        { FakeResponse::json({ { "choices", nlohmann::json::array() } }), "valid", "MiniMax key accepted." },
        { FakeResponse::status_only(401), "invalid", "MiniMax rejected this key (401)." },
        { minimax_reply(1004, "login fail: Please carry the API secret key in the 'Authorization' field"), "invalid",
            "MiniMax rejected this key." },
        { minimax_reply(2049, "invalid api key"), "invalid", "MiniMax rejected this key." },
        { minimax_reply(1001, "Token expired"), "invalid", "MiniMax rejected this key." },
        { minimax_reply(1008, "insufficient balance"), "valid", "Key accepted (note: MiniMax balance is low)." },
        { minimax_reply(1008, "Balance too low"), "valid", "Key accepted (note: MiniMax balance is low)." },
        { minimax_reply(1002, "rate limit reached"), "unknown", "MiniMax could not confirm the key right now." },
        { minimax_reply(1013, std::nullopt), "unknown", "MiniMax could not confirm the key right now." },
        // Past 401 the status is not judged: the reply decides.
        { minimax_reply(0, "success", 500), "valid", "MiniMax key accepted." },
        { minimax_reply(1008, "insufficient balance", 403), "valid", "Key accepted (note: MiniMax balance is low)." },
        { FakeResponse::text("Bad Gateway", 502), "unknown", "MiniMax response was unreadable." },
        { FakeResponse::text("{\"base_resp\":", 200), "unknown", "MiniMax response was unreadable." },
        { stalled, "unknown", "MiniMax response was unreadable." },
        { never_answers(), "unknown", "Could not reach MiniMax to verify." },
    };
    for (auto const& row : rows) {
        server.on("POST", "/mm/v1/text/chatcompletion_v2", row.response);
        auto answer = probe("minimax", "mm-key");
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, verdict_json(row.verdict, row.detail)) << row.detail;
    }
}

TEST_F(SecretProbe, MiniMaxGetsAOneTokenPingWithTheTrimmedKey)
{
    server.on("POST", "/mm/v1/text/chatcompletion_v2", minimax_reply(0, "success"));
    // Surrounding spaces are trimmed before the key goes into the Bearer header.
    ASSERT_TRUE(probe("minimax", "  sk-abc  ").ok);
    auto requests = server.requests_to("/mm/v1/text/chatcompletion_v2");
    ASSERT_EQ(requests.size(), 1u);
    // The body is one fixed ping asking for a single token, with its keys in alphabetical order.
    EXPECT_EQ(requests[0].body, R"({"max_tokens":1,"messages":[{"content":"ping","role":"user"}],"model":"MiniMax-M3"})");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-abc");
    // Content-Type must appear exactly once, checked by count before its value.
    EXPECT_EQ(requests[0].header_count("Content-Type"), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("User-Agent"));
}

TEST_F(SecretProbe, CalendarUrlNeedsAFullHttpAddressThatAnswers2xx)
{
    server.on("GET", "/cal/ok.json", FakeResponse::status_only(200));
    server.on("GET", "/cal/empty", FakeResponse::status_only(204));
    server.on("GET", "/cal/moved", FakeResponse::redirect("/cal/ok.json"));
    server.on("GET", "/cal/slow", never_answers());
    struct UrlRow {
        std::string value;
        std::string verdict;
        std::string detail;
    };
    std::vector<UrlRow> rows = {
        { server.url("/cal/ok.json"), "valid", "URL reachable." },
        { "  " + server.url("/cal/empty") + " ", "valid", "URL reachable." },
        { server.url("/cal/moved"), "valid", "URL reachable." },
        { server.url("/cal/missing"), "unknown", "URL returned HTTP 404." },
        { server.url("/cal/slow"), "unknown", "Could not reach that URL." },
        { "http://", "unknown", "Could not reach that URL." },
        { "http://127.0.0.1:99999/cal.json", "unknown", "Could not reach that URL." },
        { "http://[::1/cal.json", "unknown", "Could not reach that URL." },
        { "ftp://127.0.0.1/cal.json", "invalid", "Enter a full http(s) URL." },
        { "HTTP://127.0.0.1/cal.json", "invalid", "Enter a full http(s) URL." },
        { "127.0.0.1/cal.json", "invalid", "Enter a full http(s) URL." },
    };
    for (auto const& row : rows) {
        auto answer = probe("macro_calendar_url", row.value);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, verdict_json(row.verdict, row.detail)) << row.value;
    }
}

TEST_F(SecretProbe, FixedVerdictsEmptyValuesAndBadArgumentsSendNothing)
{
    struct ArgRow {
        std::string args;
        bool ok;
        std::string reply; // the verdict JSON, or the error text
    };
    // The three schwab accounts get fixed replies. Account names must match exactly, so MINIMAX is
    // unknown, and an unknown account is rejected even when its value is blank. Missing keys and
    // non-string values fail argument parsing with the error texts listed.
    std::vector<ArgRow> rows = {
        { R"({"account":"schwab_client_id","value":"id"})", true,
            verdict_json("unknown", "Saved. Schwab keys are verified when you click Connect Schwab.") },
        { R"({"account":"schwab_client_secret","value":"s"})", true,
            verdict_json("unknown", "Saved. Schwab keys are verified when you click Connect Schwab.") },
        { R"({"account":"schwab_refresh_token","value":"t"})", true,
            verdict_json("unknown", "Saved (no live check available for this field).") },
        { R"({"account":"MINIMAX","value":"x"})", false, "unknown credential account: MINIMAX" },
        { R"({"account":"nope","value":"  "})", false, "unknown credential account: nope" },
        { R"({"value":"x"})", false,
            "invalid args `account` for command `secret_probe`: command secret_probe missing required key account" },
        { R"({"account":"polygon"})", false,
            "invalid args `value` for command `secret_probe`: command secret_probe missing required key value" },
        { R"({"account":"polygon","value":["x"]})", false,
            "invalid args `value` for command `secret_probe`: invalid type: sequence, expected a string" },
        { R"({"account":"polygon","value":-7.25})", false,
            "invalid args `value` for command `secret_probe`: invalid type: floating point, expected a string" },
    };
    // For every known account, the schwab ones included, a value of a space, a tab, an ideographic
    // space and a newline trims to nothing and answers Empty value.
    for (std::string account :
        { "minimax", "polygon", "macro_calendar_url", "schwab_client_id", "schwab_client_secret", "schwab_refresh_token" })
        rows.push_back({ nlohmann::json({ { "account", account }, { "value", " \t\u3000\n" } }).dump(), true,
            verdict_json("invalid", "Empty value.") });
    for (auto const& row : rows) {
        auto answer = call_command(t.app, "secret_probe", row.args);
        ASSERT_TRUE(answer) << row.args;
        EXPECT_EQ(answer->ok, row.ok) << row.args;
        // Failures are compared on the error text, successes on the reply JSON.
        EXPECT_EQ(row.ok ? answer->json : answer->error(), row.reply) << row.args;
    }
    // No row above reached the server, so neither the fixed verdicts nor the rejected input made a
    // request.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SecretProbe, NoReplyOrStderrLineCarriesTheValueTheAddressOrTheServiceMessage)
{
    std::string const marker = "MARKER-7f3a9c-SECRET";
    std::string const service_marker = "MARKER-SERVICE-MESSAGE";
    // Every unmatched request gets a MiniMax rejection whose message carries its own marker, so a
    // reply that echoes the service text is caught.
    server.otherwise([&](auto const&) { return minimax_reply(1004, service_marker + " invalid api key"); });

    // The calls cover each path that handles the value: a live key check for each service, a
    // reachable, a rejected-scheme and an unreachable URL holding the marker, and two
    // fixed-verdict accounts.
    std::vector<std::pair<std::string, std::string>> calls = {
        { "polygon", marker },
        { "minimax", marker },
        { "macro_calendar_url", server.url("/" + marker) },
        { "macro_calendar_url", "ftp://" + marker },
        { "macro_calendar_url", "http://127.0.0.1:99999/" + marker },
        { "schwab_client_secret", marker },
        { "schwab_refresh_token", marker },
    };
    std::vector<std::string> replies;
    ::testing::internal::CaptureStderr();
    for (auto const& [account, value] : calls)
        replies.push_back(probe(account, value).json);
    // The unknown-account error names the account, so this is the one reply allowed to hold the
    // marker, as the check below permits.
    replies.push_back(probe("MINIMAX" + marker, marker).json);
    // The same with the services gone: the transport failures too.
    server.otherwise([](auto const&) { return never_answers(); });
    replies.push_back(probe("polygon", marker).json);
    replies.push_back(probe("minimax", marker).json);
    // Waits for background work to finish, so any late stderr line is written before capture
    // stops.
    t.runtime->wait_idle();
    std::string const stderr_text = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(stderr_text, "");
    // Plus three: the unknown-account probe and the two probes made against the silent server.
    ASSERT_EQ(replies.size(), calls.size() + 3);
    for (auto const& reply : replies) {
        EXPECT_EQ(reply.find(service_marker), std::string::npos) << reply;
        // No reply names the loopback host, even for the URLs built on it.
        EXPECT_EQ(reply.find("127.0.0.1"), std::string::npos) << reply;
        if (reply.find("unknown credential account") == std::string::npos) {
            EXPECT_EQ(reply.find(marker), std::string::npos) << reply;
        }
    }
    // The requests did carry the value: the check tested it, it just never repeats it.
    EXPECT_GE(server.request_count(), 3u);
}
