/*
 * Holds the breakout search, the false-break test, the score scaling and the rounding helpers that
 * the leadership scores share.
 */
#include "leadership/internal.h"

#include <halvorn/core/numbers.h>

#include <cmath>

namespace halvorn::leadership_internal {

std::size_t first_close_above(std::span<const Bar> bars, double orh)
{
    for (std::size_t i = 0; i < bars.size(); ++i)
        if (bars[i].close > orh)
            return i;
    return NOT_FOUND;
}

bool had_false_break(std::span<const Bar> bars, std::optional<double> orh)
{
    if (!orh)
        return false;
    std::size_t first = first_close_above(bars, *orh);
    if (first == NOT_FOUND)
        return false;
    // Only closes after the first break are checked; one strictly below orh marks the false break,
    // while a close equal to orh does not.
    return std::any_of(bars.begin() + static_cast<std::ptrdiff_t>(first) + 1, bars.end(),
        [&](const Bar& bar) { return bar.close < *orh; });
}

std::int64_t scaled_score(const Json& points, double shift, double numerator, double denominator)
{
    double sum = 0.0;
    for (const Json& value : points)
        if (auto n = json_i64(value))
            sum += static_cast<double>(*n);
    // Example: points summing to 50 with shift 30, numerator 100 and denominator 130 give 80 × 100
    // / 130 = 61.5, truncated to 61.
    return clamp_i64(trunc_i64((sum + shift) * numerator / denominator), 0, 100);
}

Json measurement(double x, int decimals)
{
    return json_number<Json>(round_to(x, decimals));
}

Json measurement(std::optional<double> x, int decimals)
{
    return x ? measurement(*x, decimals) : Json(nullptr);
}

}
