/*
 * Checks the premarket chart fetch layer against a fake HTTP server: the query fetch_bars_between
 * builds for a span of New York dates, how fetch_chart_json turns HTTP, parse, network and
 * in-document chart errors into DataError values, and how bars_from_chart turns a chart document
 * into time-ordered bars. Each fetch is given server.base_url(), so requests reach the fixture's
 * FakeServer, and the checks read its recorded requests back. bars_from_chart runs on documents
 * built by chart_with, with no server involved.
 */
#include <halvorn/core/json.h>
#include <halvorn/data/http.h>
#include <halvorn/pipeline/premarket/fetch/chart.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace halvorn;
using testkit::FakeResponse;
using testkit::FakeServer;

// The result of ny_from_local is dereferenced without a check, so the wall time given must exist
// on that day.
std::int64_t ny_seconds(Date day, int hour, int minute, int second = 0)
{
    return ny_from_local(day, hour, minute, second)->unix_seconds();
}

// The two days lie on either side of the New York clock change, so the same midnight wall time
// falls at a different UTC offset on each.
constexpr Date FRIDAY = date::year(2026) / date::March / 6; // standard time
constexpr Date MONDAY = date::year(2026) / date::March / 9; // daylight time since Sunday

class PremarketChart : public ::testing::Test {
protected:
    FakeServer server;
    HttpClient client = build_http_client({}).value();
};

TEST_F(PremarketChart, BarsRequestAsksForNewYorkMidnightsAcrossTheClockChange)
{
    server.on("GET", "/v8/finance/chart/AAPL", FakeResponse::json(Json::parse(R"j({"chart":{"result":[],"error":null}})j")));
    auto bars = fetch_bars_between(client, "AAPL", FRIDAY, MONDAY, "5m", false, server.base_url());
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->empty());
    ASSERT_EQ(server.request_count(), 1u);
    // period2 - period1 = 1773028800 - 1772773200 = 255600 s, which is 71 hours: three days less
    // the hour lost at the change. So each end is that day's New York midnight, not a fixed
    // 24-hour step.
    auto const request = server.requests().at(0);
    // 2026-03-06 05:00 UTC and 2026-03-09 04:00 UTC.
    EXPECT_EQ(request.target, "/v8/finance/chart/AAPL?period1=1772773200&period2=1773028800&interval=5m&includePrePost=false");
    // With the same day at both ends, period1 equals period2, and the prepost flag is written as
    // lowercase true.
    EXPECT_EQ(bars_query(MONDAY, MONDAY, "1m", true), "period1=1773028800&period2=1773028800&interval=1m&includePrePost=true");
    EXPECT_FALSE(request.header("X-Custom").has_value());
}

TEST_F(PremarketChart, FailuresKeepTheirKind)
{
    struct Case {
        FakeResponse response;
        DataError expected;
    };
    // A non-2xx status wins over any description in the body, so the 404 case is http(404). Under
    // a 200, chart.error becomes Other carrying its description: an empty description stays empty,
    // and a missing or non-text one becomes "chart error".
    std::vector<Case> const cases = {
        { FakeResponse::status_only(500), DataError::http(500) },
        { FakeResponse::json(Json::parse(R"j({"chart":{"error":{"description":"Not Found"}}})j"), 404), DataError::http(404) },
        { FakeResponse::json(Json::parse(R"j({"chart":{"error":{"description":"No data found"}}})j")), DataError::other("No data found") },
        { FakeResponse::json(Json::parse(R"j({"chart":{"error":{}}})j")), DataError::other("chart error") },
        { FakeResponse::json(Json::parse(R"j({"chart":{"error":{"description":""}}})j")), DataError::other("") },
        { FakeResponse::json(Json::parse(R"j({"chart":{"error":{"description":7}}})j")), DataError::other("chart error") },
    };
    for (auto const& c : cases) {
        server.on("GET", "/v8/finance/chart/SPY", c.response);
        auto document = fetch_chart_json(client, "SPY", "interval=1d", server.base_url());
        ASSERT_FALSE(document) << describe_data_error(c.expected);
        EXPECT_EQ(document.error(), c.expected);
    }

    server.on("GET", "/v8/finance/chart/SPY", FakeResponse::text("<html>busy</html>", 200, "text/html"));
    auto not_json = fetch_chart_json(client, "SPY", "interval=1d", server.base_url());
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error().kind, DataError::Kind::Parse);

    // Nothing listens on port 1 of the loopback address, so the connection fails and the kind is
    // Network.
    auto refused = fetch_chart_json(client, "SPY", "interval=1d", "http://127.0.0.1:1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DataError::Kind::Network);

    // An error member that is null, or a document without a chart object, is no failure.
    for (auto const* body : { R"j({"chart":{"error":null,"result":[]}})j", R"j([1,2])j", R"j({"chart":"x"})j" }) {
        server.on("GET", "/v8/finance/chart/SPY", FakeResponse::json(Json::parse(body)));
        auto document = fetch_chart_json(client, "SPY", "interval=1d", server.base_url());
        ASSERT_TRUE(document) << body;
        EXPECT_EQ(*document, Json::parse(body));
    }

    // The symbol stays one path segment.
    server.otherwise([](auto const&) { return FakeResponse::json(Json::object()); });
    // The '/', '?' and '#' in the symbol are percent-encoded, so q=1 stays the only query and
    // nothing becomes a fragment.
    ASSERT_TRUE(fetch_chart_json(client, "A/B?x#y", "q=1", server.base_url()));
    EXPECT_EQ(server.requests().back().target, "/v8/finance/chart/A%2FB%3Fx%23y?q=1");
}

