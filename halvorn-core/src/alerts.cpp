/*
 * Builds the opening five-minute alert list from scan rows: collect_level_alerts keeps row order,
 * skips rows carrying an error, and adds one alert for each row that scan_row_to_candidate
 * accepts.
 */
#include <halvorn/core/alerts.h>

namespace halvorn {

std::vector<LevelAlert> collect_level_alerts(std::span<const ScanRow> rows)
{
    std::vector<LevelAlert> alerts;
    for (const ScanRow& row : rows) {
        if (row.error)
            continue;
        if (auto alert = scan_row_to_candidate(row))
            alerts.push_back(std::move(*alert));
    }
    return alerts;
}

std::optional<LevelAlert> scan_row_to_candidate(const ScanRow& row)
{
    // Only a row with a confirmed side gives a candidate; any side other than "UPSIDE" becomes
    // "SHORT", and vwap_known says whether the row had a VWAP at all, apart from vwap_ok.
    if (!row.five_m.five_min_confirmed_side)
        return std::nullopt;
    // A copy of the row's five-minute state: nothing is recomputed or rounded here.
    return LevelAlert {
        .ticker = row.ticker,
        .direction = *row.five_m.five_min_confirmed_side == "UPSIDE" ? "LONG" : "SHORT",
        .level = row.five_m.five_min_confirmed_level,
        .current = row.current,
        .status = row.five_m.five_min_status,
        .vwap_ok = row.five_m.five_min_vwap_confirm,
        .vwap_known = row.vwap.has_value(),
        .retest = row.five_m.five_min_retest_status,
        .score = row.five_m.five_min_quality_score,
        .notes = row.five_m.five_min_notes,
        .incomplete = row.five_m.first_5m_incomplete,
        .bar_count = row.five_m.first_5m_bar_count,
        .data_warning = row.five_m.five_min_data_warning,
    };
}

}
