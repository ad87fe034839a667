// The network-free part of a breadth run: the tally over a full SPX∪NDX universe, the three proxy
// layers with the regime and the assessment, and the breadth file's bytes.

#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/breadth/proxy.h>
#include <halvorn/data/breadth/regime.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace halvorn;
using namespace date::literals;

// Members take these eleven names in turn, by index modulo 11.
char const* const SECTORS[] = { "Communication Services", "Consumer Discretionary", "Consumer Staples", "Energy",
    "Financials", "Health Care", "Industrials", "Information Technology", "Materials", "Real Estate", "Utilities" };

struct Universe {
    std::vector<ConstituentMember> members;
    DailyMoveMap moves;
};

Universe universe(std::size_t count)
{
    // The fixed seed makes every run build the same universe.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> change(-3.0, 3.0);
    Universe u;
    for (std::size_t i = 0; i < count; ++i) {
        std::string symbol = "S" + std::to_string(i);
        // With 516 members, indexes 0 to 419 set only the first flag, 420 to 502 set both, and 503
        // to 515 set only the second.
        u.members.push_back({ symbol, SECTORS[i % std::size(SECTORS)], i < 503, i >= 420 });
        // Priors cycle from 50 to 249. The close differs from the prior by up to 3%, and the first
        // value by up to 1.5%.
        double const prior = 50.0 + static_cast<double>(i % 200);
        double const close = prior * (1 + change(random) / 100);
        u.moves[symbol] = DailyMove { prior * (1 + change(random) / 200), 1e6, close, prior, std::nullopt };
    }
    return u;
}

ProxyMoveMap proxy_moves()
{
    // Each proxy symbol starts at 100 and ends at 100 + c, with c in [-2, 2] also passed as the
    // third value; the seed is fixed.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> change(-2.0, 2.0);
    ProxyMoveMap moves;
    for (std::string const& symbol : proxy_universe()) {
        double const c = change(random);
        moves[symbol] = ProxyMove { 100.0, 100.0 + c, c, std::nullopt };
    }
    return moves;
}

BreadthSnapshot assessed(ProxyMoveMap const& moves, UniverseTally const& tally)
{
    ProxyMarketHealth proxy;
    proxy.index_layer = build_breadth_layer(INDEX_PROXY_MEMBERS, moves);
    proxy.sector_layer = build_breadth_layer(SECTOR_PROXY_MEMBERS, moves);
    proxy.watchlist_layer = build_breadth_layer(WATCHLIST_PROXY_MEMBERS, moves);
    // The three layers are built before classification because the regime is derived from all
    // three.
    BreadthRegime regime = classify_breadth_regime(*proxy.index_layer, *proxy.sector_layer, *proxy.watchlist_layer);
    proxy.regime = std::move(regime.regime);
    proxy.regime_note = std::move(regime.regime_note);
    proxy.caution_level = std::move(regime.caution_level);
    proxy.warning_tags = std::move(regime.warning_tags);
    proxy.available = true;
    // The tally is wrapped with fixed constituent figures, and the assessment date is fixed, so
    // every iteration does identical work.
    ConstituentBreadth constituents { tally, "polygon-grouped-daily", {}, "", 99.0, 516, 516, true };
    return assess_breadth(2025_y / 3 / 4, proxy, constituents, "POLYGON (SPX+NDX, consolidated tape)", {});
}

void BM_TallyUniverseBreadth(benchmark::State& state)
{
    // The universe is built once, outside the loop, so only the tally is timed.
    Universe const u = universe(516);
    for (auto _ : state)
        benchmark::DoNotOptimize(tally_universe_breadth(u.members, u.moves));
}
BENCHMARK(BM_TallyUniverseBreadth);

void BM_ProxyLayersRegimeAndAssessment(benchmark::State& state)
{
    ProxyMoveMap const moves = proxy_moves();
    Universe const u = universe(516);
    UniverseTally const tally = tally_universe_breadth(u.members, u.moves);
    for (auto _ : state)
        benchmark::DoNotOptimize(assessed(moves, tally));
}
BENCHMARK(BM_ProxyLayersRegimeAndAssessment);

void BM_BreadthFileBytes(benchmark::State& state)
{
    Universe const u = universe(516);
    // The snapshot is assessed once, so the loop times only rendering the header and the single
    // row.
    BreadthSnapshot const snapshot = assessed(proxy_moves(), tally_universe_breadth(u.members, u.moves));
    for (auto _ : state)
        benchmark::DoNotOptimize(render_csv(breadth_csv_header(snapshot), { breadth_csv_row(snapshot) }, true));
}
BENCHMARK(BM_BreadthFileBytes);

}
