/*
 * Scores one ticker's intraday session against QQQ and returns a JSON row with its scores,
 * signals, components and a confidence grade. The ticker's bars are trimmed to the regular
 * session, and three series are derived from them: a VWAP series, the bars after the opening
 * range, and relative strength against a QqqReference. These become leadership points, and the
 * tradeability and ORB-quality readings are merged in beside them. qqq_reference builds the QQQ
 * side once, so many tickers can share it through leadership_scores_against, while
 * leadership_scores rebuilds it on every call. score_confidence grades a row from the session's
 * time coverage, its largest gap and whether the three scores agree.
 */
#include <halvorn/core/leadership/scores.h>

#include "leadership/internal.h"

#include <halvorn/core/clock.h>
#include <halvorn/core/numbers.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {

using namespace leadership_internal;

namespace {

// Anchor times of day, compared against the values returned by time_of_day().
constexpr std::int32_t AT_0945 = clock_seconds(9, 45);
constexpr std::int32_t AT_1000 = clock_seconds(10, 0);
constexpr std::int32_t AT_1030 = clock_seconds(10, 30);

// One relative-strength reading: the stock's fractional move since the first session open, minus
// QQQ's move at the same moment.
struct RsPoint {
    NyDateTime time;
    double rs;
};

// For each session bar, finds the latest QQQ session bar at or before it in UTC and subtracts that
// bar's move from the stock's move. Example: first open 100, close 102 gives 0.02; a QQQ move of
// 0.005 gives rs 0.015. Bars earlier than QQQ's first bar are skipped, and NaN results are
// dropped.
std::vector<RsPoint> relative_strength(std::span<const Bar> session, const QqqReference& qqq)
{
    std::vector<RsPoint> series;
    // The series is empty when either side has no data. A zero first open is also excluded so that
    // the division below stays defined.
    if (session.empty() || qqq.moves.empty() || session.front().open == 0.0)
        return series;
    const double first_open = session.front().open;
    LatestAtOrBefore<Bar> latest(std::span<const Bar>(qqq.session));
    series.reserve(session.size());
    for (const Bar& bar : session) {
        std::size_t j = latest.find(bar.time.utc);
        if (j == NOT_FOUND)
            continue;
        double rs = (bar.close - first_open) / first_open - qqq.moves[j];
        if (!std::isnan(rs))
            series.push_back({ bar.time, rs });
    }
    return series;
}

// Whether a level that is given and not 0 was crossed by a close from 09:45 on.
bool closed_above(std::span<const Bar> post_range, std::optional<double> level)
{
    return level && *level != 0.0 && first_close_above(post_range, *level) != NOT_FOUND;
}

// True only when a given, non-zero level has some post-range close strictly below it. A close
// exactly at the level does not count.
bool closed_below(std::span<const Bar> post_range, std::optional<double> level)
{
    return level && *level != 0.0
        && std::any_of(post_range.begin(), post_range.end(), [&](const Bar& bar) { return bar.close < *level; });
}

// Whole-second times of day, worked out once for the several anchored searches of a row.
template<class T>
std::vector<std::int32_t> times_of_day(std::span<const T> entries)
{
    std::vector<std::int32_t> times;
    times.reserve(entries.size());
    for (const T& entry : entries)
        times.push_back(entry.time.time_of_day());
    return times;
}

// Compares the last bar in index order with a non-NaN close and a time strictly before the anchor
// against the last such VWAP point, using close > vwap. The result is null when either is missing.
// bar_times must run parallel to bars, and vwap_times parallel to vwap. Example: with a 10:00
// anchor, a bar at 09:59 is used and a bar at exactly 10:00 is not.
std::optional<bool> above_vwap_before_at(std::span<const std::int32_t> bar_times, std::span<const Bar> bars,
    std::span<const std::int32_t> vwap_times, std::span<const VwapPoint> vwap, std::int32_t anchor_seconds)
{
    std::optional<double> close;
    for (std::size_t i = bars.size(); i-- > 0;) {
        if (bar_times[i] < anchor_seconds && !std::isnan(bars[i].close)) {
            close = bars[i].close;
            break;
        }
    }
    if (!close)
        return std::nullopt;
    for (std::size_t i = vwap.size(); i-- > 0;)
        if (vwap_times[i] < anchor_seconds && !std::isnan(vwap[i].vwap))
            return *close > vwap[i].vwap;
    return std::nullopt;
}

Json optional_bool(std::optional<bool> value)
{
    return value ? Json(*value) : Json(nullptr);
}

}