// Wraps the timestamps and one quote object in the chart.result[0] shape, with indicators.quote as
// a one-element array and a null error.
Json chart_with(Json const& timestamps, Json const& quote)
{
    return { { "chart", { { "result", Json::array({ { { "timestamp", timestamps }, { "indicators", { { "quote", Json::array({ quote }) } } } } }) }, { "error", nullptr } } } };
}

TEST(PremarketBars, ReadsPositionsWithAnIntegerTimeAndANumericClose)
{
    std::int64_t const t0 = ny_seconds(MONDAY, 9, 30);
    Json quote = {
        { "open", { 1.0, nullptr, 3.0, 4.0, 5.0, 6.0, 7.0 } },
        { "high", { 1.5, 2.5, "x", 4.5, 5.5, 6.5, 7.5 } },
        { "low", { 0.5, 1.5, 2.5, 3.5, 4.5 } },
        { "close", { 1.2, 2.2, 3.2, nullptr, 5.2, 6.2, 7.2 } },
    };
    // Position 4 has a float time, 5 a text; 6 comes earlier than 0 and the others.
    Json stamps = { t0, t0 + 60, t0 + 120, t0 + 180, 1.77e9, std::to_string(t0), t0 - 60 };
    // Trace: position 3 has a null close, 4 a float time and 5 a text time, so those three are
    // dropped. Positions 0, 1, 2 and 6 remain and sort by time as 6, 0, 1, 2, giving four bars. A
    // missing, null or non-numeric open, high or low takes the close, and a missing volume series
    // gives 0.
    auto bars = bars_from_chart(chart_with(stamps, quote));
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->size(), 4u);
    EXPECT_EQ((*bars)[0].time.unix_seconds(), t0 - 60);
    EXPECT_EQ((*bars)[0].low, 7.2); // low series too short: the close
    EXPECT_EQ((*bars)[1].open, 1.0);
    EXPECT_EQ((*bars)[1].volume, 0.0); // no volume series
    EXPECT_EQ((*bars)[2].open, 2.2);   // null open: the close
    EXPECT_EQ((*bars)[3].high, 3.2);   // text high: the close
    // -14400 s is -4 hours: bar times carry the New York offset in force on MONDAY.
    EXPECT_EQ((*bars)[3].time.offset_seconds, -14400);

    // Same instant: document order.
    auto same = bars_from_chart(chart_with({ t0, t0 }, { { "close", { 1.0, 2.0 } } }));
    ASSERT_TRUE(same);
    ASSERT_EQ(same->size(), 2u);
    EXPECT_EQ((*same)[0].close, 1.0);

    // An integer time out of range fails the whole read with a Parse error naming the value; it is
    // not skipped the way a float or text time is.
    auto bad = bars_from_chart(chart_with({ t0, 1000000000000000 }, { { "close", { 1.0, 2.0 } } }));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), DataError::parse("bad epoch 1000000000000000"));

    // No usable result: no bars, no failure.
    for (auto const* body : { R"j({"chart":{"result":[]}})j", R"j({"chart":{"result":[{"indicators":{}}]}})j",
             R"j({"chart":{"result":[{"timestamp":5}]}})j", R"j({"chart":{"result":[7]}})j", R"j([])j",
             R"j({"chart":{"result":[{"timestamp":[1773063000]}]}})j" }) {
        auto none = bars_from_chart(Json::parse(body));
        ASSERT_TRUE(none) << body;
        EXPECT_TRUE(none->empty()) << body;
    }
}

}
