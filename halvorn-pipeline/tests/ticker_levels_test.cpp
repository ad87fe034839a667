/*
 * Tests for fetching one ticker's prior-day levels (PDH, PDL, PDC) and its premarket levels from a
 * fake chart server, with a manual clock fixed at 08:00 on the run date. The fixture answers each
 * chart request according to the interval in its query, so a test decides which sources succeed
 * and then checks the returned row and the order of the intervals requested. The fallback order is
 * daily bars, then 5-minute session bars, then 15-minute session bars, then an earlier
 * premarket_prep CSV in the output folder. One-minute bars supply the premarket and overnight
 * figures. Standalone tests check each parsing step by itself.
 */
#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/data/http.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace halvorn;
using testkit::FakeResponse;
using testkit::FakeServer;
using testkit::RecordedRequest;

// Run date; the levels under test come from the Monday before it, and Friday serves as the older
// session.
constexpr Date RUN = date::year(2026) / date::March / 10; // a Tuesday
constexpr Date LEVELS_MONDAY = date::year(2026) / date::March / 9;
constexpr Date LEVELS_FRIDAY = date::year(2026) / date::March / 6;

// Epoch seconds of a wall-clock time built by ny_from_local, used to write out the expected
// period1 and period2 query values.
std::int64_t ny_epoch_seconds(Date day, int hour, int minute, int second = 0)
{
    return ny_from_local(day, hour, minute, second)->unix_seconds();
}

// Open is set equal to close and volume is fixed at 1000, so only high, low and close matter in
// the assertions.
Bar bar_at(Date day, int hour, int minute, double high, double low, double close, int second = 0)
{
    return { *ny_from_local(day, hour, minute, second), close, high, low, close, 1000.0 };
}

// Builds the chart reply shape that the fetcher reads: chart.result[0] holds a timestamp array and
// indicators.quote[0] holds parallel open/high/low/close/volume arrays, one entry per bar in input
// order, with chart.error null.
Json chart_of(std::vector<Bar> const& bars)
{
    Json stamps = Json::array(), opens = Json::array(), highs = Json::array(), lows = Json::array(),
         closes = Json::array(), volumes = Json::array();
    for (auto const& b : bars) {
        stamps.push_back(b.time.unix_seconds());
        opens.push_back(b.open);
        highs.push_back(b.high);
        lows.push_back(b.low);
        closes.push_back(b.close);
        volumes.push_back(b.volume);
    }
    Json quote = { { "open", opens }, { "high", highs }, { "low", lows }, { "close", closes }, { "volume", volumes } };
    return { { "chart",
        { { "result", Json::array({ { { "meta", { { "symbol", "AAPL" } } }, { "timestamp", stamps },
                          { "indicators", { { "quote", Json::array({ quote }) } } } } }) },
            { "error", nullptr } } } };
}

// When adjusted closes are given, adds indicators.adjclose[0].adjclose next to the quote; the list
// lines up with the bars by index.
Json daily_chart(std::vector<Bar> const& bars, std::optional<std::vector<double>> adjusted = std::nullopt)
{
    Json document = chart_of(bars);
    if (adjusted)
        document["chart"]["result"][0]["indicators"]["adjclose"] = Json::array({ { { "adjclose", *adjusted } } });
    return document;
}

// Monday's session 99.00 to 102.00, closing at 101.00, with pre- and post-market prints around it.
std::vector<Bar> intraday_bars()
{
    // The 09:25 and 16:05 bars carry extreme highs and lows, so a session window that let them in
    // would break [102.0,99.0,101.0]; the 16:00 bar is inside the window and supplies the close.
    return {
        bar_at(LEVELS_FRIDAY, 10, 0, 150.0, 140.0, 145.0),
        bar_at(LEVELS_MONDAY, 9, 25, 120.0, 80.0, 100.0),
        bar_at(LEVELS_MONDAY, 9, 30, 100.5, 99.0, 100.0),
        bar_at(LEVELS_MONDAY, 12, 0, 102.0, 100.0, 101.5),
        bar_at(LEVELS_MONDAY, 16, 0, 101.2, 100.8, 101.0),
        bar_at(LEVELS_MONDAY, 16, 5, 130.0, 70.0, 100.0),
    };
}

