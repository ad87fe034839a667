/*
 * Checks orb_break_quality, which scores how a stock broke its opening-range high from the
 * one-minute bars at or after 09:45 and a VWAP series. It returns per-part points in components, a
 * total score, and the measured signals. It also checks the two helpers it rests on,
 * pct_bars_above_vwap and orh_retest_quality. Cases build post-range bars with minute_bars from
 * 09:45 and, where a VWAP is given, a single 09:30 point from flat_vwap. Missing range levels or
 * post-range bars yield an error object instead.
 */
#include <halvorn/core/leadership/orb_quality.h>

#include <halvorn/core/json.h>

#include "leadership_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace leadership_fixture;

const double TOUCH = 0.997 * 100.0; // the lowest low that still retests an orh of 100
// A close at 0.998 × orh after a touch drops retest_score to 2 and marks a false break.
const double HOLD = 0.998 * 100.0; // a close here no longer holds an orh of 100

// orh and orl are the range levels, and post_range lists bars one minute apart from 09:45 on.
struct OrbCase {
    const char* name;
    double orh, orl;
    std::vector<Ohlc> post_range; // one-minute bars from 09:45
    std::optional<double> vwap;
    const char* components;
    std::int64_t score;
    const char* signals;
};

TEST(OrbQuality, BreakClassesRetestsFollowThroughWidthsAndFalseBreaks)
{
    // Break class follows x = (close − orh) / (orh − orl) on the first post-range close: 100.6 and
    // 100.5 against orh 100 and orl 98 give 0.3 and 0.25 (clean, 25), and 100.2 gives 0.1
    // (marginal, 15). A first close at or under orh with a later close above, or a zero-width
    // range, is tick (5). A high above orh with no close above is no_break. follow_through_pct is
    // the highest high over orh, so 101.2 gives 1.2% for 6 points; 0.55% earns 2, 2.5% earns 12,
    // and 4% or more earns 20.
    const OrbCase cases[] = {
    { "clean at x 0.3", 100.0, 98.0, { c(100.6,100.7,100.4), c(100.8,100.9,100.5), c(101.0,101.2,100.9) }, 99.0,
      R"({"clean_break":25,"follow_through":6,"no_false_break":0,"or_width_bonus":-10,"retest":8,"vwap_hold":20})", 60,
      R"({"break_quality":"clean","follow_through_pct":1.2,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":1,"vwap_available":true})" },
    { "clean at x exactly 0.25", 100.0, 98.0, { c(100.5), c(100.6), c(100.7) }, 99.0,
      R"({"clean_break":25,"follow_through":3,"no_false_break":0,"or_width_bonus":-10,"retest":8,"vwap_hold":20})", 58,
      R"({"break_quality":"clean","follow_through_pct":0.75,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":1,"vwap_available":true})" },
    { "marginal", 100.0, 98.0, { c(100.2), c(100.6), c(100.7) }, 99.0,
      R"({"clean_break":15,"follow_through":3,"no_false_break":0,"or_width_bonus":-10,"retest":8,"vwap_hold":20})", 50,
      R"({"break_quality":"marginal","follow_through_pct":0.75,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":1,"vwap_available":true})" },
    { "tick, then a later break", 100.0, 98.0, { c(99.9), c(100.5), c(100.6) }, 99.0,
      R"({"clean_break":5,"follow_through":3,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":20})", 36,
      R"({"break_quality":"tick","follow_through_pct":0.65,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":0,"vwap_available":true})" },
    { "no break all day", 100.0, 98.0, { c(99.5), c(99.8), c(99.9,100.4) }, 99.0,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":0})", 15,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":2.02,"orh_broken":false,"pct_above_vwap_post_or":100.0,"retest_score":0,"vwap_available":true})" },
    { "range 0 breaks as tick", 100.0, 100.0, { c(100.5), c(100.6) }, 99.0,
      R"({"clean_break":5,"follow_through":3,"no_false_break":0,"or_width_bonus":10,"retest":0,"vwap_hold":20})", 52,
      R"({"break_quality":"tick","follow_through_pct":0.65,"had_false_break":false,"or_width_pct":0.0,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":0,"vwap_available":true})" },
    { "retest touch at 0.997 orh holds", 100.0, 98.0, { c(100.5), c(100.6,100.7,TOUCH), c(100.4) }, 99.0,
      R"({"clean_break":25,"follow_through":3,"no_false_break":0,"or_width_bonus":-10,"retest":25,"vwap_hold":20})", 71,
      R"({"break_quality":"clean","follow_through_pct":0.7,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":3,"vwap_available":true})" },
    { "retest close at 0.998 orh", 100.0, 98.0, { c(100.5), c(100.6,100.7,TOUCH), c(HOLD), c(100.4) }, 99.0,
      R"({"clean_break":25,"follow_through":3,"no_false_break":-20,"or_width_bonus":-10,"retest":16,"vwap_hold":20})", 49,
      R"({"break_quality":"clean","follow_through_pct":0.7,"had_false_break":true,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":2,"vwap_available":true})" },
    { "low below the touch band", 100.0, 98.0, { c(100.5), c(100.6,100.7,99.69), c(100.4) }, 99.0,
      R"({"clean_break":25,"follow_through":3,"no_false_break":0,"or_width_bonus":-10,"retest":8,"vwap_hold":20})", 58,
      R"({"break_quality":"clean","follow_through_pct":0.7,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":1,"vwap_available":true})" },
    { "break on the last bar", 100.0, 98.0, { c(99.5), c(99.6), c(100.5) }, 99.0,
      R"({"clean_break":5,"follow_through":2,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":20})", 36,
      R"({"break_quality":"tick","follow_through_pct":0.55,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":0,"vwap_available":true})" },
    { "follow-through 2.5 pct", 100.0, 98.0, { c(100.5), c(101.0,102.5) }, std::nullopt,
      R"({"clean_break":25,"follow_through":12,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":0})", 43,
      R"({"break_quality":"clean","follow_through_pct":2.5,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "follow-through 4 pct", 100.0, 98.0, { c(100.5), c(101.0,104.0) }, std::nullopt,
      R"({"clean_break":25,"follow_through":20,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":0})", 50,
      R"({"break_quality":"clean","follow_through_pct":4.0,"had_false_break":false,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "width exactly 0.5", 100.25, 99.75, { c(99.5) }, std::nullopt,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":10,"retest":0,"vwap_hold":0})", 30,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":0.5,"orh_broken":false,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "width above 0.5", 100.26, 99.75, { c(99.5) }, std::nullopt,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":5,"retest":0,"vwap_hold":0})", 26,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":0.51,"orh_broken":false,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "width exactly 1.0", 100.5, 99.5, { c(99.5) }, std::nullopt,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":5,"retest":0,"vwap_hold":0})", 26,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":1.0,"orh_broken":false,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "width exactly 2.0", 101.0, 99.0, { c(99.5) }, std::nullopt,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":0,"retest":0,"vwap_hold":0})", 23,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":2.0,"orh_broken":false,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "width above 2.0", 101.01, 98.99, { c(99.5) }, std::nullopt,
      R"({"clean_break":0,"follow_through":0,"no_false_break":0,"or_width_bonus":-10,"retest":0,"vwap_hold":0})", 15,
      R"({"break_quality":"no_break","follow_through_pct":0.0,"had_false_break":false,"or_width_pct":2.02,"orh_broken":false,"pct_above_vwap_post_or":null,"retest_score":0,"vwap_available":false})" },
    { "false break then a new break", 100.0, 98.0, { c(100.5), c(99.5), c(100.8) }, 99.0,
      R"({"clean_break":25,"follow_through":4,"no_false_break":-20,"or_width_bonus":-10,"retest":8,"vwap_hold":20})", 43,
      R"({"break_quality":"clean","follow_through_pct":0.85,"had_false_break":true,"or_width_pct":2.02,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":1,"vwap_available":true})" },
    { "all components at their top", 100.25, 99.75, { c(100.5,100.6,100.3), c(101.0,104.5,100.4), c(102.0,103.0,101.5) }, 90.0,
      R"({"clean_break":25,"follow_through":20,"no_false_break":0,"or_width_bonus":10,"retest":25,"vwap_hold":20})", 100,
      R"({"break_quality":"clean","follow_through_pct":4.24,"had_false_break":false,"or_width_pct":0.5,"orh_broken":true,"pct_above_vwap_post_or":100.0,"retest_score":3,"vwap_available":true})" },
    { "lowest reachable sum", 100.0, 97.0, { c(99.9), c(100.1,100.15,100.05), c(99.5) }, 101.0,
      R"({"clean_break":5,"follow_through":0,"no_false_break":-20,"or_width_bonus":-10,"retest":0,"vwap_hold":0})", 3,
      R"({"break_quality":"tick","follow_through_pct":0.15,"had_false_break":true,"or_width_pct":3.05,"orh_broken":true,"pct_above_vwap_post_or":0.0,"retest_score":0,"vwap_available":true})" },
    };
    // or_width_pct is the range over its midpoint, so (100 − 98) / 99 = 2.02%. It earns 10 up to
    // 0.5%, 5 up to 1.0%, 0 up to 2.0% and −10 above. retest_score 1, 2 and 3 give 8, 16 and 25
    // points, and a close back under orh sets had_false_break for −20. vwap_hold gives 20 with a
    // break and all post-range bars above VWAP, and 0 with no break, no VWAP or no bar above.
    // Component sums −25, −10, 0, 10, 49 and 100 are expected as scores 3, 15, 23, 30, 60 and 100.
    for (const OrbCase& k : cases) {
        auto bars = minute_bars(9, 45, k.post_range);
        // A pre-market and an opening-range bar that no post-range step may read.
        bars.insert(bars.begin(), bar_at(at(9, 40), c(500.0, 500.0, 0.0)));
        bars.insert(bars.begin(), bar_at(at(8, 0), c(500.0, 500.0, 0.0)));
        // Empty when the case has no VWAP, which gives vwap_available false and a null share above
        // VWAP.
        auto vwap = flat_vwap(k.vwap);
        OrbQuality q = orb_break_quality(bars, vwap, k.orh, k.orl);
        EXPECT_EQ(dump_json(q.components), k.components) << k.name;
        EXPECT_EQ(q.score, k.score) << k.name;
        EXPECT_EQ(dump_json(q.signals), k.signals) << k.name;
    }
}

