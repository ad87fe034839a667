#pragma once

// The pre-market report's sections. Each appends its lines (the watch list returns them), never
// fails and writes nothing; a context that is not a JSON object reads as one without keys.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

// Key-level table, bias summary and notable gaps under a banner titled by the New York clock.
void premarket_section_key_levels(ReportLines& lines, std::span<Json const> rows, NyDateTime const& clock);
// One percentage cell: "{:+.2}%" cut to 9 characters, right-aligned in 9; "—" when missing.
std::string pct_cell(std::optional<double> value);

// Nearest liquidity table, level maps and liquidity notes.
void premarket_section_liquidity(ReportLines& lines, std::span<Json const> rows);

// Market → sector → ticker alignment table with its summary and structure detail.
void premarket_section_alignment(ReportLines& lines, std::span<Json const> rows, Json const& bias_scores,
    Json const& alignments);

struct SectorCandidateContext {
    ReportLines& lines;
    std::string_view rule;
    std::string_view regime;
};

// One side's sector fund table, rows shown as given; nothing at all for no rows.
void premarket_sector_candidates(SectorCandidateContext const& context, std::span<Json const> rows,
    std::string_view title, bool long_side);

struct WatchListContext {
    std::string_view rule;
    std::span<Json const> rows;
};

// One structural watch list's lines, for the run to lay out beside its pair.
ReportLines premarket_watch_list(WatchListContext const& context, std::string_view title, Json const* list,
    bool closest_liquidity);

void premarket_section_macro(ReportLines& lines, Json const& macro);

void premarket_section_market_health(ReportLines& lines, Json const& breadth);
// One participation block; nothing for a layer that is no object or has no fields.
void participation_layer_lines(ReportLines& lines, std::string_view rule, Json const& layer, std::string_view label,
    std::string_view unit, std::size_t max_names);

void premarket_section_futures(ReportLines& lines, Json const& futures);

void premarket_section_earnings(ReportLines& lines, Json const& earnings);
// Subsets of the watch rows by their risk_score.
bool risk_score_nonzero(Json const& row);
bool risk_score_is_zero(Json const& row);
bool risk_score_missing(Json const& row);

}
