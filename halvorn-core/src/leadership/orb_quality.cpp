/*
 * Scores how cleanly a stock broke out of its opening range and how well the breakout held, on the
 * bars after the range ends. orb_quality_after_range takes the post-range window once and sums six
 * point components: break strength, retest quality, time spent above VWAP, follow-through, range
 * width and a false-break penalty. It then scales them onto 0–100 with scaled_score. The public
 * functions at the end cut the window from the day's bars with bars_from and call the windowed
 * steps.
 */
#include <halvorn/core/leadership/orb_quality.h>

#include "leadership/internal.h"

#include <halvorn/core/clock.h>
#include <halvorn/core/numbers.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvorn {

using namespace leadership_internal;

namespace leadership_internal {

std::optional<double> share_above_vwap(std::span<const Bar> window, std::span<const VwapPoint> vwap)
{
    if (vwap.empty())
        return std::nullopt;
    // A single forward-walking lookup serves all bars, since the window and the VWAP series run
    // oldest first.
    LatestAtOrBefore<VwapPoint> latest(vwap);
    std::size_t counted = 0;
    std::size_t above = 0;
    for (const Bar& bar : window) {
        std::size_t at = latest.find(bar.time.utc);
        // A bar with no VWAP point at or before it is left out of both counts, not counted as
        // below.
        if (at == NOT_FOUND)
            continue;
        ++counted;
        if (bar.close > vwap[at].vwap)
            ++above;
    }
    if (counted == 0)
        return std::nullopt;
    return static_cast<double>(above) / static_cast<double>(counted);
}

// Gives 0 to 3. It is 0 without orh, with under three bars, without a break, or with fewer than
// two bars after the break bar.
std::int64_t retest_quality(std::span<const Bar> post_range, std::optional<double> orh)
{
    if (!orh || post_range.size() < 3)
        return 0;
    std::size_t broke = first_close_above(post_range, *orh);
    if (broke == NOT_FOUND || post_range.size() - broke - 1 < 2)
        return 0;
    // With orh = 100, a retest is a later low within 99.7–100.3, and it holds while every close
    // from then on stays above 99.8.
    const double touch_low = 0.997 * *orh;
    const double touch_high = 1.003 * *orh;
    std::size_t retest = NOT_FOUND;
    for (std::size_t i = broke + 1; i < post_range.size(); ++i) {
        if (touch_low <= post_range[i].low && post_range[i].low <= touch_high) {
            retest = i;
            break;
        }
    }
    if (retest == NOT_FOUND)
        return 1;
    const double hold = 0.998 * *orh;
    for (std::size_t i = retest; i < post_range.size(); ++i)
        if (!(post_range[i].close > hold))
            return 2;
    return 3;
}

OrbQuality orb_quality_after_range(std::span<const Bar> post_range, std::span<const VwapPoint> vwap,
    std::optional<double> orh_level, std::optional<double> orl_level)
{
    if (!orh_level || !orl_level)
        return { Json { { "error", "no OR data" } }, 0, Json::object() };
    if (post_range.empty())
        return { Json { { "error", "no post-OR data" } }, 0, Json::object() };
    const double orh = *orh_level;
    const double orl = *orl_level;

    const bool broken = first_close_above(post_range, orh) != NOT_FOUND;
    const double range = orh - orl;

    std::int64_t clean_break = 0;
    const char* break_quality = "no_break";
    if (broken) {
        // Measured on the first post-range bar even when the break comes later; with orh 100, orl
        // 98 and a first close of 100.6, x = 0.3 gives "clean". A later break, or a zero-width
        // range, lands in "tick".
        double x = range > 0.0 ? (post_range.front().close - orh) / range : 0.0;
        if (x >= 0.25) {
            clean_break = 25;
            break_quality = "clean";
        } else if (x > 0.0) {
            clean_break = 15;
            break_quality = "marginal";
        } else {
            clean_break = 5;
            break_quality = "tick";
        }
    }

    const std::int64_t q = retest_quality(post_range, orh);
    // Retest levels 0, 1 and 2 give 0, 8 and 16 points; a held retest gives 25.
    const std::int64_t retest = q == 3 ? 25 : 8 * q;

    const std::optional<double> p = share_above_vwap(post_range, vwap);
    // VWAP time earns points only after a break: 76% of bars above VWAP gives trunc(15.2) = 15.
    const std::int64_t vwap_hold = p && broken ? trunc_i64(20.0 * *p) : 0;

    double ft = 0.0;
    std::int64_t follow_through = 0;
    if (broken) {
        // fmax starting from NaN ignores NaN highs; if every high is NaN, the move stays NaN and
        // counts as 0.
        double highest = std::numeric_limits<double>::quiet_NaN();
        for (const Bar& bar : post_range)
            highest = std::fmax(highest, bar.high);
        double move = (highest - orh) / orh * 100.0;
        ft = std::isnan(move) ? 0.0 : std::fmax(move, 0.0);
        // Five points per percent above orh, capped at 20: a high of 102.5 over orh 100 is 2.5%,
        // so 12 points.
        follow_through = std::min<std::int64_t>(trunc_i64(5.0 * ft), 20);
    }

    // Width is taken as a percent of the range's midpoint: orh 100 and orl 99 give 1.005%, just
    // over the 1.0 line, so no bonus.
    const double width = orh + orl > 0.0 ? (orh - orl) / ((orh + orl) / 2.0) * 100.0 : 0.0;
    const std::int64_t or_width_bonus = width <= 0.5 ? 10 : width <= 1.0 ? 5 : width <= 2.0 ? 0 : -10;

    const bool false_break = had_false_break(post_range, orh);
    const std::int64_t no_false_break = false_break ? -20 : 0;

    OrbQuality out;
    out.components = Json {
        { "clean_break", clean_break },
        { "retest", retest },
        { "vwap_hold", vwap_hold },
        { "follow_through", follow_through },
        { "or_width_bonus", or_width_bonus },
        { "no_false_break", no_false_break },
    };
    // The components span −30 (wide range and false break) to 100, so adding 30 and scaling by
    // 100/130 maps that span onto 0–100.
    out.score = scaled_score(out.components, 30.0, 100.0, 130.0);
    out.signals = Json {
        { "break_quality", break_quality },
        { "orh_broken", broken },
        { "retest_score", q },
        { "pct_above_vwap_post_or", p ? measurement(100.0 * *p, 1) : Json(nullptr) },
        { "vwap_available", p.has_value() },
        { "follow_through_pct", measurement(ft, 2) },
        { "or_width_pct", measurement(width, 2) },
        { "had_false_break", false_break },
    };
    return out;
}

}

std::optional<double> pct_bars_above_vwap(std::span<const Bar> bars, std::span<const VwapPoint> vwap,
    std::chrono::nanoseconds start)
{
    if (vwap.empty())
        return std::nullopt;
    // The window starts at `start`; share_above_vwap then matches each bar to the latest VWAP
    // point at or before it.
    return share_above_vwap(bars_from(bars, start), vwap);
}

std::int64_t orh_retest_quality(std::span<const Bar> bars, std::optional<double> orh)
{
    // The window starts at RANGE_END, 9:45, where the opening range ends.
    return retest_quality(bars_from(bars, RANGE_END), orh);
}

OrbQuality orb_break_quality(std::span<const Bar> bars, std::span<const VwapPoint> vwap, std::optional<double> orh,
    std::optional<double> orl)
{
    return orb_quality_after_range(bars_from(bars, RANGE_END), vwap, orh, orl);
}

}
