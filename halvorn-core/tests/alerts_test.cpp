/*
 * Checks how a scan row with a confirmed five-minute side becomes a level alert. The single-row
 * conversion copies the five-minute fields and maps the side to a trade direction. The collector
 * applies that conversion across a list, in order. Every row starts as an empty row, so each case
 * changes only the fields it names.
 */
#include <halvorn/core/alerts.h>
#include <halvorn/core/five_m.h>

#include <gtest/gtest.h>

namespace {

using namespace halvorn;

// Gives each five-minute field that a candidate reads its own distinct value, so every copied
// field can be matched one to one. Callers vary only the ticker and the side.
ScanRow confirmed(std::string ticker, const char* side)
{
    ScanRow row = empty_scan_row(ticker);
    row.current = 101.25;
    row.vwap = 100.5;
    row.five_m.five_min_confirmed_side = side;
    row.five_m.five_min_confirmed_level = 101.0;
    row.five_m.five_min_status = "5M_UPSIDE_RETEST_HOLD";
    row.five_m.five_min_vwap_confirm = true;
    row.five_m.five_min_retest_status = "HOLD";
    row.five_m.five_min_quality_score = 80;
    row.five_m.five_min_notes = "RS";
    row.five_m.first_5m_incomplete = true;
    row.five_m.first_5m_bar_count = 4;
    row.five_m.five_min_data_warning = "opening 5m candle built from 4/5 one-minute bars — range may be understated";
    return row;
}

TEST(LevelAlerts, CopiesTheFiveMinuteState)
{
    auto alert = scan_row_to_candidate(confirmed("NVDA", "UPSIDE"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->ticker, "NVDA");
    EXPECT_EQ(alert->direction, "LONG");
    EXPECT_EQ(alert->level, 101.0);
    EXPECT_EQ(alert->current, 101.25);
    EXPECT_EQ(alert->status, "5M_UPSIDE_RETEST_HOLD");
    EXPECT_TRUE(alert->vwap_ok);
    EXPECT_TRUE(alert->vwap_known);
    EXPECT_EQ(alert->retest, "HOLD");
    EXPECT_EQ(alert->score, 80);
    EXPECT_EQ(alert->notes, "RS");
    EXPECT_TRUE(alert->incomplete);
    EXPECT_EQ(alert->bar_count, 4);
    EXPECT_EQ(alert->data_warning, "opening 5m candle built from 4/5 one-minute bars — range may be understated");

    // A downside side maps to SHORT, and a row with no confirmed side yields no candidate at all.
    EXPECT_EQ(scan_row_to_candidate(confirmed("NVDA", "DOWNSIDE"))->direction, "SHORT");
    EXPECT_FALSE(scan_row_to_candidate(empty_scan_row("NVDA")));

    // Price, VWAP and level are all optional. Clearing all three still yields a candidate, and
    // vwap_known turns false because the VWAP is gone.
    ScanRow bare = confirmed("AMD", "UPSIDE");
    bare.vwap.reset();
    bare.five_m.five_min_confirmed_level.reset();
    bare.current.reset();
    alert = scan_row_to_candidate(bare);
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->vwap_known);
    EXPECT_TRUE(alert->vwap_ok); // copied, not re-judged
    EXPECT_FALSE(alert->level);
    EXPECT_FALSE(alert->current);
}

// Five rows give three alerts. The errored row is skipped despite its confirmed side, and the row
// without a side is skipped. One ticker may appear twice, once per side, and the input order is
// kept.
TEST(LevelAlerts, CollectKeepsRowOrderAndSkipsErrors)
{
    ScanRow errored = confirmed("AMD", "UPSIDE");
    errored.error = "HTTP 500";
    std::vector<ScanRow> rows { confirmed("TSLA", "DOWNSIDE"), errored, empty_scan_row("SPY"),
        confirmed("NVDA", "UPSIDE"), confirmed("TSLA", "UPSIDE") };
    std::vector<LevelAlert> alerts = collect_level_alerts(rows);
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].ticker, "TSLA");
    EXPECT_EQ(alerts[0].direction, "SHORT");
    EXPECT_EQ(alerts[1].ticker, "NVDA");
    EXPECT_EQ(alerts[2].ticker, "TSLA");
    EXPECT_EQ(alerts[2].direction, "LONG");

    EXPECT_TRUE(collect_level_alerts({}).empty());
    std::vector<ScanRow> quiet { empty_scan_row("SPY"), empty_scan_row("QQQ") };
    EXPECT_TRUE(collect_level_alerts(quiet).empty());
}

}
