/*
 * Tests the minute-bar fetch for one New York trading day: the query spans that calendar day in
 * local time, the symbol goes into the chart path as one encoded segment, and the JSON answer
 * becomes Bar values. Parsing drops minutes it cannot use and sorts the rest by time. Any status,
 * body, JSON or service error gives an empty optional, while a well-formed answer without data
 * gives an empty vector. A FakeServer answers and records each request so its exact target can be
 * checked.
 */
#include <halvorn/pipeline/post_session/fetch.h>

#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <string>

using namespace halvorn;
using namespace date::literals;
using testkit::FakeResponse;
using testkit::FakeServer;

namespace {

// A date in daylight saving time, when New York is UTC-4.
const Date SUMMER = 2025_y / date::July / 15;
// 2025-07-15 09:30 EDT and the minutes after it.
constexpr std::int64_t OPEN = 1752586200;

// Builds the smallest answer the parser reads: chart.error null and one result holding the
// timestamp array and a one-element indicators.quote array; a nullptr quote gives [null].
Json chart(Json timestamps, Json quote)
{
    return Json { { "chart",
        { { "error", nullptr },
            { "result", Json::array({ { { "timestamp", std::move(timestamps) },
                            { "indicators", { { "quote", Json::array({ std::move(quote) }) } } } } }) } } } };
}

// Reduces bars to epoch seconds so order and duplicates compare as plain integers.
std::vector<std::int64_t> stamps(std::vector<Bar> const& bars)
{
    std::vector<std::int64_t> out;
    for (auto const& bar : bars)
        out.push_back(bar.time.unix_seconds());
    return out;
}

}

TEST(SessionMinuteBars, QueryIsTheWholeNewYorkDayAcrossDaylightSavingChanges)
{
    // period1 is local midnight, 04:00 UTC = 1752552000, which is 9.5 h before OPEN; period2 is
    // the next local midnight.
    EXPECT_EQ(*session_minute_bars_query(SUMMER),
        "period1=1752552000&period2=1752638400&interval=1m&includePrePost=false"); // UTC+4 h, 86400 apart
    EXPECT_EQ(*session_minute_bars_query(2025_y / date::March / 9), // spring: 23 h
        "period1=1741496400&period2=1741579200&interval=1m&includePrePost=false");
    EXPECT_EQ(*session_minute_bars_query(2025_y / date::November / 2), // autumn: 25 h
        "period1=1762056000&period2=1762146000&interval=1m&includePrePost=false");
}

TEST(SessionMinuteBars, RequestPathQueryAndBars)
{
    FakeServer server;
    auto client = *review_browser_client();
    // Seven minutes, out of order. Index 3 is a float stamp, index 5 a day earlier and index 6 has
    // a null close, while indices 2 and 4 share 09:31 with closes 2.1 and 22.1.
    Json doc = chart(Json::array({ OPEN + 120, OPEN, OPEN + 60, double(OPEN + 180), OPEN + 60, OPEN - 86400, OPEN + 240 }),
        { { "open", { 3, 1, 2, 9, 22, 5, 7 } }, { "high", { 3.5, 1.5, 2.5, 9.5, 22.5, 5.5, 7.5 } },
            { "low", { 2.5, 0.5, 1.5, 8.5, 21.5, 4.5, 6.5 } }, { "close", { 3.1, 1.1, 2.1, 9.1, 22.1, 5.1, nullptr } },
            { "volume", { 300, nullptr, 200, 900, 220, 500, 700 } } });
    server.on("GET", "/v8/finance/chart/QQQ", FakeResponse::json(doc));

    auto bars = fetch_session_minute_bars(client, "QQQ", SUMMER, server.base_url());
    ASSERT_TRUE(bars);
    // The float stamp, the day before and the minute without a close are skipped; the two bars
    // stamped 09:31 keep the answer's order.
    EXPECT_EQ(stamps(*bars), (std::vector<std::int64_t> { OPEN, OPEN + 60, OPEN + 60, OPEN + 120 }));
    // Equal stamps keep input order, 2.1 (index 2) before 22.1 (index 4), so the sort is stable.
    EXPECT_EQ((*bars)[1].close, 2.1);
    EXPECT_EQ((*bars)[2].close, 22.1);
    // The 09:30 bar's volume is null in the answer.
    EXPECT_EQ((*bars)[0].volume, 0.0); // null volume
    EXPECT_EQ((*bars)[0].open, 1.0);
    // -14400 s is UTC-4, the summer offset.
    EXPECT_EQ((*bars)[0].time.offset_seconds, -14400);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The query after "?" is exactly what session_minute_bars_query builds.
    EXPECT_EQ(requests[0].target,
        "/v8/finance/chart/QQQ?period1=1752552000&period2=1752638400&interval=1m&includePrePost=false");
}

