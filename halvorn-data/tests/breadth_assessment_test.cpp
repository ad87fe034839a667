/*
 * Tests assess_breadth. It combines a proxy health of three layers (index, sector, watchlist), a
 * constituent breadth summary, a source label and extra notes into one BreadthSnapshot. The
 * helpers build fixed layers whose counts are known: index 4/2/0, sector 7/5/1 and watchlist
 * 8/6/0. Sums, ratios and note texts can then be checked exactly. The cases cover composite
 * rounding with its category and risk bands, count totals and group ranking, and the 80% coverage
 * and 95% confidence thresholds. They also cover the unavailable snapshot produced when a layer is
 * absent.
 */
#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/proxy.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace halvorn;
using namespace date::literals;

namespace {

// The fixed trade date; the unavailable snapshot must carry it back as trade_date.
Date const DAY = 2025_y / 3 / 4;

// A layer counts as available exactly when a share is given, and its label follows the same
// choice. total_tracked is the sum of the three counts, for example 7 + 5 + 1 = 13 for the sector
// layer.
BreadthLayer layer(std::optional<double> share, std::int64_t up, std::int64_t down, std::int64_t flat,
    std::vector<NamedValue> detail = {})
{
    BreadthLayer l;
    l.available = share.has_value();
    l.advancing_pct = share;
    l.advancers = up;
    l.decliners = down;
    l.unchanged = flat;
    l.total_tracked = up + down + flat;
    l.detail = std::move(detail);
    l.label = share ? "mixed" : "unknown";
    return l;
}

// A nullopt share still creates the layer, only unavailable. A layer reset to empty is a different
// case, tested below. The regime, note, caution and tags are copied into the snapshot unchanged.
ProxyMarketHealth proxy_with(std::optional<double> i, std::optional<double> s, std::optional<double> w)
{
    ProxyMarketHealth proxy;
    proxy.index_layer = layer(i, 4, 2, 0, { { "SPY", 0.4 }, { "QQQ", 0.6 } });
    proxy.sector_layer = layer(s, 7, 5, 1, { { "XLK", 1.1 }, { "XLE", -0.7 } });
    proxy.watchlist_layer = layer(w, 8, 6, 0, { { "NVDA", 2.5 } });
    proxy.regime = "Mixed / Choppy";
    proxy.regime_note = "No clear directional leadership across market layers.";
    proxy.caution_level = "Medium";
    proxy.warning_tags = { "SECTOR_DIVERGENCE" };
    proxy.mode = "proxy";
    proxy.available = true;
    return proxy;
}

// Fixed tally values that reappear as the true_* and volume fields whenever constituent breadth is
// used.
UniverseTally tally()
{
    UniverseTally t;
    t.advancing = 300;
    t.declining = 250;
    t.unchanged = 30;
    t.advancing_share = 0.545;
    t.spx_advancing_share = 0.55;
    t.ndx_advancing_share = 0.6;
    t.above_open_share = 0.48;
    t.above_prior_close_share = 0.53;
    t.up_volume_share = 0.61;
    t.down_volume_share = 0.39;
    t.sector_breadth = { { "Energy", { 10, 20, 0.5 } } };
    return t;
}

// A tally is attached only when available is true. The covered and expected counts, 480 of 516,
// appear in the label and note texts.
ConstituentBreadth summary(bool available, double coverage)
{
    ConstituentBreadth c;
    c.available = available;
    c.coverage_pct = coverage;
    c.covered = 480;
    c.expected = 516;
    c.source = "constituent (yfinance)";
    c.timestamp = "2025-03-04 08:15:00";
    c.notes = { "12 symbols without bars" };
    if (available)
        c.tally = tally();
    return c;
}

}

