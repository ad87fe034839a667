// The leadership table of a whole session: 25 tickers of 390 one-minute bars each against QQQ,
// every ticker with its opening-range, pre-market and prior-day levels.

#include "session_bars.h"

#include <halvorn/core/leadership/table.h>
#include <halvorn/core/tickers.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The fixed seed gives every run the same bars, so timings compare between runs.
Session make_session()
{
    const Date day = 2025_y / date::March / 10;
    std::mt19937_64 rng(20250310);
    Session s;
    s.qqq = bench::random_session_bars(rng, 480.0, day, 0.0002);
    // Each ticker starts 20 above the last: 50, 70, 90 and so on, with QQQ at 480.
    double price = 50.0;
    for (std::string ticker : scan_universe()) {
        auto bars = bench::random_session_bars(rng, price, day, 0.0002);
        price += 20.0;
        TickerLevels levels;
        double high = bars.front().high;
        double low = bars.front().low;
        // The opening range is the first 15 bars, so each session must hold at least 15.
        for (int i = 0; i < 15; ++i) {
            high = std::max(high, bars[i].high);
            low = std::min(low, bars[i].low);
        }
        levels.orh = high;
        levels.orl = low;
        // Pre-market and prior-day levels sit fixed margins outside the opening range: an orh of
        // 100 gives pmh 100.2 and pdh 100.4.
        levels.pmh = high * 1.002;
        levels.pml = low * 0.998;
        levels.pdh = high * 1.004;
        levels.pdl = low * 0.996;
        // The rank is the map's size before this insert plus one, so the first ticker gets 1.
        levels.pm_rank = static_cast<std::int64_t>(s.levels.size() + 1);
        levels.pm_bias = "BULLISH";
        s.levels[ticker] = levels;
        // The ticker is used as the levels key before it is moved into the bars entry; reversing
        // the two would key on a moved-from string.
        s.tickers.push_back({ std::move(ticker), std::move(bars) });
    }
    return s;
}

void BM_LeadershipRowsFullSession(benchmark::State& state)
{
    // The session is built once, outside the timed loop, so only leadership_rows is timed.
    const Session session = make_session();
    for (auto _ : state) {
        auto rows = leadership_rows(session.tickers, session.qqq, session.levels);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LeadershipRowsFullSession)->Unit(benchmark::kMicrosecond);

}
