/*
 * Tests the scan's price fetching: one-minute bars per ticker from Schwab, with a per-ticker
 * fallback to Yahoo; Yahoo-only fetching when there is no Schwab client; parsing of Schwab candles
 * and Yahoo charts; and the previous-close table. The fixture runs two fake HTTP servers, one for
 * Schwab's token and price-history paths and one for Yahoo chart paths. Each server first looks up
 * a per-symbol override map under a shared mutex and otherwise serves a default answer. The
 * defaults make the source visible in a row: Schwab's candles end at close 102, Yahoo's minute
 * chart at 202, and Yahoo's daily chart gives a previous close of 50. Tests fill the override maps
 * or replace a handler, call fetch with the clock pinned to NOW, then check the rows, the fallback
 * counts and the requests each server recorded.
 */
#include <halvorn/app/scan/prices.h>
#include <halvorn/core/tickers.h>
#include <halvorn/testkit/fake_server.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

namespace halvorn {
namespace {

using testkit::FakeResponse;
using testkit::FakeServer;
using testkit::RecordedRequest;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Every test treats this date as the current session. The seconds constants below are the matching
// Unix times; they are used both to stamp served bars and to check the request window.
Date const TODAY = date::year { 2025 } / 3 / 10; // a Monday, daylight time
std::int64_t const TODAY_MIDNIGHT_S = 1741579200;
std::int64_t const TODAY_OPEN_S = 1741613400;     // 09:30
// Candles stamped here belong to the previous session, so the code under test must treat them as
// not today and fall back to Yahoo.
std::int64_t const FRIDAY_1558_S = 1741381080;    // the session before
// The clock handed to every fetch, so that "today" and the current session do not depend on when
// the tests run.
NyDateTime const NOW = *ny_from_local(TODAY, 10, 15);

// Returns the value of the first '&'-separated pair that begins with "key=", or an empty string if
// there is none; values are not percent-decoded. Example: query "a=1&symbol=SPY" with key "symbol"
// skips "a=1", moves start to 4 and returns "SPY".
std::string query_value(std::string_view query, std::string_view key)
{
    std::string const prefix = std::string(key) + "=";
    std::size_t start = 0;
    // Using <= lets an empty last segment after a trailing '&' still be examined. After the final
    // pair, start moves past size() and the loop ends.
    while (start <= query.size()) {
        // When find finds no '&' it returns npos, and the min clamps that to the end of the query,
        // so the final pair is read whole.
        auto const end = std::min(query.find('&', start), query.size());
        auto const pair = query.substr(start, end - start);
        if (pair.starts_with(prefix))
            return std::string(pair.substr(prefix.size()));
        start = end + 1;
    }
    return {};
}

// A price-history answer with one-minute candles from `first_s`, closes `close`, `close` + 1, ...
Json price_history(std::string const& symbol, std::int64_t first_s, double close, int count = 3)
{
    // Candle times are epoch milliseconds, one minute apart, as Schwab's datetime field carries
    // them. With close 100 and count 3 the closes are 100, 101 and 102, so a row built from this
    // answer has current 102.
    Json candles = Json::array();
    for (int i = 0; i < count; ++i) {
        double const c = close + i;
        candles.push_back({ { "open", c - 0.5 }, { "high", c + 0.5 }, { "low", c - 1 }, { "close", c },
            { "volume", 1000 + i }, { "datetime", (first_s + 60 * i) * 1000 } });
    }
    // "empty" is true only when no candles were asked for, so a test can serve a well-formed
    // answer that holds no bars.
    return { { "candles", candles }, { "symbol", symbol }, { "empty", count == 0 } };
}

// A one-minute Yahoo chart from 09:30 today with closes `close`, `close` + 1, ...
Json yahoo_chart(std::string const& symbol, double close, int count = 3)
{
    // Yahoo uses parallel arrays, one per field, indexed by bar, with timestamps in seconds rather
    // than milliseconds. The default close of 200 with three bars gives a current of 202, which
    // tells Yahoo-served rows apart from Schwab's 102.
    Json stamps = Json::array(), opens = Json::array(), highs = Json::array(), lows = Json::array(),
         closes = Json::array(), volumes = Json::array();
    for (int i = 0; i < count; ++i) {
        double const c = close + i;
        stamps.push_back(TODAY_OPEN_S + 60 * i);
        opens.push_back(c - 0.5);
        highs.push_back(c + 0.5);
        lows.push_back(c - 1);
        closes.push_back(c);
        volumes.push_back(5000);
    }
    return { { "chart",
        { { "result",
              { { { "meta", { { "symbol", symbol }, { "dataGranularity", "1m" }, { "range", "1d" } } },
                  { "timestamp", stamps },
                  { "indicators",
                      { { "quote",
                          { { { "open", opens }, { "high", highs }, { "low", lows }, { "close", closes },
                              { "volume", volumes } } } } } } } } },
            { "error", nullptr } } } };
}

// A five-day daily chart whose last bar before today closes at `close`.
Json yahoo_daily(double close)
{
    // Three daily bars: two before today and one stamped at today's open. Tests expect a previous
    // close equal to `close` (50 by default), the last bar before TODAY. Reading the last bar
    // instead would give close + 5 and fail those tests.
    Json stamps = { FRIDAY_1558_S - 86400, FRIDAY_1558_S, TODAY_OPEN_S };
    Json closes = { close - 1, close, close + 5 };
    return { { "chart",
        { { "result", { { { "timestamp", stamps }, { "indicators", { { "quote", { { { "close", closes } } } } } } } } },
            { "error", nullptr } } } };
}

// The only token the fake issues, so every Schwab request is expected to carry "Bearer tok-1".
Json token_answer(std::string const& token)
{
    return { { "access_token", token }, { "token_type", "Bearer" }, { "expires_in", 1800 }, { "scope", "api" } };
}

// The fake server is destroyed when this returns. The one test that uses this URL expects a
// "network: " error from it.
std::string closed_base_url()
{
    FakeServer gone;
    return gone.base_url();
}

// Fixture shared by the TEST_F cases. Each test gets fresh servers and empty override maps, so one
// test's answers do not leak into the next.
class ScanPricesTest : public ::testing::Test {
protected:
    ScanPricesTest()
    {
        // A fixed token answer: all clients made through schwab_client get the same token,
        // whatever refresh token they send.
        schwab_server.on("POST", "/v1/oauth/token", FakeResponse::json(token_answer("tok-1")));
        // Handlers run while other requests are in flight (one test measures up to six at once),
        // so the override map is read under answers_mutex.
        schwab_server.on("GET", "/marketdata/v1/pricehistory", [this](RecordedRequest const& request) {
            auto const symbol = query_value(request.query, "symbol");
            std::lock_guard lock(answers_mutex);
            if (auto const found = schwab_answers.find(symbol); found != schwab_answers.end())
                return found->second;
            // Default answer: three candles from today's open, ending at close 102.
            return FakeResponse::json(price_history(symbol, TODAY_OPEN_S, 100.0));
        });
        // Catches every path on the Yahoo fake. Anything that is not a chart request gets a 404,
        // so a wrong path shows up as an error row.
        yahoo_server.otherwise([this](RecordedRequest const& request) {
            std::string const prefix = "/v8/finance/chart/";
            if (!request.path.starts_with(prefix))
                return FakeResponse::status_only(404);
            auto const symbol = request.path.substr(prefix.size());
            std::lock_guard lock(answers_mutex);
            if (auto const found = yahoo_answers.find(symbol); found != yahoo_answers.end())
                return found->second;
            // Previous-close lookups ask for interval=1d (one test checks the query
            // "range=5d&interval=1d"), so they get the daily chart with 50. Minute-bar requests
            // get the chart ending at 202.
            if (query_value(request.query, "interval") == "1d")
                return FakeResponse::json(yahoo_daily(50.0));
            return FakeResponse::json(yahoo_chart(symbol, 200.0));
        });
    }

