/*
 * Tests the premarket run's stages against FakeNeighbours, a PremarketServices in which every
 * callback except output_dir appends a line to calls and answers from memory. This lets the order
 * of outside requests be asserted exactly. start_premarket_run builds the state that the stage
 * functions then append report lines and contexts to, and run_premarket drives every stage in
 * turn. The cases cover the market-hours header, the New York trade date, the fallback contexts
 * written when fetches fail, the full run's call order and CSV output, the watchlist fetch without
 * a client, and the per-ticker progress line.
 */
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/premarket/fetch/watchlist.h>
#include <halvorn/pipeline/premarket/run/contexts.h>
#include <halvorn/pipeline/premarket/run/run.h>
#include <halvorn/pipeline/premarket/run/stages.h>

#include <halvorn/testkit/temp_dir.h>

#include "premarket_report_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// 2026-06-15, the date the expected call lines print.
Date const MONDAY = date::year { 2026 } / 6 / 15;

NyDateTime ny_at(Date day, int hour, int minute, int second, std::int32_t nanos = 0)
{
    // The optional is dereferenced without a check, so every time passed must be one ny_from_local
    // accepts.
    return *ny_from_local(day, hour, minute, second, nanos);
}

// Neighbours that answer from memory and write down what was asked of them, in order.
struct FakeNeighbours {
    // One entry per callback call, in call order; tests compare the whole list.
    std::vector<std::string> calls;
    bool client_builds = true;
    // True by default, so earnings, futures and VIX fail with an HTTP 503, a network timeout and a
    // parse error respectively.
    bool contexts_fail = true;

    // The lambdas capture this, so the FakeNeighbours must outlive the returned services.
    PremarketServices services(std::filesystem::path out_dir)
    {
        PremarketServices s;
        s.output_dir = [out_dir] { return out_dir; };
        s.macro_calendar_paths = [this] {
            calls.push_back("calendar paths");
            return MacroCalendarPaths {};
        };
        s.audit_calendar_coverage = [this](CalendarClock const&, Date) {
            calls.push_back("coverage");
            return Json::object();
        };
        s.build_macro_context = [this](Date date, std::optional<NyDateTime> const& now) {
            // The run's time is appended only when one is given; the week's macro calls in the
            // full run pass none and so print the bare date.
            calls.push_back("macro " + date_iso(date) + (now ? " " + now->rfc3339() : ""));
            return Json { { "date", date_iso(date) }, { "max_risk_score", 3 } };
        };
        s.week_has_major_release
            = [this](MacroCalendarPaths const&, std::string_view date, CalendarClock const&) {
                  calls.push_back("week " + std::string(date));
                  return true;
              };
        s.fetch_earnings_context
            = [this](std::span<std::string_view const> symbols, Date date) -> DataResult<Json> {
            std::string line = "earnings";
            for (auto symbol : symbols)
                line += " " + std::string(symbol);
            calls.push_back(line + " " + date_iso(date));
            if (contexts_fail)
                return std::unexpected(DataError::http(503));
            return Json { { "max_risk_score", 2 }, { "day_earnings_level", "LOW" } };
        };
        s.fetch_futures_context = [this](Date trade, Date reference) -> DataResult<Json> {
            calls.push_back("futures " + date_iso(trade) + " " + date_iso(reference));
            if (contexts_fail)
                return std::unexpected(DataError::network("timed out"));
            return Json { { "risk_score", 4 }, { "risk_label", "MIXED" } };
        };
        s.fetch_vix_context = [this](Date trade, Date reference) -> DataResult<Json> {
            calls.push_back("vix " + date_iso(trade) + " " + date_iso(reference));
            if (contexts_fail)
                return std::unexpected(DataError::parse("unexpected end of input"));
            return Json { { "risk_score", 6 }, { "category", "ELEVATED" } };
        };
        s.fetch_breadth_context = [this](Date date) {
            calls.push_back("breadth " + date_iso(date));
            BreadthSnapshot snapshot;
            snapshot.trade_date = date;
            snapshot.category = "UNAVAILABLE";
            // Breadth never fails here; its snapshot simply carries the category UNAVAILABLE.
            return snapshot;
        };
        s.browser_client = [this]() -> DataResult<HttpClient> {
            calls.push_back("browser client");
            if (!client_builds)
                return std::unexpected(DataError::other("no TLS back end"));
            // A real client is built, but the levels callback below ignores it.
            return halvorn::browser_client();
        };
        s.fetch_ticker_levels
            = [this](HttpClient const&, std::string_view ticker, std::filesystem::path const&, Date date) {
                  calls.push_back("levels " + std::string(ticker));
                  // Every levels row has a null price with fetch_ok true, so each ticker reads "no
                  // premarket data" in the run's output.
                  return Json { { "ticker", ticker }, { "date", date_iso(date) }, { "pm_price", nullptr },
                      { "fetch_ok", true } };
              };
        return s;
    }
};

