/*
 * Exercises the scan views built from ScanRow data. build_key_levels picks each row's nearest
 * level and scores it. build_five_minute_view shows live level alerts and freezes them into an
 * OpeningCapture. classify_scan_row and scan_row_display turn a row plus a PremarketContext into
 * display text, market wind and VWAP flags. Most tests are tables in which each case sets a few
 * inputs and lists every expected output, with SCOPED_TRACE naming the failing case. The
 * OpeningCapture is passed by reference and keeps state between calls, so the order of calls in
 * the five-minute test matters.
 */
#include <halvorn/app/scan/files.h>
#include <halvorn/app/scan/views.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace halvorn;
using namespace date::literals;

// ---- key levels ----------------------------------------------------------------------------

struct KeyLevelCase {
    const char* name;
    const char* object; // the row object's JSON
    std::optional<std::string> level;  // none: no record
    std::string bias;
    std::string alignment;
    std::string volume;
    std::string rs;
    // Expected rounded quality score; the first case spells out its parts, 40 + 13.75 + 15 + 6 + 4
    // = 78.75, which rounds to 79.
    std::int64_t score = 0;
    std::string note;
};

TEST(BuildKeyLevels, RulesTable)
{
    // Each case is one row object, and a missing level means build_key_levels must drop the row.
    // The two cases near 102.5 bracket the proximity cutoff. 103.22 is 0.72 away, or 0.702 %, and
    // still yields a record with partial proximity points. 103.28 is 0.78 away, or 0.761 %, and
    // yields none.
    const std::vector<KeyLevelCase> cases {
        { "round number at the price; VWAP above",
            R"({"current":100.0,"orh":100.5,"orl":99.0,"vwap":99.8,"vwap_status":"Above"})", "RN",
            "LONG reclaim watch", "aligned", "neutral", "n/a", 79, // 40 + 13.75 + 15 + 6 + 4
            "Approaching: watch VWAP reclaim toward 100; VWAP supports" },
        { "nearest 0.76 % away", R"({"current":102.5,"orh":103.28})", std::nullopt },
        { "nearest 0.70 % away: partial proximity", R"({"current":102.5,"orh":103.22})", "ORH15",
            "LONG breakout watch", "n/a", "neutral", "n/a", 65, // 27.74 + 21.25 + 6 + 6 + 4
            "Nearing: watch ORH15 103.22 break/retest" },
        { "breakout against VWAP", R"({"current":50.4,"orh":50.5,"vwap_status":"Below","vol_ratio":1.0})", "ORH15",
            "LONG breakout watch", "against", "neutral", "n/a", 71,
            "Approaching: watch ORH15 50.5 break/retest; VWAP against — wait for reclaim" },
        { "strength for a long; a text RS is no reading",
            R"({"current":50.4,"orh":50.5,"rs_vs_qqq":0.2,"rs_vs_spy":"-5","vol_ratio":1.2})", "ORH15",
            "LONG breakout watch", "n/a", "confirming", "RS", 87, "Approaching: watch ORH15 50.5 break/retest; vol confirming" },
        { "strength against a short", R"({"current":50.4,"orl":50.3,"rs_vs_qqq":0.2,"vol_ratio":0.8,"vwap_status":"Near"})",
            "ORL15", "SHORT breakdown / flush watch", "neutral", "weak", "RS (against)", 68,
            "Approaching: watch ORL15 50.3 break/flush; vol light — needs expansion" },
        { "numeric text volume and a boolean RS read", R"({"current":50.4,"orh":50.5,"vol_ratio":" 1.5 ","rs_vs_spy":true})",
            "ORH15", "LONG breakout watch", "n/a", "confirming", "RS", 87,
            "Approaching: watch ORH15 50.5 break/retest; vol confirming" },
        { "a text price gives no level list", R"({"current":"50.4","orh":50.5})", std::nullopt },
        { "truthy error", R"({"current":100.0,"orh":100.1,"error":"timeout"})", std::nullopt },
        { "falsy error kept", R"({"current":100.0,"orh":100.1,"error":""})", "RN", "Pivot watch (no bias)", "n/a", "neutral",
            "n/a", 70, "Approaching: watch RN 100" },
        { "no price", R"({"current":0,"orh":100.1})", std::nullopt },
    };
    // The cases also pin how fields are read. A text price, a truthy error or a zero price drops
    // the row, but an empty error string does not. A numeric text vol_ratio with blanks counts as
    // a number. A text RS reading is ignored while a boolean one counts. RS strength reads as
    // against when the level is a short.
    for (const KeyLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs alone under ticker T, so the single record can only come from that row.
        auto records = build_key_levels({ RowObject { "T", Json::parse(c.object) } });
        // A case with no level expects an empty result and skips the field checks.
        if (!c.level) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        const KeyLevelRecord& r = records[0];
        EXPECT_EQ(r.ticker, "T");
        EXPECT_EQ(r.nearest_level_type, *c.level);
        EXPECT_EQ(r.bias, c.bias);
        EXPECT_EQ(r.vwap_alignment, c.alignment);
        EXPECT_EQ(r.volume_confirmation, c.volume);
        EXPECT_EQ(r.rs_state, c.rs);
        EXPECT_EQ(r.quality_score, c.score);
        EXPECT_EQ(r.action_note, c.note);
    }
}

