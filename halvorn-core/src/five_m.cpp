/*
 * Builds a per-ticker scan row from one-minute bars. build_scan_row keeps today's bars from the
 * open through 15:59:59, then derives price change from the open, VWAP position, opening-range
 * status and breaks up to 09:44:59, a recent volume ratio and bar age. It ends by calling
 * five_minute_state, which groups the session into five-minute buckets anchored at 09:30. That
 * function grades the first candle's range and uses the second candle's close to pick a breakout
 * side. It then looks for a retest of the broken level and sums a quality score.
 */
#include <halvorn/core/five_m.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace halvorn {

namespace {

using namespace std::chrono;

constexpr std::int32_t OPEN = SESSION_OPEN_SECONDS;
constexpr std::int32_t SESSION_LAST = SESSION_CLOSE_SECONDS - 1; // 15:59:59
// The opening range spans 09:30:00 through 09:44:59 inclusive.
constexpr std::int32_t RANGE_LAST = clock_seconds(9, 44, 59);
constexpr std::int32_t FIRST_CANDLE_DONE = clock_seconds(9, 35);
constexpr std::int32_t SECOND_CANDLE_DONE = clock_seconds(9, 40);

// Both thresholds are percentages of price, not fractions: 0.15 means 0.15%.
constexpr double TIGHT_PCT = 0.15;
constexpr double WIDE_PCT = 1.25;
// A bar within this fraction of the broken level counts as a retest.
constexpr double RETEST_BAND = 0.0012;

// OHLCV for one five-minute slot. start_hour and start_minute hold the slot's New York start time
// and are what bucket_at matches on.
struct Bucket {
    double open, high, low, close, volume;
    int bar_count;
    UtcTime start;
    int start_hour, start_minute;
};

// Extremes of a window of bars; a NaN high or low never wins over a number.
struct Extremes {
    double high = std::numeric_limits<double>::quiet_NaN();
    double low = std::numeric_limits<double>::quiet_NaN();
    std::size_t count = 0;