TEST(PremarketRun, HeaderFollowsTheMarketHoursToTheFractionOfASecond)
{
    std::vector<std::string> const outside { "", "  Fetching market context...", "" };
    auto inside = [](std::string clock) {
        return std::vector<std::string> { "", "  Running during market hours (" + clock + " ET).",
            "     PM levels reflect this morning's premarket session.", "", "",
            "  Fetching market context...", "" };
    };
    struct Case {
        NyDateTime at;
        std::vector<std::string> lines;
    };
    // The window includes 09:30:00 and 16:00:00 exactly. One nanosecond before the open is
    // outside, and half a second after 16:00 is outside. The inside header shows a 12-hour clock.
    std::vector<Case> const cases {
        { ny_at(MONDAY, 9, 29, 59), outside },
        { ny_at(MONDAY, 9, 29, 59, 999'999'999), outside },
        { ny_at(MONDAY, 9, 30, 0), inside("09:30 AM") },
        { ny_at(MONDAY, 16, 0, 0), inside("04:00 PM") },
        { ny_at(MONDAY, 16, 0, 0, 500'000'000), outside },
    };
    // One directory and one set of services serve all cases, since each case starts a fresh state.
    testkit::TempDir dir;
    FakeNeighbours fakes;
    auto const services = fakes.services(dir.path());
    for (auto const& c : cases) {
        auto state = start_premarket_run(c.at, std::nullopt, services);
        append_run_header(state);
        expect_lines(state.report_lines, c.lines);
    }
}

TEST(PremarketRun, TradeDateIsTheNewYorkDateOfTheStart)
{
    // 00:30 UTC on Tuesday is 20:30 on Monday in New York in summer.
    auto const start
        = to_new_york(date::sys_days { date::year { 2026 } / 6 / 16 } + std::chrono::minutes(30));
    testkit::TempDir dir;
    FakeNeighbours fakes;
    auto const state = start_premarket_run(start, std::nullopt, fakes.services(dir.path()));
    EXPECT_EQ(state.trade_date, MONDAY);
    EXPECT_EQ(state.out_dir, dir.path());
    // The local clock shows the New York wall time and the UTC clock the real instant, four hours
    // apart in summer.
    EXPECT_EQ(state.run_clock.calendar.local.format("%Y-%m-%dT%H:%M:%S"), "2026-06-15T20:30:00");
    EXPECT_EQ(state.run_clock.calendar.utc.format("%Y-%m-%dT%H:%M:%S"), "2026-06-16T00:30:00");
}