TEST(SessionMinuteBars, ASymbolStaysOnePathSegment)
{
    FakeServer server;
    auto client = *review_browser_client();
    server.otherwise([](auto const&) { return FakeResponse::json(Json::parse(R"({"chart":{"result":[]}})")); });
    // "/", "?", "=" and "#" are percent-encoded so the symbol cannot end the path or start a query
    // or fragment; an empty result array still counts as success.
    auto bars = fetch_session_minute_bars(client, "BRK/B?x=1#y", SUMMER, server.base_url());
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->empty());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].target.starts_with("/v8/finance/chart/BRK%2FB%3Fx%3D1%23y?period1=1752552000&"))
        << requests[0].target;
}

TEST(SessionMinuteBars, EveryFaultIsAbsentAnAnswerWithoutDataIsEmpty)
{
    FakeServer server;
    auto client = *review_browser_client();
    Json const good_quote = { { "open", { 1 } }, { "high", { 1 } }, { "low", { 1 } }, { "close", { 1 } } };
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<std::vector<Bar>> expected;
    };
    // A full answer closed after 20 bytes, so the body ends mid-JSON.
    FakeResponse cut = FakeResponse::json(chart(Json::array({ OPEN }), good_quote));
    cut.close_after_bytes = 20;
    // The first six cases fail: an HTTP 404, a non-JSON body, any chart.error object even an empty
    // one, an error beside a result, one unrepresentable epoch among good ones, and a cut body.
    // The last four give an empty vector. In the final one the oversized epoch belongs to a minute
    // with a null close, which is dropped before its epoch is checked.
    Case cases[] = {
        { "404", FakeResponse::json(Json::parse(R"({"chart":{"error":{"description":"Not Found"}}})"), 404), std::nullopt },
        { "not json", FakeResponse::text("<html>busy</html>", 200, "text/html"), std::nullopt },
        { "chart error without description", FakeResponse::json(Json::parse(R"({"chart":{"error":{}}})")), std::nullopt },
        { "chart error", FakeResponse::json(Json::parse(R"({"chart":{"error":{"description":"No data"},"result":[]}})")), std::nullopt },
        { "unrepresentable epoch", FakeResponse::json(chart(Json::array({ OPEN, 9000000000000000000LL }),
                                       { { "open", { 1, 1 } }, { "high", { 1, 1 } }, { "low", { 1, 1 } }, { "close", { 1, 1 } } })),
            std::nullopt },
        { "body cut short", cut, std::nullopt },
        { "empty result", FakeResponse::json(Json::parse(R"({"chart":{"result":[],"error":null}})")), std::vector<Bar> {} },
        { "no timestamp", FakeResponse::json(Json::parse(R"({"chart":{"result":[{"indicators":{}}]}})")), std::vector<Bar> {} },
        { "no quote", FakeResponse::json(chart(Json::array({ OPEN }), nullptr)), std::vector<Bar> {} },
        { "bad epoch at an incomplete minute", FakeResponse::json(chart(Json::array({ 9000000000000000000LL }),
                                                   { { "open", { 1 } }, { "high", { 1 } }, { "low", { 1 } }, { "close", { nullptr } } })),
            std::vector<Bar> {} },
    };
    for (auto& c : cases) {
        server.on("GET", "/v8/finance/chart/SPY", c.response);
        auto bars = fetch_session_minute_bars(client, "SPY", SUMMER, server.base_url());
        EXPECT_EQ(bars.has_value(), c.expected.has_value()) << c.name;
        if (bars && c.expected) {
            // Only sizes are compared; bar contents are checked in the test above.
            EXPECT_EQ(bars->size(), c.expected->size()) << c.name;
        }
    }
    // The service's own refusal text is kept for callers that want it.
    EXPECT_EQ(session_minute_bars_from_chart(chart(Json::array({ 9000000000000000000LL }), good_quote), SUMMER).error(),
        DataError::parse("bad epoch 9000000000000000000"));
}