std::string_view score_confidence_text(ScoreConfidence confidence)
{
    switch (confidence) {
    case ScoreConfidence::High:
        return "HIGH";
    case ScoreConfidence::Medium:
        return "MEDIUM";
    case ScoreConfidence::Low:
        return "LOW";
    case ScoreConfidence::Unavail:
        return "UNAVAIL";
    }
    // Reached only for a value outside the four named enumerators.
    return "UNAVAIL";
}

// Precondition: the session is non-empty, because front() and back() are read. Coverage is the
// number of minutes from the first bar to the last. The grade is Low without tradeability, under
// 30 minutes of coverage, or with any gap over 30 minutes. Otherwise, when all three scores are at
// least 60 or all are at most 40, the grade is High at 180 minutes or more and Medium below that.
// Mixed scores give Medium at 90 minutes or more and Low below that. Example: 120 minutes with
// scores 70, 50 and 62 gives Medium.
ScoreConfidence score_confidence(std::span<const Bar> session, bool tradeability_available, std::int64_t leadership,
    std::int64_t tradeability, std::int64_t orb)
{
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    auto minutes_between = [](const Bar& from, const Bar& to) {
        return static_cast<double>(duration_cast<seconds>(to.time.utc - from.time.utc).count()) / 60.0;
    };
    const double coverage = minutes_between(session.front(), session.back());
    double largest_gap = 0.0;
    for (std::size_t i = 1; i < session.size(); ++i)
        largest_gap = std::max(largest_gap, minutes_between(session[i - 1], session[i]));
    if (!tradeability_available || coverage < 30.0 || (session.size() >= 2 && largest_gap > 30.0))
        return ScoreConfidence::Low;
    const bool all_high = leadership >= 60 && tradeability >= 60 && orb >= 60;
    const bool all_low = leadership <= 40 && tradeability <= 40 && orb <= 40;
    if (all_high || all_low)
        return coverage >= 180.0 ? ScoreConfidence::High : ScoreConfidence::Medium;
    return coverage >= 90.0 ? ScoreConfidence::Medium : ScoreConfidence::Low;
}

// Recomputes both time-of-day arrays on every call; leadership_scores_against computes them once
// and reuses them for its three anchors.
std::optional<bool> above_vwap_before(std::span<const Bar> bars, std::span<const VwapPoint> vwap,
    std::int32_t anchor_seconds)
{
    return above_vwap_before_at(times_of_day(bars), bars, times_of_day(vwap), vwap, anchor_seconds);
}