TEST(BuildKeyLevels, DistancesAndQualityOrder)
{
    // The rows are given out of order: HIGH scores 87 and LOW 65, as in the rules table, and TIE
    // repeats LOW's numbers. The result is sorted by score, with the equal scores kept in input
    // order.
    auto records = build_key_levels({
        RowObject { "LOW", Json::parse(R"({"current":102.5,"orh":103.22})") },
        RowObject { "HIGH", Json::parse(R"({"current":50.4,"orh":50.5,"rs_vs_qqq":0.2,"vol_ratio":1.2})") },
        RowObject { "TIE", Json::parse(R"({"ticker":"TIE2","current":102.5,"orh":103.22})") },
    });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].ticker, "HIGH");
    EXPECT_EQ(records[1].ticker, "LOW");
    EXPECT_EQ(records[2].ticker, "TIE2"); // the object's own ticker wins
    EXPECT_EQ(records[1].current, 102.5);
    EXPECT_EQ(records[1].nearest_level_price, 103.22);
    // 103.22 − 102.5 = 0.72, and 0.72 / 102.5 × 100 = 0.7024. Both values are compared exactly, so
    // the distances are stored already rounded, the percent to three places.
    EXPECT_EQ(records[1].distance_abs, 0.72);
    EXPECT_EQ(records[1].distance_pct, 0.702);
    EXPECT_TRUE(records[1].level_above_price);
    // key_level_rows turns the records into Json rows in the same order, so row 0 is HIGH's 87.
    EXPECT_EQ(key_level_rows(records)[0]["quality_score"], 87);
}

TEST(BuildKeyLevels, TopScoresAndEqualDistancesInListOrder)
{
    // A prior-day high is worth the full 25 level points; the loop's own ORH15 tops out at 96.
    auto pdh = build_key_levels({ RowObject { "P",
        Json::parse(R"({"current":50.4,"pdh":50.5,"vwap_status":"Above","vol_ratio":2.0,"rs_vs_qqq":0.3})") } });
    ASSERT_EQ(pdh.size(), 1u);
    EXPECT_EQ(pdh[0].nearest_level_type, "PDH");
    // The same row with ORH15 in place of PDH scores 96 below, so the level type alone accounts
    // for the 4-point gap.
    EXPECT_EQ(pdh[0].quality_score, 100);
    EXPECT_EQ(pdh[0].action_note, "Approaching: watch PDH 50.5 break/retest; VWAP supports, vol confirming");
    auto orh = build_key_levels({ RowObject { "O",
        Json::parse(R"({"current":50.4,"orh":50.5,"vwap_status":"Above","vol_ratio":2.0,"rs_vs_qqq":0.3})") } });
    ASSERT_EQ(orh.size(), 1u);
    EXPECT_EQ(orh[0].quality_score, 96);

    // ORH15 and VWAP exactly as far (RN 40 is farther): ORH15 comes first in the level list and
    // stays the nearest.
    auto tie = build_key_levels({ RowObject { "T", Json::parse(R"({"current":40.5,"orh":40.75,"vwap":40.25})") } });
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].nearest_level_type, "ORH15");
    // The chosen level lies above the price; a tie broken toward VWAP at 40.25 would have given a
    // level below it.
    EXPECT_TRUE(tie[0].level_above_price);
}

