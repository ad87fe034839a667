/*
 * Checks the ticker tables (the scan universe, sector groups and load-bearing symbols), the
 * session VWAP, the check that a benchmark row is usable, and the word for a row's side of VWAP.
 * bar_at stamps bars at New York local times on one fixed day, so the session bounds can be tested
 * to the second. usable_row builds a row that passes the benchmark check, and each case then
 * breaks one field of it.
 */
#include <halvorn/core/tickers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace halvorn;

// The bar's open is set equal to its close.
Bar bar_at(int hh, int mm, int ss, double high, double low, double close, double volume, std::int32_t nanos = 0)
{
    Date day{date::year{2025}, date::month{3}, date::day{10}};
    return Bar{ny_from_local(day, hh, mm, ss, nanos).value(), close, high, low, close, volume};
}

// The universe has 25 symbols in a fixed order, from QQQ to COST. Lookups match exactly, so a
// trailing space or lower case finds no group and is not load-bearing.
TEST(Tickers, UniverseGroupsAndLoadBearing)
{
    auto universe = scan_universe();
    ASSERT_EQ(universe.size(), 25u);
    EXPECT_EQ(universe.front(), "QQQ");
    EXPECT_EQ(universe.back(), "COST");
    EXPECT_EQ(sector_group_of("NVDA"), "Semiconductor");
    EXPECT_EQ(sector_group_of("XLY"), "Consumer");
    EXPECT_EQ(sector_group_of("SPY "), "");
    EXPECT_EQ(sector_group_of("spy"), "");
    for (const char* t : {"QQQ", "SPY", "IWM", "SOXX", "XLF", "XLI", "XLE", "XLV"})
        EXPECT_TRUE(is_load_bearing_ticker(t)) << t;
    for (const char* t : {"qqq", "XLY", "XLP", "SMH", "QQQ ", "NVDA", ""})
        EXPECT_FALSE(is_load_bearing_ticker(t)) << t;
}

// The session runs from 9:30:00 through 16:00:00 inclusive, and even half a second past 16:00 is
// left out. The typical price is (high+low+close)/3, so (12+9+9)/3 gives 10. A point appears only
// once the running volume is above zero.
TEST(SessionVwap, WindowVolumesAndNaN)
{
    std::vector<Bar> bars{
        bar_at(9, 29, 59, 100, 100, 100, 1000), // before the open: left out
        bar_at(9, 30, 0, 12, 9, 9, 0),          // no volume yet: no point
        bar_at(9, 31, 0, 12, 9, 9, 100),        // typical 10
        bar_at(9, 32, 0, 22, 19, 19, 100),      // typical 20
        bar_at(9, 33, 0, 1, 1, 1, -5),          // negative volume counts as 0
        bar_at(16, 0, 0, 33, 30, 30, 200),      // 16:00:00 is included; typical 31
        bar_at(16, 0, 1, 50, 50, 50, 1000),     // after the close: left out
        bar_at(16, 0, 0, 50, 50, 50, 1000, 500'000'000), // 16:00:00.5 is after the close too
    };
    auto series = session_vwap_series(bars);
    ASSERT_EQ(series.size(), 4u);
    EXPECT_EQ(series[0].time, bars[2].time);
    EXPECT_DOUBLE_EQ(series[0].vwap, 10.0);
    EXPECT_DOUBLE_EQ(series[1].vwap, 15.0);
    // The negative-volume bar adds nothing but still produces a point, holding the VWAP at 15.
    EXPECT_DOUBLE_EQ(series[2].vwap, 15.0);
    // 1000 + 2000 + 6200 over 400 gives 23.
    EXPECT_DOUBLE_EQ(series[3].vwap, (10.0 * 100 + 20.0 * 100 + 31.0 * 200) / 400);
    EXPECT_DOUBLE_EQ(session_vwap(bars).value(), series[3].vwap);

    // With no volume at all there is no point, and session_vwap gives no value.
    std::vector<Bar> zero{bar_at(9, 30, 0, 1, 1, 1, 0), bar_at(9, 31, 0, 1, 1, 1, 0)};
    EXPECT_TRUE(session_vwap_series(zero).empty());
    EXPECT_FALSE(session_vwap(zero).has_value());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN high ends the series at that bar. The 9:32 bar after it would otherwise have moved the
    // VWAP to 2.5.
    std::vector<Bar> poisoned{bar_at(9, 30, 0, 2, 2, 2, 10), bar_at(9, 31, 0, nan, 2, 2, 0), bar_at(9, 32, 0, 3, 3, 3, 10)};
    auto cut = session_vwap_series(poisoned);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_DOUBLE_EQ(cut[0].vwap, 2.0);

    // A bar with NaN volume is skipped and the series goes on, so only the later bar's 4.0
    // appears.
    std::vector<Bar> nan_volume{bar_at(9, 30, 0, 2, 2, 2, nan), bar_at(9, 31, 0, 4, 4, 4, 10)};
    auto skipped = session_vwap_series(nan_volume);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_DOUBLE_EQ(skipped[0].vwap, 4.0);
}

