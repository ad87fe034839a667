/*
 * Drives build_scan_row with hand-built one-minute bars on a standard-time Friday and a
 * daylight-time Monday, and checks the scan row it returns. The row covers session fields such as
 * price, VWAP, volume ratio and bar age, the opening range that settles at 09:45, and the
 * five-minute analysis of a first candle from 09:30 to 09:34 and a second from 09:35 to 09:39.
 * Every call passes an explicit `now`, so the same bar list is read at several moments to show how
 * the row changes over time. The helpers stamp each bar through ny_from_local and set its open
 * equal to its close.
 */
#include <halvorn/core/five_m.h>
#include <halvorn/core/json.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace halvorn;
using namespace date::literals;

const Date TRADING_MONDAY = 2025_y / date::March / 10; // daylight time, -04:00
const Date FRIDAY = 2025_y / date::March / 7;  // standard time, -05:00

// Dereferences the conversion result unchecked, so each day and time passed here must be one
// ny_from_local accepts; seconds default to zero, so most bars start on the minute.
NyDateTime at_on(Date day, int hour, int minute, int second = 0)
{
    return *ny_from_local(day, hour, minute, second);
}

// Open equals close, so the first session bar's close becomes open_px unless a test overwrites
// open; volume defaults to 1000 so VWAP and the volume ratio have weight.
Bar bar(Date day, int hour, int minute, double low, double high, double close, double volume = 1000)
{
    return { .time = at_on(day, hour, minute), .open = close, .high = high, .low = low, .close = close,
        .volume = volume };
}

// An opening candle of 99.50-100.50 (five bars), then a second candle whose last close is `second_close`.
std::vector<Bar> opening(double second_close, Date day = TRADING_MONDAY)
{
    // Bars from 09:30 to 09:34 form the first five-minute candle with low 99.5 and high 100.5; the
    // next five, 09:35 to 09:39, form the second.
    std::vector<Bar> bars {
        bar(day, 9, 30, 99.5, 100.0, 99.8),
        bar(day, 9, 31, 99.7, 100.2, 100.1),
        bar(day, 9, 32, 99.9, 100.5, 100.3),
        bar(day, 9, 33, 100.0, 100.4, 100.2),
        bar(day, 9, 34, 99.9, 100.3, 100.0),
    };
    // Four quiet bars inside the first candle's range leave the second candle's outcome to its
    // last close alone.
    for (int m = 35; m <= 38; ++m)
        bars.push_back(bar(day, 9, m, 100.0, 100.4, 100.2));
    // Low and high stretch to include the close: 100.8 lifts the high to 100.8, and 99.2 drops the
    // low to 99.2.
    bars.push_back(bar(day, 9, 39, std::min(100.0, second_close), std::max(100.4, second_close), second_close));
    return bars;
}

// Always stamps TRADING_MONDAY, so only the daylight-time day can be extended this way.
void append(std::vector<Bar>& bars, int hour, int minute, double low, double high, double close, double volume = 1000)
{
    bars.push_back(bar(TRADING_MONDAY, hour, minute, low, high, close, volume));
}

// One morning of one-minute bars: pre-market, a 99.50-100.50 first candle, a second candle closing
// above it, a push through the opening range, a pullback that retests the candle high, and a bounce.
struct MinuteBar {
    int hour, minute;
    double low, high, close, volume;
};