// ---- five-minute view ----------------------------------------------------------------------

ScanRow alert_row(std::string ticker, std::int64_t score)
{
    // A priced row with a confirmed upside side and the given quality score, which is enough to
    // make it a level alert; the score decides its place in the view.
    ScanRow row { .ticker = std::move(ticker), .current = 10.0 };
    row.five_m.five_min_confirmed_side = "UPSIDE";
    row.five_m.five_min_quality_score = score;
    return row;
}

// Alert tickers in the order the view holds them.
std::vector<std::string> tickers_of(const FiveMinuteView& view)
{
    std::vector<std::string> out;
    for (const LevelAlert& a : view.rows)
        out.push_back(a.ticker);
    return out;
}

TEST(FiveMinuteView, LiveUntilNineFortyFiveThenFrozenForTheDate)
{
    const Date day = 2025_y / date::March / 10; // New York at -04:00
    // Builds a New York instant from a local wall time; dereferencing assumes that time exists on
    // the date.
    auto at = [](Date d, int h, int m, int s = 0) { return *ny_from_local(d, h, m, s); };
    std::vector<ScanRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(alert_row("T" + std::to_string(i), i == 3 ? 90 : 50));
    rows.push_back(ScanRow { .ticker = "ERR", .error = "timeout" });

    OpeningCapture capture;
    FiveMinuteView early = build_five_minute_view(capture, rows, at(day, 8, 0));
    EXPECT_FALSE(early.frozen);
    EXPECT_FALSE(early.captured_at);
    EXPECT_FALSE(early.is_opening_capture);
    // Only eight of the ten alerts show: T3 leads on score and the tied rows keep input order, so
    // T8 and T9 fall off, and the error row is left out.
    EXPECT_EQ(tickers_of(early), (std::vector<std::string> { "T3", "T0", "T1", "T2", "T4", "T5", "T6", "T7" }));
    // Before 9:45 the view leaves the capture untouched.
    EXPECT_FALSE(capture.frozen);

    // Raising T9 to 99 just before the freeze time shows that the live list is re-ranked on each
    // call.
    rows[9].five_m.five_min_quality_score = 99;
    FiveMinuteView last_live = build_five_minute_view(capture, rows, at(day, 9, 44, 59));
    EXPECT_FALSE(last_live.frozen);
    EXPECT_EQ(last_live.rows.front().ticker, "T9");

    // The first call at or after 9:45 stores the current alerts in capture; 9:47 is still inside
    // the opening window, so is_opening_capture holds.
    FiveMinuteView captured = build_five_minute_view(capture, rows, at(day, 9, 47));
    EXPECT_TRUE(captured.frozen);
    EXPECT_EQ(captured.captured_at, "2025-03-10T09:47:00-04:00");
    EXPECT_TRUE(captured.is_opening_capture);
    EXPECT_EQ(tickers_of(captured), tickers_of(last_live));

    // For the rest of that New York date, new rows are ignored and the view keeps serving the
    // capture with the same stamp.
    std::vector<ScanRow> later_rows { alert_row("NEW", 100) };
    FiveMinuteView afternoon = build_five_minute_view(capture, later_rows, at(day, 15, 0));
    EXPECT_TRUE(afternoon.frozen);
    EXPECT_EQ(afternoon.captured_at, captured.captured_at);
    EXPECT_TRUE(afternoon.is_opening_capture);
    EXPECT_EQ(tickers_of(afternoon), tickers_of(captured));

    // On the next date the stored capture no longer applies, so the view is live again and built
    // from the new rows.
    FiveMinuteView next_day = build_five_minute_view(capture, later_rows, at(add_days(day, 1), 8, 0));
    EXPECT_FALSE(next_day.frozen);
    EXPECT_FALSE(next_day.captured_at);
    EXPECT_EQ(tickers_of(next_day), (std::vector<std::string> { "NEW" }));

    // A fresh capture first called at 10:15 freezes at once with whatever alerts exist, here none,
    // and is not counted as an opening capture.
    OpeningCapture late_start;
    FiveMinuteView late = build_five_minute_view(late_start, {}, at(day, 10, 15));
    EXPECT_TRUE(late.frozen);
    EXPECT_TRUE(late.rows.empty()); // an empty capture is frozen all the same
    EXPECT_EQ(late.captured_at, "2025-03-10T10:15:00-04:00");
    EXPECT_FALSE(late.is_opening_capture);
}

