/*
 * Tests build_premarket_row, which turns one ticker's prior-day levels and premarket levels into a
 * 30-key JSON row. The cases cover a failed prior-level fetch with and without a premarket price,
 * and the gap, distance, bias and notes results at their thresholds. They also cover how premarket
 * bar highs add a swing level to the level ladder. The full-row checks compare dump_json text,
 * whose keys appear in alphabetical order, so adding, removing or renaming a key breaks them.
 */
#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/analysis/row.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

constexpr Date ROW_DAY = date::year(2026) / date::March / 10;
// Shorthand for a missing level in the case tables.
constexpr std::optional<double> none = std::nullopt;

TEST(PremarketRow, FailedFetchGivesTheDataUnavailableRow)
{
    // Failed prior levels plus an empty PremarketLevels: fetch_ok is false, every number is null
    // and the notes report that no data was available.
    Json row = build_premarket_row("AAPL", ROW_DAY, failed_prior_levels(), PremarketLevels {});
    EXPECT_EQ(row.size(), 30u);
    EXPECT_EQ(dump_json(row),
        R"j({"_all_levels":[],"bias":"N/A","date":"2026-03-10","dn_dist_pct":null,"dn_label":null,"dn_level":null,)j"
        R"j("fetch_ok":false,"gap_pct":null,"level_map":"","liq_notes":"No premarket price — cannot compute levels",)j"
        R"j("notes":"DATA UNAVAILABLE: no prior-day levels and no premarket data","overnight_h":null,)j"
        R"j("overnight_l":null,"pdc":null,"pdh":null,"pdl":null,"pm_price":null,"pm_swing_h":null,)j"
        R"j("pm_swing_l":null,"pmh":null,"pml":null,"prior_level_source":"failed","prior_level_status":"FAILED",)j"
        R"j("ticker":"AAPL","up_dist_pct":null,"up_label":null,"up_level":null,"vs_pdc":null,"vs_pdh":null,)j"
        R"j("vs_pdl":null})j");
}

TEST(PremarketRow, FailedLevelsWithAPriceStillCountAsFetched)
{
    PremarketLevels pm;
    pm.pm_price = 50.0;
    // At price 50 only round-number levels exist, $48 to $52. The $50 level is tagged 50-lvl and
    // marked ▶◀ in level_map. The nearest levels are $51 above and $49 below, each 1 / 50 = 2.0%
    // away. The ticker keeps its lower case.
    Json row = build_premarket_row("msft", ROW_DAY, failed_prior_levels(), pm);
    EXPECT_EQ(row.size(), 30u);
    EXPECT_EQ(dump_json(row),
        R"j({"_all_levels":[[48.0,"$48","round"],[49.0,"$49","round"],[50.0,"$50(50-lvl)","round"],)j"
        R"j([51.0,"$51","round"],[52.0,"$52","round"]],"bias":"N/A","date":"2026-03-10","dn_dist_pct":2.0,)j"
        R"j("dn_label":"$49","dn_level":49.0,"fetch_ok":true,"gap_pct":null,)j"
        R"j("level_map":"$48:48.00 · $49:49.00 · ▶$50(50-lvl):50.00◀ · $51:51.00 · $52:52.00",)j"
        R"j("liq_notes":"No key confluences identified","notes":"PRIOR-DAY LEVELS UNAVAILABLE | No PM data",)j"
        R"j("overnight_h":null,"overnight_l":null,"pdc":null,"pdh":null,"pdl":null,"pm_price":50.0,)j"
        R"j("pm_swing_h":null,"pm_swing_l":null,"pmh":null,"pml":null,"prior_level_source":"failed",)j"
        R"j("prior_level_status":"FAILED","ticker":"msft","up_dist_pct":2.0,"up_label":"$51","up_level":51.0,)j"
        R"j("vs_pdc":null,"vs_pdh":null,"vs_pdl":null})j");

    // Any other status with nothing at all is still a fetch.
    Json empty = build_premarket_row("X", ROW_DAY, { none, none, none, "daily", "OK" }, PremarketLevels {});
    // Even with every level missing, a non-failed status still yields fetch_ok true and bias
    // "N/A".
    EXPECT_EQ(empty["fetch_ok"], Json(true));
    EXPECT_EQ(empty["bias"], Json("N/A"));
    EXPECT_EQ(empty["notes"], Json("No PM data"));
}

