#pragma once

// The run's context files in the output folder: the day's macro context as CSV and as text, the
// sector funds' pre-market CSV, and the earnings, futures, VIX and breadth context CSVs. Each save
// writes its file whole (replacing one of that name) and appends one line naming its path; a write
// that fails appends nothing and the run goes on. Names carry the date of their own context
// (the sector file the trade date's) as YYYYMMDD; a context without one gives an empty stamp.
// The run's stages over them are declared with the others in stages.h.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/breadth/records.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

inline constexpr std::array<std::string_view, 16> MACRO_CONTEXT_CSV_HEADER { "date", "event_time_et",
    "event_name", "impact", "risk_score", "event_status", "caution_window", "market_focus", "orb_note",
    "day_risk_level", "max_risk_score", "orb_window_clear", "orb_window_clear_status", "macro_source",
    "provider_status", "last_updated" };

inline constexpr std::array<std::string_view, 19> SECTOR_PREMARKET_CSV_HEADER { "ticker", "sector_label",
    "pm_price", "pmh", "pml", "pdh", "pdl", "pdc", "gap_pct", "vs_pdh", "vs_pdc", "bias", "regime_wind",
    "notes", "liq_notes", "up_level", "up_label", "dn_level", "dn_label" };

inline constexpr std::array<std::string_view, 14> EARNINGS_CONTEXT_CSV_HEADER { "date", "ticker", "type",
    "status", "risk_score", "fetch_ok", "coverage_pct", "day_earnings_level", "next_date", "next_timing",
    "days_to", "prev_date", "days_since", "affects" };

inline constexpr std::array<std::string_view, 12> FUTURES_CONTEXT_CSV_HEADER { "date", "contract", "name",
    "current", "prior_close", "change", "change_pct", "data_date", "stale", "regime", "risk_score",
    "risk_label" };

inline constexpr std::array<std::string_view, 11> VIX_CONTEXT_CSV_HEADER { "date", "data_date", "stale",
    "vix", "prior_close", "change", "change_pct", "vix_5d_avg", "trend", "risk_score", "category" };

// The title of a macro context whose date does not read: the earliest date a calendar date can
// hold, written out because the date library stops at year 32767.
inline constexpr std::string_view UNREADABLE_MACRO_DATE_TITLE = "Thursday, January 01 -262143";

// The rows of each file, in file order.
std::vector<CsvRow> macro_context_csv_rows(Json const& macro_today);
std::vector<CsvRow> sector_premarket_csv_rows(std::span<Json const> sector_rows);
std::vector<CsvRow> earnings_context_csv_rows(Json const& earnings);
std::vector<CsvRow> futures_context_csv_rows(Json const& futures);
CsvRow vix_context_csv_row(Json const& vix);

// The text file's lines, joined by CR LF with no line end after the last.
std::string macro_context_text(Json const& macro_today);

// "  Macro CSV saved: {}"
void save_macro_context_csv(
    ReportLines& lines, Json const& macro_today, std::filesystem::path const& out_dir);
// "  Macro TXT saved: {}"
void save_macro_context_text(
    ReportLines& lines, Json const& macro_today, std::filesystem::path const& out_dir);
// "  ✅ Saved sector premarket: {}"; the path written, nothing for no rows or a failed write.
std::optional<std::filesystem::path> save_sector_premarket_csv(ReportLines& lines,
    std::span<Json const> sector_rows, Date trade_date, std::filesystem::path const& out_dir);
// "  Earnings CSV: {}"
void save_earnings_context_csv(
    ReportLines& lines, Json const& earnings, std::filesystem::path const& out_dir);
// "  Futures CSV: {}"
void save_futures_context_csv(ReportLines& lines, Json const& futures, std::filesystem::path const& out_dir);
// "  VIX CSV: {}"
void save_vix_context_csv(ReportLines& lines, Json const& vix, std::filesystem::path const& out_dir);
// "  Market Health CSV: {}", through write_breadth_csv.
void save_breadth_file(
    ReportLines& lines, BreadthSnapshot const& snapshot, std::filesystem::path const& out_dir);

}