    // The fields are Yahoo's base URL, Schwab's market-data base and the token URL. Both Schwab
    // URLs point at the same fake server.
    ScanEndpoints endpoints() const
    {
        return { yahoo_server.base_url(), schwab_server.url("/marketdata/v1"), schwab_server.url("/v1/oauth/token") };
    }
    SchwabClientHandle schwab_client()
    {
        SchwabClientOptions options;
        options.token_url = schwab_server.url("/v1/oauth/token");
        // The refresh token "rt-1" is the value the token request body is expected to carry.
        return create_schwab_client("app-id", "app-secret", "rt-1", options).value();
    }
    // The same client the scan builds for itself; endpoints() points it at the fake.
    YahooClientHandle yahoo_client() { return build_scan_yahoo_client().value(); }

    MinuteBarsResult fetch(std::vector<std::string> const& tickers, SchwabClientHandle const& schwab)
    {
        // Every fetch in the fixture uses the pinned clock, the fake endpoints and a fresh Yahoo
        // client. Only the ticker list and the Schwab client vary.
        return fetch_schwab_minute_bars(runtime, tickers, [] { return NOW; }, schwab, yahoo_client(), endpoints());
    }
    // Strips the chart path prefix from each recorded request and sorts the symbols, because
    // parallel workers reach the server in no fixed order.
    std::vector<std::string> yahoo_symbols() const
    {
        std::vector<std::string> symbols;
        for (auto const& request : yahoo_server.requests())
            symbols.push_back(request.path.substr(std::string("/v8/finance/chart/").size()));
        std::sort(symbols.begin(), symbols.end());
        return symbols;
    }

