#include <halvorn/data/yahoo.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::read_fixture;
using namespace std::chrono_literals;
using date::March;

namespace {

std::string const YAHOO_DATA = std::string(HALVORN_TEST_DATA) + "/yahoo/";
constexpr char CHART_PATH[] = "/v8/finance/chart/SPY";

HttpClient yahoo_client()
{
    HttpClientConfig config;
    config.user_agent = BROWSER_USER_AGENT;
    config.connect_timeout = 500ms;
    config.timeout = 600ms;
    return build_http_client(config).value();
}

Date yahoo_day(int d) { return date::year(2026) / March / d; }

nlohmann::json daily(nlohmann::json timestamps, nlohmann::json closes)
{
    return { { "chart",
        { { "result", { { { "timestamp", timestamps }, { "indicators", { { "quote", { { { "close", closes } } } } } } } } },
            { "error", nullptr } } } };
}

}

TEST(YahooChart, SendsTheExactRequestAndReturnsTheDocument)
{
    FakeServer server;
    server.on("GET", CHART_PATH, FakeResponse::file(YAHOO_DATA + "chart_1d_1m_spy.json"));
    auto client = browser_client().value();
    auto document = fetch_yahoo_chart(client, "SPY", "1d", "1m", server.base_url());
    ASSERT_TRUE(document) << describe_data_error(document.error());
    EXPECT_EQ(*document, nlohmann::json::parse(read_fixture(YAHOO_DATA + "chart_1d_1m_spy.json")));

    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v8/finance/chart/SPY?range=1d&interval=1m&includePrePost=false");
    EXPECT_EQ(request.header_count("User-Agent"), 1u);
    EXPECT_EQ(request.header("User-Agent"), std::string(BROWSER_USER_AGENT));
    EXPECT_TRUE(request.body.empty());
}

TEST(YahooChart, SymbolCannotChangeThePathOrQuery)
{
    FakeServer server;
    auto client = yahoo_client();
    (void)fetch_yahoo_chart(client, "../x?range=max#", "1d", "1m", server.base_url());
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v8/finance/chart/..%2Fx%3Frange%3Dmax%23?range=1d&interval=1m&includePrePost=false");
    EXPECT_EQ(request.path, "/v8/finance/chart/../x?range=max#");
}

TEST(YahooChart, FaultMatrix)
{
    FakeServer server;
    std::string const good = read_fixture(YAHOO_DATA + "daily_5d_spy.json");
    auto stall_headers = FakeResponse::text(good, 200, "application/json");
    stall_headers.delay_before_headers = 3s;
    auto stall_body = FakeResponse::text(good, 200, "application/json");
    stall_body.stall_mid_body = 3s;
    auto cut = FakeResponse::text(good, 200, "application/json");
    cut.close_after_bytes = 40;

    struct Case {
        char const* name;
        FakeResponse answer;
        DataError::Kind kind;
        char const* text; // exact display text, or empty to check only the kind
    };
    std::vector<Case> const cases = {
        { "404 with a chart error body", FakeResponse::file(YAHOO_DATA + "not_found_spy.json", 404), DataError::Kind::Http,
            "HTTP 404" },
        { "400", FakeResponse::status_only(400), DataError::Kind::Http, "HTTP 400" },
        { "429", FakeResponse::text("Too Many Requests", 429), DataError::Kind::Http, "HTTP 429" },
        { "500", FakeResponse::status_only(500), DataError::Kind::Http, "HTTP 500" },
        { "503", FakeResponse::text("<html>down</html>", 503, "text/html"), DataError::Kind::Http, "HTTP 503" },
        { "time-out before headers", stall_headers, DataError::Kind::Network, "" },
        { "time-out mid-body", stall_body, DataError::Kind::Parse, "" },
        { "closed mid-body", cut, DataError::Kind::Parse, "" },
        { "not JSON", FakeResponse::text("<html>hi</html>", 200, "text/html"), DataError::Kind::Parse, "" },
        { "truncated JSON", FakeResponse::text(good.substr(0, 60)), DataError::Kind::Parse, "" },
        { "chart error on 200", FakeResponse::file(YAHOO_DATA + "not_found_spy.json"), DataError::Kind::Other,
            "No data found, symbol may be delisted" },
        { "chart error without description", FakeResponse::json({ { "chart", { { "error", { { "code", "x" } } } } } }),
            DataError::Kind::Other, "chart error" },
        { "chart error with a number description",
            FakeResponse::json({ { "chart", { { "error", { { "description", 5 } } } } } }), DataError::Kind::Other,
            "chart error" },
    };
    auto client = yahoo_client();
    for (auto const& c : cases) {
        server.on("GET", CHART_PATH, c.answer);
        for (int daily_call = 0; daily_call < 2; ++daily_call) {
            auto error = daily_call ? fetch_yahoo_daily_closes(client, "SPY", yahoo_day(13), server.base_url()).error()
                                    : fetch_yahoo_chart(client, "SPY", "5d", "1d", server.base_url()).error();
            EXPECT_EQ(error.kind, c.kind) << c.name << ": " << describe_data_error(error);
            if (*c.text) {
                EXPECT_EQ(describe_data_error(error), c.text) << c.name;
            }
            if (c.kind == DataError::Kind::Network) {
                EXPECT_TRUE(describe_data_error(error).starts_with("network: ")) << c.name;
            }
        }
    }

    // An empty description is still the description.
    server.on("GET", CHART_PATH, FakeResponse::json({ { "chart", { { "error", { { "description", "" } } } } } }));
    EXPECT_EQ(fetch_yahoo_chart(client, "SPY", "5d", "1d", server.base_url()).error(), DataError::other(""));
}