TEST(FiveMinuteView, CaptureBoundaries)
{
    const Date day = 2025_y / date::March / 10;
    std::vector<ScanRow> rows { alert_row("A", 50) };
    struct Case {
        int h, m, s, millis;
        bool frozen;
        std::optional<std::string> captured_at;
        bool opening;
    };
    // The last millisecond before 9:45 stays live, and from 9:45:00.000 the view freezes.
    // captured_at shows milliseconds only when they are nonzero. The opening flag holds through
    // 9:50:59 and drops at 9:51:00.
    const std::vector<Case> cases {
        { 9, 44, 59, 999, false, std::nullopt, false },
        { 9, 45, 0, 0, true, "2025-03-10T09:45:00-04:00", true },
        { 9, 45, 0, 250, true, "2025-03-10T09:45:00.250-04:00", true },
        { 9, 50, 59, 0, true, "2025-03-10T09:50:59-04:00", true },
        { 9, 51, 0, 0, true, "2025-03-10T09:51:00-04:00", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{:02}:{:02}:{:02}.{:03}", c.h, c.m, c.s, c.millis));
        // Each case uses a fresh capture, so each boundary time is the first call of the day.
        OpeningCapture capture;
        // Milliseconds are passed as nanoseconds: 250 ms becomes 250,000,000.
        FiveMinuteView view = build_five_minute_view(capture, rows, *ny_from_local(day, c.h, c.m, c.s, c.millis * 1'000'000));
        EXPECT_EQ(view.frozen, c.frozen);
        EXPECT_EQ(view.captured_at, c.captured_at);
        EXPECT_EQ(view.is_opening_capture, c.opening);
        // The one alert shows in every case, whether the view is live or frozen.
        EXPECT_EQ(tickers_of(view), (std::vector<std::string> { "A" }));
    }
}

// ---- display classification ----------------------------------------------------------------

PremarketContext clear_context()
{
    // A context where the pre-market file was read and every macro and breadth field reads calm,
    // so each wind case starts with no note and changes one thing.
    PremarketContext c;
    c.read_ok = true;
    c.macro_status = "NO_MAJOR_EVENT";
    c.breadth_caution_level = "LOW";
    c.breadth_warning_tags = "";
    c.breadth_status = "NORMAL";
    return c;
}

TEST(ScanRowDisplay, DisplayStatusTable)
{
    // Each tuple is label, orb_status and the expected display text. orb_status is set only on the
    // confirming labels: Inside ORB turns READY into WATCH, while Above ORH or no status leaves
    // READY. A label no rule matches is shown unchanged, and matching is case-sensitive, as the
    // lower-case no clean setup shows. A missing label shows as empty.
    const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>> cases {
        { "ORB Long Confirming", "Inside ORB", "WATCH LONG · Inside ORB" },
        { "ORB Long Confirming", "Above ORH", "READY LONG" },
        { "ORB Short Confirming", "Inside ORB", "WATCH SHORT · Inside ORB" },
        { "ORB Short Confirming", std::nullopt, "READY SHORT" },
        { "ORB Long Retest Holding", std::nullopt, "WATCH LONG · Retest Holding" },
        { "ORB Short Retest Holding", std::nullopt, "WATCH SHORT · Retest Holding" },
        { "Fakeout Watch Long", std::nullopt, "FAKEOUT WATCH · Long" },
        { "Fakeout Watch Short", std::nullopt, "FAKEOUT WATCH · Short" },
        { "Relative Strength Long", std::nullopt, "WATCH LONG · RS Leading" },
        { "Relative Weakness Short", std::nullopt, "WATCH SHORT · RW Lagging" },
        { "VWAP Reclaim Watch", std::nullopt, "WATCH LONG · VWAP Reclaim" },
        { "VWAP Rejection / Breakdown Watch", std::nullopt, "WATCH SHORT · VWAP Rejection" },
        { "Inside ORB / Chop", std::nullopt, "INSIDE ORB — WAIT" },
        { "No Clean Setup", std::nullopt, "NO TRADE" },
        { "no clean setup", std::nullopt, "no clean setup" },
        { "ORB Forming", std::nullopt, "ORB Forming" },
        { std::nullopt, std::nullopt, "" },
    };
    for (const auto& [label, orb_status, expected] : cases) {
        // Designated initializers leave every other field at its default, so only label and
        // orb_status drive the result.
        ScanRow row { .ticker = "NVDA", .current = 1.0, .orb_status = orb_status, .label = label };
        EXPECT_EQ(classify_scan_row(row, clear_context()).display_status, expected) << label.value_or("(none)");
    }
}

TEST(ScanRowDisplay, WindNotesTable)
{
    struct Case {
        const char* name;
        std::string label;
        std::function<void(PremarketContext&)> change;
        std::string wind;
        std::string note;
    };
    // Notes are joined with a middle dot in a fixed order: macro, breadth, PM bias, then fade and
    // fakeout risk. A missing file replaces every other note, whatever the fields say. Macro and
    // breadth fields match case-insensitively after trimming. Hint biases are not trimmed, and
    // only the ticker's first hint counts.
    const std::vector<Case> cases {
        { "no pre-market file", "ORB Long Confirming",
            [](PremarketContext& c) { c.read_ok = false, c.macro_status = "CPI 08:30", c.breadth_status = "EXTREME"; },
            "CAUTION",
            "Premarket report UNAVAILABLE — no premarket_prep file for today; macro, breadth and PM bias all unverified" },
        { "quiet day", "ORB Long Confirming", [](PremarketContext&) {}, "", "" },
        { "no major events, lower case with spaces", "ORB Long Confirming",
            [](PremarketContext& c) { c.macro_status = "  no major events \n"; }, "", "" },
        { "CPI release", "ORB Long Confirming", [](PremarketContext& c) { c.macro_status = "CPI at 08:30 ET"; }, "CAUTION",
            "High macro risk — fakeout risk elevated; require 5M confirmation" },
        { "empty macro", "Inside ORB / Chop", [](PremarketContext& c) { c.macro_status = " "; }, "CAUTION",
            "Macro status UNAVAILABLE — event risk unverified, not clear" },
        { "breadth unavailable and extreme", "Inside ORB / Chop",
            [](PremarketContext& c) { c.breadth_caution_level = "UNAVAILABLE", c.breadth_status = "EXTREME"; }, "CAUTION",
            "Breadth context UNAVAILABLE (stale/missing file) — tape breadth unverified" },
        { "extreme breadth status alone", "Inside ORB / Chop", [](PremarketContext& c) { c.breadth_status = "extreme"; },
            "CAUTION", "Extreme breadth caution — retest + 5M close required" },
        { "high caution needs a side", "VWAP Reclaim Watch",
            [](PremarketContext& c) { c.breadth_caution_level = "HIGH", c.breadth_warning_tags = "DEFENSIVE_ROTATION"; }, "", "" },
        { "high caution, rotation, narrow tape on a long", "Relative Strength Long",
            [](PremarketContext& c) {
                c.breadth_caution_level = "high";
                c.breadth_warning_tags = "narrow_leadership,defensive_rotation";
            },
            "CAUTION",
            "Breadth caution HIGH — narrow tape; require ORH/ORL break + VWAP hold · Narrow breadth / fakeout risk elevated — "
            "no chase; confirm on chart · Defensive rotation — long setups in growth/tech have headwind" },
        { "bias against a long, with fade and fakeout risk", "Fakeout Watch Long",
            [](PremarketContext& c) {
                c.macro_status = "FOMC";
                c.hints = { { "NVDA", "bearish", "High", "high" } };
            },
            "AGAINST",
            "High macro risk — fakeout risk elevated; require 5M confirmation · PM bias BEARISH — wind against long · "
            "Premarket fade risk: HIGH · Premarket fakeout risk: HIGH" },
        { "bias against a short", "ORB Short Retest Holding",
            [](PremarketContext& c) { c.hints = { { "AMD", "BEARISH" }, { "NVDA", "BULLISH" } }; }, "AGAINST",
            "PM bias BULLISH — wind against short" },
        { "hint of another ticker", "ORB Short Retest Holding", [](PremarketContext& c) { c.hints = { { "AMD", "BULLISH" } }; },
            "", "" },
        { "a VWAP reclaim row has no side for the wind", "VWAP Reclaim Watch",
            [](PremarketContext& c) { c.hints = { { "NVDA", "BEARISH", "HIGH", "HIGH" } }; }, "", "" },
        { "bias with blanks is not trimmed", "ORB Long Confirming",
            [](PremarketContext& c) { c.hints = { { "NVDA", " bearish" } }; }, "", "" },
        { "the first hint of the ticker counts", "ORB Long Confirming",
            [](PremarketContext& c) { c.hints = { { "NVDA", "NEUTRAL" }, { "NVDA", "BEARISH" } }; }, "", "" },
        { "extreme caution notes breadth once", "Inside ORB / Chop",
            [](PremarketContext& c) { c.breadth_caution_level = "Extreme", c.breadth_status = "EXTREME"; }, "CAUTION",
            "Extreme breadth caution — retest + 5M close required" },
        { "fakeout-risk tag on a chop row", "Inside ORB / Chop",
            [](PremarketContext& c) { c.breadth_warning_tags = "fakeout_risk_elevated"; }, "CAUTION",
            "Narrow breadth / fakeout risk elevated — no chase; confirm on chart" },
        { "rotation tag on a short", "ORB Short Confirming",
            [](PremarketContext& c) { c.breadth_warning_tags = "DEFENSIVE_ROTATION"; }, "", "" },
    };
    // Wind is AGAINST once a PM bias opposes the row's side, even alongside caution notes;
    // otherwise any note gives CAUTION. Breadth UNAVAILABLE outranks an extreme status, and an
    // extreme level plus an extreme status give one note. High-caution notes need a row with a
    // long or short side, and the defensive-rotation note applies only to the long here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremarketContext context = clear_context();
        // Each case edits its own copy of the calm context, so no change leaks into the next case.
        c.change(context);
        ScanRow row { .ticker = "NVDA", .current = 1.0, .label = c.label };
        ScanRowDisplay d = classify_scan_row(row, context);
        EXPECT_EQ(d.market_wind, c.wind);
        EXPECT_EQ(d.wind_note, c.note);
    }
}