// Without either range level, or with no bar at or after 09:45, components carry only an error
// text, the score is 0 and signals stay empty.
TEST(OrbQuality, MissingRangeOrPostRangeBarsGiveErrorObjects)
{
    auto bars = minute_bars(9, 45, { c(100.5), c(100.6), c(100.7) });
    auto vwap = flat_vwap(99.0);
    for (auto [orh, orl] : { std::pair<std::optional<double>, std::optional<double>> { 100.0, std::nullopt },
             { std::nullopt, 98.0 }, { std::nullopt, std::nullopt } }) {
        OrbQuality q = orb_break_quality(bars, vwap, orh, orl);
        EXPECT_EQ(dump_json(q.components), R"({"error":"no OR data"})");
        EXPECT_EQ(q.score, 0);
        EXPECT_EQ(dump_json(q.signals), "{}");
    }
    // These bars sit at 09:30 and 09:31, inside the opening range.
    auto opening = minute_bars(9, 30, { c(100.5), c(100.6) });
    OrbQuality q = orb_break_quality(opening, vwap, 100.0, 98.0);
    EXPECT_EQ(dump_json(q.components), R"({"error":"no post-OR data"})");
    EXPECT_EQ(q.score, 0);
    EXPECT_EQ(dump_json(q.signals), "{}");
}