// Volume runs high at the open and falls off, and the 09:25 bar is pre-market; the 10:00 to 10:04
// lows of 100.55 lie inside the retest band above the candle high of 100.5, while the 09:40 to
// 09:44 lows of 100.7 do not.
const MinuteBar MORNING[] = {
    { 9, 25, 99.0, 99.4, 99.2, 500 },
    { 9, 30, 99.5, 100.0, 99.8, 4000 },
    { 9, 31, 99.7, 100.2, 100.1, 3000 },
    { 9, 32, 99.9, 100.5, 100.3, 2500 },
    { 9, 33, 100.0, 100.4, 100.2, 2000 },
    { 9, 34, 99.9, 100.3, 100.0, 1800 },
    { 9, 35, 100.0, 100.4, 100.2, 1500 },
    { 9, 36, 100.0, 100.4, 100.2, 1500 },
    { 9, 37, 100.0, 100.4, 100.2, 1500 },
    { 9, 38, 100.0, 100.4, 100.2, 1500 },
    { 9, 39, 100.0, 100.8, 100.8, 2200 },
    { 9, 40, 100.7, 101.0, 100.9, 1600 },
    { 9, 41, 100.7, 101.0, 100.9, 1600 },
    { 9, 42, 100.7, 101.0, 100.9, 1600 },
    { 9, 43, 100.7, 101.0, 100.9, 1600 },
    { 9, 44, 100.7, 101.0, 100.9, 1600 },
    { 9, 45, 101.0, 101.5, 101.4, 1400 },
    { 9, 46, 101.0, 101.5, 101.4, 1400 },
    { 9, 47, 101.0, 101.5, 101.4, 1400 },
    { 9, 48, 101.0, 101.5, 101.4, 1400 },
    { 9, 49, 101.0, 101.5, 101.4, 1400 },
    { 9, 50, 101.0, 101.5, 101.4, 1400 },
    { 9, 51, 101.0, 101.5, 101.4, 1400 },
    { 9, 52, 101.0, 101.5, 101.4, 1400 },
    { 9, 53, 101.0, 101.5, 101.4, 1400 },
    { 9, 54, 101.0, 101.5, 101.4, 1400 },
    { 9, 55, 101.0, 101.5, 101.4, 1400 },
    { 9, 56, 101.0, 101.5, 101.4, 1400 },
    { 9, 57, 101.0, 101.5, 101.4, 1400 },
    { 9, 58, 101.0, 101.5, 101.4, 1400 },
    { 9, 59, 101.0, 101.5, 101.4, 1400 },
    { 10, 0, 100.55, 101.0, 100.8, 1700 },
    { 10, 1, 100.55, 101.0, 100.8, 1700 },
    { 10, 2, 100.55, 101.0, 100.8, 1700 },
    { 10, 3, 100.55, 101.0, 100.8, 1700 },
    { 10, 4, 100.55, 101.0, 100.8, 1700 },
    { 10, 5, 101.0, 101.4, 101.3, 2100 },
    { 10, 6, 101.0, 101.4, 101.3, 2100 },
    { 10, 7, 101.0, 101.4, 101.3, 2100 },
    { 10, 8, 101.0, 101.4, 101.3, 2100 },
    { 10, 9, 101.0, 101.4, 101.3, 2100 },
};

// The bars the feed holds at `now`: every bar that started before it.
std::vector<Bar> morning_until(int hour, int minute)
{
    std::vector<Bar> bars;
    // Compares minutes since midnight strictly, so morning_until(9, 33) keeps bars through 09:32
    // and drops the one starting at 09:33.
    for (const MinuteBar& b : MORNING)
        if (b.hour * 60 + b.minute < hour * 60 + minute)
            bars.push_back(bar(TRADING_MONDAY, b.hour, b.minute, b.low, b.high, b.close, b.volume));
    return bars;
}

ScanRow morning_row(int hour, int minute)
{
    // Bars are cut at the same minute as `now`, so for each call in this file the last bar in the
    // list is one minute old.
    return build_scan_row("AMD", morning_until(hour, minute), at_on(TRADING_MONDAY, hour, minute));
}