// One-minute bars of Monday and the run date: post-market 16:00 to 20:00, pre-market 04:00 to 09:29:59.
std::vector<Bar> minute_bars()
{
    // Each bar just outside a window (15:59, 20:01, 03:59, 09:30) has a high of 200 or more and a
    // low of 1.0, so any leak shows in the highs and lows.
    return {
        bar_at(LEVELS_MONDAY, 15, 59, 200.0, 1.0, 101.0),
        bar_at(LEVELS_MONDAY, 16, 0, 101.8, 100.9, 101.1),
        bar_at(LEVELS_MONDAY, 20, 0, 101.3, 100.5, 101.0),
        bar_at(LEVELS_MONDAY, 20, 1, 300.0, 1.0, 101.0),
        bar_at(RUN, 3, 59, 300.0, 1.0, 101.0),
        bar_at(RUN, 4, 0, 102.4, 101.2, 102.0),
        bar_at(RUN, 7, 0, 102.6, 101.9, 102.3),
        bar_at(RUN, 9, 29, 102.55, 102.1, 102.456, 59),
        bar_at(RUN, 9, 30, 400.0, 1.0, 120.0),
    };
}

void write_text(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary);
    // Binary mode keeps the \r\n line ends as written; the three prefix bytes ahead of the text
    // make readers cope with them in front of the header.
    out << "\xEF\xBB\xBF" << text;
}

// The Date cell is always 2026-03-05, yet the tests expect the cache date taken from the file
// name, for example cache:2026-03-06 for premarket_prep_20260306.csv.
std::string cache_file(std::string const& ticker, std::string const& source, std::string const& pdh = "110.0")
{
    return "Date,Ticker,PDH,PDL,PDC,Prior Level Source\r\n2026-03-05," + ticker + "," + pdh + ",100.0,105.0," + source
        + "\r\n";
}

class TickerLevels : public ::testing::Test {
protected:
    FakeServer server;
    HttpClient client = build_http_client({}).value();
    testkit::TempDir output;
    ManualClock clock { *ny_from_local(RUN, 8, 0) };
    // Members initialize in declaration order, so server and clock exist before settings takes the
    // base URL and a pointer to the clock.
    PremarketFetchSettings settings { server.base_url(), &clock };
    // Answers by interval; an interval without an answer gets HTTP 500.
    std::map<std::string, FakeResponse> answers;

    void SetUp() override
    {
        // Matches interval=X& in the query; the trailing & ends the value, so one interval cannot
        // answer for a longer one. This relies on interval never being the last parameter, which
        // holds for the targets checked below.
        server.on("GET", "/v8/finance/chart/AAPL", [this](RecordedRequest const& request) {
            for (auto const& [interval, response] : answers)
                if (request.query.find("interval=" + interval + "&") != std::string::npos)
                    return response;
            return FakeResponse::status_only(500);
        });
    }

    std::vector<std::string> intervals() const
    {
        std::vector<std::string> seen;
        for (auto const& request : server.requests()) {
            auto at = request.query.find("interval=");
            // 9 is the length of interval=; if no & follows, find returns npos and substr takes
            // the rest of the query.
            seen.push_back(request.query.substr(at + 9, request.query.find('&', at) - at - 9));
        }
        return seen;
    }

    std::string source_and_status(Json const& row) const
    {
        // Missing levels print as null inside the brackets, which is how the failure cases read.
        return row["prior_level_source"].get<std::string>() + " / " + row["prior_level_status"].get<std::string>()
            + " " + dump_json(Json::array({ row["pdh"], row["pdl"], row["pdc"] }));
    }
};

