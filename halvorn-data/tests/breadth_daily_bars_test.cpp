// Breadth daily bars against a fake chart service on 127.0.0.1.

#include <halvorn/data/breadth/daily_bars.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using namespace std::chrono_literals;

namespace {

// Tuesday 2026-03-10 15:00:00.750 UTC.
constexpr std::int64_t NOW_SECONDS = 1773154800;
ManualClock const BARS_CLOCK { UtcTime(std::chrono::milliseconds(NOW_SECONDS * 1000 + 750)) };

// Short connect and total timeouts bound how long any single fetch, including the refused one, can
// take; value() unwraps the built client on the assumption that construction succeeds.
HttpClient bars_client()
{
    HttpClientConfig config;
    config.connect_timeout = 500ms;
    config.timeout = 2s;
    return build_http_client(config).value();
}

// Wraps the series in the one-result envelope the fetcher reads, chart.result[0] with meta,
// timestamp and indicators.quote[0]. Only a discarded value leaves a series key out; `{}` converts
// to null, so chart({}, {}, {}, {}) gives null stamps and null series.
nlohmann::json chart(nlohmann::json timestamps, nlohmann::json open, nlohmann::json close, nlohmann::json volume)
{
    nlohmann::json quote = nlohmann::json::object();
    if (!open.is_discarded())
        quote["open"] = open;
    if (!close.is_discarded())
        quote["close"] = close;
    if (!volume.is_discarded())
        quote["volume"] = volume;
    return { { "chart",
        { { "result", { { { "meta", { { "symbol", "SPY" } } }, { "timestamp", timestamps },
                          { "indicators", { { "quote", { quote } } } } } } },
            { "error", nullptr } } } };
}

}

TEST(BreadthDailyBars, ExactPathAndQueryWithTheWindowFromTheClock)
{
    FakeServer server;
    // Every request gets an empty chart, so each case succeeds with no bars and only the outgoing
    // request is under test.
    server.otherwise([](auto const&) { return FakeResponse::json(chart({}, {}, {}, {})); });
    auto client = bars_client();
    struct Case {
        std::string symbol;
        std::int64_t days;
        std::string target;
    };
    // Worked windows: 15 days gives 1773154800 − 15 × 86400 = 1771858800, while 0 and −3 both give
    // 1773154800 − 86400, so a count below one acts as one. period2 equals NOW_SECONDS, dropping
    // the clock's 750 ms. The symbol's '/', '?' and '#' are percent-encoded in the target.
    std::vector<Case> const cases = {
        { "SPY", 15, "/v8/finance/chart/SPY?period1=1771858800&period2=1773154800&interval=1d&includePrePost=false" },
        { "BRK-B", 0, "/v8/finance/chart/BRK-B?period1=1773068400&period2=1773154800&interval=1d&includePrePost=false" },
        { "A/B?C#D", -3,
            "/v8/finance/chart/A%2FB%3FC%23D?period1=1773068400&period2=1773154800&interval=1d&includePrePost=false" },
    };
    for (auto const& c : cases) {
        // Requests pile up across cases unless cleared, and the count check expects exactly one
        // per fetch.
        server.clear_requests();
        auto bars = fetch_breadth_daily_bars(client, c.symbol, c.days, BARS_CLOCK, server.base_url());
        ASSERT_TRUE(bars) << describe_data_error(bars.error());
        EXPECT_TRUE(bars->empty());
        ASSERT_EQ(server.request_count(), 1u);
        auto const request = server.requests()[0];
        EXPECT_EQ(request.target, c.target);
        // The one path segment arrives whole.
        EXPECT_EQ(request.path, "/v8/finance/chart/" + c.symbol);
        // Nothing of its own beyond what the client sends.
        EXPECT_FALSE(request.header("User-Agent"));
    }
}

