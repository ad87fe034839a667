/*
 * Scores how cleanly price trades after the opening range, and returns that score with components
 * and signals. It combines the share of time spent above VWAP, the number of VWAP crossings, trend
 * efficiency, clean pullbacks, ORH retest quality and false breaks into components, then scales
 * them into one score. Too few bars or too little VWAP coverage give a zero score with UNAVAILABLE
 * status.
 */
#include <halvorn/core/leadership/tradeability.h>

#include "leadership/internal.h"

#include <halvorn/core/clock.h>
#include <halvorn/core/numbers.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvorn {

using namespace leadership_internal;

namespace {

// vwap_available is null when the bar count fails before VWAP is examined, and false when VWAP
// itself is missing.
Tradeability unavailable(const char* error, Json vwap_available)
{
    return { 0, Json { { "error", error } }, Json { { "status", "UNAVAILABLE" }, { "vwap_available", vwap_available } } };
}

}

namespace leadership_internal {

Tradeability tradeability_after_range(std::span<const Bar> post_range, std::span<const VwapPoint> vwap,
    std::optional<double> orh)
{
    if (post_range.size() < 5)
        return unavailable("insufficient bars", nullptr);

    const std::optional<double> p = share_above_vwap(post_range, vwap);

    // The VWAP of each bar, or nothing before the series' first point.
    std::vector<std::optional<double>> bar_vwap(post_range.size());
    std::vector<bool> sides;
    sides.reserve(post_range.size());
    // Each bar is matched to the latest VWAP point at or before it. Only matched bars add a side,
    // so crossings are counted among matched bars only.
    LatestAtOrBefore<VwapPoint> latest(vwap);
    for (std::size_t i = 0; i < post_range.size(); ++i) {
        std::size_t at = latest.find(post_range[i].time.utc);
        if (at == NOT_FOUND)
            continue;
        bar_vwap[i] = vwap[at].vwap;
        sides.push_back(post_range[i].close > vwap[at].vwap);
    }
    if (!p || sides.size() < 2)
        return unavailable("vwap unavailable", false);

    // Each flip between consecutive matched sides costs 2 points of low_chop, so 10 or more
    // crossings give 0.
    std::int64_t crosses = 0;
    for (std::size_t i = 1; i < sides.size(); ++i)
        if (sides[i] != sides[i - 1])
            ++crosses;

    // Trend efficiency is the net move divided by the sum of bar bodies. Example: bodies of +1, +1
    // and −1 give net 1 over a path of 3, which is 0.333, so trend_efficiency is 6. A zero path
    // gives 0.5.
    double path = 0.0;
    for (const Bar& bar : post_range)
        path += std::fabs(bar.close - bar.open);
    const double net = std::fabs(post_range.back().close - post_range.front().open);
    // A NaN price leaves te NaN (no points, a null reading) rather than letting min() pick 1.0.
    const double te = path != 0.0 ? std::min(net / path, 1.0) : 0.5;

    // A dip that holds above VWAP arms the count; the next close above VWAP that does not dip
    // again takes it. Any close at or below VWAP disarms.
    std::int64_t pullbacks = 0;
    // Pullbacks are counted only when at least half the time was spent above VWAP. Example, all
    // above VWAP: 10, then 9.8 (arms), then 10.1 (counts one).
    if (*p >= 0.5) {
        bool pending = false;
        for (std::size_t i = 1; i < post_range.size(); ++i) {
            const double close = post_range[i].close;
            if (bar_vwap[i] && close > *bar_vwap[i]) {
                if (post_range[i - 1].close > close) {
                    pending = true;
                } else {
                    if (pending)
                        ++pullbacks;
                    pending = false;
                }
            } else {
                pending = false;
            }
        }
    }

    const bool false_break = had_false_break(post_range, orh);
    const std::int64_t q = retest_quality(post_range, orh);

    Tradeability out;
    // vwap_respect runs from 0 to 25 (p = 0.8 gives 15). Each pullback is worth 7, capped at 20. A
    // false break costs 15.
    out.components = Json {
        { "vwap_respect", trunc_i64(50.0 * std::fabs(*p - 0.5)) },
        { "trend_efficiency", trunc_i64(20.0 * te) },
        { "low_chop", std::max<std::int64_t>(20 - 2 * crosses, 0) },
        { "clean_pullbacks", std::min<std::int64_t>(7 * pullbacks, 20) },
        { "orh_retest", 5 * q },
        { "no_false_break", false_break ? -15 : 0 },
    };
    out.score = scaled_score(out.components, 15.0, 100.0, 115.0);
    out.signals = Json {
        { "pct_above_vwap", measurement(100.0 * *p, 1) },
        { "trend_efficiency_pct", measurement(100.0 * te, 1) },
        { "vwap_crosses", crosses },
        { "clean_pullbacks", pullbacks },
        { "orh_retest_quality", q },
        { "had_false_break", false_break },
        { "vwap_available", true },
    };
    return out;
}

}

// Trims to the bars from RANGE_END onward before scoring.
Tradeability score_tradeability(std::span<const Bar> bars, std::span<const VwapPoint> vwap, std::optional<double> orh)
{
    return tradeability_after_range(bars_from(bars, RANGE_END), vwap, orh);
}

}