TEST(ScanRow, ThroughTheMorning)
{
    // Only the 09:25 bar exists, so there is no session bar and the row reports Pre-Market as its
    // error.
    EXPECT_EQ(morning_row(9, 26).error, "Pre-Market");

    // Bars 09:30 to 09:32 only: neither the opening range nor the first candle is complete.
    ScanRow early = morning_row(9, 33);
    EXPECT_EQ(early.orb_status, "ORB Forming");
    EXPECT_EQ(early.five_m.five_min_status, "5M_FORMING");

    // The first candle is finished but the second is still running, so the range is known while
    // the side is not.
    ScanRow waiting = morning_row(9, 37);
    EXPECT_EQ(waiting.five_m.five_min_status, "5M_WAITING_SECOND_CLOSE");
    EXPECT_EQ(waiting.five_m.first_5m_high, 100.5);

    // The second candle closed at 100.8, above 100.5, so the break is upside; the 09:40 and 09:41
    // lows of 100.7 stay above the retest band, and the opening range runs until 09:45.
    ScanRow broke = morning_row(9, 42);
    EXPECT_EQ(broke.orb_status, "ORB Forming");
    EXPECT_EQ(broke.five_m.five_min_status, "5M_UPSIDE_HOLDING");
    EXPECT_FALSE(broke.five_m.five_min_retest_status);
    EXPECT_EQ(broke.five_m.five_min_quality_score, 60);

    // From 09:45 the range covers 09:30 to 09:44: high 101.0 from the 09:40 bars, low 99.5 from
    // 09:30, and the 09:45 close of 101.4 sits above it.
    ScanRow ranged = morning_row(9, 46);
    EXPECT_EQ(ranged.orb_status, "Above ORH");
    EXPECT_EQ(ranged.orh, 101.0);
    EXPECT_EQ(ranged.orl, 99.5);
    EXPECT_TRUE(ranged.broke_orh);

    // After the pullback to the candle high and the bounce: the whole row as the window receives it.
    OrderedJson row = morning_row(10, 6);
    EXPECT_EQ(dump_json(row),
        R"({"ticker":"AMD","error":null,"current":101.3,"open_px":99.8,"pct_open":1.503,)"
        R"("last_bar_ts":"2025-03-10T10:05:00-04:00","bar_age_min":1.0,"vwap":100.75,"vwap_status":"Above",)"
        R"("orh":101.0,"orl":99.5,"orb_status":"Above ORH","broke_orh":true,"broke_orl":false,"vol_ratio":1.05,)"
        R"("rs_vs_qqq":null,"rs_vs_spy":null,"rs_vs_sector":null,"rs_qqq_unavailable":false,"prev_close":null,)"
        R"("pct_prev":null,"label":null,"reason":null,"group":null,"focus_status":null,"first_5m_high":100.5,)"
        R"("first_5m_low":99.5,"first_5m_range":1.0,"first_5m_range_pct":0.9872,"second_5m_close":100.8,)"
        R"("five_min_confirmed_side":"UPSIDE","five_min_confirmed_level":100.5,)"
        R"("five_min_range_quality":"5M_RANGE_TRADABLE","five_min_status":"5M_UPSIDE_RETEST_HOLD",)"
        R"("five_min_vwap_confirm":true,"five_min_retest_status":"HOLD","five_min_quality_score":80,)"
        R"("five_min_notes":"","first_5m_bar_count":5,"first_5m_incomplete":false,"five_min_data_warning":""})");
}

TEST(ScanRow, NoBarsAndNoSessionBars)
{
    // With no bars the row keeps its ticker, reports No data and leaves the price empty, while the
    // five-minute block still reads as forming.
    ScanRow none = build_scan_row("AMD", {}, at_on(TRADING_MONDAY, 10, 0));
    EXPECT_EQ(none.ticker, "AMD");
    EXPECT_EQ(none.error, "No data");
    EXPECT_EQ(none.five_m.five_min_status, "5M_FORMING");
    EXPECT_FALSE(none.current);

    // Only pre-market bars today, and yesterday's session.
    std::vector<Bar> bars { bar(FRIDAY, 10, 0, 1, 2, 1.5), bar(TRADING_MONDAY, 9, 0, 1, 2, 1.5), bar(TRADING_MONDAY, 9, 29, 1, 2, 1.5) };
    // At 09:29:30 the session has not opened, so Friday's bar and the two pre-market bars give no
    // price, VWAP or opening-range status, a zero score and empty notes.
    ScanRow pre = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 29, 30));
    EXPECT_EQ(pre.error, "Pre-Market");
    EXPECT_FALSE(pre.current);
    EXPECT_FALSE(pre.vwap_status);
    EXPECT_FALSE(pre.orb_status);
    EXPECT_EQ(pre.five_m.five_min_quality_score, 0);
    EXPECT_EQ(pre.five_m.five_min_notes, "");

    // error_scan_row carries the given message and leaves the market fields empty.
    ScanRow err = error_scan_row("AMD", "HTTP 503");
    EXPECT_EQ(err.error, "HTTP 503");
    EXPECT_FALSE(err.broke_orh);
    EXPECT_FALSE(err.five_m.first_5m_bar_count);
}