namespace leadership_internal {

// Carries the same top-level keys as a scored row, with zero scores, null readings and empty
// components, so that readers of the table find one shape.
LeadershipRow unavailable_row(std::string_view ticker, std::string_view error)
{
    return Json {
        { "ticker", ticker },
        { "leadership_score", 0 },
        { "tradeability_score", 0 },
        { "orb_quality_score", 0 },
        { "total_score", 0 },
        { "confidence", score_confidence_text(ScoreConfidence::Unavail) },
        { "rs_at_1000", nullptr },
        { "eod_pct", nullptr },
        { "data_available", false },
        { "tradeability_available", false },
        { "signals", Json { { "error", error }, { "status", "UNAVAILABLE" } } },
        { "components", Json::object() },
    };
}

// moves[k] is the fractional move of session[k] from the first session open. moves stays empty
// when the session is empty or opens at 0, and relative_strength then yields no points.
QqqReference qqq_reference(std::span<const Bar> qqq_bars)
{
    QqqReference qqq;
    qqq.session = regular_session_bars(qqq_bars, SESSION_OPEN, SESSION_CLOSE);
    if (qqq.session.empty() || qqq.session.front().open == 0.0)
        return qqq;
    const double first_open = qqq.session.front().open;
    qqq.moves.reserve(qqq.session.size());
    for (const Bar& bar : qqq.session)
        qqq.moves.push_back((bar.close - first_open) / first_open);
    return qqq;
}

LeadershipRow leadership_scores_against(std::string_view ticker, std::span<const Bar> bars, const QqqReference& qqq,
    std::optional<double> orh, std::optional<double> orl, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> pdh, std::optional<double> pdl)
{
    const std::vector<Bar> session = regular_session_bars(bars, SESSION_OPEN, SESSION_CLOSE);
    // An empty session gives the same unavailable row as having no bars at all.
    if (bars.empty() || session.empty())
        return unavailable_row(ticker, "no regular-session data");
    // VWAP and the post-range bars are taken from the full bar list, not from the trimmed session.
    const std::vector<VwapPoint> vwap = session_vwap_series(bars);
    const std::vector<Bar> post_range = bars_from(bars, RANGE_END);
    const std::vector<RsPoint> rs = relative_strength(session, qqq);

    // The session's measurements. The session bars are exactly the bars from 09:30 through 16:00.
    const std::optional<double> pct_session = share_above_vwap(session, vwap);
    // Starting from NaN works because fmax and fmin return the non-NaN argument: the first real
    // high or low replaces the NaN, and NaN bars are skipped. If every value is NaN, the span
    // stays NaN and the position falls back to 0.5.
    double session_high = std::numeric_limits<double>::quiet_NaN();
    double session_low = std::numeric_limits<double>::quiet_NaN();
    for (const Bar& bar : session) {
        session_high = std::fmax(session_high, bar.high);
        session_low = std::fmin(session_low, bar.low);
    }
    const double first_open = session.front().open;
    const double last_close = session.back().close;

    // Mean RS as a percent, or 0 when there are no points. Example: readings of 0.01 and 0.03 give
    // 2.0.
    double rs_avg_pct = 0.0;
    if (!rs.empty()) {
        double sum = 0.0;
        for (const RsPoint& point : rs)
            sum += point.rs;
        rs_avg_pct = 100.0 * (sum / static_cast<double>(rs.size()));
    }
    std::optional<double> rs_at_1000_pct;
    // Uses the last RS point strictly before 10:00, which stays null if there is none.
    for (std::size_t i = rs.size(); i-- > 0;) {
        if (rs[i].time.time_of_day() < AT_1000) {
            rs_at_1000_pct = 100.0 * rs[i].rs;
            break;
        }
    }
    const double eod_pct = first_open != 0.0 ? (last_close - first_open) / first_open * 100.0 : 0.0;
    const bool orh_broken = closed_above(post_range, orh);
    const bool pdh_broken = closed_above(post_range, pdh);
    const bool pmh_broken = closed_above(post_range, pmh);
    const double span = session_high - session_low;
    // Where the close sits in the session range, from 0 to 1. Example: low 98, high 104 and close
    // 102 give 0.667, so close_strength is 6. A flat or NaN range gives 0.5.
    const double position = span > 0.0 ? (last_close - session_low) / span : 0.5;
    // Compares the close with the last VWAP point; the result is null without VWAP.
    const std::optional<bool> above_vwap_at_close
        = vwap.empty() ? std::nullopt : std::optional<bool>(last_close > vwap.back().vwap);

    // rs_sustained is 20 × rs_avg_pct, truncated and clamped to ±25 (1.5% gives 30, which becomes
    // 25). eod_move is 4 × eod_pct, clamped to ±20. orh_held dereferences orh only after
    // orh_broken has proved it present. pmh_break scores only when PDH did not break.
    const Json leadership_points {
        { "rs_sustained", clamp_i64(trunc_i64(20.0 * rs_avg_pct), -25, 25) },
        { "eod_move", clamp_i64(trunc_i64(4.0 * eod_pct), -20, 20) },
        { "orh_break", orh_broken ? 15 : 0 },
        { "orh_held", orh_broken && last_close > *orh ? 5 : 0 },
        { "pdh_break", pdh_broken ? 10 : 0 },
        { "pmh_break", pmh_broken && !pdh_broken ? 5 : 0 },
        { "close_strength", trunc_i64(10.0 * position) },
        { "vwap_close", !above_vwap_at_close ? 0 : *above_vwap_at_close ? 10 : -10 },
    };
    // The tradeability score uses the same scaled_score helper with its own constants.
    const std::int64_t leadership_score = scaled_score(leadership_points, 55.0, 2.0, 3.0);

    Json signals {
        { "rs_avg_pct", measurement(rs_avg_pct, 2) },
        { "rs_at_1000_pct", measurement(rs_at_1000_pct, 2) },
        { "eod_pct", measurement(eod_pct, 2) },
        { "orh_broken", orh_broken },
        { "pdh_broken", pdh_broken },
        { "pmh_broken", pmh_broken },
        { "close_pct_of_range", measurement(100.0 * position, 1) },
        { "above_vwap_at_close", optional_bool(above_vwap_at_close) },
    };

    // Tradeability counts as available whenever its status is anything other than UNAVAILABLE.
    const Tradeability trade = tradeability_after_range(post_range, vwap, orh);
    const bool tradeability_available = get_str(trade.signals, "status") != "UNAVAILABLE";
    const OrbQuality orb = orb_quality_after_range(post_range, vwap, orh, orl);

    // The merge: a later key replaces an earlier one.
    for (const auto& [key, value] : trade.signals.items())
        signals["trade_" + key] = value;
    // ORB signals are merged only when they form an object; the trade_ and orb_ prefixes keep them
    // from overwriting leadership keys.
    if (orb.signals.is_object())
        for (const auto& [key, value] : orb.signals.items())
            signals["orb_" + key] = value;
    // Times of day are computed once here and shared by the three anchored VWAP checks below.
    const std::vector<std::int32_t> bar_times = times_of_day(bars);
    const std::vector<std::int32_t> vwap_times = times_of_day(std::span<const VwapPoint>(vwap));
    for (auto [key, anchor] : { std::pair { "above_vwap_at_1000", AT_1000 }, std::pair { "above_vwap_at_945", AT_0945 },
             std::pair { "above_vwap_at_1030", AT_1030 } })
        signals[key] = optional_bool(above_vwap_before_at(bar_times, bars, vwap_times, vwap, anchor));
    // The three break flags are re-set to the same values, and the low-side break flags join them.
    signals["orh_broken"] = orh_broken;
    signals["orl_broken"] = closed_below(post_range, orl);
    signals["pdh_broken"] = pdh_broken;
    signals["pdl_broken"] = closed_below(post_range, pdl);
    signals["pml_broken"] = closed_below(post_range, pml);
    signals["pmh_broken"] = pmh_broken;
    signals["vwap_available"] = !vwap.empty();
    signals["pct_session_above_vwap"] = pct_session ? measurement(100.0 * *pct_session, 1) : Json(nullptr);
    // These aliases copy existing readings under second names, and are null when the source key is
    // missing.
    signals["eod_pct_vs_open"] = member_or(signals, "eod_pct", nullptr);
    signals["rs_vs_qqq_at_1000_pct"] = member_or(signals, "rs_at_1000_pct", nullptr);
    signals["rs_vs_qqq_session_avg_pct"] = member_or(signals, "rs_avg_pct", nullptr);

    const ScoreConfidence confidence
        = score_confidence(session, tradeability_available, leadership_score, trade.score, orb.score);
    // total_score is the leadership score alone; the tradeability and ORB scores are reported
    // beside it and are not added in.
    Json row {
        { "ticker", ticker },
        { "leadership_score", leadership_score },
        { "tradeability_score", trade.score },
        { "tradeability_available", tradeability_available },
        { "orb_quality_score", orb.score },
        { "confidence", score_confidence_text(confidence) },
        { "total_score", leadership_score },
        { "data_available", true },
        { "rs_at_1000", member_or(signals, "rs_at_1000_pct", nullptr) },
        { "eod_pct", member_or(signals, "eod_pct", nullptr) },
        { "components",
            Json { { "leadership", leadership_points }, { "tradeability", trade.components }, { "orb", orb.components } } },
    };
    // signals are moved in last, after every merge and alias has been written.
    row["signals"] = std::move(signals);
    return row;
}

}

// Builds the QQQ reference on each call; leadership_rows builds it once for all of its tickers.
LeadershipRow leadership_scores(std::string_view ticker, std::span<const Bar> bars, std::span<const Bar> qqq_bars,
    std::optional<double> orh, std::optional<double> orl, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> pdh, std::optional<double> pdl)
{
    return leadership_scores_against(ticker, bars, qqq_reference(qqq_bars), orh, orl, pmh, pml, pdh, pdl);
}

}