TEST(BreadthDailyBars, FailureKinds)
{
    FakeServer server;
    auto client = bars_client();
    struct Case {
        std::string name;
        FakeResponse response;
        DataError error;
    };
    // The volume key is absent rather than null, which yields no data instead of NaN volumes.
    nlohmann::json const no_volume = chart({ 1773149400 }, { 1.0 }, { 2.0 }, nlohmann::json::value_t::discarded);
    std::vector<Case> const cases = {
        { "404", FakeResponse::text("gone", 404), DataError::http(404) },
        { "not json", FakeResponse::text("<html>", 200, "text/html"), DataError::parse("") },
        { "service error", FakeResponse::json({ { "chart", { { "result", nullptr }, { "error", { { "code", "Not Found" }, { "description", "No data found, symbol may be delisted" } } } } } }),
            DataError::other("No data found, symbol may be delisted") },
        { "error without description", FakeResponse::json({ { "chart", { { "error", { { "description", 7 } } } } } }),
            DataError::other("chart error") },
        { "quote without volume", FakeResponse::json(no_volume), DataError::no_data() },
        { "bad epoch", FakeResponse::json(chart({ 9223372036854775807 }, { 1.0 }, { 1.0 }, { 1.0 })),
            DataError::parse("bad epoch 9223372036854775807") },
    };
    for (auto const& c : cases) {
        server.on("GET", "/v8/finance/chart/X", c.response);
        auto bars = fetch_breadth_daily_bars(client, "X", 5, BARS_CLOCK, server.base_url());
        ASSERT_FALSE(bars) << c.name;
        EXPECT_EQ(bars.error().kind, c.error.kind) << c.name;
        // A parse case with empty text checks only the kind, since the wording for unparsable
        // input is not pinned; other cases match in full, including the fallback "chart error"
        // when the description is not a string.
        if (c.error.kind != DataError::Kind::Parse || !c.error.text.empty()) {
            EXPECT_EQ(bars.error(), c.error) << c.name;
        }
    }

    // Nothing listens on the port: a network failure.
    auto refused = fetch_breadth_daily_bars(client, "X", 5, BARS_CLOCK, "http://127.0.0.1:1");
    // Port 1 on the loopback has no listener, so the connection fails before any HTTP exchange.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DataError::Kind::Network);

    // No result, or no time stamps: an empty success.
    for (auto const& document : { nlohmann::json { { "chart", { { "result", nullptr }, { "error", nullptr } } } },
             nlohmann::json { { "chart", { { "result", nlohmann::json::array() } } } },
             nlohmann::json { { "chart", { { "result", { { { "indicators", nullptr } } } } } } },
             nlohmann::json::array(), nlohmann::json { { "chart", "x" } } }) {
        // None of these shapes is an error, not even a top-level array or a string in place of the
        // chart object.
        server.on("GET", "/v8/finance/chart/X", FakeResponse::json(document));
        auto bars = fetch_breadth_daily_bars(client, "X", 5, BARS_CLOCK, server.base_url());
        ASSERT_TRUE(bars) << document.dump();
        EXPECT_TRUE(bars->empty());
    }
}

TEST(BreadthDailyBars, ElementsAreSkippedOrKeptWithNaN)
{
    FakeServer server;
    auto client = bars_client();
    // 2026-03-09 09:30 New York (13:30 UTC); 2026-03-10 00:00 UTC is still the 9th in New York.
    nlohmann::json const stamps = { 1773063000, 1773100800, 1773149400.5, nullptr, "1773149400", 1773149400, 1773235800 };
    server.on("GET", "/v8/finance/chart/SPY",
        FakeResponse::json(chart(stamps, { 500.25, 501, 9, 9, 9, nullptr, 3.0 }, { 501.5, 502, 9, 9, 9, nullptr },
            { 1000000, nullptr, 9, 9, 9, nullptr, 4 })));
    // Traced: 1773149400.5, null and the string are not whole-number stamps and are dropped with
    // their 9s; the next stamp has null open, close and volume and is dropped too; 1773235800 is
    // 86400 after 1773149400, giving the 11th.
    auto bars = fetch_breadth_daily_bars(client, "SPY", 5, BARS_CLOCK, server.base_url());
    ASSERT_TRUE(bars) << describe_data_error(bars.error());
    // Two bars fall on the 9th in New York and both are kept.
    ASSERT_EQ(bars->size(), 3u);
    using date::March;
    EXPECT_EQ((*bars)[0].date, date::year(2026) / March / 9);
    EXPECT_EQ((*bars)[0].open, 500.25);
    EXPECT_EQ((*bars)[0].close, 501.5);
    EXPECT_EQ((*bars)[0].volume, 1000000.0);
    EXPECT_EQ((*bars)[1].date, date::year(2026) / March / 9);
    EXPECT_EQ((*bars)[1].close, 502.0);
    // A single null field becomes NaN without dropping the bar.
    EXPECT_TRUE(std::isnan((*bars)[1].volume));
    // The all-null element is gone; the last has no close (index past the array) but an open.
    EXPECT_EQ((*bars)[2].date, date::year(2026) / March / 11);
    EXPECT_EQ((*bars)[2].open, 3.0);
    EXPECT_TRUE(std::isnan((*bars)[2].close));
    EXPECT_EQ((*bars)[2].volume, 4.0);
}