TEST(ScanRow, EarlyInTheOpeningRange)
{
    std::vector<Bar> bars { bar(TRADING_MONDAY, 9, 15, 90, 91, 90.5, 50000), // pre-market: never counted
        bar(TRADING_MONDAY, 9, 30, 99.0, 100.0, 99.5, 1000), bar(TRADING_MONDAY, 9, 31, 99.5, 101.0, 100.75, 3000) };
    // Overwrites the first session bar's open, so open_px comes from open rather than close.
    bars[1].open = 99.2;
    // At 09:32:30 two session bars exist; the 09:15 bar's typical price of 90.5 at 50000 shares
    // would drag VWAP far down if it counted.
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 32, 30));
    EXPECT_FALSE(row.error);
    EXPECT_EQ(row.current, 100.75);
    EXPECT_EQ(row.open_px, 99.2);
    EXPECT_EQ(row.pct_open, 1.562); // 1.5625 on paper; the stored quotient lies just below it
    // VWAP = (99.5 x 1000 + 100.4166.. x 3000) / 4000
    EXPECT_EQ(row.vwap, 100.19);
    EXPECT_EQ(row.vwap_status, "Above");
    EXPECT_EQ(row.orb_status, "ORB Forming");
    // This early the opening range is still forming, and with two session bars the volume ratio
    // has too few bars, so all three stay empty.
    EXPECT_FALSE(row.orh);
    EXPECT_FALSE(row.orl);
    EXPECT_FALSE(row.vol_ratio);
    // The timestamp is the bar's start time with the daylight offset, and age counts from it:
    // 09:31 to 09:32:30 is 1.5 minutes.
    EXPECT_EQ(row.last_bar_ts, "2025-03-10T09:31:00-04:00");
    EXPECT_EQ(row.bar_age_min, 1.5);
    EXPECT_EQ(row.five_m.five_min_status, "5M_FORMING");
    EXPECT_FALSE(row.five_m.first_5m_high);
}

TEST(ScanRow, OpeningRangeClosesAt0945)
{
    std::vector<Bar> bars;
    // Lows fall by 0.1 a minute from 100.0 to 98.6 at 09:44; only the 09:40 high reaches 101.0,
    // and every close is 100.2.
    for (int m = 30; m < 45; ++m)
        append(bars, 9, m, 100.0 - (m - 30) * 0.1, 100.5 + (m == 40 ? 0.5 : 0.0), 100.2);
    // One second before 09:45 the 09:44 bar is present, but the range is still forming.
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 44, 59)).orb_status, "ORB Forming");

    // At 09:45 the range settles, and the close of 100.2 sits between 98.6 and 101.0.
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 45));
    EXPECT_EQ(row.orb_status, "Inside ORB");
    EXPECT_EQ(row.orh, 101.0);
    EXPECT_EQ(row.orl, 98.6);
    EXPECT_FALSE(row.broke_orh);
    EXPECT_FALSE(row.broke_orl);

    append(bars, 9, 46, 100.0, 101.2, 101.1); // trades above the high
    append(bars, 9, 47, 98.5, 100.0, 98.55);  // and below the low, closing under it
    // Both break flags stick once the price trades through, while orb_status follows only the
    // latest close: 98.55 under 98.6 gives Below ORL.
    row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 48));
    EXPECT_TRUE(row.broke_orh);
    EXPECT_TRUE(row.broke_orl);
    EXPECT_EQ(row.orb_status, "Below ORL");
    // The next close, 101.25, turns the status to Above ORH with both flags still set.
    append(bars, 9, 48, 101.0, 101.3, 101.25);
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 49)).orb_status, "Above ORH");
}

TEST(ScanRow, OpeningRangeWithoutItsBars)
{
    std::vector<Bar> bars;
    // The only bar starts at 09:50, so nothing covers 09:30 to 09:44 and neither the range nor the
    // first candle can be built.
    append(bars, 9, 50, 100, 101, 100.5);
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 51));
    EXPECT_EQ(row.orb_status, "ORB Data Unavailable");
    EXPECT_FALSE(row.orh);
    EXPECT_FALSE(row.broke_orh);
    EXPECT_EQ(row.five_m.five_min_status, "5M_FORMING");
}

TEST(ScanRow, MissingFirstCandleLeavesFiveMinuteFormingAllDay)
{
    std::vector<Bar> bars;
    // Bars from 09:35 to 09:44 still build an opening range of 99.0 to 101.0, but nothing covers
    // 09:30 to 09:34, so the first candle never forms.
    for (int m = 35; m < 45; ++m)
        append(bars, 9, m, 99.0, 101.0, 100.0);
    // Even at 11:01 the five-minute status stays forming, while the 103.5 close reads Above ORH.
    append(bars, 11, 0, 103.0, 104.0, 103.5);
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 11, 1));
    EXPECT_EQ(row.five_m.five_min_status, "5M_FORMING");
    EXPECT_FALSE(row.five_m.first_5m_high);
    EXPECT_EQ(row.orh, 101.0);
    EXPECT_EQ(row.orl, 99.0);
    EXPECT_EQ(row.orb_status, "Above ORH");
    EXPECT_TRUE(row.broke_orh);
}