TEST(ScanRowDisplay, MacroClassRulesFirstMatchWins)
{
    const std::string high = "High macro risk — fakeout risk elevated; require 5M confirmation";
    const std::string unknown = "Macro status UNAVAILABLE — event risk unverified, not clear";
    // Rules are tried in order and the first match decides. A blank status is unavailable. Event
    // words such as FOMC, red folder, high impact, major, employment or jobs mean high risk, even
    // when a no-event code appears in the same text. No-event phrasings and low or medium risk
    // days give no note, and so does text that matches nothing, like quiet.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", unknown },
        { " \t ", unknown },
        { "no_major_event", "" },
        { "NO_MAJOR_EVENT; FOMC minutes", high }, // an event word outranks the no-event code
        { "RED_FOLDER none", high },
        { "Low_Risk_Day", "" },
        { "Medium_Risk_Day", "" },
        { "no high-impact events", "" },
        { "No red folder", "" },
        { "nothing significant", "" },
        { "None", "" },
        { "High impact data", high },
        { "Major auction", high },
        { "Employment Situation 08:30", high },
        { "jobs report", high },
        { "quiet", "" },
    };
    for (const auto& [macro, note] : cases) {
        PremarketContext context = clear_context();
        context.macro_status = macro;
        ScanRow row { .ticker = "NVDA", .current = 1.0, .label = "Inside ORB / Chop" };
        ScanRowDisplay d = classify_scan_row(row, context);
        EXPECT_EQ(d.wind_note, note) << macro;
        // On a chop row a note always comes with CAUTION and no note leaves the wind empty, since
        // the row has no side for a bias to oppose.
        EXPECT_EQ(d.market_wind, note.empty() ? "" : "CAUTION") << macro;
    }
}

