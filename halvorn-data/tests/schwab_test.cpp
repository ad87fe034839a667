#include <halvorn/data/schwab.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halvorn {
namespace {

using testkit::FakeResponse;
using testkit::FakeServer;
using namespace std::chrono_literals;

constexpr std::int64_t START_MS = 1767225600000; // 2026-01-01T00:00:00Z

UtcTime at_ms(std::int64_t ms)
{
    return UtcTime { std::chrono::milliseconds(ms) };
}

nlohmann::json token_answer(std::string token, std::optional<nlohmann::json> expires_in = 1800)
{
    nlohmann::json doc { { "access_token", std::move(token) }, { "token_type", "Bearer" },
        { "refresh_token", "ignored" } };
    if (expires_in)
        doc["expires_in"] = *expires_in;
    return doc;
}

class SchwabClientTest : public ::testing::Test {
protected:
    SchwabClientHandle make_client(std::string refresh_token = "rt/1 +x")
    {
        SchwabClientOptions options;
        options.token_url = server.url("/v1/oauth/token");
        options.clock = &clock;
        auto client = create_schwab_client("app-key", "app-secret", std::move(refresh_token), options);
        EXPECT_TRUE(client);
        return *client;
    }
    std::string quotes_url() const { return server.url("/marketdata/v1/quotes?symbols=SPY%2CQQQ"); }
    std::size_t token_requests() const { return server.requests_to("/v1/oauth/token").size(); }
    std::size_t quote_requests() const { return server.requests_to("/marketdata/v1/quotes").size(); }

    FakeServer server;
    ManualClock clock { at_ms(START_MS) };
};

TEST_F(SchwabClientTest, ConcurrentColdCallsShareOneRenewal)
{
    auto token = FakeResponse::json(token_answer("tok-1"));
    token.delay_before_headers = 300ms; // keeps the renewal in flight while the others arrive
    server.on("POST", "/v1/oauth/token", token);
    server.on("GET", "/marketdata/v1/quotes", FakeResponse::json({ { "SPY", { { "quote", { { "lastPrice", 600.5 } } } } } }));
    auto client = make_client();

    std::vector<DataResult<nlohmann::json>> results(25);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = schwab_get(*client, quotes_url()); });
    for (auto& thread : threads)
        thread.join();

    for (auto const& result : results) {
        ASSERT_TRUE(result) << describe_data_error(result.error());
        EXPECT_EQ((*result)["SPY"]["quote"]["lastPrice"], 600.5);
    }
    ASSERT_EQ(token_requests(), 1u);
    EXPECT_EQ(quote_requests(), 25u);

    auto const renewal = server.requests_to("/v1/oauth/token").at(0);
    EXPECT_EQ(renewal.method, "POST");
    EXPECT_EQ(renewal.body, "grant_type=refresh_token&refresh_token=rt%2F1+%2Bx");
    EXPECT_EQ(renewal.header("Authorization"), "Basic YXBwLWtleTphcHAtc2VjcmV0");
    EXPECT_EQ(renewal.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(renewal.header_count("User-Agent"), 0u);
    for (auto const& request : server.requests_to("/marketdata/v1/quotes")) {
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.query, "symbols=SPY%2CQQQ");
    }
    auto const status = current_auth_status(*client);
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.reason, "ok");
    EXPECT_EQ(status.message, std::nullopt);
    EXPECT_EQ(status.at, "2026-01-01T00:00:00+00:00");
}

TEST_F(SchwabClientTest, CreatedClientReportsOkWithoutTime)
{
    auto client = make_client();
    auto const status = current_auth_status(*client);
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.reason, "ok");
    EXPECT_EQ(status.message, std::nullopt);
    EXPECT_EQ(status.at, std::nullopt);
    EXPECT_EQ(server.request_count(), 0u);
}

struct RenewalFailure {
    FakeResponse answer;
    std::string error_text;
    std::optional<std::string> reason;  // nothing: the status stays as it was
    std::optional<std::string> message;
};