TEST(ScanRow, VwapStatus)
{
    struct Case {
        double last_close;
        const char* status;
    };
    // Two bars of equal volume with typical prices 100 and (100 + 100 + c) / 3 around 100.
    for (Case c : { Case { 100.2, "Above" }, Case { 99.8, "Below" }, Case { 100.05, "Near" } }) {
        std::vector<Bar> bars;
        append(bars, 9, 30, 100, 100, 100);
        append(bars, 9, 31, 100, 100, c.last_close);
        // With 100.2 the VWAP is about 100.033 and with 99.8 about 99.967; with 100.05 it is about
        // 100.008, so a close about 0.04 above it counts as Near.
        EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 32)).vwap_status, c.status) << c.last_close;
    }
    std::vector<Bar> silent;
    // Zero volume leaves VWAP undefined: no value and status N/A.
    append(silent, 9, 30, 100, 100, 100, 0);
    ScanRow row = build_scan_row("AMD", silent, at_on(TRADING_MONDAY, 9, 31));
    EXPECT_EQ(row.vwap_status, "N/A");
    EXPECT_FALSE(row.vwap);
}

TEST(ScanRow, VolumeRatio)
{
    std::vector<Bar> bars;
    for (int m = 30; m < 39; ++m)
        append(bars, 9, m, 99, 101, 100, 1000);
    // With nine session bars the ratio stays empty; the tenth bar below makes it available.
    EXPECT_FALSE(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 40)).vol_ratio); // nine bars
    append(bars, 9, 39, 99, 101, 100, 6000);
    // Last five mean 2000, session mean 1500.
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 40)).vol_ratio, 1.33);

    std::vector<Bar> silent;
    // All-zero volume gives a session mean of zero, and the ratio stays empty.
    for (int m = 30; m < 40; ++m)
        append(silent, 9, m, 99, 101, 100, 0);
    EXPECT_FALSE(build_scan_row("AMD", silent, at_on(TRADING_MONDAY, 9, 40)).vol_ratio);
}

TEST(ScanRow, BarTimeAcrossDaylightSaving)
{
    // Friday is in standard time, so the same clock time carries -05:00; 10:31 to 10:33:15 is 2.25
    // minutes.
    std::vector<Bar> friday { bar(FRIDAY, 10, 31, 99, 101, 100) };
    ScanRow row = build_scan_row("AMD", friday, at_on(FRIDAY, 10, 33, 15));
    EXPECT_EQ(row.last_bar_ts, "2025-03-07T10:31:00-05:00");
    EXPECT_EQ(row.bar_age_min, 2.2); // 2.25 minutes exactly: the tie goes to the even digit
    std::vector<Bar> monday { bar(TRADING_MONDAY, 10, 31, 99, 101, 100) };
    row = build_scan_row("AMD", monday, at_on(TRADING_MONDAY, 10, 31, 3));
    EXPECT_EQ(row.last_bar_ts, "2025-03-10T10:31:00-04:00");
    EXPECT_EQ(row.bar_age_min, 0.1);

    // A bar stamped after now is never of negative age.
    EXPECT_EQ(build_scan_row("AMD", monday, at_on(TRADING_MONDAY, 10, 30)).bar_age_min, 0.0);

    Bar fractional = bar(TRADING_MONDAY, 10, 31, 99, 101, 100);
    // Half a second past the minute shows as milliseconds in the timestamp, while whole-second
    // times carry no fraction.
    fractional.time = *ny_from_local(TRADING_MONDAY, 10, 31, 0, 500'000'000);
    EXPECT_EQ(build_scan_row("AMD", std::vector<Bar> { fractional }, at_on(TRADING_MONDAY, 10, 32)).last_bar_ts,
        "2025-03-10T10:31:00.500-04:00");
}