TEST(AssessBreadth, CompositeCategoryAndRiskAfterRounding)
{
    struct Case {
        std::optional<double> i, s, w;
        double composite; // NaN: not a number
        char const* category;
        std::int64_t risk;
    };
    double const nan = std::nan("");
    // The composite is rounded to three decimals before banding, so 0.7496 lands on 0.75. The
    // expected bands are: from 0.75 strong with risk 2; from 0.6 positive with 3; from 0.5 neutral
    // with 4; from 0.45 neutral with 6; from 0.4 weak with 6; from 0.3 weak with 7; below that
    // very weak with 8. An unavailable sector share gives a NaN composite, banded very weak with
    // 8.
    Case const cases[] = {
        { 0.8, 0.75, 0.7, 0.756, "STRONG BREADTH", 2 },
        { 0.6, 0.5, 0.4, 0.512, "NEUTRAL / MIXED BREADTH", 4 },
        { 0.75, 0.75, 0.75, 0.75, "STRONG BREADTH", 2 },
        { 0.7496, 0.7496, 0.7496, 0.75, "STRONG BREADTH", 2 }, // rounds up onto the bound
        { 0.749, 0.749, 0.749, 0.749, "POSITIVE BREADTH", 3 },
        { 0.6, 0.6, 0.6, 0.6, "POSITIVE BREADTH", 3 },
        { 0.599, 0.599, 0.599, 0.599, "NEUTRAL / MIXED BREADTH", 4 },
        { 0.5, 0.5, 0.5, 0.5, "NEUTRAL / MIXED BREADTH", 4 },
        { 0.499, 0.499, 0.499, 0.499, "NEUTRAL / MIXED BREADTH", 6 },
        { 0.45, 0.45, 0.45, 0.45, "NEUTRAL / MIXED BREADTH", 6 },
        { 0.449, 0.449, 0.449, 0.449, "WEAK BREADTH", 6 },
        { 0.4, 0.4, 0.4, 0.4, "WEAK BREADTH", 6 },
        { 0.399, 0.399, 0.399, 0.399, "WEAK BREADTH", 7 },
        { 0.3, 0.3, 0.3, 0.3, "WEAK BREADTH", 7 },
        { 0.299, 0.299, 0.299, 0.299, "VERY WEAK BREADTH", 8 },
        { 0.8, std::nullopt, 0.8, nan, "VERY WEAK BREADTH", 8 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "shares " << c.i.value_or(-1) << " " << c.s.value_or(-1) << " "
                                        << c.w.value_or(-1));
        // With no constituent summary, only the proxy layers decide the score.
        BreadthSnapshot const s = assess_breadth(DAY, proxy_with(c.i, c.s, c.w), summary(false, 0), "", {});
        // The composite is set even when it is NaN, so presence and value are checked separately.
        ASSERT_TRUE(s.composite_health_score);
        if (std::isnan(c.composite))
            EXPECT_TRUE(std::isnan(*s.composite_health_score));
        else
            EXPECT_EQ(*s.composite_health_score, c.composite);
        EXPECT_EQ(s.category, c.category);
        EXPECT_EQ(s.risk_score, c.risk);
    }
}

TEST(AssessBreadth, CountsRatioGroupsAndCopies)
{
    ProxyMarketHealth proxy = proxy_with(0.667, 0.583, 0.571);
    BreadthSnapshot const s = assess_breadth(DAY, proxy, summary(false, 0), "", {});
    // The counts sum across the layers: advancers 4 + 7 + 8 = 19, decliners 2 + 5 + 6 = 13,
    // unchanged 0 + 1 + 0 = 1, total 33.
    EXPECT_EQ(s.advancers, 19);
    EXPECT_EQ(s.decliners, 13);
    EXPECT_EQ(s.unchanged, 1);
    EXPECT_EQ(s.total, 33);
    // The ratio is advancers over advancers plus decliners, rounded: 19 / 32 = 0.59375, which
    // becomes 0.594.
    EXPECT_EQ(s.breadth_ratio, 0.594);
    EXPECT_EQ(s.index_advancing_pct, 0.667);
    EXPECT_EQ(s.sector_advancing_pct, 0.583);
    EXPECT_EQ(s.watchlist_advancing_pct, 0.571);
    EXPECT_EQ(s.index_detail, proxy.index_layer->detail);
    EXPECT_EQ(s.sector_detail, proxy.sector_layer->detail);
    EXPECT_EQ(s.mega_cap_detail, proxy.watchlist_layer->detail);
    EXPECT_EQ(s.sector_layer->label, "mixed");
    EXPECT_EQ(s.market_health_regime, "Mixed / Choppy");
    EXPECT_EQ(s.trading_note, "No clear directional leadership across market layers.");
    EXPECT_EQ(s.breadth_caution_level, "Medium");
    EXPECT_EQ(s.breadth_warning_tags, (std::vector<std::string> { "SECTOR_DIVERGENCE" }));
    EXPECT_FALSE(s.error);
    // The NYSE and Nasdaq shares are never filled from proxy layers.
    EXPECT_FALSE(s.nyse_advancing_pct || s.nasdaq_advancing_pct);
    // Sector detail ranked by value: XLK 1.1, then XLE at -0.7, which still counts as strongest.
    // With two entries, none is weakest.
    EXPECT_EQ(s.strongest_groups, (std::vector<std::string> { "XLK", "XLE" }));
    EXPECT_TRUE(s.weakest_groups.empty());

    // No layer member advanced or declined.
    for (auto* l : { &*proxy.index_layer, &*proxy.sector_layer, &*proxy.watchlist_layer })
        l->advancers = l->decliners = 0;
    // With no advancer and no decliner, the ratio falls back to 0.5 instead of dividing by zero.
    EXPECT_EQ(assess_breadth(DAY, proxy, summary(false, 0), "", {}).breadth_ratio, 0.5);

    // Four sector entries give one weakest group, three give none.
    proxy.sector_layer->detail = { { "XLK", 0.2 }, { "XLE", 0.9 }, { "XLU", -0.4 }, { "XLB", 0.2 } };
    BreadthSnapshot const four = assess_breadth(DAY, proxy, summary(false, 0), "", {});
    // XLE 0.9 leads, and the tie between XLK and XLB at 0.2 keeps member-list order, so XLU at
    // -0.4 is the one left as weakest.
    EXPECT_EQ(four.strongest_groups, (std::vector<std::string> { "XLE", "XLK", "XLB" }));
    EXPECT_EQ(four.weakest_groups, (std::vector<std::string> { "XLU" }));
    // The snapshot's detail stays in member-list order.
    EXPECT_EQ(four.sector_detail, proxy.sector_layer->detail);
    proxy.sector_layer->detail.pop_back();
    BreadthSnapshot const three = assess_breadth(DAY, proxy, summary(false, 0), "", {});
    EXPECT_EQ(three.strongest_groups, (std::vector<std::string> { "XLE", "XLK", "XLU" }));
    EXPECT_TRUE(three.weakest_groups.empty());
}