TEST_F(SchwabClientTest, FailedRenewalsGiveTheirTextsAndStatus)
{
    std::vector<RenewalFailure> const cases {
        { FakeResponse::json({ { "error", "invalid_grant" } }, 401), "schwab auth refresh: HTTP 401", "expired",
            std::string(SCHWAB_EXPIRED_MESSAGE) },
        { FakeResponse::json({ { "error", "invalid_request" } }, 400), "schwab auth refresh: HTTP 400", "expired",
            std::string(SCHWAB_EXPIRED_MESSAGE) },
        { FakeResponse::status_only(500), "schwab auth refresh: HTTP 500", "unknown", "Schwab auth failed (HTTP 500)." },
        { FakeResponse::status_only(429), "schwab auth refresh: HTTP 429", "unknown", "Schwab auth failed (HTTP 429)." },
        { FakeResponse::json(token_answer("")), "schwab auth refresh: no access_token", std::nullopt, std::nullopt },
        { FakeResponse::json({ { "access_token", 42 } }), "schwab auth refresh: no access_token", std::nullopt,
            std::nullopt },
        { FakeResponse::json(nlohmann::json::array()), "schwab auth refresh: no access_token", std::nullopt,
            std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error_text);
        server.clear_requests();
        server.on("POST", "/v1/oauth/token", c.answer);
        server.on("GET", "/marketdata/v1/quotes", FakeResponse::json({}));
        auto client = make_client();
        auto const result = schwab_get(*client, quotes_url());
        ASSERT_FALSE(result);
        EXPECT_EQ(describe_data_error(result.error()), c.error_text);
        EXPECT_EQ(quote_requests(), 0u);
        auto const status = current_auth_status(*client);
        if (c.reason) {
            EXPECT_FALSE(status.ok);
            EXPECT_EQ(status.reason, *c.reason);
            EXPECT_EQ(status.message, c.message);
            EXPECT_EQ(status.at, "2026-01-01T00:00:00+00:00");
        } else {
            EXPECT_TRUE(status.ok);
            EXPECT_EQ(status.at, std::nullopt);
        }
    }
}

TEST_F(SchwabClientTest, UnreadableTokenAnswerIsAParseFailure)
{
    server.on("POST", "/v1/oauth/token", FakeResponse::text("<html>oops</html>", 200, "text/html"));
    auto client = make_client();
    auto const result = schwab_get(*client, quotes_url());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DataError::Kind::Parse);
    EXPECT_TRUE(current_auth_status(*client).ok);
}

TEST_F(SchwabClientTest, UnreachableTokenEndpointIsANetworkFailure)
{
    std::string closed_url;
    {
        FakeServer gone;
        closed_url = gone.url("/v1/oauth/token");
    }
    SchwabClientOptions options;
    options.token_url = closed_url;
    options.clock = &clock;
    auto client = create_schwab_client("id", "secret", "rt", options).value();
    auto const result = schwab_get(*client, quotes_url());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DataError::Kind::Network);
    EXPECT_TRUE(describe_data_error(result.error()).starts_with("network: schwab auth refresh: "));
    auto const status = current_auth_status(*client);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.reason, "network");
    EXPECT_EQ(status.message, "Could not reach Schwab (network).");
}

TEST_F(SchwabClientTest, TokenIsRenewedWhenSixtySecondsOrLessRemain)
{
    server.on_sequence("POST", "/v1/oauth/token",
        { FakeResponse::json(token_answer("tok-1")), FakeResponse::json(token_answer("tok-2")) });
    server.on("GET", "/marketdata/v1/quotes", FakeResponse::json({}));
    auto client = make_client();
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    std::int64_t const expires_at = START_MS + 1800000;
    ASSERT_TRUE(client->token);
    EXPECT_EQ(client->token->expires_at_ms, expires_at);

    clock.set(at_ms(expires_at - 60001));
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    EXPECT_EQ(token_requests(), 1u);

    clock.set(at_ms(expires_at - 60000));
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    EXPECT_EQ(token_requests(), 2u);
    EXPECT_EQ(server.requests_to("/marketdata/v1/quotes").back().header("Authorization"), "Bearer tok-2");
}

