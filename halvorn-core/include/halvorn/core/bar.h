#pragma once

#include <halvorn/core/ny_time.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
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

// A price a market can trade at: finite and above zero. The bar readers drop a bar whose open,
// high, low or close is not one, so an impossible price is never scored; a finite spike stays.
bool is_possible_price(double price);

// Whether the bar's open, high, low and close are all possible prices.
bool has_possible_prices(Bar const& bar);

// The same test for a reader that takes only some of a bar's prices: each price the answer gave
// must be possible; one it did not give (nothing) does not count against the bar.
bool given_prices_possible(std::initializer_list<std::optional<double>> prices);

// One step of a walk over `bars` with the position `cursor`: moves the cursor just past the next
// bar whose New York date is `day` and whose time of day (with its fraction) lies in [start, end],
// and returns a copy of it. Nothing, with the cursor at the end, when no further bar matches.
std::optional<Bar> next_bar_in_window(std::span<const Bar> bars, std::size_t& cursor, Date day,
    std::chrono::nanoseconds start, std::chrono::nanoseconds end);

}