TEST(PremarketRun, FailedContextsGiveThreeLinesInOrderAndTheFallbackRecords)
{
    testkit::TempDir dir;
    FakeNeighbours fakes;
    // With no macro override, gathering asks for the day's macro context with the run's start
    // time.
    auto state = start_premarket_run(ny_at(MONDAY, 8, 0, 0), std::nullopt, fakes.services(dir.path()));
    // Services are built a second time from the same fakes; both sets append to the one calls
    // list.
    gather_market_contexts(state, fakes.services(dir.path()));
    expect_lines(state.report_lines,
        { "  Earnings context unavailable (HTTP 503)", "  Futures context unavailable (network: timed out)",
            "  VIX context unavailable (parse: unexpected end of input)" });
    EXPECT_EQ(dump_json(state.earnings_ctx),
        R"j({"day_earnings_level":"UNAVAILABLE","max_risk_score":0,"sector_alerts":[],"trade_date":"2026-06-15","watchlist_results":{}})j");
    // The futures and VIX fallbacks carry a risk score of 5, while the earnings fallback sets
    // max_risk_score to 0.
    EXPECT_EQ(dump_json(state.futures_ctx),
        R"j({"error":"module failed","futures":{},"regime":"Futures data unavailable","risk_label":"UNAVAILABLE","risk_score":5,"trade_date":"2026-06-15"})j");
    EXPECT_EQ(dump_json(state.vix_ctx),
        R"j({"category":"UNAVAILABLE","change":null,"change_pct":null,"error":"module failed","orb_note":"VIX unavailable — assume normal conditions.","prior_close":null,"risk_score":5,"trade_date":"2026-06-15","trend":null,"vix":null,"vix_5d_avg":null})j");
    // The fake breadth never fails, so the breadth fallback is checked by calling it directly.
    EXPECT_EQ(dump_json(breadth_fallback_context(MONDAY)),
        R"j({"advancers":null,"breadth_ratio":null,"category":"UNAVAILABLE","decliners":null,"error":"Breadth data unavailable","index_detail":{},"mega_cap_detail":{},"note":"","risk_score":5,"sector_detail":{},"total":null,"trade_date":"2026-06-15","unchanged":null})j");
    EXPECT_EQ(get_str(state.breadth_ctx, "category"), "UNAVAILABLE");
    EXPECT_EQ(state.macro_today, json(R"j({"date": "2026-06-15", "max_risk_score": 3})j"));
    // The trade date and the reference date are the same Monday, and the macro call carries the
    // 08:00 start time with its -04:00 offset.
    expect_lines(fakes.calls,
        { "macro 2026-06-15 2026-06-15T08:00:00-04:00",
            "earnings QQQ SPY IWM NVDA AMD TSLA META AAPL AMZN MSFT SOXX SMH 2026-06-15",
            "futures 2026-06-15 2026-06-15", "vix 2026-06-15 2026-06-15", "breadth 2026-06-15" });
}

TEST(PremarketRun, WholeRunKeepsTheFixedOrderAndWritesItsCsv)
{
    testkit::TempDir dir;
    FakeNeighbours fakes;
    auto const override
        = json(R"j({"date": "2026-06-15", "max_risk_score": 1, "macro_source_status": "LIVE_OK"})j");
    // At 07:15 the run is outside market hours, so the header is the plain "Fetching market
    // context" form.
    auto const result = run_premarket(ny_at(MONDAY, 7, 15, 0), override, fakes.services(dir.path()));

    // Order: coverage audit, calendar paths, the four contexts, the client, levels for each
    // watchlist ticker and then each sector fund, and last the week's macro for Monday to Friday.
    std::vector<std::string> expected_calls { "coverage", "calendar paths",
        "earnings QQQ SPY IWM NVDA AMD TSLA META AAPL AMZN MSFT SOXX SMH 2026-06-15",
        "futures 2026-06-15 2026-06-15", "vix 2026-06-15 2026-06-15", "breadth 2026-06-15", "browser client" };
    for (auto ticker : PREMARKET_WATCHLIST)
        expected_calls.push_back("levels " + std::string(ticker));
    for (auto const& fund : SECTOR_ETFS)
        expected_calls.push_back("levels " + std::string(fund.symbol));
    for (char const* day : { "15", "16", "17", "18", "19" })
        expected_calls.push_back(std::string("macro 2026-06-") + day); // the week, Monday to Friday
    expect_lines(fakes.calls, expected_calls); // the override stands in for the day's macro context

    // The lockout banner is framed by rules of 80 exclamation marks.
    std::string const rule(80, '!');
    std::vector<std::string> const head(result.lines.begin(), result.lines.begin() + 20);
    expect_lines(head,
        { "", "  Fetching market context...", "",
            "  ✓  Macro calendar coverage OK — today + next 5 trading days covered by official sources.",
            "  Earnings context unavailable (HTTP 503)", "  Futures context unavailable (network: timed out)",
            "  VIX context unavailable (parse: unexpected end of input)",
            // The override carries no has_events: the calendar did not report the day.
            "", rule, "  LOCKOUT STATUS: UNAVAILABLE — macro calendar did not report", rule, "",
            "  Event windows are UNKNOWN for today. Absence of a lockout banner",
            "  below is NOT an all-clear — verify the calendar manually.", "", rule, "",
            "  Fetching watchlist data for 13 tickers...", "", "  TSLA  ...  no premarket data" });
    // With every fetched context failed, the composite rests on the macro context alone.
    EXPECT_NE(std::ranges::find(result.lines, "  Category: LOW RISK DAY (PARTIAL — 1/5 components)"),
        result.lines.end());
    // Both CSV names carry the trade date as yyyymmdd inside the output directory; the saved line
    // reports 77 columns for the premarket file.
    auto const csv = dir.path() / "premarket_prep_20260615.csv";
    ASSERT_EQ(result.premarket_csv_path, csv);
    EXPECT_EQ(result.sector_csv_path, dir.path() / "sector_premarket_20260615.csv");
    EXPECT_NE(
        std::ranges::find(result.lines, "  ✅ Saved: " + csv.string() + "  (77 columns)"), result.lines.end());
}

