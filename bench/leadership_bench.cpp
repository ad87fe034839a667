// The leadership table of a whole session: 25 tickers of 390 one-minute bars each against QQQ,
// every ticker with its opening-range, pre-market and prior-day levels.

#include <halvorn/core/leadership/table.h>
#include <halvorn/core/tickers.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace halvorn;
using namespace date::literals;

struct Session {
    std::vector<TickerBars> tickers;
    std::vector<Bar> qqq;
    TickerLevelsMap levels;
};

std::vector<Bar> random_walk(std::mt19937_64& rng, double price, const Date& day)
{
    std::normal_distribution<double> step(0.0002, 0.0015);
    std::uniform_real_distribution<double> wick(0.0, 0.001);
    std::uniform_real_distribution<double> volume(5e3, 5e4);
    std::vector<Bar> bars;
    bars.reserve(390);
    for (int i = 0; i < 390; ++i) {
        double open = price;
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

Session make_session()
{
    const Date day = 2025_y / date::March / 10;
    std::mt19937_64 rng(20250310);
    Session s;
    s.qqq = random_walk(rng, 480.0, day);
    double price = 50.0;
    for (std::string ticker : scan_universe()) {
        auto bars = random_walk(rng, price, day);
        price += 20.0;
        TickerLevels levels;
        double high = bars.front().high;
        double low = bars.front().low;
        for (int i = 0; i < 15; ++i) {
            high = std::max(high, bars[i].high);
            low = std::min(low, bars[i].low);
        }
        levels.orh = high;
        levels.orl = low;
        levels.pmh = high * 1.002;
        levels.pml = low * 0.998;
        levels.pdh = high * 1.004;
        levels.pdl = low * 0.996;
        levels.pm_rank = static_cast<std::int64_t>(s.levels.size() + 1);
        levels.pm_bias = "BULLISH";
        s.levels[ticker] = levels;
        s.tickers.push_back({ std::move(ticker), std::move(bars) });
    }
    return s;
}

void BM_LeadershipRowsFullSession(benchmark::State& state)
{
    const Session session = make_session();
    for (auto _ : state) {
        auto rows = leadership_rows(session.tickers, session.qqq, session.levels);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LeadershipRowsFullSession)->Unit(benchmark::kMicrosecond);

}