TEST_F(TickerLevels, DailyBarsAnswerInTwoRequests)
{
    // The run-date bar (999/1) must be ignored, and Monday's 102.004 and 98.996 round to 102.0 and
    // 99.0.
    answers["1d"] = FakeResponse::json(daily_chart({ bar_at(LEVELS_FRIDAY, 9, 30, 104.0, 98.0, 103.0),
        bar_at(LEVELS_MONDAY, 9, 30, 102.004, 98.996, 100.0), bar_at(RUN, 9, 30, 999.0, 1.0, 500.0) }));
    answers["1m"] = FakeResponse::json(chart_of(minute_bars()));
    Json row = fetch_ticker_levels(client, "AAPL", output.path(), RUN, settings);

    EXPECT_EQ(source_and_status(row), "daily / OK [102.0,99.0,100.0]");
    // The daily reply is enough, so no 5m or 15m request follows, only the 1m request for
    // premarket data.
    EXPECT_EQ(intervals(), (std::vector<std::string> { "1d", "1m" }));
    auto const requests = server.requests();
    std::int64_t const now = ny_epoch_seconds(RUN, 8, 0);
    // The daily window ends at the clock's now, starts 864000 seconds earlier, and excludes
    // pre/post bars.
    EXPECT_EQ(requests[0].target, "/v8/finance/chart/AAPL?period1=" + std::to_string(now - 864000) + "&period2="
            + std::to_string(now) + "&interval=1d&includePrePost=false");
    // The one-minute window runs from Monday midnight to the midnight after the run date, with
    // pre/post bars, so it covers both the evening window and the premarket window.
    EXPECT_EQ(requests[1].target, "/v8/finance/chart/AAPL?period1=" + std::to_string(ny_epoch_seconds(LEVELS_MONDAY, 0, 0))
            + "&period2=" + std::to_string(ny_epoch_seconds(add_days(RUN, 1), 0, 0)) + "&interval=1m&includePrePost=true");

    // Pre-market 04:00 to 09:29:59 of the run date; overnight adds Monday 16:00 to 20:00.
    EXPECT_EQ(dump_json(Json::array({ row["pmh"], row["pml"], row["pm_price"], row["overnight_h"], row["overnight_l"] })),
        "[102.6,101.2,102.46,102.6,100.5]");
    // 102.46 is the last premarket close (102.456 rounded); against PDC 100.0 that is a 2.46
    // percent rise.
    EXPECT_EQ(row["gap_pct"], Json(2.46));
    EXPECT_EQ(row["fetch_ok"], Json(true));
}

