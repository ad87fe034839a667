#pragma once

// The benchmarks' market: one regular session of one-minute bars from 09:30 New York, a seeded
// random walk, so every run measures the same data.

#include <halvorn/core/bar.h>
#include <halvorn/core/ny_time.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace halvorn::bench {

// 390 bars from `price`, each close `drift` (a fraction per minute) plus noise from the last.
inline std::vector<Bar> random_session_bars(std::mt19937_64& rng, double price, Date const& day, double drift)
{
    std::normal_distribution<double> step(drift, 0.0015);
    std::uniform_real_distribution<double> wick(0.0, 0.001);
    std::uniform_real_distribution<double> volume(5e3, 5e4);
    std::vector<Bar> bars;
    bars.reserve(390);
    for (int i = 0; i < 390; ++i) {
        double const open = price;
        price *= std::exp(step(rng));
        Bar bar;
        bar.time = *ny_from_local(day, 9 + (30 + i) / 60, (30 + i) % 60);
        bar.open = open;
        bar.close = price;
        bar.high = std::max(open, price) * (1.0 + wick(rng));
        bar.low = std::min(open, price) * (1.0 - wick(rng));
        bar.volume = volume(rng);
        bars.push_back(bar);
    }
    return bars;
}

}
