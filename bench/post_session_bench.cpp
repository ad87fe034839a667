// The post-session analysis over a full review day with the real scorer: 25 tickers and 12 sector
// funds of 390 one-minute bars each, with QQQ, pre-market rows and a few trades.

#include <halvorn/pipeline/post_session/accuracy.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace halvorn;
using namespace date::literals;

// Builds 390 one-minute bars from 09:30 New York; m = 30 + i gives hour 9 + m / 60 and minute m %
// 60, so i = 389 gives m = 419 and a 15:59 bar.
std::vector<Bar> session(double base, double drift)
{
    Date const day = 2025_y / date::March / 10;
    std::vector<Bar> bars;
    bars.reserve(390);
    for (int i = 0; i < 390; ++i) {
        int const m = 30 + i;
        // The close rises by `drift` across the session plus a ripple of at most 0.2%. For
        // example, base 80 with drift 0.01 reaches about 80.8 by the last bar. Open equals close,
        // high is 0.1% above it and low 0.1% below.
        double const close = base * (1.0 + drift * i / 390.0 + 0.002 * std::sin(i / 7.0));
        bars.push_back({ *ny_from_local(day, 9 + m / 60, m % 60), close, close * 1.001, close * 0.999, close,
            1000.0 + 10.0 * (i % 17) });
    }
    return bars;
}

ReviewInputs review_day()
{
    ReviewInputs in;
    std::vector<std::string> const tickers = { "QQQ", "SPY", "IWM", "SOXX", "SMH", "AMD", "NVDA", "META", "TSLA",
        "AMZN", "AAPL", "MSFT", "GOOG", "XLF", "JPM", "XLI", "CAT", "XLE", "XOM", "XLV", "LLY", "XLY", "XLP", "WMT",
        "COST" };
    for (std::size_t i = 0; i < tickers.size(); ++i) {
        // Bases step by 10 per ticker: QQQ starts at 50 and COST (index 24) at 290.
        double const base = 50.0 + 10.0 * static_cast<double>(i);
        // Every third ticker (index 0, 3, 6, …) is BULLISH. The pre-market highs and lows sit ±1%
        // from the base and the previous-day levels ±2%, all written as text.
        in.premarket_rows.push_back({ { "Ticker", tickers[i] }, { "Bias", i % 3 == 0 ? "BULLISH" : "NEUTRAL" },
            { "PMH", std::to_string(base * 1.01) }, { "PML", std::to_string(base * 0.99) },
            { "PDH", std::to_string(base * 1.02) }, { "PDL", std::to_string(base * 0.98) }, { "Gap %", "0.8" } });
        // The drift cycles −0.02, −0.01, 0, 0.01, 0.02 over consecutive tickers, so the day has
        // falling, flat and rising names.
        in.ticker_bars.push_back({ tickers[i], session(base, (static_cast<double>(i % 5) - 2.0) / 100.0) });
    }
    in.qqq_bars = session(400.0, 0.005);
    for (std::string_view fund : { "XLK", "XLC", "XLY", "XLP", "XLV", "XLF", "XLE", "XLI", "XLB", "XLU", "XLRE", "SMH" })
        in.sector_bars.push_back({ std::string(fund), session(80.0, 0.01) });
    for (const char* ticker : { "NVDA", "AMD", "TSLA" })
        in.manual_trades.push_back({ { "ticker", ticker }, { "direction", "long" }, { "entry_time", "10:05:00" },
            { "entry_price", 100.0 }, { "orh", nullptr }, { "orl", nullptr } });
    return in;
}

void BM_AnalyzeSessionOutcomes(benchmark::State& state)
{
    // The inputs are built once, outside the timed loop; each iteration analyses the same constant
    // inputs.
    ReviewInputs const in = review_day();
    for (auto _ : state) {
        SessionAnalysis analysis = analyze_session_outcomes(in);
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(BM_AnalyzeSessionOutcomes)->Unit(benchmark::kMillisecond);

}
