/*
 * Builds the leadership table and orders it. All tickers share one QQQ reference. Each ticker gets
 * either a scored row or an unavailable row, and both kinds gain the premarket bias and rank from
 * the ticker's levels entry. Rows are then stably sorted so that rows with data come first, with
 * higher leadership scores ahead.
 */
#include <halvorn/core/leadership/table.h>

#include "leadership/internal.h"

#include <algorithm>

namespace halvorn {

using namespace leadership_internal;

namespace {

bool has_data(const LeadershipRow& row)
{
    // A row without a data_available flag counts as having data.
    return get_bool(row, "data_available").value_or(true);
}

std::int64_t ranking_score(const LeadershipRow& row)
{
    // A missing score ranks as 0.
    return get_i64(row, "leadership_score").value_or(0);
}

}

// Equal scores return false in both directions, so the stable sort keeps their input order.
bool compare_leadership_rows(const LeadershipRow& a, const LeadershipRow& b)
{
    const bool a_data = has_data(a);
    const bool b_data = has_data(b);
    if (a_data != b_data)
        return a_data;
    return ranking_score(a) > ranking_score(b);
}

void stable_sort_leadership_rows(std::vector<LeadershipRow>& rows)
{
    // The rule reads each key with a fixed default, so it is a strict weak ordering.
    std::stable_sort(rows.begin(), rows.end(), compare_leadership_rows);
}

std::vector<LeadershipRow> leadership_rows(std::span<const TickerBars> tickers, std::span<const Bar> qqq_bars,
    const TickerLevelsMap& levels)
{
    const QqqReference qqq = qqq_reference(qqq_bars);
    // Tickers absent from the map use this default, whose empty fields give pm_bias "N/A".
    static const TickerLevels no_levels;
    std::vector<LeadershipRow> rows;
    rows.reserve(tickers.size());
    for (const TickerBars& entry : tickers) {
        auto found = levels.find(entry.ticker);
        const TickerLevels& level = found == levels.end() ? no_levels : found->second;
        // Absent or empty bars give an unavailable row, which still receives pm_bias and pm_rank.
        LeadershipRow row = entry.bars && !entry.bars->empty()
            ? leadership_scores_against(entry.ticker, *entry.bars, qqq, level.orh, level.orl, level.pmh, level.pml,
                  level.pdh, level.pdl)
            : unavailable_row(entry.ticker, "no intraday data");
        row["pm_bias"] = level.pm_bias.value_or("N/A");
        row["pm_rank"] = json_integer<Json>(level.pm_rank);
        rows.push_back(std::move(row));
    }
    stable_sort_leadership_rows(rows);
    return rows;
}

}