TEST(PremarketRow, GapDistancesBiasAndNotesAtTheirThresholds)
{
    struct Case {
        std::optional<double> pm, pdc, pdh, pdl, pmh, pml;
        std::string bias, notes;
        Json gap = nullptr;
    };
    // Worked cases: 102 over a PDC of 101 is +0.99%, and because it equals the PDH it reads
    // "Testing PDH". Bias and gap wording move at different points: +0.35% with full levels is
    // BULLISH yet "Flat open", while +0.50% with no PDH or PDL stays NEUTRAL but reads "Gap up".
    // +0.49% is still flat. A missing PDC gives bias N/A, and a PDC of 0 gives a null gap but
    // keeps the bias. PMH and PML comparisons appear even without a price.
    std::vector<Case> const cases = {
        { 101.0, 100.0, 102.0, 98.0, 101.5, 99.5, "BULLISH", "Gap up +1.00%", 1.0 },
        { 102.5, 100.0, 102.0, 98.0, 102.5, 102.5, "BULLISH", "Gap up +2.50% | Above PDH | PMH > PDH", 2.5 },
        { 102.0, 101.0, 102.0, 98.0, 102.0, 101.9, "BULLISH", "Gap up +0.99% | Testing PDH", 0.99 },
        { 997.0, none, 1000.0, none, none, none, "N/A", "No PM data | Testing PDH" },
        { 1003.0, 1000.0, 1020.0, 980.0, 1010.0, 990.0, "NEUTRAL", "Flat open", 0.3 },
        { 1003.5, 1000.0, 1020.0, 980.0, 1010.0, 990.0, "BULLISH", "Flat open", 0.35 },
        { 996.5, 1000.0, 1020.0, 980.0, 1010.0, 990.0, "BEARISH", "Flat open", -0.35 },
        { 1002.0, 1000.0, 1020.0, 980.0, 1010.0, 990.0, "NEUTRAL", "Flat open", 0.2 },
        { 1005.0, 1000.0, none, none, none, none, "NEUTRAL", "Gap up +0.50%", 0.5 },
        { 995.0, 1000.0, none, none, none, none, "NEUTRAL", "Gap dn -0.50%", -0.5 },
        { 1004.9, 1000.0, none, none, none, none, "NEUTRAL", "Flat open", 0.49 },
        { 1030.0, 1000.0, 1040.0, 960.0, 1030.0, 1030.0, "NEUTRAL", "Gap up +3.00%", 3.0 },
        { 10.0, 0.0, 5.0, none, none, none, "BULLISH", "No PM data | Above PDH" },
        { 3.0, 0.0, 5.0, 4.0, 6.0, 2.0, "BEARISH", "No PM data | Below PDL | PMH > PDH | PML < PDL" },
        { 100.1, 100.0, none, none, 100.2, 99.9, "NEUTRAL", "Flat open | At PDC", 0.1 },
        { 97.0, 99.0, 100.0, 98.0, none, none, "BEARISH", "Gap dn -2.02% | Below PDL", -2.02 },
        { none, 100.0, 101.0, 99.0, 101.5, 98.5, "N/A", "No PM data | PMH > PDH | PML < PDL" },
    };
    for (auto const& c : cases) {
        PremarketLevels pm;
        pm.pm_price = c.pm;
        pm.pmh = c.pmh;
        pm.pml = c.pml;
        Json row = build_premarket_row("T", ROW_DAY, { c.pdh, c.pdl, c.pdc, "daily", "OK" }, pm);
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(row.size(), 30u);
        EXPECT_EQ(row["bias"], Json(c.bias));
        EXPECT_EQ(row["notes"], Json(c.notes));
        EXPECT_EQ(row["gap_pct"], c.gap);
        // vs_pdc matches gap_pct in every case, null included.
        EXPECT_EQ(row["vs_pdc"], c.gap);
    }

    PremarketLevels pm;
    pm.pm_price = 101.0;
    Json row = build_premarket_row("T", ROW_DAY, { 102.0, 98.0, 100.0, "daily", "OK" }, pm);
    // (101 − 102) / 102 = -0.98% and (101 − 98) / 98 = 3.06%, rounded to two places.
    EXPECT_EQ(row["vs_pdh"], Json(-0.98));
    EXPECT_EQ(row["vs_pdl"], Json(3.06));
}

TEST(PremarketRow, BarListsReachTheLadderOnlyWhenThereAreBars)
{
    PremarketLevels pm;
    pm.pm_price = 101.0;
    pm.bar_highs = std::vector<double>(12, 100.0);
    pm.bar_lows = std::vector<double>(12, 99.0);
    pm.bar_highs[5] = 101.3;
    // The 104.0 on the last bar is higher but does not become the swing high. The 101.3 on bar 5,
    // with lower bars on both sides, is the one taken, and it enters the ladder as PM-SH.
    pm.bar_highs[11] = 104.0;
    Json row = build_premarket_row("T", ROW_DAY, { none, none, none, "daily", "OK" }, pm);
    EXPECT_EQ(row["pm_swing_h"], Json(101.3));
    EXPECT_NE(dump_json(row["_all_levels"]).find(R"j([101.3,"PM-SH","pm_swing"])j"), std::string::npos);
}

}
