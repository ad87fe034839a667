// One full pass of the scan loop as the program runs it: 25 tickers (and the five sector extras)
// fetched from a loopback Yahoo chart service, each with a whole session (390) of one-minute bars
// in the service's real answer shape, then parsed, scored, written to the four scan files,
// assembled into the snapshot, stored and serialized for the page. The previous closes are
// fetched by the first pass of the date only, as in the loop.
//
// Wall time is the pass as the loop waits for it; CPU time is the whole process's (the fetch
// threads, and the fake service's own small share of sending its prepared answers).

#include "scan_fake_market.h"
#include "quiet_shell.h"

#include <halvorn/app/scan/loop.h>
#include <halvorn/testkit/temp_dir.h>

#include <benchmark/benchmark.h>

namespace {

using namespace halvorn;

void BM_FullScanPass(benchmark::State& state)
{
    Date const day = date::year { 2025 } / date::March / date::day { 10 };
    ManualClock clock(*ny_from_local(day, 15, 59, 30));
    app_test::FakeMarket market(clock, day);
    market.fix_bar_count(390);
    testkit::TempDir output;

    auto runtime = std::make_shared<Runtime>(1);
    App app(std::make_shared<QuietShell>(), runtime, std::make_shared<StateRegistry>(), nullptr);
    auto shared = std::make_shared<ScanShared>();

    ScanLoopConfig config;
    config.cycle.clock = &clock;
    config.cycle.output_folder = output.path();
    config.endpoints = market.endpoints();
    config.secrets = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    auto yahoo = build_scan_yahoo_client();
    if (!yahoo) {
        state.SkipWithError("no Yahoo client");
        return;
    }
    auto fetches = std::make_shared<Runtime>(1);
    PassBody pass = make_full_pass(shared, fetches, config, *yahoo);
    std::uint32_t version = 0;
    // The first pass of the date also fetches the previous closes; the loop's steady state does not.
    publish_snapshot(app, *shared, pass(PassTick { clock.now(), ++version }));

    for (auto _ : state)
        publish_snapshot(app, *shared, pass(PassTick { clock.now(), ++version }));
    state.counters["tickers"] = 30;
    state.counters["bars_per_ticker"] = 390;
}

BENCHMARK(BM_FullScanPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

}

namespace {

// One chart request of the pass on its own (390 bars, over the same client and loopback service),
// to tell the fetch's share of the pass's wall time.
void BM_OneYahooChartFetch(benchmark::State& state)
{
    using namespace halvorn;
    Date const day = date::year { 2025 } / date::March / date::day { 10 };
    ManualClock clock(*ny_from_local(day, 15, 59, 30));
    app_test::FakeMarket market(clock, day);
    market.fix_bar_count(390);
    auto yahoo = build_scan_yahoo_client();
    if (!yahoo) {
        state.SkipWithError("no Yahoo client");
        return;
    }
    for (auto _ : state) {
        auto bars = fetch_yahoo_minute_bars(**yahoo, "NVDA", market.endpoints().yahoo_base);
        benchmark::DoNotOptimize(bars);
    }
}

BENCHMARK(BM_OneYahooChartFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}