    FakeServer schwab_server;
    FakeServer yahoo_server;
    std::mutex answers_mutex;
    // Per-symbol overrides. A symbol that is not in the map gets the handler's default answer.
    std::map<std::string, FakeResponse> schwab_answers;
    std::map<std::string, FakeResponse> yahoo_answers;
    // Shared by every fetch and refresh within a test.
    Runtime runtime { 2 };
};

// Keeps row order, so tests can check that the rows follow the input list whatever order the
// answers arrived in.
std::vector<std::string> tickers_of(std::vector<ScanRow> const& rows)
{
    std::vector<std::string> tickers;
    for (auto const& row : rows)
        tickers.push_back(row.ticker);
    return tickers;
}

// Without a client the kind is Yahoo whatever the fallback count is. With a client it is Schwab
// only when nothing fell back, and SchwabWithFallback from one fallback up.
TEST(ScanPrices, DataSourceKindFollowsClientAndFallbacks)
{
    EXPECT_EQ(data_source_kind(false, 0), DataSourceKind::Yahoo);
    EXPECT_EQ(data_source_kind(false, 4), DataSourceKind::Yahoo);
    EXPECT_EQ(data_source_kind(true, 0), DataSourceKind::Schwab);
    EXPECT_EQ(data_source_kind(true, 1), DataSourceKind::SchwabWithFallback);
    // The exact list, order included, is pinned here so that a change to it shows up.
    EXPECT_EQ(sector_extra_list(), (std::vector<std::string> { "XLK", "XLC", "XLU", "XLB", "XLRE" }));
}

// Pins the scan's Yahoo client settings: the browser user agent, a 10 s connect timeout and a 25 s
// overall timeout.
TEST(ScanPrices, YahooClientLooksLikeABrowser)
{
    auto const client = build_scan_yahoo_client();
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ((*client)->config().user_agent, std::string(BROWSER_USER_AGENT));
    EXPECT_EQ((*client)->config().connect_timeout, std::chrono::milliseconds(10s));
    EXPECT_EQ((*client)->config().timeout, std::chrono::milliseconds(25s));
}

// Every ticker gets the default Schwab answer, so each row's current is the last candle's close
// (102), and Yahoo is never asked.
TEST_F(ScanPricesTest, SchwabServesEveryTickerWithTodaysBars)
{
    auto const result = fetch({ "QQQ", "SPY", "IWM" }, schwab_client());
    EXPECT_EQ(result.fallback_count, 0u);
    EXPECT_EQ(data_source_kind(true, result.fallback_count), DataSourceKind::Schwab);
    EXPECT_EQ(tickers_of(result.rows), (std::vector<std::string> { "QQQ", "SPY", "IWM" }));
    for (auto const& row : result.rows) {
        EXPECT_EQ(row.error, std::nullopt);
        EXPECT_EQ(row.current, 102.0);
    }
    EXPECT_EQ(yahoo_server.request_count(), 0u);

    auto const history = schwab_server.requests_to("/marketdata/v1/pricehistory");
    ASSERT_EQ(history.size(), 3u);
    // The request window runs from TODAY's midnight to 86399 seconds later, the last second of
    // that day, both in milliseconds. Extended hours are off and the frequency is one-minute.
    EXPECT_EQ(history[0].query,
        fmt::format("symbol=QQQ&periodType=day&frequencyType=minute&frequency=1&needExtendedHoursData=false"
                    "&startDate={}&endDate={}",
            TODAY_MIDNIGHT_S * 1000, (TODAY_MIDNIGHT_S + 86399) * 1000));
    EXPECT_EQ(history[0].header("Authorization"), "Bearer tok-1");
}

// Three different failures: an HTTP 500, bars only from the previous session, and an answer with
// no candles. Each of these tickers alone is refetched from Yahoo (current 202), while the other
// four keep Schwab's 102, giving a fallback count of 3.
TEST_F(ScanPricesTest, FailingTickersFallBackToYahooOneByOne)
{
    schwab_answers["QQQ"] = FakeResponse::status_only(500);
    schwab_answers["IWM"] = FakeResponse::json(price_history("IWM", FRIDAY_1558_S, 100.0)); // not today
    schwab_answers["AMD"] = FakeResponse::json(price_history("AMD", TODAY_OPEN_S, 100.0, 0)); // no candles
    auto const result = fetch({ "QQQ", "SPY", "IWM", "SOXX", "SMH", "AMD", "NVDA" }, schwab_client());

    EXPECT_EQ(result.fallback_count, 3u);
    EXPECT_EQ(data_source_kind(true, result.fallback_count), DataSourceKind::SchwabWithFallback);
    EXPECT_EQ(yahoo_symbols(), (std::vector<std::string> { "AMD", "IWM", "QQQ" }));
    // Schwab's rows are ready first; the order is still the list's.
    EXPECT_EQ(tickers_of(result.rows), (std::vector<std::string> { "QQQ", "SPY", "IWM", "SOXX", "SMH", "AMD", "NVDA" }));
    std::map<std::string, double> const expected { { "QQQ", 202.0 }, { "SPY", 102.0 }, { "IWM", 202.0 },
        { "SOXX", 102.0 }, { "SMH", 102.0 }, { "AMD", 202.0 }, { "NVDA", 102.0 } };
    for (auto const& row : result.rows)
        EXPECT_EQ(row.current, expected.at(row.ticker)) << row.ticker;
    // Minute fallbacks ask Yahoo for one day of one-minute bars without pre- or post-market data.
    EXPECT_EQ(yahoo_server.requests().at(0).query, "range=1d&interval=1m&includePrePost=false");
}

TEST_F(ScanPricesTest, BeforeTheOpenTheWholeUniverseFallsBack)
{
    // This replaces the fixture's handler: every candle is stamped on the previous session, so
    // each ticker in the universe fails the today check. Each still makes exactly one Schwab
    // request and one Yahoo request, 25 of each.
    schwab_server.on("GET", "/marketdata/v1/pricehistory", [](RecordedRequest const& request) {
        return FakeResponse::json(price_history(query_value(request.query, "symbol"), FRIDAY_1558_S, 100.0));
    });
    auto const result = fetch(scan_universe(), schwab_client());
    EXPECT_EQ(result.fallback_count, 25u);
    EXPECT_EQ(data_source_kind(true, result.fallback_count), DataSourceKind::SchwabWithFallback);
    EXPECT_EQ(tickers_of(result.rows), scan_universe());
    EXPECT_EQ(yahoo_server.request_count(), 25u);
    EXPECT_EQ(schwab_server.requests_to("/marketdata/v1/pricehistory").size(), 25u);
}

// Without a Schwab client the whole universe goes to Yahoo. The handler tracks how many requests
// overlap to show that at most six run at once, and it delays the answers so they finish out of
// list order while the rows stay in list order.
TEST_F(ScanPricesTest, WithoutSchwabYahooServesAllSixAtATime)
{
    std::atomic<int> in_flight = 0;
    std::atomic<int> most = 0;
    yahoo_server.otherwise([&](RecordedRequest const& request) {
        // The handler records the overlap count at its own entry and decrements it before
        // answering, so `most` ends up as the highest number of requests inside the handler at
        // once.
        int const now_in = ++in_flight;
        // On failure compare_exchange_weak reloads `seen`, and the loop stops once `most` is
        // already at least now_in. Example: `most` is 3 and now_in is 5, so it tries to store 5;
        // if another thread stored 6 first, seen becomes 6 and the loop ends.
        for (int seen = most.load(); seen < now_in && !most.compare_exchange_weak(seen, now_in);) { }
        auto const symbol = request.path.substr(std::string("/v8/finance/chart/").size());
        // The list's first tickers answer last.
        auto const universe = scan_universe();
        auto const position = std::find(universe.begin(), universe.end(), symbol) - universe.begin();
        // Within each group of six, position 0 sleeps 30 ms and position 5 sleeps 5 ms, then
        // position 6 is back to 30 ms. The first tickers of a group therefore answer last.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - position % 6)));
        --in_flight;
        return FakeResponse::json(yahoo_chart(symbol, 200.0));
    });
    auto const result = fetch(scan_universe(), nullptr);
    EXPECT_EQ(result.fallback_count, 0u);
    EXPECT_EQ(data_source_kind(false, result.fallback_count), DataSourceKind::Yahoo);
    EXPECT_EQ(tickers_of(result.rows), scan_universe());
    EXPECT_EQ(yahoo_server.request_count(), 25u);
    EXPECT_LE(most.load(), 6);
    EXPECT_EQ(schwab_server.request_count(), 0u);
}

// Maps Yahoo failures to row errors. A 500 gives "HTTP 500". A missing volume array gives "No
// data". A 404 gives "HTTP 404" even with an error body, so the status takes priority over the
// description. A 200 carrying chart.error gives its description. A missing timestamp array parses
// to zero bars, and the row builder reports that itself.
TEST_F(ScanPricesTest, YahooFailuresBecomeErrorRows)
{
    Json no_volume = yahoo_chart("SPY", 200.0);
    no_volume["chart"]["result"][0]["indicators"]["quote"][0].erase("volume");
    Json no_timestamps = yahoo_chart("SOXX", 200.0);
    no_timestamps["chart"]["result"][0].erase("timestamp");
    yahoo_answers["QQQ"] = FakeResponse::status_only(500);
    yahoo_answers["SPY"] = FakeResponse::json(no_volume);
    yahoo_answers["IWM"] = FakeResponse::json(
        { { "chart", { { "result", nullptr }, { "error", { { "code", "Not Found" }, { "description", "No data found, symbol may be delisted" } } } } } },
        404);
    yahoo_answers["SMH"] = FakeResponse::json(
        { { "chart", { { "result", nullptr }, { "error", { { "code", "Not Found" }, { "description", "No data found, symbol may be delisted" } } } } } });
    yahoo_answers["SOXX"] = FakeResponse::json(no_timestamps);

    auto const result = fetch({ "QQQ", "SPY", "IWM", "SOXX", "SMH" }, nullptr);
    std::map<std::string, std::optional<std::string>> errors;
    for (auto const& row : result.rows)
        errors[row.ticker] = row.error;
    EXPECT_EQ(errors["QQQ"], "HTTP 500");
    EXPECT_EQ(errors["SPY"], "No data");
    EXPECT_EQ(errors["IWM"], "HTTP 404");
    EXPECT_EQ(errors["SMH"], "No data found, symbol may be delisted");
    EXPECT_EQ(errors["SOXX"], "No data"); // no bars at all: the row builder's own text
    EXPECT_EQ(tickers_of(result.rows), (std::vector<std::string> { "QQQ", "SPY", "IWM", "SOXX", "SMH" }));

    // A base URL with nothing behind it must give a short transport error: prefixed "network: "
    // and at most 60 characters.
    ScanEndpoints unreachable = endpoints();
    unreachable.yahoo_base = closed_base_url();
    auto const cut = fetch_schwab_minute_bars(runtime, { "XLK" }, [] { return NOW; }, nullptr, yahoo_client(), unreachable);
    ASSERT_EQ(cut.rows.size(), 1u);
    ASSERT_TRUE(cut.rows[0].error);
    EXPECT_TRUE(cut.rows[0].error->starts_with("network: ")) << *cut.rows[0].error;
    EXPECT_LE(cut.rows[0].error->size(), 60u);
}

TEST_F(ScanPricesTest, AFailedTaskLosesOnlyItsRow)
{
    // Wraps the real fetchers so that one ticker throws instead of returning an error result.
    YahooFetchers fetchers = yahoo_fetchers(yahoo_client(), endpoints());
    auto real = fetchers.minute_bars;
    fetchers.minute_bars = [real](std::string const& ticker) -> DataResult<std::vector<Bar>> {
        if (ticker == "SPY")
            throw std::runtime_error("boom");
        return real(ticker);
    };
    testing::internal::CaptureStderr();
    auto const result
        = fetch_schwab_minute_bars(runtime, { "QQQ", "SPY", "IWM" }, [] { return NOW; }, nullptr, fetchers, endpoints());
    auto const log = testing::internal::GetCapturedStderr();
    // The throwing task's row is dropped rather than turned into an error row, the others survive,
    // and a single line naming the exception goes to stderr.
    EXPECT_EQ(tickers_of(result.rows), (std::vector<std::string> { "QQQ", "IWM" }));
    EXPECT_EQ(log, "scheduler: join error: internal error: boom\n");

    // The same check for previous closes: the ticker that throws is left out of the table and
    // logged, and the other 24 entries are filled with 1.5.
    fetchers.prev_close = [](std::string const& ticker, Date) -> std::optional<double> {
        if (ticker == "NVDA")
            throw std::runtime_error("bang");
        return 1.5;
    };
    PrevCloseTable table;
    testing::internal::CaptureStderr();
    // With no Schwab client every previous close comes from the fetchers' prev_close.
    refresh_prev_closes(table, runtime, nullptr, fetchers, TODAY, endpoints());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "scheduler: prev-close join error: internal error: bang\n");
    EXPECT_EQ(table.entries.size(), 24u);
    EXPECT_TRUE(std::none_of(table.entries.begin(), table.entries.end(), [](auto const& e) { return e.ticker == "NVDA"; }));
}

// One candle as served and the bar it should become. An empty `bar` means the parser must skip the
// candle rather than fail.
struct CandleCase {
    std::string name;
    Json candle;
    std::optional<Bar> bar; // nothing: the candle is skipped
};

// Candle rules as pinned below. A numeric close and an integer datetime are required. A missing or
// null open, high or low takes the close, and a missing volume counts 0. A zero, negative or
// infinite price skips the candle, while a large high is kept, so there is no spike filter. A
// float datetime, a datetime above the signed 64-bit range, or a non-object entry is also skipped.
TEST(ScanPricesParsing, SchwabCandles)
{
    std::int64_t const ms = TODAY_OPEN_S * 1000;
    NyDateTime const open_time = ny_from_unix_seconds(TODAY_OPEN_S);
    std::vector<CandleCase> const cases {
        { "complete", { { "open", 1 }, { "high", 4 }, { "low", 0.5 }, { "close", 2.5 }, { "volume", 7 }, { "datetime", ms } },
            Bar { open_time, 1, 4, 0.5, 2.5, 7 } },
        { "missing close", { { "open", 1 }, { "high", 4 }, { "low", 0.5 }, { "volume", 7 }, { "datetime", ms } }, std::nullopt },
        { "text close", { { "close", "2.5" }, { "datetime", ms } }, std::nullopt },
        { "float datetime", { { "close", 2.5 }, { "datetime", static_cast<double>(ms) } }, std::nullopt },
        { "datetime past the signed range", { { "close", 2.5 }, { "datetime", std::uint64_t { 1 } << 63 } }, std::nullopt },
        { "missing open, high, low and volume", { { "close", 2.5 }, { "datetime", ms } }, Bar { open_time, 2.5, 2.5, 2.5, 2.5, 0 } },
        { "null low", { { "open", 1 }, { "high", 4 }, { "low", nullptr }, { "close", 2.5 }, { "datetime", ms } },
            Bar { open_time, 1, 4, 2.5, 2.5, 0 } },
        { "not an object", Json::array({ 1, 2 }), std::nullopt },
        { "zero close", { { "open", 1 }, { "high", 4 }, { "low", 0.5 }, { "close", 0 }, { "datetime", ms } }, std::nullopt },
        { "negative low", { { "open", 1 }, { "high", 4 }, { "low", -0.5 }, { "close", 2.5 }, { "datetime", ms } },
            std::nullopt },
        { "infinite high", { { "open", 1 }, { "high", std::numeric_limits<double>::infinity() }, { "low", 0.5 },
                               { "close", 2.5 }, { "datetime", ms } },
            std::nullopt },
        { "negative close with nothing else", { { "close", -2.5 }, { "datetime", ms } }, std::nullopt },
        { "a spike stays", { { "open", 1 }, { "high", 4000 }, { "low", 0.5 }, { "close", 2.5 }, { "datetime", ms } },
            Bar { open_time, 1, 4000, 0.5, 2.5, 0 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each candle is wrapped alone in its own answer, so the expected count is 1 or 0.
        auto const bars = schwab_bars_from_price_history({ { "candles", { c.candle } } });
        ASSERT_TRUE(bars);
        ASSERT_EQ(bars->size(), c.bar ? 1u : 0u);
        if (!c.bar)
            continue;
        auto const& bar = bars->front();
        EXPECT_EQ(bar.time, c.bar->time);
        EXPECT_EQ(std::vector<double>({ bar.open, bar.high, bar.low, bar.close, bar.volume }),
            std::vector<double>({ c.bar->open, c.bar->high, c.bar->low, c.bar->close, c.bar->volume }));
    }

    // An answer without a candles key is an empty success, and so is one whose only candle has no
    // datetime.
    EXPECT_EQ(schwab_bars_from_price_history({ { "empty", true } }).value().size(), 0u);
    EXPECT_EQ(schwab_bars_from_price_history({ { "candles", { { "close", 1 } } } }).value().size(), 0u);
    // A datetime that is a valid signed integer but cannot become a time fails the whole parse
    // with this message, unlike the skipped cases above.
    auto const far = schwab_bars_from_price_history(
        { { "candles", { { { "close", 1 }, { "datetime", std::int64_t { 9'000'000'000'000'000 } } } } } });
    ASSERT_FALSE(far);
    EXPECT_EQ(describe_data_error(far.error()), "bad candle datetime 9000000000000000");

    // Candles served out of order come back sorted by time.
    auto const sorted = schwab_bars_from_price_history({ { "candles",
        Json::array({ { { "close", 3 }, { "datetime", ms + 120000 } }, { { "close", 1 }, { "datetime", ms } },
            { { "close", 2 }, { "datetime", ms + 60000 } } }) } });
    ASSERT_TRUE(sorted);
    ASSERT_EQ(sorted->size(), 3u);
    EXPECT_EQ((std::vector<double> { (*sorted)[0].close, (*sorted)[1].close, (*sorted)[2].close }),
        (std::vector<double> { 1, 2, 3 }));
}

// `closes` is either the expected closes of the bars read or the error the whole parse should
// return.
struct ChartCase {
    std::string name;
    std::function<void(Json& series)> change;
    DataResult<std::vector<double>> closes; // of the bars read
};

// Starting from a chart with closes 7, 8 and 9, a bad value at one index drops that index only.
// That covers a null, zero, negative or infinite price, an index past the end of a short array,
// and a float timestamp. A null volume counts 0. No timestamps or a non-object result gives an
// empty success, while a missing volume array, quote or indicators fails with no_data.
TEST(ScanPricesParsing, YahooCharts)
{
    auto quote = [](Json& series) -> Json& { return series["indicators"]["quote"][0]; };
    std::vector<ChartCase> const cases {
        { "as served", [](Json&) {}, std::vector<double> { 7, 8, 9 } },
        { "null low drops its index", [&](Json& s) { quote(s)["low"][1] = nullptr; }, std::vector<double> { 7, 9 } },
        { "null close drops its index", [&](Json& s) { quote(s)["close"][0] = nullptr; }, std::vector<double> { 8, 9 } },
        { "short open array", [&](Json& s) { quote(s)["open"].erase(2); }, std::vector<double> { 7, 8 } },
        { "float timestamp", [](Json& s) { s["timestamp"][0] = 1741613400.0; }, std::vector<double> { 8, 9 } },
        { "null volume counts 0", [&](Json& s) { quote(s)["volume"][0] = nullptr; }, std::vector<double> { 7, 8, 9 } },
        { "zero open drops its index", [&](Json& s) { quote(s)["open"][0] = 0; }, std::vector<double> { 8, 9 } },
        { "negative close drops its index", [&](Json& s) { quote(s)["close"][1] = -8; }, std::vector<double> { 7, 9 } },
        { "negative low drops its index", [&](Json& s) { quote(s)["low"][2] = -1; }, std::vector<double> { 7, 8 } },
        { "infinite high drops its index",
            [&](Json& s) { quote(s)["high"][1] = std::numeric_limits<double>::infinity(); }, std::vector<double> { 7, 9 } },
        { "a spike stays", [&](Json& s) { quote(s)["high"][1] = 9000; }, std::vector<double> { 7, 8, 9 } },
        { "an impossible bar with a bad epoch is dropped, not an error",
            [&](Json& s) {
                // Both edits are on the same index. Because a bar with an impossible price is
                // dropped before its epoch is converted, the bad epoch never raises the parse
                // error seen in the last case.
                quote(s)["close"][2] = 0;
                s["timestamp"][2] = std::int64_t { 9'300'000'000 };
            },
            std::vector<double> { 7, 8 } },
        { "no timestamp array", [](Json& s) { s.erase("timestamp"); }, std::vector<double> {} },
        { "timestamp not an array", [](Json& s) { s["timestamp"] = 5; }, std::vector<double> {} },
        { "result not an object", [](Json& s) { s = Json::array(); }, std::vector<double> {} },
        { "no volume array", [&](Json& s) { quote(s).erase("volume"); }, fail(DataError::no_data()) },
        { "volume not an array", [&](Json& s) { quote(s)["volume"] = 3; }, fail(DataError::no_data()) },
        { "no quote", [](Json& s) { s["indicators"]["quote"] = Json::array(); }, fail(DataError::no_data()) },
        { "no indicators", [](Json& s) { s.erase("indicators"); }, fail(DataError::no_data()) },
        { "epoch out of range", [](Json& s) { s["timestamp"][2] = std::int64_t { 9'300'000'000 }; },
            fail(DataError::parse("bad epoch 9300000000")) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Json document = yahoo_chart("SPY", 7.0);
        // Each change edits the first result object of a fresh chart.
        c.change(document["chart"]["result"][0]);
        auto const bars = yahoo_minute_bars_from_chart(document);
        ASSERT_EQ(bars.has_value(), c.closes.has_value());
        if (!bars) {
            EXPECT_EQ(bars.error(), c.closes.error());
            continue;
        }
        std::vector<double> closes;
        for (auto const& bar : *bars)
            closes.push_back(bar.close);
        EXPECT_EQ(closes, *c.closes);
        if (c.name == "null volume counts 0") {
            EXPECT_EQ(bars->front().volume, 0.0);
        }
    }
    // A document without a chart key is an empty success, not an error.
    EXPECT_EQ(yahoo_minute_bars_from_chart(Json::object()).value().size(), 0u);
    EXPECT_EQ(describe_data_error(DataError::parse("bad epoch 9300000000")), "parse: bad epoch 9300000000");
}

TEST_F(ScanPricesTest, ImpossiblePricesNeverReachARow)
{
    // Six bars from 09:30; the first, third and last carry a zero or negative price.
    Json served = yahoo_chart("SPY", 7.0, 6);
    // Closes run 7 to 12. Index 0 has a zero open, index 2 a negative low, and index 5 every price
    // negative, so only indexes 1, 3 and 4 are possible bars.
    auto& quote = served["chart"]["result"][0]["indicators"]["quote"][0];
    quote["open"][0] = 0;
    quote["low"][2] = -5;
    for (auto field : { "open", "high", "low", "close" })
        quote[field][5] = -5;
    // The same chart with only the possible bars.
    Json valid = served;
    // Erases from the highest index down, so the indexes still to be erased keep pointing at the
    // same bars.
    for (std::size_t index : { 5, 2, 0 }) {
        valid["chart"]["result"][0]["timestamp"].erase(index);
        for (auto field : { "open", "high", "low", "close", "volume" })
            valid["chart"]["result"][0]["indicators"]["quote"][0][field].erase(index);
    }
    yahoo_answers["SPY"] = FakeResponse::json(served);
    yahoo_answers["IWM"] = FakeResponse::json(valid);

    auto const result = fetch({ "SPY", "IWM" }, nullptr);
    ASSERT_EQ(result.rows.size(), 2u);
    auto const& from_served = result.rows[0];
    auto const& from_valid = result.rows[1];
    EXPECT_EQ(from_served.error, std::nullopt);
    // Index 5 is dropped, so current is index 4's close, 11. Every derived field must match the
    // chart that never held the bad bars, and a positive orl shows the negative low never entered
    // the opening range.
    EXPECT_EQ(from_served.current, 11.0);
    EXPECT_EQ(from_served.current, from_valid.current);
    EXPECT_EQ(from_served.open_px, from_valid.open_px);
    EXPECT_EQ(from_served.vwap, from_valid.vwap);
    EXPECT_EQ(from_served.orh, from_valid.orh);
    EXPECT_EQ(from_served.orl, from_valid.orl);
    EXPECT_EQ(from_served.last_bar_ts, from_valid.last_bar_ts);
    EXPECT_GT(from_served.orl.value_or(0.0), 0.0);

    // Schwab: a zero close on the last candle and a negative low on the first.
    Json history = price_history("QQQ", TODAY_OPEN_S, 100.0, 4);
    // Closes run 100 to 103. The last candle's zero close drops it, so current is 102, and the
    // first candle's negative low drops that candle too.
    history["candles"][3]["close"] = 0;
    history["candles"][0]["low"] = -1;
    schwab_answers["QQQ"] = FakeResponse::json(history);
    auto const schwab = fetch({ "QQQ" }, schwab_client());
    ASSERT_EQ(schwab.rows.size(), 1u);
    EXPECT_EQ(schwab.rows[0].error, std::nullopt);
    EXPECT_EQ(schwab.rows[0].current, 102.0);
    EXPECT_GT(schwab.rows[0].orl.value_or(0.0), 0.0);
}

// Gives the first universe ticker a closePrice of 11 and each later ticker 1 more. Tickers in
// `without` still advance the counter, so each ticker's price depends only on its position: QQQ
// gets 11 and WMT, 24th in the list, gets 34.
Json quotes_body(std::vector<std::string> const& without)
{
    Json body = Json::object();
    double close = 10.0;
    for (auto const& ticker : scan_universe()) {
        close += 1;
        if (std::find(without.begin(), without.end(), ticker) != without.end())
            continue;
        body[ticker] = { { "assetMainType", "EQUITY" }, { "symbol", ticker }, { "realtime", true },
            { "quote", { { "closePrice", close }, { "lastPrice", close + 0.25 }, { "netChange", 0.25 } } } };
    }
    return body;
}

// TSLA has no closePrice, COST is absent and the errors entry is not a ticker, so only TSLA and
// COST go to Yahoo. TSLA gets 50 there. COST gets a 404 and still gets an entry, with no price.
TEST_F(ScanPricesTest, PreviousClosesFromQuotesAskYahooForTheMissing)
{
    Json body = quotes_body({ "TSLA", "COST" });
    body["TSLA"] = { { "symbol", "TSLA" }, { "quote", { { "lastPrice", 250.0 } } } }; // no closePrice
    body["errors"] = { { "invalidSymbols", { "XYZ" } } };                              // skipped
    schwab_server.on("GET", "/marketdata/v1/quotes", FakeResponse::json(body));
    yahoo_answers["COST"] = FakeResponse::status_only(404);

    PrevCloseTable table;
    refresh_prev_closes(table, runtime, schwab_client(), yahoo_client(), TODAY, endpoints());

    auto const quotes = schwab_server.requests_to("/marketdata/v1/quotes");
    ASSERT_EQ(quotes.size(), 1u);
    // All 25 tickers are asked for in one request, comma-separated (%2C) in universe order, with
    // fields=quote.
    EXPECT_EQ(quotes[0].query,
        "symbols=QQQ%2CSPY%2CIWM%2CSOXX%2CSMH%2CAMD%2CNVDA%2CMETA%2CTSLA%2CAMZN%2CAAPL%2CMSFT%2CGOOG%2CXLF%2CJPM"
        "%2CXLI%2CCAT%2CXLE%2CXOM%2CXLV%2CLLY%2CXLY%2CXLP%2CWMT%2CCOST&fields=quote");
    EXPECT_EQ(yahoo_symbols(), (std::vector<std::string> { "COST", "TSLA" }));
    EXPECT_EQ(yahoo_server.requests().at(0).query, "range=5d&interval=1d&includePrePost=false");

    EXPECT_EQ(table.date, TODAY);
    ASSERT_EQ(table.entries.size(), 25u);
    std::vector<std::string> order;
    for (auto const& entry : table.entries)
        order.push_back(entry.ticker);
    auto expected_order = scan_universe();
    std::erase(expected_order, "TSLA");
    std::erase(expected_order, "COST");
    expected_order.push_back("TSLA");
    expected_order.push_back("COST");
    // Schwab-served entries come first in universe order, and the Yahoo-served ones follow.
    EXPECT_EQ(order, expected_order);
    EXPECT_EQ(table.entries[0].prev_close, 11.0);  // QQQ
    EXPECT_EQ(table.entries[22].prev_close, 34.0); // WMT
    EXPECT_EQ(table.entries[23].prev_close, 50.0); // TSLA from Yahoo
    EXPECT_EQ(table.entries[24].prev_close, std::nullopt);
}

TEST_F(ScanPricesTest, PreviousClosesFromYahooOncePerDate)
{
    // The quotes request fails with 500, so all 25 previous closes come from Yahoo's daily chart,
    // 50 each.
    schwab_server.on("GET", "/marketdata/v1/quotes", FakeResponse::status_only(500));
    PrevCloseTable table;
    refresh_prev_closes(table, runtime, schwab_client(), yahoo_client(), TODAY, endpoints());
    EXPECT_EQ(schwab_server.requests_to("/marketdata/v1/quotes").size(), 1u);
    EXPECT_EQ(yahoo_server.request_count(), 25u);
    ASSERT_EQ(table.entries.size(), 25u);
    for (auto const& entry : table.entries)
        EXPECT_EQ(entry.prev_close, 50.0) << entry.ticker;

    yahoo_server.clear_requests();
    table.entries.pop_back();
    // Same date again: no request is made and the popped entry is not restored, so the refresh
    // goes by the table's date rather than by missing tickers.
    refresh_prev_closes(table, runtime, nullptr, yahoo_client(), TODAY, endpoints());
    EXPECT_EQ(yahoo_server.request_count(), 0u);
    EXPECT_EQ(table.entries.size(), 24u);

    Date const tomorrow = add_days(TODAY, 1);
    // A new date refetches the whole universe and rebuilds the table for that date.
    refresh_prev_closes(table, runtime, nullptr, yahoo_client(), tomorrow, endpoints());
    EXPECT_EQ(yahoo_server.request_count(), 25u);
    EXPECT_EQ(table.date, tomorrow);
    EXPECT_EQ(table.entries.size(), 25u);
}

TEST_F(ScanPricesTest, ReconnectedCredentialsAreUsedOnTheNextPass)
{
    // The stored client id and secret, keyed by account name. std::less<> lets the lookup find
    // entries by string_view without building a string.
    std::map<std::string, std::string, std::less<>> stored { { "schwab_client_id", "id-1" },
        { "schwab_client_secret", "secret" } };
    // Captures `stored` by reference, so each later ensure_schwab_client call sees the edits made
    // to the map between calls.
    SecretLookup const lookup = [&](std::string_view account) -> std::optional<std::string> {
        auto const found = stored.find(account);
        if (found == stored.end())
            return std::nullopt;
        return found->second;
    };
    SchwabSlot slot;
    ensure_schwab_client(slot, lookup, endpoints());
    // Without a refresh token no client is made, even though the id and secret are present.
    EXPECT_EQ(slot.client, nullptr);

    stored["schwab_refresh_token"] = "rt-1";
    ensure_schwab_client(slot, lookup, endpoints());
    ASSERT_NE(slot.client, nullptr);
    // The Schwab client's HTTP settings: 20 s overall timeout, 10 s connect timeout and no user
    // agent, unlike the Yahoo client.
    EXPECT_EQ(slot.client->http.config().timeout, std::chrono::milliseconds(20s));
    EXPECT_EQ(slot.client->http.config().connect_timeout, std::chrono::milliseconds(10s));
    EXPECT_EQ(slot.client->http.config().user_agent, std::nullopt);
    auto const first = slot.client;
    fetch({ "SPY" }, slot.client);
    ensure_schwab_client(slot, lookup, endpoints());
    // Unchanged credentials keep the same client object.
    EXPECT_EQ(slot.client, first);
    fetch({ "SPY" }, slot.client);

    stored["schwab_refresh_token"] = "rt-2";
    stored["schwab_client_id"] = "id-2";
    // A new refresh token and client id replace the client.
    ensure_schwab_client(slot, lookup, endpoints());
    ASSERT_NE(slot.client, first);
    fetch({ "SPY" }, slot.client);

    auto const renewals = schwab_server.requests_to("/v1/oauth/token");
    // Only two token requests for three fetches: the first client's token served both of its
    // fetches, and the second client asked once with the new credentials.
    ASSERT_EQ(renewals.size(), 2u);
    EXPECT_EQ(renewals[0].body, "grant_type=refresh_token&refresh_token=rt-1");
    EXPECT_EQ(renewals[0].header("Authorization"), basic_auth_value("id-1", "secret"));
    EXPECT_EQ(renewals[1].body, "grant_type=refresh_token&refresh_token=rt-2");
    EXPECT_EQ(renewals[1].header("Authorization"), basic_auth_value("id-2", "secret"));

    stored.erase("schwab_client_secret");
    // Once the secret is gone the slot is emptied rather than keeping the old client.
    ensure_schwab_client(slot, lookup, endpoints());
    EXPECT_EQ(slot.client, nullptr);
}

}
}