TEST(YahooChart, DocumentsWithoutASeriesPassTheChartCheck)
{
    FakeServer server;
    auto client = yahoo_client();
    for (auto const& document : { nlohmann::json({ { "chart", { { "error", nullptr }, { "result", nullptr } } } }),
             nlohmann::json({ { "other", 1 } }), nlohmann::json({ { "chart", "text" } }), nlohmann::json::array() }) {
        server.on("GET", CHART_PATH, FakeResponse::json(document));
        auto got = fetch_yahoo_chart(client, "SPY", "5d", "1d", server.base_url());
        ASSERT_TRUE(got) << document;
        EXPECT_EQ(*got, document);
        EXPECT_EQ(fetch_yahoo_daily_closes(client, "SPY", yahoo_day(13), server.base_url()).error(), DataError::no_data())
            << document;
    }
}

TEST(YahooDailyCloses, FetchesFiveDailyBars)
{
    FakeServer server;
    server.on("GET", CHART_PATH, FakeResponse::file(YAHOO_DATA + "daily_5d_spy.json"));
    auto client = yahoo_client();
    auto close = fetch_yahoo_daily_closes(client, "SPY", yahoo_day(13), server.base_url());
    ASSERT_TRUE(close) << describe_data_error(close.error());
    EXPECT_EQ(*close, 603.04); // Thursday's, though Friday's bar is there
    EXPECT_EQ(server.requests().at(0).query, "range=5d&interval=1d&includePrePost=false");
}

TEST(YahooDailyCloses, PreviousCloseRules)
{
    // Monday 9th to Friday 13th March 2026, 13:30 UTC each.
    nlohmann::json const week = { 1773063000, 1773149400, 1773235800, 1773322200, 1773408600 };
    struct Case {
        char const* name;
        nlohmann::json document;
        Date date;
        DataResult<double> expected;
    };
    Case const cases[] = {
        { "last bar before the date", daily(week, { 1.0, 2.0, 3.0, 4.0, 5.0 }), yahoo_day(13), 4.0 },
        { "a null close is skipped", daily(week, { 1.0, 2.0, 3.0, nullptr, 5.0 }), yahoo_day(13), 3.0 },
        { "integer closes count", daily(week, { 1, 2, 3, 4, 5 }), yahoo_day(11), 2.0 },
        { "nothing before the date", daily(week, { 1.0, 2.0, 3.0, 4.0, 5.0 }), yahoo_day(9), fail(DataError::no_data()) },
        // 03:30 UTC on the 10th is still the 9th in New York (daylight time began on the 8th).
        { "New York date, not UTC", daily({ 1773113400 }, { 7.5 }), yahoo_day(10), 7.5 },
        { "extra timestamps ignored", daily(week, { 1.0, 2.0 }), yahoo_day(13), 2.0 },
        { "fractional timestamp skipped", daily({ 1773063000, 1773149400.5 }, { 1.0, 2.0 }), yahoo_day(13), 1.0 },
        { "exponent timestamp skipped", daily({ 1773063000, 1.7731494e9 }, { 1.0, 2.0 }), yahoo_day(13), 1.0 },
        { "string close skipped", daily(week, { 1.0, "2.0" }), yahoo_day(13), 1.0 },
        { "timestamps not an array", daily("x", { 1.0 }), yahoo_day(13), fail(DataError::no_data()) },
        { "closes not an array", daily(week, nullptr), yahoo_day(13), fail(DataError::no_data()) },
        { "empty result", { { "chart", { { "result", nlohmann::json::array() } } } }, yahoo_day(13),
            fail(DataError::no_data()) },
        { "empty quote", { { "chart", { { "result", { { { "timestamp", week }, { "indicators", { { "quote", nlohmann::json::array() } } } } } } } } },
            yahoo_day(13), fail(DataError::no_data()) },
        { "bad epoch", daily({ 1773063000, 99999999999999 }, { 1.0, 2.0 }), yahoo_day(13),
            fail(DataError::parse("bad epoch 99999999999999")) },
        { "bad epoch behind a null close is skipped", daily({ 99999999999999 }, { nullptr }), yahoo_day(13),
            fail(DataError::no_data()) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(previous_close_from_chart(c.document, c.date), c.expected) << c.name;
}
