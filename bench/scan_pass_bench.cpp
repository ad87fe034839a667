// One full scan pass of the setup engine: 25 tickers, each with a whole session of one-minute bars,
// built into rows, classified, and turned into breakout cards, level alerts, key levels, readiness
// rows and setup-quality cards.

#include "session_bars.h"

#include <halvorn/core/alerts.h>
#include <halvorn/core/breakout.h>
#include <halvorn/core/classify.h>
#include <halvorn/core/five_m.h>
#include <halvorn/core/levels.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/readiness.h>
#include <halvorn/core/sort.h>
#include <halvorn/core/sqs.h>
#include <halvorn/core/tickers.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace halvorn;
using namespace date::literals;

// Parallel vectors: index i of tickers, bars and prev_closes belong to the same ticker.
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
    // The fixed seed gives every run the same random bars.
    std::mt19937_64 rng(20250310);
    for (std::string ticker : scan_universe()) {
        // The price comes from the current count, so the first ticker starts at 50, the second at
        // 70, and so on.
        double const price = 50.0 + double(u.tickers.size()) * 20.0;
        u.prev_closes.push_back({ ticker, price });
        u.bars.push_back(bench::random_session_bars(rng, price, day, 0.0));
        // This push must stay last: the size above must still be the ticker's index, and the
        // ticker is moved from here.
        u.tickers.push_back(std::move(ticker));
    }
    return u;
}

// Key levels, readiness and setup-quality cards of a classified pass, as the scan loop makes them.
// The key-level records carry only the nearest level here: their watch texts belong to the loop.
struct LevelsOutput {
    std::vector<Json> key_levels;
    std::vector<Json> readiness;
    std::vector<Json> cards;
};

LevelsOutput levels_readiness_cards(const std::vector<ScanRow>& rows, const NyDateTime& now)
{
    LevelsOutput out;
    std::vector<KeyLevelRecord> records;
    std::vector<ReadinessAssessment> kept;
    for (const ScanRow& row : rows) {
        // A card is built for every row, before the error check, so error rows get one too.
        out.cards.push_back(build_sqs_card(row.ticker, row, rows, now, sqs_side_for_label(row.label)));
        if (row.error)
            continue;
        const OrderedJson object = row;
        // Only assessments with readiness 60 or more are kept.
        if (auto assessment = assess_readiness(object); assessment && assessment->readiness >= 60)
            kept.push_back(std::move(*assessment));
        auto levels = collect_key_levels(object);
        // This skips rows with no levels or with a missing or non-positive price, which also keeps
        // the divisions below off zero.
        if (!levels || levels->empty() || !row.current || *row.current <= 0.0)
            continue;
        const double current = *row.current;
        // The sort is stable, so levels at equal distance keep the order collect_key_levels gave
        // them.
        stable_sort_by_f64(*levels, [&](const PriceLevel& l) { return std::abs(current - l.price) / current * 100.0; },
                           SortOrder::Ascending);
        const PriceLevel& nearest = levels->front();
        const double distance_pct = std::abs(current - nearest.price) / current * 100.0;
        // At a price of 100, a level at 100.5 (0.5%) is kept and one at 101 (1%) is dropped.
        if (distance_pct > 0.75)
            continue;
        KeyLevelRecord r;
        r.ticker = row.ticker;
        r.current = round_to(current, 2);
        r.nearest_level_type = nearest.name;
        r.nearest_level_price = nearest.price;
        r.distance_abs = round_to(std::abs(current - nearest.price), 2);
        r.distance_pct = round_to(distance_pct, 3);
        // This is true when the price is below the nearest level.
        r.level_above_price = current < nearest.price;
        records.push_back(std::move(r));
    }
    // Highest readiness comes first; ties keep row order.
    stable_sort_by_f64(kept, [](const ReadinessAssessment& a) { return static_cast<double>(a.readiness); },
                       SortOrder::Descending);
    out.readiness = readiness_rows(kept);
    out.key_levels = key_level_rows(records);
    return out;
}

void BM_ScanPass(benchmark::State& state)
{
    const Universe u = make_universe();
    for (auto _ : state) {
        // Rows are rebuilt on each iteration because classify_setups changes them in place.
        std::vector<ScanRow> rows;
        rows.reserve(u.tickers.size());
        for (std::size_t i = 0; i < u.tickers.size(); ++i)
            rows.push_back(build_scan_row(u.tickers[i], u.bars[i], u.now));
        // This fills the labels in place; the cards, alerts and levels below read the classified
        // rows.
        classify_setups(rows, u.prev_closes);
        std::vector<BreakoutCard> cards;
        cards.reserve(rows.size());
        for (const ScanRow& row : rows)
            cards.push_back(breakout_card(row));
        std::vector<LevelAlert> alerts = collect_level_alerts(rows);
        LevelsOutput levels = levels_readiness_cards(rows, u.now);
        benchmark::DoNotOptimize(cards.data());
        benchmark::DoNotOptimize(alerts.data());
        benchmark::DoNotOptimize(levels.cards.data());
    }
}

BENCHMARK(BM_ScanPass)->Unit(benchmark::kMicrosecond);

// The key-level, readiness and card share of a pass on its own.
void BM_LevelsReadinessCards(benchmark::State& state)
{
    const Universe u = make_universe();
    // The rows are built and classified once, outside the loop, so only the levels, readiness and
    // card step is timed.
    std::vector<ScanRow> rows;
    for (std::size_t i = 0; i < u.tickers.size(); ++i)
        rows.push_back(build_scan_row(u.tickers[i], u.bars[i], u.now));
    classify_setups(rows, u.prev_closes);
    for (auto _ : state) {
        LevelsOutput levels = levels_readiness_cards(rows, u.now);
        benchmark::DoNotOptimize(levels.cards.data());
    }
}

BENCHMARK(BM_LevelsReadinessCards)->Unit(benchmark::kMicrosecond);

}