TEST(ScanRowDisplay, VwapFlagsAndDemotions)
{
    struct Case {
        const char* name;
        ScanRow row;
        std::string confirmed;
        bool fakeout;
        bool fade;
        std::string demotion;
    };
    // Builds a row with the range fixed at 9.0 to 10.0, so each case varies only the label, the
    // price, the VWAP and whether ORH broke.
    auto row = [](std::optional<std::string> label, std::optional<double> current, std::optional<double> vwap, bool broke_orh) {
        return ScanRow { .ticker = "AMD", .current = current, .vwap = vwap, .orh = 10.0, .orl = 9.0, .broke_orh = broke_orh, .label = label };
    };
    // vwap_confirmed is YES when price sits on the side of VWAP the label trades, NO when it is on
    // the wrong side or exactly at VWAP, and UNAVAILABLE with no side or no VWAP. A long that
    // broke ORH but is back under 10.0 flags an ORH fakeout. Demotion reasons put Below or Above
    // VWAP before the fakeout or fade reason.
    const std::vector<Case> cases {
        { "long below VWAP, never broke ORH", row("ORB Long Retest Holding", 9.5, 9.8, false), "NO", false, true,
            "Below VWAP · Premarket Fade" },
        { "long above VWAP back inside the range", row("VWAP Reclaim Watch", 9.9, 9.8, true), "YES", true, false, "ORH Fakeout" },
        { "long below the range after the break", row("ORB Long Confirming", 8.5, 9.8, true), "NO", true, false,
            "Below VWAP · ORH Fakeout" },
        { "price at VWAP, long", row("ORB Long Confirming", 9.8, 9.8, false), "NO", false, false, "" },
        { "price at VWAP, short", row("ORB Short Confirming", 9.8, 9.8, false), "NO", false, false, "" },
        { "short above VWAP", row("ORB Short Confirming", 9.9, 9.8, false), "NO", false, false, "Above VWAP" },
        { "short below VWAP", row("VWAP Rejection / Breakdown Watch", 9.5, 9.8, false), "YES", false, false, "" },
        { "no side", row("Inside ORB / Chop", 9.5, 9.8, false), "UNAVAILABLE", false, true, "" },
        { "no VWAP", row("ORB Long Confirming", 9.5, std::nullopt, false), "UNAVAILABLE", false, false, "" },
    };
    // In this table the fade flag is set only where price is under VWAP, ORH never broke and the
    // row is not a short; the no-side row flags it without naming it as a demotion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRowDisplay d = classify_scan_row(c.row, clear_context());
        EXPECT_EQ(d.vwap_confirmed, c.confirmed);
        EXPECT_EQ(d.orh_fakeout_flag, c.fakeout);
        EXPECT_EQ(d.premarket_fade_flag, c.fade);
        EXPECT_EQ(d.live_demotion_reason, c.demotion);
    }
}

