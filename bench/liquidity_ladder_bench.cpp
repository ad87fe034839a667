// The liquidity ladder of one ticker: a normal quote with a whole pre-market of one-minute bars,
// the largest price whose round-number walk still runs, and a corrupt quote.

#include <halvorn/core/liquidity/ladder.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace halvorn;

void BM_LiquidityLadder(benchmark::State& state)
{
    double const price = static_cast<double>(state.range(0));
    std::vector<double> highs;
    std::vector<double> lows;
    for (int i = 0; i < 330; ++i) { // 04:00 to 09:29, one bar a minute
        double const mid = price * (1.0 + 0.01 * std::sin(i / 9.0) + 0.004 * std::sin(i / 2.3));
        highs.push_back(mid * 1.0005);
        lows.push_back(mid * 0.9995);
    }
    for (auto _ : state) {
        Json ladder = liquidity_ladder(price, price * 1.012, price * 0.985, price * 0.996, price * 1.008,
            price * 0.991, price * 1.015, price * 0.98, PremarketBarExtremes { highs, lows });
        benchmark::DoNotOptimize(ladder);
    }
}

}

BENCHMARK(BM_LiquidityLadder)->Arg(148)->Arg(499000)->Arg(1000000000000)->Unit(benchmark::kMicrosecond);