TEST(AssessBreadth, TrueBreadthFromEightyPercentCoverage)
{
    struct Case {
        bool available;
        double coverage;
        bool used;
        char const* confidence;
        char const* warning;
    };
    // Coverage of 79.6 prints as 80% in the warning yet is still below the threshold, so the
    // comparison uses the unrounded value. Confidence is Medium from 80 and High from 95. The
    // warning joins proxy notes, constituent notes or the degraded message, and the extras, with "
    // | ".
    Case const cases[] = {
        { true, 72.4, false, "Low",
            "Proxy STALE | Constituent coverage 72% < 80% — degraded to proxy-only. | extra one | extra two" },
        { true, 79.6, false, "Low",
            "Proxy STALE | Constituent coverage 80% < 80% — degraded to proxy-only. | extra one | extra two" },
        { true, 80.0, true, "Medium", "Proxy STALE | 12 symbols without bars | extra one | extra two" },
        { true, 94.9, true, "Medium", "Proxy STALE | 12 symbols without bars | extra one | extra two" },
        { true, 95.0, true, "High", "Proxy STALE | 12 symbols without bars | extra one | extra two" },
        { false, 0.0, false, "Unknown",
            "Proxy STALE | 12 symbols without bars | True constituent breadth unavailable — proxy market health "
            "only. | extra one | extra two" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "coverage " << c.coverage);
        ProxyMarketHealth proxy = proxy_with(0.6, 0.6, 0.6);
        proxy.notes = { "Proxy STALE" };
        BreadthSnapshot const s = assess_breadth(DAY, proxy, summary(c.available, c.coverage),
            "CONSTITUENT BREADTH (SPX+NDX)", { "extra one", "extra two" });
        EXPECT_EQ(s.true_breadth_available, c.used);
        EXPECT_EQ(s.breadth_confidence, c.confidence);
        EXPECT_EQ(s.breadth_warning, c.warning);
        EXPECT_EQ(s.constituent_coverage_pct, c.coverage);
        EXPECT_EQ(s.constituent_source, "constituent (yfinance)");
        if (c.used) {
            EXPECT_EQ(s.breadth_source, "constituent+proxy");
            // The label joins the source label, covered/expected and "+ proxy layers".
            EXPECT_EQ(s.breadth_source_label, "CONSTITUENT BREADTH (SPX+NDX), 480/516 names + proxy layers");
            // The layer counts come from each layer's total_tracked: 4 + 2 + 0 = 6 index ETFs, 7 +
            // 5 + 1 = 13 sector ETFs, 8 + 6 + 0 = 14 watchlist names.
            EXPECT_EQ(s.note,
                "Market health — proxy layers: 6 index ETFs, 13 sector ETFs, 14 watchlist names; TRUE constituent "
                "breadth: 480 of 516 SPX∪NDX names.");
            EXPECT_EQ(s.constituent_timestamp, "2025-03-04 08:15:00");
            EXPECT_EQ(s.true_advancing, 300);
            EXPECT_EQ(s.true_declining, 250);
            EXPECT_EQ(s.true_unchanged, 30);
            EXPECT_EQ(s.true_advancing_pct, 0.545);
            EXPECT_EQ(s.spx_advancing_pct, 0.55);
            EXPECT_EQ(s.ndx_advancing_pct, 0.6);
            EXPECT_EQ(s.pct_above_open, 0.48);
            EXPECT_EQ(s.pct_above_prior_close, 0.53);
            EXPECT_EQ(s.up_volume_pct, 0.61);
            EXPECT_EQ(s.down_volume_pct, 0.39);
            EXPECT_EQ(s.sector_breadth.size(), 1u);
        } else {
            EXPECT_EQ(s.breadth_source, "proxy_only");
            EXPECT_EQ(s.breadth_source_label, "PROXY (ETF layers — not true A/D)");
            EXPECT_EQ(s.note,
                "Market health — proxy layers: 6 index ETFs, 13 sector ETFs, 14 watchlist names; TRUE constituent "
                "breadth unavailable this run.");
            EXPECT_EQ(s.constituent_timestamp, "");
            // When constituent breadth is not used, every true_* and volume field stays empty,
            // even where a tally existed at low coverage.
            EXPECT_FALSE(s.true_advancing || s.true_declining || s.true_unchanged || s.true_advancing_pct
                || s.spx_advancing_pct || s.ndx_advancing_pct || s.pct_above_open || s.pct_above_prior_close
                || s.up_volume_pct || s.down_volume_pct);
            EXPECT_TRUE(s.sector_breadth.empty());
        }
    }

    // No notes at all: an empty warning.
    EXPECT_EQ(assess_breadth(DAY, proxy_with(0.6, 0.6, 0.6), ConstituentBreadth { .tally = tally(), .source = "polygon",
                  .coverage_pct = 99.0, .covered = 510, .expected = 516, .available = true },
                  "POLYGON (SPX+NDX, consolidated tape)", {})
                  .breadth_warning,
        "");
}