// Fills the fields benchmark_usable requires: a current price, a VWAP, a readable status and a
// fresh bar age.
ScanRow usable_row(std::string ticker)
{
    ScanRow row;
    row.ticker = std::move(ticker);
    row.current = 500.0;
    row.vwap = 499.0;
    row.vwap_status = "Above";
    row.bar_age_min = 1.0;
    return row;
}

// When freshness is checked, a bar age of up to 8.0 minutes inclusive passes and 8.1 fails. With
// the flag false, age is ignored. A symbol with no row is never usable.
TEST(BenchmarkUsable, FreshnessAndReadings)
{
    std::vector<ScanRow> rows{usable_row("QQQ")};
    EXPECT_TRUE(benchmark_usable(rows, true, "QQQ"));
    EXPECT_FALSE(benchmark_usable(rows, true, "SPY"));
    rows[0].bar_age_min = 8.0;
    EXPECT_TRUE(benchmark_usable(rows, true, "QQQ"));
    rows[0].bar_age_min = 8.1;
    EXPECT_FALSE(benchmark_usable(rows, true, "QQQ"));
    EXPECT_TRUE(benchmark_usable(rows, false, "QQQ"));

    // Builds a one-row list, applies a single change to it and reports whether it is still usable.
    auto broken = [](auto change) {
        std::vector<ScanRow> one{usable_row("SPY")};
        change(one[0]);
        return benchmark_usable(one, false, "SPY");
    };
    // The status "N/A" counts the same as a missing status.
    EXPECT_FALSE(broken([](ScanRow& r) { r.vwap_status = "N/A"; }));
    EXPECT_FALSE(broken([](ScanRow& r) { r.vwap_status.reset(); }));
    EXPECT_FALSE(broken([](ScanRow& r) { r.error = "No data"; }));
    EXPECT_FALSE(broken([](ScanRow& r) { r.current.reset(); }));
    EXPECT_FALSE(broken([](ScanRow& r) { r.vwap.reset(); }));

    // Only the first row of a symbol counts.
    std::vector<ScanRow> twice{usable_row("IWM"), usable_row("IWM")};
    // The first IWM row carries an error, and the clean second row does not rescue it.
    twice[0].error = "HTTP 500";
    EXPECT_FALSE(benchmark_usable(twice, false, "IWM"));
}

// "Above" maps to "above", "Below" to "below" and "Near" to "at". A missing status, "N/A" or a
// symbol with no row gives "?".
TEST(VwapSideWord, Words)
{
    std::vector<ScanRow> rows{usable_row("QQQ"), usable_row("SPY"), usable_row("IWM"), usable_row("DIA"), usable_row("XLF")};
    rows[1].vwap_status = "Below";
    rows[2].vwap_status = "Near";
    rows[3].vwap_status.reset();
    rows[4].vwap_status = "N/A";
    EXPECT_EQ(vwap_side_word(rows, "QQQ"), "above");
    EXPECT_EQ(vwap_side_word(rows, "SPY"), "below");
    EXPECT_EQ(vwap_side_word(rows, "IWM"), "at");
    EXPECT_EQ(vwap_side_word(rows, "DIA"), "?");
    EXPECT_EQ(vwap_side_word(rows, "XLF"), "?");
    EXPECT_EQ(vwap_side_word(rows, "TLT"), "?");
}

}