    // fmax and fmin return the non-NaN argument, so the first bar replaces the NaN starting
    // values.
    void take(const Bar& bar)
    {
        high = std::fmax(high, bar.high);
        low = std::fmin(low, bar.low);
        ++count;
    }
};

// Lets a zero price level be reported as absent rather than as 0.
std::optional<double> unless_zero(double x)
{
    if (x == 0.0)
        return std::nullopt;
    return x;
}

std::vector<Bucket> five_minute_buckets(std::span<const Bar> session)
{
    std::vector<Bucket> buckets;
    if (session.empty())
        return buckets;
    // Without a 09:30 instant on the first bar's day there is nothing to anchor the candles to.
    std::optional<NyDateTime> anchor = ny_from_local(session.front().time.local_date(), 9, 30);
    if (!anchor)
        return buckets;

    for (const Bar& bar : session) {
        // Offsets are truncated to whole minutes and then to multiples of five: a bar at 09:37:20
        // is 7 minutes in, and 7/5*5 = 5 puts it in the 09:35 slot.
        auto whole_seconds = duration_cast<seconds>(bar.time.utc - anchor->utc);
        auto slot = minutes((duration_cast<minutes>(whole_seconds).count() / 5) * 5);
        UtcTime start = anchor->utc + slot;
        // Merges only into the last bucket, so bars must arrive in time order; an out-of-order bar
        // opens a second bucket for the same slot, and bucket_at returns the first one.
        if (!buckets.empty() && buckets.back().start == start) {
            Bucket& last = buckets.back();
            last.high = std::fmax(last.high, bar.high);
            last.low = std::fmin(last.low, bar.low);
            last.close = bar.close;
            last.volume += bar.volume;
            last.bar_count += 1;
            continue;
        }
        // For example, a time of day of 34200 seconds gives start hour 9 and minute 30.
        std::int32_t tod = to_new_york(start).time_of_day();
        buckets.push_back(
            { bar.open, bar.high, bar.low, bar.close, bar.volume, 1, start, tod / 3600, tod % 3600 / 60 });
    }
    return buckets;
}

const Bucket* bucket_at(const std::vector<Bucket>& buckets, int hour, int minute)
{
    for (const Bucket& b : buckets)
        if (b.start_hour == hour && b.start_minute == minute)
            return &b;
    return nullptr;
}

// Tradable or missing quality has no note, signalled by nullptr.
const char* range_note(const std::optional<std::string>& quality)
{
    if (quality == "5M_RANGE_TOO_WIDE")
        return "range wide — poor R:R";
    if (quality == "5M_RANGE_TOO_TIGHT")
        return "range tight — chop risk";
    return nullptr;
}

FiveMinuteState five_minute_state(
    std::span<const Bar> session, double current, std::optional<double> vwap, std::int32_t now_tod)
{
    FiveMinuteState state;
    // Before 09:35 the first candle is not complete, so the default state is returned.
    if (now_tod < FIRST_CANDLE_DONE)
        return state;
    std::vector<Bucket> buckets = five_minute_buckets(session);
    const Bucket* first = bucket_at(buckets, 9, 30);
    if (!first)
        return state;

    // The reference price is current when positive, else the candle low. Example: high 101, low
    // 100 and current 100.5 give range 1 and 0.995%, which is tradable.
    double h = first->high, l = first->low;
    double range = round_to(h - l, 4);
    std::optional<double> reference;
    if (current > 0)
        reference = current;
    else if (l > 0)
        reference = l;
    std::optional<double> range_pct;
    if (reference)
        range_pct = round_to(range / *reference * 100.0, 4);

    state.first_5m_high = round_to(h, 2);
    state.first_5m_low = round_to(l, 2);
    state.first_5m_range = round_to(range, 2);
    state.first_5m_range_pct = range_pct;
    state.first_5m_bar_count = first->bar_count;
    // An opening candle built from fewer than five one-minute bars is flagged as incomplete.
    state.first_5m_incomplete = first->bar_count < 5;
    if (first->bar_count < 5)
        state.five_min_data_warning = fmt::format(
            "opening 5m candle built from {}/5 one-minute bars — range may be understated", first->bar_count);

    std::optional<std::string> quality;
    bool extreme = false;
    if (range_pct) {
        if (*range_pct < TIGHT_PCT)
            quality = "5M_RANGE_TOO_TIGHT";
        else if (*range_pct > WIDE_PCT)
            quality = "5M_RANGE_TOO_WIDE";
        else
            quality = "5M_RANGE_TRADABLE";
        extreme = quality != "5M_RANGE_TRADABLE";
    }
    state.five_min_range_quality = quality;

    const Bucket* second = bucket_at(buckets, 9, 35);
    if (!second || now_tod < SECOND_CANDLE_DONE) {
        // A tight or wide range takes the place of the waiting status.
        state.five_min_status = extreme ? *quality : "5M_WAITING_SECOND_CLOSE";
        return state;
    }

    double c2 = second->close;
    state.second_5m_close = round_to(c2, 2);
    const char* note = range_note(quality);

    // A close exactly at the high or the low counts as inside the range.
    bool upside = c2 > h;
    if (!upside && !(c2 < l)) {
        state.five_min_status = "5M_INSIDE_FIRST_RANGE";
        state.five_min_notes = note ? note : "";
        return state;
    }
    double level = upside ? h : l;
    state.five_min_confirmed_side = upside ? "UPSIDE" : "DOWNSIDE";
    state.five_min_confirmed_level = round_to(level, 2);
    // False when VWAP is absent.
    state.five_min_vwap_confirm = vwap && (upside ? current > *vwap : current < *vwap);

    std::optional<std::string> retest;
    if (level > 0) {
        // The band is ±0.12% of the level, so level 100 gives 99.88–100.12. The scan starts at
        // 09:40 and stops at the first bar that touches the band, and the verdict depends on the
        // current price, not on that bar.
        double band_low = (1.0 - RETEST_BAND) * level, band_high = (1.0 + RETEST_BAND) * level;
        for (const Bar* bar : bars_at_or_after(session, seconds(SECOND_CANDLE_DONE))) {
            if (bar->low <= band_high && bar->high >= band_low) {
                if (upside)
                    retest = current > level ? "HOLD" : "LOST";
                else
                    retest = current < level ? "REJECT" : "RECLAIMED";
                break;
            }
        }
    }
    state.five_min_retest_status = retest;

    // A price back through the level is a failed break, whatever the retest showed.
    if (upside)
        state.five_min_status = current < level ? "5M_UPSIDE_FAILED_BREAK"
            : retest == "HOLD"                ? "5M_UPSIDE_RETEST_HOLD"
                                              : "5M_UPSIDE_HOLDING";
    else
        state.five_min_status = current > level ? "5M_DOWNSIDE_FAILED_BREAK"
            : retest == "REJECT"              ? "5M_DOWNSIDE_RETEST_REJECT"
                                              : "5M_DOWNSIDE_HOLDING";
    state.five_min_notes = note ? note : "";

    // Example: VWAP confirmed 45 plus a HOLD retest 20 plus a tradable range 15 gives 80; no
    // confirm with LOST gives 20.
    int score = state.five_min_vwap_confirm ? 45 : 25;
    if (retest == "HOLD" || retest == "REJECT")
        score += 20;
    else if (retest == "LOST" || retest == "RECLAIMED")
        score -= 5;
    if (range_pct && quality == "5M_RANGE_TRADABLE")
        score += 15;
    state.five_min_quality_score = score;
    return state;
}

}