TEST_F(SchwabClientTest, ExpiresInReadsOnlyWholeIntegers)
{
    struct Case {
        std::optional<nlohmann::json> expires_in;
        std::int64_t lifetime_ms;
    };
    std::vector<Case> const cases {
        { 1800, 1800000 },
        { std::nullopt, 1800000 },
        { 1800.0, 1800000 },
        { 900.5, 1800000 },
        { "900", 1800000 },
        { nlohmann::json::parse("1e3"), 1800000 },
        { nlohmann::json::parse("18446744073709551615"), 1800000 },
        { 3600, 3600000 },
        { -5, -5000 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expires_in ? c.expires_in->dump() : "absent");
        server.on("POST", "/v1/oauth/token", FakeResponse::json(token_answer("tok", c.expires_in)));
        server.on("GET", "/marketdata/v1/quotes", FakeResponse::json({}));
        auto client = make_client();
        ASSERT_TRUE(schwab_get(*client, quotes_url()));
        ASSERT_TRUE(client->token);
        EXPECT_EQ(client->token->expires_at_ms, START_MS + c.lifetime_ms);
    }
    // A lifetime already in the past makes the next call renew again.
    server.clear_requests();
    server.on("POST", "/v1/oauth/token", FakeResponse::json(token_answer("tok", -5)));
    auto client = make_client();
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    EXPECT_EQ(token_requests(), 2u);
}

TEST_F(SchwabClientTest, MarketDataFailures)
{
    server.on("POST", "/v1/oauth/token", FakeResponse::json(token_answer("tok")));
    server.on_sequence("GET", "/marketdata/v1/quotes",
        { FakeResponse::status_only(403), FakeResponse::json({ { "ok", true } }), FakeResponse::status_only(500),
            FakeResponse::json({ { "ok", true } }), FakeResponse::text("not json"), FakeResponse::status_only(401) });
    auto client = make_client();

    // 403: the cache is emptied and the next call renews first; the status stays ok.
    auto const forbidden = schwab_get(*client, quotes_url());
    ASSERT_FALSE(forbidden);
    EXPECT_EQ(describe_data_error(forbidden.error()), "HTTP 403");
    EXPECT_FALSE(client->token);
    EXPECT_TRUE(current_auth_status(*client).ok);
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    EXPECT_EQ(token_requests(), 2u);

    // Other statuses and bad bodies keep the token.
    auto const server_error = schwab_get(*client, quotes_url());
    ASSERT_FALSE(server_error);
    EXPECT_EQ(describe_data_error(server_error.error()), "HTTP 500");
    ASSERT_TRUE(schwab_get(*client, quotes_url()));
    auto const garbled = schwab_get(*client, quotes_url());
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().kind, DataError::Kind::Parse);
    EXPECT_EQ(token_requests(), 2u);

    auto const unauthorized = schwab_get(*client, quotes_url());
    ASSERT_FALSE(unauthorized);
    EXPECT_EQ(describe_data_error(unauthorized.error()), "HTTP 401");
    EXPECT_FALSE(client->token);
    EXPECT_EQ(quote_requests(), 6u);
}

TEST(SchwabLoginPieces, BasicAuthValueIsStandardBase64)
{
    EXPECT_EQ(basic_auth_value("id", "secret"), "Basic aWQ6c2VjcmV0");
    EXPECT_EQ(basic_auth_value("", ""), "Basic Og==");
    EXPECT_EQ(basic_auth_value("a", "b"), "Basic YTpi");
    EXPECT_EQ(basic_auth_value("ab", ""), "Basic YWI6");
    EXPECT_EQ(basic_auth_value("abc", "de"), "Basic YWJjOmRl");
    // Neither part is escaped; bytes above 0x7f and the alphabet's last two letters come out right.
    EXPECT_EQ(basic_auth_value("é/?", "~:>"), "Basic w6kvPzp+Oj4=");
}

TEST(SchwabLoginPieces, AuthorizeUrlIsByteExact)
{
    std::string const base = std::string(SCHWAB_AUTHORIZE_URL);
    EXPECT_EQ(base, "https://api.schwabapi.com/v1/oauth/authorize");
    EXPECT_EQ(build_schwab_authorize_url("AbZ09-._~", SCHWAB_REDIRECT_URI),
        base + "?response_type=code&client_id=AbZ09-._~&redirect_uri=https%3A%2F%2F127.0.0.1");
    EXPECT_EQ(build_schwab_authorize_url("a b/c+é", SCHWAB_REDIRECT_URI, "0123abcd"),
        base + "?response_type=code&client_id=a%20b%2Fc%2B%C3%A9&redirect_uri=https%3A%2F%2F127.0.0.1&state=0123abcd");
    EXPECT_EQ(build_schwab_authorize_url("id", SCHWAB_REDIRECT_URI, std::nullopt, "http://127.0.0.1:9/v1/oauth/authorize"),
        "http://127.0.0.1:9/v1/oauth/authorize?response_type=code&client_id=id&redirect_uri=https%3A%2F%2F127.0.0.1");
}

}
}
