/*
 * Price sanity checks, and a cursor walk over the bars that fall in one day's time window.
 */
#include <halvorn/core/bar.h>

#include <cmath>

namespace halvorn {

bool is_possible_price(double price) { return std::isfinite(price) && price > 0.0; }

bool has_possible_prices(Bar const& bar)
{
    return is_possible_price(bar.open) && is_possible_price(bar.high) && is_possible_price(bar.low)
        && is_possible_price(bar.close);
}

// Absent entries are skipped, so only the prices actually given must be finite and positive; an
// empty list passes.
bool given_prices_possible(std::initializer_list<std::optional<double>> prices)
{
    for (auto const& price : prices)
        if (price && !is_possible_price(*price))
            return false;
    return true;
}

std::optional<Bar> next_bar_in_window(std::span<const Bar> bars, std::size_t& cursor, Date day,
    std::chrono::nanoseconds start, std::chrono::nanoseconds end)
{
    while (cursor < bars.size()) {
        // The cursor moves past every bar it looks at, the returned one included, so the next call
        // resumes after it; bars on other dates are skipped and the window includes both ends.
        Bar const& bar = bars[cursor++];
        if (bar.time.local_date() != day)
            continue;
        auto const t = bar.time.time_of_day_ns();
        if (start <= t && t <= end)
            return bar;
    }
    cursor = bars.size();
    return std::nullopt;
}

}
