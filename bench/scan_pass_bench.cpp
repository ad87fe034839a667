// One full scan pass of the setup engine: 25 tickers, each with a whole session of one-minute bars,
// built into rows, classified, and turned into breakout cards and level alerts.

#include <halvorn/core/alerts.h>
#include <halvorn/core/breakout.h>
#include <halvorn/core/classify.h>
#include <halvorn/core/five_m.h>
#include <halvorn/core/tickers.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace halvorn;
using namespace date::literals;

struct Universe {
    std::vector<std::string> tickers;
    std::vector<std::vector<Bar>> bars;
    std::vector<PrevCloseEntry> prev_closes;
    NyDateTime now;
};

Universe make_universe()
{
    const Date day = 2025_y / date::March / 10;
    Universe u;
    u.now = *ny_from_local(day, 15, 59, 30);
    std::mt19937_64 rng(20250310);
    std::normal_distribution<double> step(0.0, 0.0015);
    std::uniform_real_distribution<double> wick(0.0, 0.001);
    std::uniform_real_distribution<double> volume(5e3, 5e4);
    for (std::string ticker : scan_universe()) {
        double price = 50.0 + double(u.tickers.size()) * 20.0;
        u.prev_closes.push_back({ ticker, price });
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
        u.tickers.push_back(std::move(ticker));
        u.bars.push_back(std::move(bars));
    }
    return u;
}

void BM_ScanPass(benchmark::State& state)
{
    const Universe u = make_universe();
    for (auto _ : state) {
        std::vector<ScanRow> rows;
        rows.reserve(u.tickers.size());
        for (std::size_t i = 0; i < u.tickers.size(); ++i)
            rows.push_back(build_scan_row(u.tickers[i], u.bars[i], u.now));
        classify_setups(rows, u.prev_closes);
        std::vector<BreakoutCard> cards;
        cards.reserve(rows.size());
        for (const ScanRow& row : rows)
            cards.push_back(breakout_card(row));
        std::vector<LevelAlert> alerts = collect_level_alerts(rows);
        benchmark::DoNotOptimize(cards.data());
        benchmark::DoNotOptimize(alerts.data());
    }
}

BENCHMARK(BM_ScanPass)->Unit(benchmark::kMicrosecond);

}