TEST(FiveMinute, FirstCandleAndWaiting)
{
    // The second candle's last close is 100.2, inside the first candle, but the checks here stop
    // before it would decide a side.
    std::vector<Bar> bars = opening(100.2);
    // At 09:34:59 the 09:34 bar is present, yet the first candle is only reported once its window
    // ends at 09:35.
    ScanRow before = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 34, 59));
    EXPECT_EQ(before.five_m.five_min_status, "5M_FORMING");
    EXPECT_FALSE(before.five_m.first_5m_high);

    // At 09:39:59 all ten bars are present, but the second candle has not closed, so there is no
    // side and the score stays zero.
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 39, 59));
    EXPECT_EQ(row.five_m.first_5m_high, 100.5);
    EXPECT_EQ(row.five_m.first_5m_low, 99.5);
    EXPECT_EQ(row.five_m.first_5m_range, 1.0);
    EXPECT_EQ(row.five_m.first_5m_range_pct, 0.998); // 1.0 / 100.2 x 100
    EXPECT_EQ(row.five_m.first_5m_bar_count, 5);
    EXPECT_FALSE(row.five_m.first_5m_incomplete);
    EXPECT_EQ(row.five_m.five_min_data_warning, "");
    EXPECT_EQ(row.five_m.five_min_range_quality, "5M_RANGE_TRADABLE");
    EXPECT_EQ(row.five_m.five_min_status, "5M_WAITING_SECOND_CLOSE");
    EXPECT_FALSE(row.five_m.second_5m_close);
    EXPECT_FALSE(row.five_m.five_min_confirmed_side);
    EXPECT_EQ(row.five_m.five_min_quality_score, 0);

    // Without a second candle the state stays as it was at 09:35.
    std::vector<Bar> first_only(bars.begin(), bars.begin() + 5);
    append(first_only, 10, 15, 100, 100.4, 100.2);
    EXPECT_EQ(build_scan_row("AMD", first_only, at_on(TRADING_MONDAY, 10, 16)).five_m.five_min_status, "5M_WAITING_SECOND_CLOSE");
}

TEST(FiveMinute, IncompleteFirstCandle)
{
    // The 09:32 and 09:34 bars are missing, so the first candle rests on three of its five
    // minutes.
    std::vector<Bar> bars { bar(TRADING_MONDAY, 9, 30, 99.5, 100.5, 100), bar(TRADING_MONDAY, 9, 31, 99.6, 100.4, 100),
        bar(TRADING_MONDAY, 9, 33, 99.7, 100.3, 100) };
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 36));
    EXPECT_TRUE(row.five_m.first_5m_incomplete);
    EXPECT_EQ(row.five_m.first_5m_bar_count, 3);
    EXPECT_EQ(row.five_m.five_min_data_warning,
        "opening 5m candle built from 3/5 one-minute bars — range may be understated");
}

TEST(FiveMinute, RangeQualityBoundaries)
{
    // At a close of 100 a range of 0.15 is tradable but 0.1499 is too tight, and 1.25 is tradable
    // but 1.2501 too wide, so both edges count as tradable.
    struct Case {
        double high;
        const char* quality;
        const char* waiting_status;
        const char* note;
    };
    // The last close is 100, so the range in dollars is the range percent.
    const Case cases[] = {
        { 100.15, "5M_RANGE_TRADABLE", "5M_WAITING_SECOND_CLOSE", "" },
        { 100.1499, "5M_RANGE_TOO_TIGHT", "5M_RANGE_TOO_TIGHT", "range tight — chop risk" },
        { 101.25, "5M_RANGE_TRADABLE", "5M_WAITING_SECOND_CLOSE", "" },
        { 101.2501, "5M_RANGE_TOO_WIDE", "5M_RANGE_TOO_WIDE", "range wide — poor R:R" },
    };
    // The first candle is one 09:30 bar and the second one 09:35 bar closing at 100, inside every
    // range; before 09:40 an out-of-bounds quality replaces the waiting status, and from 09:40 it
    // becomes a note on the inside status.
    for (const Case& c : cases) {
        std::vector<Bar> bars { bar(TRADING_MONDAY, 9, 30, 100, c.high, 100), bar(TRADING_MONDAY, 9, 35, 100, 100, 100) };
        ScanRow waiting = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 37));
        EXPECT_EQ(waiting.five_m.five_min_range_quality, c.quality) << c.high;
        EXPECT_EQ(waiting.five_m.five_min_status, c.waiting_status) << c.high;
        ScanRow inside = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 40));
        EXPECT_EQ(inside.five_m.five_min_status, "5M_INSIDE_FIRST_RANGE") << c.high;
        EXPECT_EQ(inside.five_m.five_min_notes, c.note) << c.high;
        EXPECT_EQ(inside.five_m.second_5m_close, 100.0);
    }

    // No reference price: no range percent, no quality, plain waiting.
    std::vector<Bar> zero { bar(TRADING_MONDAY, 9, 30, 0, 1, 0) };
    // The only bar closes at 0, the price the range percent is taken against, so no percent or
    // quality can be given.
    ScanRow row = build_scan_row("AMD", zero, at_on(TRADING_MONDAY, 9, 36));
    EXPECT_FALSE(row.five_m.first_5m_range_pct);
    EXPECT_FALSE(row.five_m.five_min_range_quality);
    EXPECT_EQ(row.five_m.five_min_status, "5M_WAITING_SECOND_CLOSE");
}