TEST(PremarketRun, WithoutAClientNoFetchIsMadeAndEveryTickerStillHasALineAndARow)
{
    testkit::TempDir dir;
    FakeNeighbours fakes;
    fakes.client_builds = false;
    auto const services = fakes.services(dir.path());
    auto state = start_premarket_run(ny_at(MONDAY, 7, 0, 0), std::nullopt, services);
    fetch_watchlist_rows(state, services);

    // The client is the only call; without it no levels callback runs.
    expect_lines(fakes.calls, { "browser client" });
    EXPECT_FALSE(state.fetch_client);
    ASSERT_EQ(state.watchlist_rows.size(), 13u);
    // 16 lines: the header, a blank, 13 ticker lines at indexes 2 to 14, and a closing blank.
    ASSERT_EQ(state.report_lines.size(), 16u);
    EXPECT_EQ(state.report_lines.front(), "  Fetching watchlist data for 13 tickers...");
    EXPECT_EQ(state.report_lines.back(), "");
    for (std::size_t i = 0; i < PREMARKET_WATCHLIST.size(); ++i) {
        EXPECT_EQ(get_str(state.watchlist_rows[i], "ticker"), PREMARKET_WATCHLIST[i]);
        EXPECT_TRUE(state.report_lines[i + 2].starts_with("  " + std::string(PREMARKET_WATCHLIST[i])));
        // Each unfetched ticker's line carries the ✗ failure mark.
        EXPECT_NE(state.report_lines[i + 2].find("...  ✗ "), std::string::npos) << state.report_lines[i + 2];
    }
}

TEST(WatchlistFetch, ProgressLines)
{
    struct Case {
        char const* ticker;
        char const* row;
        char const* line;
    };
    // A zero up or down distance is left out, and a null gap also drops both distances. 500.125
    // prints as 500.12. Failed notes are cut to 50 characters, counting the dash as one. fetch_ok
    // as the string "true", or a non-object row, still reads as a failure. "GOOGLE" fills all six
    // pad characters, so the dots follow directly.
    std::vector<Case> const cases {
        { "TSLA",
            R"j({"pm_price": 251.3, "gap_pct": 1.42, "up_dist_pct": 0.85, "dn_dist_pct": -1.1, "bias": "BULLISH"})j",
            "  TSLA  ...  251.30  gap +1.42%  ↑+0.85%  ↓-1.10%  [BULLISH]" },
        // Distances below arrive positive and are shown as they come.
        { "AMD",
            R"j({"pm_price": 98, "gap_pct": 0, "up_dist_pct": 0, "dn_dist_pct": 0.4, "bias": "NEUTRAL"})j",
            "  AMD   ...  98.00  gap +0.00%  ↓+0.40%  [NEUTRAL]" },
        { "TSLA",
            R"j({"pm_price": 251.3, "gap_pct": null, "up_dist_pct": 0, "dn_dist_pct": 0, "bias": "BULLISH"})j",
            "  TSLA  ...  251.30  [BULLISH]" },
        { "QQQ", R"j({"pm_price": 500.125})j", "  QQQ   ...  500.12  []" },
        { "SOXX", R"j({"pm_price": null, "fetch_ok": true, "notes": "No PM data"})j",
            "  SOXX  ...  no premarket data" },
        { "GOOG",
            R"j({"fetch_ok": false, "notes": "Prior-day levels failed — daily, intraday and cache all missing"})j",
            "  GOOG  ...  ✗ Prior-day levels failed — daily, intraday and cach" },
        { "GOOG", R"j({"fetch_ok": "true"})j", "  GOOG  ...  ✗ " },
        { "GOOGLE", R"j([1, 2])j", "  GOOGLE...  ✗ " },
    };
    for (auto const& c : cases)
        EXPECT_EQ(watchlist_progress_line(c.ticker, json(c.row)), c.line) << c.row;
}

}
}
