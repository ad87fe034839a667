#pragma once

// The rows of the review's CSV files and their typing: the trade-quality file (one row per graded
// trade), the post-session file (one row per scored ticker), and the one step that settles each
// column's kind (integer, float, boolean or text) over all rows before the cells are written. In
// these files a JSON null is an empty field.

#include <halvorn/core/json.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/post_session/accuracy.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

inline constexpr std::array<std::string_view, 18> TRADE_QUALITY_CSV_HEADER { "ticker", "trade_date", "direction",
    "entry_time", "entry_price", "exit_reason", "result_r", "won", "grade", "score_pct", "explanation",
    "rule_vwap_alignment", "rule_or_level_break", "rule_entry_timing", "rule_bias_alignment", "rule_gap_alignment",
    "rule_room_to_target", "rule_or_width" };

inline constexpr std::array<std::string_view, 48> POST_SESSION_CSV_HEADER { "ticker", "trade_date", "intra_rank",
    "leadership_score", "tradeability_score", "orb_quality_score", "confidence", "pm_bias", "orh_broken",
    "orl_broken", "above_vwap_945", "above_vwap_1000", "above_vwap_1030", "pct_above_vwap", "pdh_broken",
    "pdl_broken", "rs_at_1000_pct", "eod_pct_vs_open", "pm_gap_pct", "pm_pmh", "pm_pml", "pm_pdh", "pm_pdl",
    "macro_risk_score", "macro_risk_level", "macro_orb_clear", "earnings_risk_score", "earnings_risk_level",
    "futures_risk_score", "futures_regime", "vix_score", "vix_level", "breadth_score", "breadth_ratio",
    "composite_risk", "composite_level", "snap_1015_lead", "snap_1015_trade", "snap_1015_orb", "snap_1015_trend",
    "macro_event_today", "macro_event_name", "macro_event_time", "macro_orb_lockout", "result_label", "gap_bucket",
    "premarket_fade_flag", "orh_fakeout_flag" };

// A header in the form write_csv takes.
std::vector<std::string> csv_header(std::span<const std::string_view> names);

// One row of JSON values per column, before typing.
using JsonCsvRow = std::vector<Json>;

// Per graded trade: its eleven copied values (null when missing), then "PASS", "FAIL" or "N/A" per
// checklist item in order, padded with nulls to 18 (a longer checklist is not cut).
std::vector<JsonCsvRow> trade_quality_csv_row(std::span<const Json> graded_trades);

// A copy of the context's value under the key; null when the context is absent, no object or
// lacks the key.
Json context_value_or_null(const std::optional<Json>& context, std::string_view key);
// The empty text when the context is absent; otherwise context_value_or_null.
Json context_value_or_empty(const std::optional<Json>& context, std::string_view key);

// The day's contexts the post-session file reads; each absent when the day has none.
struct PostSessionContexts {
    std::optional<Json> macro;
    std::optional<Json> earnings;
    std::optional<Json> futures;
    std::optional<Json> vix;
    std::optional<Json> breadth;
    std::optional<Json> composite_risk;
};

// The result label of a score row without intraday data: its status, not a session outcome.
inline constexpr std::string_view NO_DATA_RESULT_LABEL = "UNAVAILABLE";

// The 48 values of each score row, in the score rows' order. The pre-market rows are keyed by the
// pre-market file's header names ("Ticker", "Gap %", "PMH", "Bias" ...). A row without intraday
// data keeps every column, with NO_DATA_RESULT_LABEL and no pre-market fade flag.
std::vector<JsonCsvRow> post_session_csv_row(std::span<const Json> premarket_rows,
    std::span<const Json> score_rows, std::string_view trade_date, const PostSessionContexts& contexts,
    std::span<const SnapshotEntry> snapshot_1015);

enum class ColumnKind { Integer, Float, Boolean, Text };

// The kind of each of the first `columns` columns over the rows that reach it.
std::vector<ColumnKind> csv_column_kinds(std::size_t columns, std::span<const JsonCsvRow> rows);

// Every value as a cell of its column's kind (values at or past `columns` as text); each row keeps
// its own length.
std::vector<CsvRow> rows_to_csv_cells(std::size_t columns, std::span<const JsonCsvRow> rows);

}