TEST(FiveMinute, SecondCloseAtTheHighIsInside)
{
    // A second close exactly at 100.5, the candle high, is not a break: only a close strictly
    // above it is.
    ScanRow at_high = build_scan_row("AMD", opening(100.5), at_on(TRADING_MONDAY, 9, 40));
    EXPECT_EQ(at_high.five_m.five_min_status, "5M_INSIDE_FIRST_RANGE");
    EXPECT_FALSE(at_high.five_m.five_min_confirmed_side);
    EXPECT_EQ(at_high.five_m.five_min_quality_score, 0);

    std::vector<Bar> bars = opening(100.51);
    // Even with the 09:39 bar present, the side is confirmed only from 09:40.
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 39, 59)).five_m.five_min_status, "5M_WAITING_SECOND_CLOSE");
    ScanRow up = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 40));
    EXPECT_EQ(up.five_m.five_min_confirmed_side, "UPSIDE");
    EXPECT_EQ(up.five_m.five_min_confirmed_level, 100.5);
    EXPECT_EQ(up.five_m.second_5m_close, 100.51);
    EXPECT_EQ(up.five_m.five_min_status, "5M_UPSIDE_HOLDING");
}

// One row per break scenario: the second candle sets the side, and a single 09:41 bar decides the
// retest and the hold.
struct BreakCase {
    const char* name;
    double second_close;
    // One bar after 09:40: its low, high and close (the close is the current price).
    double low, high, close;
    const char* side;
    const char* status;
    // HOLD or LOST on the upside, REJECT or RECLAIMED on the downside; empty when the 09:41 bar
    // never reached the retest band.
    std::optional<std::string> retest;
    // False in the rows only for the two failed breaks, where the price has moved back across the
    // level.
    bool vwap_confirm;
    // UpAtLevelLost scores 55 against UpHolding's 60, with only the retest differing, so a lost
    // retest costs 5 points.
    int score;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class FiveMinuteBreaks : public testing::TestWithParam<BreakCase> { };

TEST_P(FiveMinuteBreaks, StatusRetestAndScore)
{
    const BreakCase& c = GetParam();
    std::vector<Bar> bars = opening(c.second_close);
    // Its close against the level decides the state: beyond the level holds, exactly on the upside
    // level still holds but a touched retest is lost, and back across the level fails.
    append(bars, 9, 41, c.low, c.high, c.close);
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 42));
    EXPECT_EQ(row.five_m.five_min_confirmed_side, c.side);
    EXPECT_EQ(row.five_m.five_min_status, c.status);
    EXPECT_EQ(row.five_m.five_min_retest_status, c.retest);
    EXPECT_EQ(row.five_m.five_min_vwap_confirm, c.vwap_confirm);
    EXPECT_EQ(row.five_m.five_min_quality_score, c.score);
    EXPECT_EQ(row.five_m.five_min_range_quality, "5M_RANGE_TRADABLE");
    EXPECT_EQ(row.five_m.five_min_notes, "");
}

