#pragma once

#include <halvorn/core/ny_time.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace halvorn {

// One OHLCV price bar as the data layer delivers it; lists of bars are kept oldest first.
struct Bar {
    NyDateTime time;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

// Whether a fetched bar's open, high, low and close are all finite and above zero: a bar that
// fails this is a feed fault and every bar reader drops it.
inline bool has_valid_prices(Bar const& bar)
{
    auto const valid = [](double price) { return std::isfinite(price) && price > 0.0; };
    return valid(bar.open) && valid(bar.high) && valid(bar.low) && valid(bar.close);
}

// One step of a walk over `bars` with the position `cursor`: moves the cursor just past the next
// bar whose New York date is `day` and whose time of day (with its fraction) lies in [start, end],
// and returns a copy of it. Nothing, with the cursor at the end, when no further bar matches.
std::optional<Bar> next_bar_in_window(std::span<const Bar> bars, std::size_t& cursor, Date day,
    std::chrono::nanoseconds start, std::chrono::nanoseconds end);

}
