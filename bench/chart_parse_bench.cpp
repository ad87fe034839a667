// The chart answers of one live pass read into bars: 25 tickers, each a whole session (390) of
// one-minute bars in the Yahoo answer's real shape (prices as the service writes them, single-
// precision values in full double digits). The JSON document way is the reference; the direct
// reader is what the scan runs.
//
// With HALVORN_CHART_BODIES_DIR set, the 25 bodies are also written there (00.json ... 24.json)
// so that bench/chart_parse_python.sh can time Python's json.loads on the same bytes.

#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/data/yahoo.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace halvorn;

constexpr int TICKERS = 25;
constexpr int BARS = 390;

// Builds one deterministic chart answer. Ticker t starts at 50 + 37 t, so ticker 0 starts at 50
// and ticker 24 at 938. Each bar moves the price by up to 0.4% along a sine wave. The high is set
// 0.07% above the larger of open and close, and the low 0.07% below the smaller.
std::string chart_body(int ticker)
{
    std::int64_t const open_at = 1741613400; // 2025-03-10 09:30 New York
    double price = 50.0 + 37.0 * ticker;
    nlohmann::json timestamps = nlohmann::json::array(), opens = nlohmann::json::array(),
                   highs = nlohmann::json::array(), lows = nlohmann::json::array(),
                   closes = nlohmann::json::array(), volumes = nlohmann::json::array();
    for (int i = 0; i < BARS; ++i) {
        double const step = std::sin(i * 0.37 + ticker) * 0.004 * price;
        // Rounding each price through float and back gives the long double digits that
        // single-precision values show.
        auto const as_served = [](double value) { return static_cast<double>(static_cast<float>(value)); };
        double const open = price;
        double const close = price + step;
        timestamps.push_back(open_at + 60 * i);
        opens.push_back(as_served(open));
        highs.push_back(as_served(std::max(open, close) * 1.0007));
        lows.push_back(as_served(std::min(open, close) * 0.9993));
        closes.push_back(as_served(close));
        // Volumes stay in the range 10000 to 259999 and repeat exactly across runs.
        volumes.push_back(10000 + (i * 7919 + ticker * 104729) % 250000);
        price = close;
    }
    nlohmann::json meta = { { "currency", "USD" }, { "symbol", fmt::format("T{:02}", ticker) },
        { "exchangeName", "NMS" }, { "instrumentType", "EQUITY" }, { "regularMarketTime", open_at + 60 * (BARS - 1) },
        { "gmtoffset", -14400 }, { "timezone", "EDT" }, { "exchangeTimezoneName", "America/New_York" },
        { "regularMarketPrice", closes.back() }, { "chartPreviousClose", opens.front() }, { "priceHint", 2 },
        { "dataGranularity", "1m" }, { "range", "1d" } };
    nlohmann::json result = { { "meta", meta }, { "timestamp", timestamps },
        { "indicators",
            { { "quote",
                nlohmann::json::array({ { { "open", opens }, { "high", highs }, { "low", lows }, { "close", closes },
                    { "volume", volumes } } }) } } } };
    nlohmann::json document = { { "chart", { { "result", nlohmann::json::array({ result }) }, { "error", nullptr } } } };
    return document.dump();
}

std::vector<std::string> const& chart_bodies()
{
    // The static is built on the first call only, so bodies are generated, and written out when
    // the variable is set, once per process.
    static std::vector<std::string> const bodies = [] {
        std::vector<std::string> made;
        for (int t = 0; t < TICKERS; ++t)
            made.push_back(chart_body(t));
        if (char const* dir = std::getenv("HALVORN_CHART_BODIES_DIR"))
            for (int t = 0; t < TICKERS; ++t)
                std::ofstream(fmt::format("{}/{:02}.json", dir, t), std::ios::binary) << made[t];
        return made;
    }();
    return bodies;
}

// Summed body sizes give the bytes one pass reads, used for the throughput figures.
std::size_t body_bytes()
{
    std::size_t total = 0;
    for (auto const& body : chart_bodies())
        total += body.size();
    return total;
}

void BM_ChartParse_JsonDocument(benchmark::State& state)
{
    for (auto _ : state)
        for (auto const& body : chart_bodies()) {
            auto bars = read_yahoo_minute_bars_by_document(body);
            if (!bars)
                state.SkipWithError("bad body");
            benchmark::DoNotOptimize(bars);
        }
    // Throughput is iterations times the bytes of one 25-body pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes()));
    state.counters["pass_bytes"] = static_cast<double>(body_bytes());
}

void BM_ChartParse_Direct(benchmark::State& state)
{
    for (auto _ : state)
        for (auto const& body : chart_bodies()) {
            auto bars = read_yahoo_minute_bars(body);
            // The direct reader must also return exactly 390 bars, not just succeed.
            if (!bars || bars->size() != BARS)
                state.SkipWithError("bad reading");
            benchmark::DoNotOptimize(bars);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes()));
    state.counters["pass_bytes"] = static_cast<double>(body_bytes());
}

// Both benchmarks report in milliseconds per pass over all 25 bodies.
BENCHMARK(BM_ChartParse_JsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartParse_Direct)->Unit(benchmark::kMillisecond);

}
