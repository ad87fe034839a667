// The "Premarket prep" job as the runner runs it, on a loopback morning: 13 watchlist tickers and
// 12 sector funds fetched one after another (daily and pre-market bars each), the futures, VIX,
// earnings and proxy-breadth contexts, the whole report, and the eight files written.
//
// Wall time is the job from its first log line to its summary.

#include "premarket_fake_market.h"
#include "quiet_shell.h"

#include <halvorn/app/jobs/premarket.h>

#include <benchmark/benchmark.h>

namespace {

using namespace halvorn;

void BM_PremarketJob(benchmark::State& state)
{
    app_test::PremarketFakeMorning morning(date::year { 2026 } / date::June / date::day { 10 });
    auto runtime = std::make_shared<Runtime>(1);
    App app(std::make_shared<QuietShell>(), runtime, std::make_shared<StateRegistry>(), nullptr);
    PremarketJobSettings settings;
    settings.clock = &morning.clock();
    settings.services = morning.services(morning.server().base_url());
    JobBody const body = premarket_job_body(std::move(settings));

    for (auto _ : state) {
        auto outcome = body(app, "job-bench-Premarket");
        if (!outcome) {
            state.SkipWithError(outcome.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome->data());
    }
    state.counters["requests_per_run"]
        = static_cast<double>(morning.server().request_count()) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PremarketJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}
