/*
 * Tests score_tradeability, which takes minute bars, a VWAP series and an optional opening-range
 * high and returns a score plus JSON objects of components and signals. A table of cases checks
 * the exact JSON for each, with a 09:44 bar added in front of every case. Separate tests cover the
 * false-break rule, bars that come before the first VWAP point, and a NaN price. The fixture
 * helpers minute_bars, flat_vwap, at, c and ohlc build every input.
 */
#include <halvorn/core/leadership/tradeability.h>

#include <halvorn/core/json.h>

#include "leadership_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace leadership_fixture;

// One table row. post_range becomes consecutive minute bars and vwap a flat series or none. score,
// components and signals hold the expected result, the last two as exact JSON text.
struct TradeCase {
    const char* name;
    std::optional<double> orh;
    std::vector<Ohlc> post_range; // one-minute bars from 09:45
    std::optional<double> vwap;
    std::int64_t score;
    const char* components;
    const char* signals;
};

TEST(Tradeability, BarMinimumVwapSidesPathPullbacksAndScoreEnds)
{
    // The listed scores fit the component sum mapped from -15..100 onto 0..100 and truncated: 55
    // gives 70*100/115 = 60.9, so 60. A sum of -15 gives 0 and 100 gives 100. low_chop fits 20
    // less 2 per VWAP cross, floored at 0: 1 cross gives 18, 3 give 14 and 11 give 0.
    const TradeCase cases[] = {
    { "four bars from 09:45", std::nullopt, { c(101), c(101), c(101), c(101) }, 100.0,
      0, R"({"error":"insufficient bars"})",
      R"({"status":"UNAVAILABLE","vwap_available":null})" },
    { "five bars, all above VWAP", std::nullopt, { c(101), c(101.2), c(101.4), c(101.6), c(101.8) }, 100.0,
      60, R"({"clean_pullbacks":0,"low_chop":20,"no_false_break":0,"orh_retest":0,"trend_efficiency":10,"vwap_respect":25})",
      R"({"clean_pullbacks":0,"had_false_break":false,"orh_retest_quality":0,"pct_above_vwap":100.0,"trend_efficiency_pct":50.0,"vwap_available":true,"vwap_crosses":0})" },
    { "no VWAP point", std::nullopt, { c(101), c(101), c(101), c(101), c(101) }, std::nullopt,
      0, R"({"error":"vwap unavailable"})",
      R"({"status":"UNAVAILABLE","vwap_available":false})" },
    { "all below VWAP", std::nullopt, { c(99), c(98.8), c(98.9), c(98.6), c(98.7) }, 100.0,
      60, R"({"clean_pullbacks":0,"low_chop":20,"no_false_break":0,"orh_retest":0,"trend_efficiency":10,"vwap_respect":25})",
      R"({"clean_pullbacks":0,"had_false_break":false,"orh_retest_quality":0,"pct_above_vwap":0.0,"trend_efficiency_pct":50.0,"vwap_available":true,"vwap_crosses":0})" },
    { "a path of 0", std::nullopt, { c(101), c(101.5), c(101.2), c(101.6), c(101.4) }, 100.0,
      66, R"({"clean_pullbacks":7,"low_chop":20,"no_false_break":0,"orh_retest":0,"trend_efficiency":10,"vwap_respect":25})",
      R"({"clean_pullbacks":1,"had_false_break":false,"orh_retest_quality":0,"pct_above_vwap":100.0,"trend_efficiency_pct":50.0,"vwap_available":true,"vwap_crosses":0})" },
    { "share exactly 0.5 still counts pullbacks", std::nullopt, { c(101), c(100.8), c(101.2), c(99), c(99), c(99) }, 100.0,
      43, R"({"clean_pullbacks":7,"low_chop":18,"no_false_break":0,"orh_retest":0,"trend_efficiency":10,"vwap_respect":0})",
      R"({"clean_pullbacks":1,"had_false_break":false,"orh_retest_quality":0,"pct_above_vwap":50.0,"trend_efficiency_pct":50.0,"vwap_available":true,"vwap_crosses":1})" },
    { "three VWAP side changes", std::nullopt, { c(101), c(99), c(101), c(99), c(99), c(99) }, 100.0,
      40, R"({"clean_pullbacks":0,"low_chop":14,"no_false_break":0,"orh_retest":0,"trend_efficiency":10,"vwap_respect":8})",
      R"({"clean_pullbacks":0,"had_false_break":false,"orh_retest_quality":0,"pct_above_vwap":33.3,"trend_efficiency_pct":50.0,"vwap_available":true,"vwap_crosses":3})" },
    { "every component at its top, pullbacks capped", 100.0, { ohlc(100.0, 100.55, 99.95, 100.5), ohlc(100.3, 100.45, 100.1, 100.4), ohlc(101.0, 101.25, 100.95, 101.2), ohlc(101.0, 101.15, 100.95, 101.1), ohlc(102.0, 102.25, 101.95, 102.2), ohlc(102.0, 102.15, 101.95, 102.1), ohlc(103.0, 103.25, 102.95, 103.2) }, 90.0,
      100, R"({"clean_pullbacks":20,"low_chop":20,"no_false_break":0,"orh_retest":15,"trend_efficiency":20,"vwap_respect":25})",
      R"({"clean_pullbacks":3,"had_false_break":false,"orh_retest_quality":3,"pct_above_vwap":100.0,"trend_efficiency_pct":100.0,"vwap_available":true,"vwap_crosses":0})" },
    { "every component at its bottom", 100.5, { ohlc(99, 100.25, 98.95, 100.2), c(99), c(100.2), c(99), c(100.2), c(99), c(100.2), c(99), c(100.2), c(99), c(101), c(99) }, 100.0,
      0, R"({"clean_pullbacks":0,"low_chop":0,"no_false_break":-15,"orh_retest":0,"trend_efficiency":0,"vwap_respect":0})",
      R"({"clean_pullbacks":0,"had_false_break":true,"orh_retest_quality":0,"pct_above_vwap":50.0,"trend_efficiency_pct":0.0,"vwap_available":true,"vwap_crosses":11})" },

    };
    for (const TradeCase& k : cases) {
        auto bars = minute_bars(9, 45, k.post_range);
        // The 09:44 bar closes at 50, below every VWAP. Yet the first case still reports
        // insufficient bars and the above-VWAP cases stay at 100%, so these rows pass only if bars
        // before 09:45 are left out.
        bars.insert(bars.begin(), bar_at(at(9, 44), c(50.0)));
        auto vwap = flat_vwap(k.vwap);
        Tradeability t = score_tradeability(bars, vwap, k.orh);
        EXPECT_EQ(t.score, k.score) << k.name;
        EXPECT_EQ(dump_json(t.components), k.components) << k.name;
        EXPECT_EQ(dump_json(t.signals), k.signals) << k.name;
    }
}