// The first candle is 99.50-100.50; the session VWAP sits near 100.1.
INSTANTIATE_TEST_SUITE_P(FiveMinute, FiveMinuteBreaks,
    testing::Values(
        BreakCase { "UpHolding", 100.8, 100.7, 101.0, 100.9, "UPSIDE", "5M_UPSIDE_HOLDING", std::nullopt, true, 60 },
        BreakCase { "UpRetestHold", 100.8, 100.45, 101.0, 100.9, "UPSIDE", "5M_UPSIDE_RETEST_HOLD", "HOLD", true,
            80 },
        // Price exactly at the level after a retest: not failed, but the retest is lost.
        BreakCase { "UpAtLevelLost", 100.8, 100.4, 100.6, 100.5, "UPSIDE", "5M_UPSIDE_HOLDING", "LOST", true, 55 },
        BreakCase { "UpFailed", 100.8, 99.9, 100.6, 100.0, "UPSIDE", "5M_UPSIDE_FAILED_BREAK", "LOST", false, 35 },
        // The band reaches 1.0012 x 100.5 = 100.6206: a low right on it touches.
        BreakCase { "UpBandEdgeTouches", 100.8, 100.5 * 1.0012, 101.0, 100.9, "UPSIDE", "5M_UPSIDE_RETEST_HOLD",
            "HOLD", true, 80 },
        BreakCase { "UpAboveBand", 100.8, 100.63, 101.0, 100.9, "UPSIDE", "5M_UPSIDE_HOLDING", std::nullopt, true,
            60 },
        BreakCase { "DownHolding", 99.2, 99.0, 99.3, 99.1, "DOWNSIDE", "5M_DOWNSIDE_HOLDING", std::nullopt, true, 60 },
        BreakCase { "DownRetestReject", 99.2, 99.0, 99.55, 99.1, "DOWNSIDE", "5M_DOWNSIDE_RETEST_REJECT", "REJECT",
            true, 80 },
        BreakCase { "DownFailed", 99.2, 99.3, 100.2, 100.1, "DOWNSIDE", "5M_DOWNSIDE_FAILED_BREAK", "RECLAIMED",
            false, 35 },
        // The band starts at 0.9988 x 99.5 = 99.3806: a high just under it does not touch.
        BreakCase { "DownBelowBand", 99.2, 99.0, 99.38, 99.1, "DOWNSIDE", "5M_DOWNSIDE_HOLDING", std::nullopt, true,
            60 }),
    [](const testing::TestParamInfo<BreakCase>& p) { return p.param.name; });

TEST(FiveMinute, ScoreWithoutVwapConfirmation)
{
    // Every bar without volume: no VWAP, so no confirmation.
    std::vector<Bar> bars = opening(100.8);
    append(bars, 9, 41, 100.45, 101.0, 100.9);
    // Zeroing every bar's volume, the opening bars included, removes VWAP for the whole session.
    for (Bar& b : bars)
        b.volume = 0;
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 42));
    EXPECT_EQ(row.vwap_status, "N/A");
    EXPECT_FALSE(row.five_m.five_min_vwap_confirm);
    EXPECT_EQ(row.five_m.five_min_retest_status, "HOLD");
    EXPECT_EQ(row.five_m.five_min_quality_score, 60); // 25 + 20 + 15

    // A wide first candle takes the tradable bonus away and carries its note.
    std::vector<Bar> wide = opening(101.6);
    // A 98.0 low widens the first candle to 2.5, which is 2.5 / 101.7 x 100 ≈ 2.46 percent of the
    // current price, past the 1.25 limit.
    wide[0].low = 98.0;
    append(wide, 9, 41, 101.5, 101.8, 101.7);
    // The second close of 101.6 is above 100.5, so the side is still upside, and the 09:41 low of
    // 101.5 never reaches the band.
    row = build_scan_row("AMD", wide, at_on(TRADING_MONDAY, 9, 42));
    EXPECT_EQ(row.five_m.five_min_range_quality, "5M_RANGE_TOO_WIDE");
    EXPECT_EQ(row.five_m.five_min_status, "5M_UPSIDE_HOLDING");
    EXPECT_EQ(row.five_m.five_min_notes, "range wide — poor R:R");
    EXPECT_EQ(row.five_m.five_min_quality_score, 45);
}

TEST(FiveMinute, StateMovesWithThePrice)
{
    // A holding break becomes a failed break and back as the price moves.
    std::vector<Bar> bars = opening(100.8);
    append(bars, 9, 41, 100.7, 101.0, 100.9);
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 42)).five_m.five_min_status, "5M_UPSIDE_HOLDING");
    // A close of 100.3 under 100.5 turns the break failed, and its low of 100.2 also touches the
    // band.
    append(bars, 9, 42, 100.2, 100.7, 100.3);
    EXPECT_EQ(build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 43)).five_m.five_min_status, "5M_UPSIDE_FAILED_BREAK");
    // Back above at 101.1, the earlier touch now counts as a held retest, so the status reports
    // the retest hold rather than plain holding.
    append(bars, 9, 43, 100.3, 101.2, 101.1);
    ScanRow row = build_scan_row("AMD", bars, at_on(TRADING_MONDAY, 9, 44));
    EXPECT_EQ(row.five_m.five_min_status, "5M_UPSIDE_RETEST_HOLD");
    EXPECT_EQ(row.five_m.five_min_retest_status, "HOLD");
}

}
