/*
 * Exercises fetch_context_chart against a local FakeServer with three kinds of checks. The first
 * checks what goes on the wire: one GET per call to /v8/finance/chart/<symbol>, with the query
 * appended as given. The second maps a table of server answers either to the parsed body, returned
 * unchanged, or to a DataError. The third fetches from a port with no server behind it. Each test
 * builds its client with browser_client() and compares the recorded requests or the returned
 * value.
 */
#include <halvorn/data/contexts/fetch.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using namespace std::chrono_literals;

namespace {

// Passed verbatim: the fetch appends it after "?" without rewriting, as the first target check
// shows.
constexpr char FUTURES_QUERY[] = "range=5d&interval=5m&includePrePost=true";

// Wraps one minimal result in the chart shape and puts the given value under chart.error, so each
// case can vary only the error member.
nlohmann::json chart_with_error(nlohmann::json error)
{
    return { { "chart",
        { { "result", { { { "meta", { { "symbol", "NQ=F" } } }, { "timestamp", { 1773063000 } },
                          { "indicators", { { "quote", { { { "close", { 21000.25 } } } } } } } } } },
            { "error", std::move(error) } } } };
}

}

TEST(ContextChartFetch, SendsOneGetWithSymbolAndQueryAsGiven)
{
    FakeServer server;
    auto const document = chart_with_error(nullptr);
    // Both routes serve the same document, so this test checks only how each symbol and query
    // reach the wire.
    server.on("GET", "/v8/finance/chart/NQ=F", FakeResponse::json(document));
    server.on("GET", "/v8/finance/chart/^VIX", FakeResponse::json(document));
    auto client = browser_client().value();

    auto got = fetch_context_chart(client, "NQ=F", FUTURES_QUERY, server.base_url());
    ASSERT_TRUE(got) << describe_data_error(got.error());
    EXPECT_EQ(*got, document);
    // The "^" in the symbol reaches the target unencoded, as the second target check confirms.
    ASSERT_TRUE(fetch_context_chart(client, "^VIX", "period1=1&period2=86401&interval=1d&includePrePost=false",
        server.base_url()));

    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v8/finance/chart/NQ=F?range=5d&interval=5m&includePrePost=true");
    // The client sends the browser user agent and a GET with an empty body.
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(BROWSER_USER_AGENT));
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[1].target, "/v8/finance/chart/^VIX?period1=1&period2=86401&interval=1d&includePrePost=false");
}

TEST(ContextChartFetch, AnswersAndTheirResults)
{
    struct Case {
        char const* name;
        FakeResponse answer;
        std::optional<DataError> error; // nothing: the document comes back unchanged
        bool parse_failure = false;     // the client's own text follows "parse: "
    };
    auto const json = [](nlohmann::json document, int status = 200) { return FakeResponse::json(document, status); };
    // Only a chart.error that is an object becomes a DataError: its description when that is a
    // string (even an empty one), otherwise "chart error". Any other error value or body shape
    // comes back unchanged. A non-2xx status wins over the body, so the 404 carrying a chart error
    // yields http(404). A 200 body that is not JSON yields a Parse error.
    std::vector<Case> const cases = {
        { "chart error null", json(chart_with_error(nullptr)), std::nullopt },
        { "chart error object", json(chart_with_error({ { "code", "Not Found" }, { "description", "No data found, symbol may be delisted" } })),
            DataError::other("No data found, symbol may be delisted") },
        { "chart error empty object", json(chart_with_error(nlohmann::json::object())), DataError::other("chart error") },
        { "description a number", json(chart_with_error({ { "description", 42 } })), DataError::other("chart error") },
        { "description empty", json(chart_with_error({ { "description", "" } })), DataError::other("") },
        { "chart error a string", json(chart_with_error("Not Found")), std::nullopt },
        { "chart error a number", json(chart_with_error(7)), std::nullopt },
        { "chart error an array", json(chart_with_error({ 1, 2 })), std::nullopt },
        { "body an array", json(nlohmann::json::array({ 1, 2 })), std::nullopt },
        { "body a bare number", FakeResponse::text("42", 200, "application/json"), std::nullopt },
        { "object without chart", json({ { "finance", nullptr } }), std::nullopt },
        { "chart not an object", json({ { "chart", "x" } }), std::nullopt },
        { "404 with a chart error body", json(chart_with_error({ { "description", "gone" } }), 404), DataError::http(404) },
        { "429", FakeResponse::text("Too Many Requests", 429), DataError::http(429) },
        { "HTML on 200", FakeResponse::text("<html><body>consent</body></html>", 200, "text/html"), std::nullopt, true },
        { "redirect to a 200", FakeResponse::redirect("/moved"), std::nullopt },
    };

    FakeServer server;
    server.on("GET", "/moved", FakeResponse::json(chart_with_error(nullptr)));
    auto client = browser_client().value();
    for (auto const& c : cases) {
        // Each case registers its answer on the same ES=F path just before fetching it.
        server.on("GET", "/v8/finance/chart/ES=F", c.answer);
        auto got = fetch_context_chart(client, "ES=F", FUTURES_QUERY, server.base_url());
        if (c.parse_failure) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().kind, DataError::Kind::Parse);
            EXPECT_TRUE(describe_data_error(got.error()).starts_with("parse: "));
            continue;
        }
        if (c.error) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), *c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name << ": " << describe_data_error(got.error());
        // For the redirect, the answer's own body is not the chart, so the expected document is
        // the one the /moved route serves.
        auto const expected = std::string(c.name) == "redirect to a 200" ? chart_with_error(nullptr)
                                                                           : nlohmann::json::parse(c.answer.body);
        EXPECT_EQ(*got, expected) << c.name;
    }
    EXPECT_EQ(describe_data_error(DataError::http(404)), "HTTP 404");
}

TEST(ContextChartFetch, NoListenerIsANetworkError)
{
    std::string base;
    {
        // The server is destroyed before the fetch, so nothing listens on its port. The failure is
        // then Network rather than an HTTP status.
        FakeServer gone;
        base = gone.base_url();
    }
    auto client = browser_client().value();
    auto got = fetch_context_chart(client, "RTY=F", FUTURES_QUERY, base);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, DataError::Kind::Network);
    EXPECT_TRUE(describe_data_error(got.error()).starts_with("network: "));
}