TEST_F(TickerLevels, DailyFailuresFallBackToFiveThenFifteenMinuteBars)
{
    answers["1m"] = FakeResponse::json(chart_of(minute_bars()));
    answers["5m"] = FakeResponse::json(chart_of(intraday_bars()));
    EXPECT_EQ(source_and_status(fetch_ticker_levels(client, "AAPL", output.path(), RUN, settings)),
        "intraday_rth_fallback / FALLBACK [102.0,99.0,101.0]");
    // An unanswered 1d gets HTTP 500 and the 5-minute session succeeds, so 15m is never requested;
    // PDC 101.0 is Monday's 16:00 close.
    EXPECT_EQ(intervals(), (std::vector<std::string> { "1d", "5m", "1m" }));
    auto const five = server.requests()[1];
    // The 5-minute window starts at midnight seven days before the run date and leaves out
    // pre/post bars.
    EXPECT_EQ(five.query, "period1=" + std::to_string(ny_epoch_seconds(add_days(RUN, -7), 0, 0)) + "&period2="
            + std::to_string(ny_epoch_seconds(add_days(RUN, 1), 0, 0)) + "&interval=5m&includePrePost=false");

    // A body that is not JSON, a chart.error object, then the 15-minute bars: four requests at most.
    server.clear_requests();
    // With no 1m answer in this round, the one-minute request gets HTTP 500.
    answers.clear();
    answers["1d"] = FakeResponse::text("not json");
    answers["5m"] = FakeResponse::json(Json::parse(R"j({"chart":{"result":null,"error":{"description":"Data doesn't exist"}}})j"));
    answers["15m"] = FakeResponse::json(chart_of(intraday_bars()));
    Json row = fetch_ticker_levels(client, "AAPL", output.path(), RUN, settings);
    EXPECT_EQ(source_and_status(row), "intraday_rth_fallback / FALLBACK [102.0,99.0,101.0]");
    EXPECT_EQ(intervals(), (std::vector<std::string> { "1d", "5m", "15m", "1m" }));
    EXPECT_TRUE(row["pm_price"].is_null()); // the one-minute request failed
    // fetch_ok stays true once prior levels are found, even without premarket data.
    EXPECT_EQ(row["fetch_ok"], Json(true));
}

TEST_F(TickerLevels, UnusableRepliesMoveOnToTheNextSource)
{
    // Daily: an empty result. 5-minute: a bad epoch. 15-minute: a session low that rounds to 0.00.
    answers["1d"] = FakeResponse::json(Json::parse(R"j({"chart":{"result":[],"error":null}})j"));
    Json bad_epoch = chart_of(intraday_bars());
    // An oversized value in the first epoch slot makes the whole 5-minute reply unusable, and the
    // fetch moves on to 15m.
    bad_epoch["chart"]["result"][0]["timestamp"][0] = 1000000000000000;
    answers["5m"] = FakeResponse::json(bad_epoch);
    answers["15m"] = FakeResponse::json(chart_of({ bar_at(LEVELS_MONDAY, 10, 0, 0.02, 0.004, 0.01) }));
    // Reached only after all three network sources fail; 2026-03-10 minus the file's 2026-03-06
    // gives the 4d age in the status.
    write_text(output.path() / "premarket_prep_20260306.csv", cache_file("AAPL", "daily"));

    Json row = fetch_ticker_levels(client, "AAPL", output.path(), RUN, settings);
    EXPECT_EQ(source_and_status(row),
        "cache:2026-03-06 / STALE_CACHE (levels precede 2026-03-06, cache 4d old) [110.0,100.0,105.0]");
    // 1m is still requested after the prior levels come from the cache.
    EXPECT_EQ(intervals(), (std::vector<std::string> { "1d", "5m", "15m", "1m" }));
}

TEST_F(TickerLevels, CacheFilesNewestFirstUnderFiveDaysOld)
{
    auto const dir = output.path();
    // Calls prior_day_levels with empty premarket levels, so only the prior-level fields matter;
    // no answers are set, so every network request gets HTTP 500.
    auto levels = [&](std::string_view ticker = "AAPL") {
        return source_and_status(build_premarket_row(ticker, RUN, prior_day_levels(client, ticker, dir, RUN, settings),
            PremarketLevels {}));
    };

    // Five days old ends the search (and an older file is never reached).
    write_text(dir / "premarket_prep_20260305.csv", cache_file("AAPL", "daily"));
    // 20260305 is exactly five days before the run date, and that age gives no levels, while the
    // 4d file in the earlier test was accepted.
    write_text(dir / "premarket_prep_20260301.csv", cache_file("AAPL", "daily"));
    EXPECT_EQ(levels(), "failed / FAILED [null,null,null]");

    // The run date's own file and later ones are never used, nor names without digits.
    write_text(dir / "premarket_prep_20260310.csv", cache_file("AAPL", "daily"));
    // Files dated on or after the run date give nothing here; the 0305 file still limits the
    // search.
    write_text(dir / "premarket_prep_20260311.csv", cache_file("AAPL", "daily"));
    write_text(dir / "premarket_prep_latest.csv", cache_file("AAPL", "daily"));
    EXPECT_EQ(levels(), "failed / FAILED [null,null,null]");

    // The newest earlier file's levels were themselves cached: the next one is used.
    write_text(dir / "premarket_prep_20260308.csv", cache_file("AAPL", "cache:2026-03-05", "120.0"));
    // 0308's source is a cached one, so it is passed over; 0307 supplies 115.456, rounded to
    // 115.46, and an age of three days.
    write_text(dir / "premarket_prep_20260307.csv", cache_file("AAPL", "intraday_rth_fallback", "115.456"));
    EXPECT_EQ(levels(), "cache:2026-03-07 / STALE_CACHE (levels precede 2026-03-07, cache 3d old) [115.46,100.0,105.0]");

    // Another ticker's row does not count; an empty ticker skips the cache.
    EXPECT_EQ(levels("MSFT"), "failed / FAILED [null,null,null]");
    // An empty ticker gets FAILED even though AAPL rows exist in the folder.
    EXPECT_EQ(levels(""), "failed / FAILED [null,null,null]");

    // Nothing usable from the network at any step: four requests a call, the cache read locally.
    EXPECT_EQ(server.request_count(), 5u * 3u);
}

TEST(CachedLevels, CellsAndNamesOfEarlierFiles)
{
    // The primary and alternative names each have a column, so row[1] is PDH and row[2] is pdh.
    std::vector<std::string> const header = { "Ticker", "PDH", "pdh", "PDL", "pdl" };
    struct Case {
        std::vector<std::string> row;
        std::optional<double> expected;
    };
    // " 101.234 " is trimmed and rounded to 101.23, and "1e2" parses as 100; with "abc" and "-3",
    // neither column holds a positive number, so there is no price.
    std::vector<Case> const cases = {
        { { "A", " 101.234 ", "9" }, 101.23 },
        { { "A", "", "99.5" }, 99.5 },     // empty cell: the alternative column
        { { "A", "0", "99.5" }, 99.5 },    // zero or less: the alternative
        { { "A", "inf", "nan" }, std::nullopt }, // not finite: no price
        { { "A", "1e2", "" }, 100.0 },
        { { "A" }, std::nullopt },         // row too short for both
        { { "A", "abc", "-3" }, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(csv_level(header, c.row, "PDH", "pdh"), c.expected) << c.row.size();
    // Without a PDH column, the alternative name is looked up alone.
    EXPECT_EQ(csv_level(std::vector<std::string> { "Ticker", "pdh" }, std::vector<std::string> { "A", "7" }, "PDH", "pdh"), 7.0);

    testkit::TempDir dir;
    // Only lower-case .csv names with the premarket_prep_ prefix are listed, including one whose
    // date part is empty; dates are checked later.
    for (auto const* name : { "premarket_prep_20260301.csv", "premarket_prep_.csv", "premarket_prep_x.CSV", "other.csv",
             "premarket_prep_20260301.txt" })
        write_text(dir.path() / name, "");
    std::filesystem::directory_iterator listing(dir.path());
    std::vector<std::string> names;
    while (auto name = next_premarket_csv_name(listing))
        names.push_back(*name);
    // Directory order is unspecified, so names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "premarket_prep_.csv", "premarket_prep_20260301.csv" }));

    // A header found by its lower-case name; a missing folder is no cache.
    write_text(dir.path() / "premarket_prep_20260309.csv", "ticker,pdh,pdl,pdc\r\nZ,5,4,4.5\r\n");
    // 0309 is the newest file before the run date, and its name gives the cache date, Monday.
    auto cached = cached_prior_levels(dir.path(), "Z", RUN);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->prices.pdh, 5.0);
    EXPECT_EQ(cached->cache_date, LEVELS_MONDAY);
    EXPECT_FALSE(cached_prior_levels(dir.path() / "missing", "Z", RUN));

    // A folder or FIFO under a newer name is passed over, never waited on.
    for (auto const kind : testkit::ODD_FILES) {
        // Each odd-file kind takes the newer 0309 name; the search must skip it and read 0306,
        // which gives Friday as the cache date.
        testkit::place_odd_file(dir.path() / "premarket_prep_20260309.csv", kind);
        write_text(dir.path() / "premarket_prep_20260306.csv", "ticker,pdh,pdl,pdc\r\nZ,6,4,4.5\r\n");
        auto const older = cached_prior_levels(dir.path(), "Z", RUN);
        ASSERT_TRUE(older) << testkit::odd_file_name(kind);
        EXPECT_EQ(older->cache_date, LEVELS_FRIDAY) << testkit::odd_file_name(kind);
    }
}

TEST(DailyLevels, LastBarBeforeTheRunDateScaledByTheAdjustedClose)
{
    std::vector<Bar> const bars = { bar_at(LEVELS_FRIDAY, 9, 30, 104.0, 98.0, 103.0), bar_at(LEVELS_MONDAY, 9, 30, 102.0, 98.0, 100.0),
        bar_at(RUN, 9, 30, 999.0, 1.0, 500.0) };
    auto raw = daily_levels_from_chart(daily_chart(bars), RUN);
    ASSERT_TRUE(raw);
    EXPECT_EQ(dump_json(Json::array({ raw->pdh, raw->pdl, raw->pdc })), "[102.0,98.0,100.0]");

    // Monday's factor is adjclose / close = 99 / 100 = 0.99, so 102, 98 and 100 become 100.98,
    // 97.02 and 99.0.
    auto adjusted = daily_levels_from_chart(daily_chart(bars, std::vector<double> { 103.0, 99.0, 500.0 }), RUN);
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(dump_json(Json::array({ adjusted->pdh, adjusted->pdl, adjusted->pdc })), "[100.98,97.02,99.0]");

    // A close of 0: factor 1, and the zero fails the test.
    auto zero = daily_levels_from_chart(daily_chart({ bar_at(LEVELS_MONDAY, 9, 30, 1.0, 1.0, 0.0) }, std::vector<double> { 5.0 }), RUN);
    EXPECT_FALSE(zero);
    // Only bars of the run date: nothing before it.
    EXPECT_FALSE(daily_levels_from_chart(daily_chart({ bar_at(RUN, 9, 30, 1.0, 1.0, 1.0) }), RUN));
    // A float timestamp is skipped, not read.
    Json floated = daily_chart({ bar_at(LEVELS_FRIDAY, 9, 30, 104.0, 98.0, 103.0), bar_at(LEVELS_MONDAY, 9, 30, 102.0, 98.0, 100.0) });
    // Monday's timestamp becomes a float, so that bar is dropped and Friday's close of 103.0
    // becomes PDC.
    floated["chart"]["result"][0]["timestamp"][1] = 1773063000.0;
    EXPECT_EQ(daily_levels_from_chart(floated, RUN)->pdc, 103.0);
    // A result with an empty timestamp array yields no levels.
    EXPECT_FALSE(daily_levels_from_chart(Json::parse(R"j({"chart":{"result":[{"timestamp":[]}]}})j"), RUN));
}

TEST(IntradayLevels, TheLatestSessionBeforeTheRunDate)
{
    auto monday = rth_levels_from_bars(intraday_bars(), RUN);
    ASSERT_TRUE(monday);
    EXPECT_EQ(dump_json(Json::array({ monday->pdh, monday->pdl, monday->pdc })), "[102.0,99.0,101.0]");
    // Run on a Monday: Friday's session; bars of the run date never count.
    auto friday = rth_levels_from_bars(std::vector<Bar> { bar_at(LEVELS_FRIDAY, 15, 0, 10.0, 9.0, 9.5), bar_at(LEVELS_MONDAY, 10, 0, 1.0, 1.0, 1.0) }, LEVELS_MONDAY);
    ASSERT_TRUE(friday);
    EXPECT_EQ(friday->pdc, 9.5);
    // The latest date has bars only outside the session: no levels from that attempt.
    EXPECT_FALSE(rth_levels_from_bars(std::vector<Bar> { bar_at(LEVELS_FRIDAY, 15, 0, 10.0, 9.0, 9.5), bar_at(LEVELS_MONDAY, 8, 0, 1.0, 1.0, 1.0) }, RUN));
}

TEST(PremarketLevels, WindowsOfTheRunDateAndTheEveningBefore)
{
    auto levels = premarket_levels(minute_bars(), RUN);
    // Only the run date's 04:00, 07:00 and 09:29:59 bars are listed, in input order.
    EXPECT_EQ(levels.bar_highs, (std::vector<double> { 102.4, 102.6, 102.55 }));
    EXPECT_EQ(levels.bar_lows, (std::vector<double> { 101.2, 101.9, 102.1 }));

    // A fraction past 09:29:59 is outside the window.
    std::vector<Bar> bars = { bar_at(RUN, 9, 29, 50.0, 40.0, 45.0, 59) };
    // Adding 500 ms moves the bar just past 09:29:59, so no premarket value is set.
    bars[0].time.utc += std::chrono::milliseconds(500);
    bars.push_back(bar_at(LEVELS_MONDAY, 17, 0, 10.0, 9.0, 9.5));
    auto post_only = premarket_levels(bars, RUN);
    EXPECT_FALSE(post_only.pmh || post_only.pml || post_only.pm_price);
    EXPECT_TRUE(post_only.bar_highs.empty());
    // The Monday 17:00 bar falls in the evening window, so overnight values exist without any
    // premarket bar.
    EXPECT_EQ(post_only.overnight_h, 10.0);
    EXPECT_EQ(post_only.overnight_l, 9.0);

    auto nothing = premarket_levels({}, RUN);
    EXPECT_FALSE(nothing.overnight_h || nothing.overnight_l);
}

}