// Each bar at or after the start is compared with the latest VWAP point at or before its own time,
// and bars with no such point are left out of the share. Traced: 101 over 100, 99 under 100, 103
// over 102 and 101 under 102 give 2 of 4 = 0.5.
TEST(OrbQuality, ShareAboveVwapUsesTheLatestPointAtOrBeforeEachBar)
{
    using std::chrono::seconds;
    auto bars = minute_bars(9, 44, { c(101), c(101), c(99), c(103), c(101) });
    std::vector<VwapPoint> vwap { { at(9, 45), 100.0 }, { at(9, 47), 102.0 } };
    // 09:44 is before 09:45; 09:45 and 09:46 read 100 (above, below), 09:47 and 09:48 read 102.
    EXPECT_EQ(pct_bars_above_vwap(bars, vwap, seconds { clock_seconds(9, 45) }), 0.5);
    // From 09:44 the first bar has no point yet and is not counted.
    EXPECT_EQ(pct_bars_above_vwap(bars, vwap, seconds { clock_seconds(9, 44) }), 0.5);
    // Out of order bars take the same points as in order ones.
    std::vector<Bar> shuffled { bars[3], bars[1], bars[4], bars[2] };
    // The point each bar takes does not depend on the order the bars arrive in.
    EXPECT_EQ(pct_bars_above_vwap(shuffled, vwap, seconds { clock_seconds(9, 45) }), 0.5);
    // No points, or only points after every bar, gives no share at all rather than 0.
    EXPECT_EQ(pct_bars_above_vwap(bars, {}, seconds { clock_seconds(9, 45) }), std::nullopt);
    std::vector<VwapPoint> late { { at(11, 0), 100.0 } };
    EXPECT_EQ(pct_bars_above_vwap(bars, late, seconds { clock_seconds(9, 45) }), std::nullopt);
}

// The quality is 0 without an orh or with fewer than two bars after the break. It is 3 when a
// later low touches within 0.3% of orh on either side and the close holds. It is 2 when a close
// then drops to 0.998 × orh.
TEST(OrbQuality, RetestQualityNeedsABreakAndTwoLaterBars)
{
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 45, { c(100.5), c(100.6), c(100.4) }), std::nullopt), 0);
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 45, { c(100.5), c(100.6) }), 100.0), 0);
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 45, { c(100.5), c(100.6, 100.7, TOUCH), c(100.4) }), 100.0), 3);
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 45, { c(100.5), c(100.6, 100.7, 1.003 * 100.0), c(100.4) }), 100.0), 3);
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 45, { c(100.5), c(100.6, 100.7, TOUCH), c(HOLD) }), 100.0), 2);
    // Bars before 09:45 are not part of the window.
    EXPECT_EQ(orh_retest_quality(minute_bars(9, 43, { c(100.5), c(100.6, 100.7, TOUCH), c(100.4) }), 100.0), 0);
}

}