TEST(ScanRowDisplay, OneLinePerPricedRowWithoutError)
{
    // Of the four rows only the first and last reach the output: the error row and the row with no
    // price are skipped, while the last stays although it has no label.
    std::vector<ScanRow> rows {
        ScanRow { .ticker = "QQQ", .current = 500.0, .label = "ORB Long Confirming" },
        ScanRow { .ticker = "SPY", .error = "HTTP 500" },
        ScanRow { .ticker = "IWM" },
        ScanRow { .ticker = "XLF", .current = 40.0, .group = "Banks" },
    };
    // The timestamp is written as given into the first column of every line.
    auto lines = scan_row_display(rows, clear_context(), "2025-03-10 09:50:00");
    ASSERT_EQ(lines.size(), 2u);
    for (const CsvRow& line : lines)
        EXPECT_EQ(line.size(), SCANNER_STATE_HEADER.size());
    EXPECT_EQ(lines[0][0].text, "2025-03-10 09:50:00");
    EXPECT_EQ(lines[0][1].text, "QQQ");
    EXPECT_EQ(lines[0][2].text, "Index"); // the ticker's sector group when the row has none
    // Column 4 holds the display status, READY LONG for a confirming long with no orb_status.
    EXPECT_EQ(lines[0][4].text, "READY LONG");
    EXPECT_EQ(lines[1][2].text, "Banks");
    EXPECT_EQ(lines[1][3].text, "");
}

}
