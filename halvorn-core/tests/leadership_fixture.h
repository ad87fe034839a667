#pragma once

// Small bar fixtures of one session day for the leadership tests.

#include <halvorn/core/bar.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/tickers.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace leadership_fixture {

using namespace halvorn;
using namespace date::literals;

inline const Date DAY = 2025_y / date::March / 10;

struct Ohlc {
    double open, high, low, close;
};

// A bar that opens at its close, with a 0.05 wick each side unless given.
inline Ohlc c(double close, double high = std::nan(""), double low = std::nan(""))
{
    return { close, std::isnan(high) ? close + 0.05 : high, std::isnan(low) ? close - 0.05 : low, close };
}

inline Ohlc ohlc(double open, double high, double low, double close)
{
    return { open, high, low, close };
}

inline NyDateTime at(int hour, int minute, int second = 0, std::int32_t nanos = 0)
{
    return *ny_from_local(DAY, hour, minute, second, nanos);
}

inline Bar bar_at(const NyDateTime& time, Ohlc p, double volume = 1000.0)
{
    return { time, p.open, p.high, p.low, p.close, volume };
}

// Bars one minute apart from hour:minute on.
inline std::vector<Bar> minute_bars(int hour, int minute, const std::vector<Ohlc>& prices, double volume = 1000.0)
{
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        int m = minute + static_cast<int>(i);
        bars.push_back(bar_at(at(hour + m / 60, m % 60), prices[i], volume));
    }
    return bars;
}

// A VWAP series of one point at 09:30, so every later bar compares with `vwap`; none without one.
inline std::vector<VwapPoint> flat_vwap(std::optional<double> vwap)
{
    if (!vwap)
        return {};
    return { VwapPoint { at(9, 30), *vwap } };
}

}