TEST(AssessBreadth, AMissingLayerGivesTheUnavailableSnapshot)
{
    ProxyMarketHealth proxy = proxy_with(0.6, 0.6, 0.6);
    // Dropping one layer outright makes the whole snapshot unavailable, even with 99% constituent
    // coverage.
    proxy.watchlist_layer.reset();
    BreadthSnapshot const plain = assess_breadth(DAY, proxy, summary(true, 99), "x", { "extra" });
    EXPECT_EQ(plain.category, "UNAVAILABLE");
    EXPECT_EQ(plain.error, "Breadth data unavailable");
    EXPECT_EQ(plain.breadth_warning, "Breadth data unavailable");

    BreadthSnapshot const s
        = assess_breadth(DAY, proxy_market_health("Proxy daily bars unavailable"), summary(true, 99), "x", {});
    EXPECT_EQ(s.trade_date, DAY);
    EXPECT_EQ(s.category, "UNAVAILABLE");
    EXPECT_EQ(s.market_health_regime, "Unknown");
    EXPECT_EQ(s.breadth_source_label, "PROXY (ETF layers)");
    EXPECT_EQ(s.breadth_warning, "Proxy daily bars unavailable");
    EXPECT_EQ(s.error, "Proxy daily bars unavailable");
    EXPECT_EQ(s.trading_note, "Breadth data unavailable. Use caution.");
    EXPECT_EQ(s.breadth_caution_level, "High");
    EXPECT_EQ(s.breadth_warning_tags, (std::vector<std::string> { "PREMARKET_FADE_RISK_ELEVATED" }));
    EXPECT_EQ(s.breadth_source, "unavailable");
    EXPECT_EQ(s.breadth_confidence, "Low");
    EXPECT_FALSE(s.true_breadth_available);
    // Constituent fields are zeroed or emptied in the unavailable snapshot, ignoring the 99%
    // summary.
    EXPECT_EQ(s.constituent_coverage_pct, 0.0);
    EXPECT_EQ(s.constituent_source, "");
    EXPECT_FALSE(s.note || s.index_layer || s.sector_layer || s.watchlist_layer || s.composite_health_score);
    EXPECT_FALSE(s.advancers || s.risk_score || s.breadth_ratio || s.index_advancing_pct || s.true_advancing_pct);
    EXPECT_TRUE(s.sector_detail.empty() && s.index_detail.empty() && s.strongest_groups.empty()
        && s.sector_breadth.empty());
}