ScanRow empty_scan_row(std::string_view ticker)
{
    ScanRow row;
    row.ticker = std::string(ticker);
    row.five_m = FiveMinuteState {};
    row.five_m.five_min_status = "5M_FORMING";
    return row;
}

ScanRow error_scan_row(std::string_view ticker, std::string_view error_text)
{
    ScanRow row = empty_scan_row(ticker);
    row.error = std::string(error_text);
    return row;
}

ScanRow build_scan_row(std::string_view ticker, std::span<const Bar> bars, const NyDateTime& now)
{
    if (bars.empty())
        return error_scan_row(ticker, "No data");

    auto today = now.local_date();
    std::vector<Bar> session;
    std::vector<std::int32_t> session_tod;
    session.reserve(bars.size());
    session_tod.reserve(bars.size());
    for (const Bar& bar : bars) {
        std::int32_t tod = bar.time.time_of_day();
        // session_tod runs parallel to session and caches each kept bar's time of day for the
        // opening-range split.
        if (tod >= OPEN && tod <= SESSION_LAST && bar.time.local_date() == today) {
            session.push_back(bar);
            session_tod.push_back(tod);
        }
    }
    if (session.empty())
        return error_scan_row(ticker, "Pre-Market");

    ScanRow row = empty_scan_row(ticker);
    const Bar& first = session.front();
    const Bar& last = session.back();
    double current = last.close;
    double open = first.open;
    row.current = round_to(current, 2);
    row.open_px = round_to(open, 2);
    // A zero open gives 0% rather than dividing by zero.
    row.pct_open = round_to(open == 0.0 ? 0.0 : (current - open) / open * 100.0, 3);

    auto series = session_vwap_series(session);
    std::optional<double> vwap;
    if (!series.empty()) {
        double v = series.back().vwap;
        vwap = v;
        // Within ±0.1% of VWAP counts as Near, so with VWAP 100 a price must exceed 100.1 to be
        // Above.
        if (current > 1.001 * v)
            row.vwap_status = "Above";
        else if (current < 0.999 * v)
            row.vwap_status = "Below";
        else
            row.vwap_status = "Near";
        if (v != 0.0)
            row.vwap = round_to(v, 2);
    } else {
        row.vwap_status = "N/A";
    }

    std::int32_t now_tod = now.time_of_day();
    Extremes range, after_range;
    for (std::size_t i = 0; i < session.size(); ++i)
        (session_tod[i] <= RANGE_LAST ? range : after_range).take(session[i]);
    if (now_tod <= RANGE_LAST) {
        row.orb_status = "ORB Forming";
    } else if (range.count == 0) {
        row.orb_status = "ORB Data Unavailable";
    } else {
        double orh = range.high, orl = range.low;
        if (after_range.count > 0) {
            // Breaks are strict comparisons against the range extremes and are set only when bars
            // exist after the range.
            row.broke_orh = after_range.high > orh;
            row.broke_orl = after_range.low < orl;
        }
        row.orb_status = current > orh ? "Above ORH" : current < orl ? "Below ORL" : "Inside ORB";
        row.orh = unless_zero(orh).transform([](double x) { return round_to(x, 2); });
        row.orl = unless_zero(orl).transform([](double x) { return round_to(x, 2); });
    }

    // Needs at least ten bars. Example: a session mean of 1000 and a last-five sum of 7500 give
    // 1500/1000 = 1.5.
    if (session.size() >= 10) {
        double total = 0;
        for (const Bar& bar : session)
            total += bar.volume;
        double average = total / double(session.size());
        if (average > 0) {
            double recent = 0;
            for (size_t i = session.size() - 5; i < session.size(); ++i)
                recent += session[i].volume;
            row.vol_ratio = round_to(recent / 5.0 / average, 2);
        }
    }

    row.last_bar_ts = last.time.rfc3339();
    auto age = duration_cast<milliseconds>(now.utc - last.time.utc);
    // A bar stamped after now would give a negative age, which is clamped to 0; the age is in
    // minutes to one decimal.
    row.bar_age_min = round_to(std::max(0.0, double(age.count()) / 60000.0), 1);

    row.five_m = five_minute_state(session, current, vwap, now_tod);
    return row;
}

}
