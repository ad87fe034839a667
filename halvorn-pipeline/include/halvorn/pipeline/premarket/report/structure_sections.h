#pragma once

// The report's structure sections after the structure tables: the alignment table, key levels and
// liquidity; the PREMARKET STRUCTURAL WATCHLIST (four ranked lists two by two, or the notice that
// ranking is suppressed); and the PREMARKET THESIS VALIDATION MAP, one block per ticker.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <span>

namespace halvorn {

// Two line lists side by side: the left line filled out to 60 characters (never cut), two blanks,
// the right line; the shorter list is extended with empty lines.
void append_two_columns(ReportLines& lines, ReportLines const& left, ReportLines const& right);

// Only the JSON true of `suppress_rankings` suppresses.
bool rankings_suppressed(Json const& data_audit);

void append_structural_watchlist(
    ReportLines& lines, std::span<Json const> watchlist_rows, Json const& data_audit);

void append_thesis_validation_map(ReportLines& lines, std::span<Json const> watchlist_rows,
    Json const& thesis_map, Json const& breadth_ctx);

}