TEST(Tradeability, FalseBreakAfterACloseAboveTheRangeHigh)
{
    // Above orh from 09:50, back below it at 10:20.
    std::vector<Ohlc> prices(36, c(101.2));
    // Indices 0 to 4 stay under the 100.5 high used below, and index 35 is the only later bar back
    // under it.
    for (int i = 0; i < 5; ++i)
        prices[i] = c(100.4);
    prices.back() = c(100.3);
    auto bars = minute_bars(9, 45, prices);
    // Pins the bar times the false-break check depends on, so a change in minute_bars fails here
    // rather than as a wrong score.
    ASSERT_EQ(bars[5].time, at(9, 50));
    ASSERT_EQ(bars.back().time, at(10, 20));
    auto vwap = flat_vwap(100.0);

    Tradeability broken = score_tradeability(bars, vwap, 100.5);
    EXPECT_EQ(broken.components["no_false_break"], -15);
    EXPECT_EQ(broken.signals["had_false_break"], true);

    // With no range high, neither the false-break penalty nor the retest points can apply.
    Tradeability without = score_tradeability(bars, vwap, std::nullopt);
    EXPECT_EQ(without.components["no_false_break"], 0);
    EXPECT_EQ(without.components["orh_retest"], 0);
    EXPECT_EQ(without.signals["had_false_break"], false);
}

TEST(Tradeability, BarsBeforeTheFirstVwapPointHaveNoSide)
{
    // Only the last two bars have a VWAP: two sides, one cross, both counted in the share.
    auto bars = minute_bars(9, 45, { c(101), c(99), c(101), c(101), c(99) });
    // The only VWAP point is at 09:48, so only the 09:48 close of 101 and the 09:49 close of 99
    // get a side. The 99 at 09:46 is not counted as a cross.
    std::vector<VwapPoint> vwap { { at(9, 48), 100.0 } };
    Tradeability t = score_tradeability(bars, vwap, std::nullopt);
    EXPECT_EQ(t.signals["vwap_crosses"], 1);
    EXPECT_EQ(t.signals["pct_above_vwap"], 50.0);

    // Starting VWAP at 09:49 leaves one bar with a side, and that already gives the unavailable
    // error instead of a score.
    std::vector<VwapPoint> last_only { { at(9, 49), 100.0 } };
    EXPECT_EQ(dump_json(score_tradeability(bars, last_only, std::nullopt).components), R"({"error":"vwap unavailable"})");
}

TEST(Tradeability, ANaNPriceEarnsNoTrendPoints)
{
    auto bars = minute_bars(9, 45, { c(101), c(101.2), c(101.4), c(101.6), c(101.8) });
    // A single NaN field in the middle bar makes the efficiency null and its points 0.
    bars[2].open = std::nan("");
    Tradeability t = score_tradeability(bars, flat_vwap(100.0), std::nullopt);
    EXPECT_EQ(t.components["trend_efficiency"], 0);
    EXPECT_EQ(t.signals["trend_efficiency_pct"], nullptr);
}

}
