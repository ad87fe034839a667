#pragma once

// The day's pre-market file "premarket_prep_<YYYYMMDD>.csv": one line per watchlist ticker with its
// levels, gap, ladder, bias, structure score, alignment, thesis, the run's audit, its watch fields
// and the day's composite risk. Later runs, the scan loop and the post-session review find its
// columns by header text, so PREMARKET_CSV_HEADER is an interface.

#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/data_error.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::array<std::string_view, 77> PREMARKET_CSV_HEADER { "Date", "Ticker", "PDH", "PDL", "PDC",
    "PM Price", "PMH", "PML", "Overnight H", "Overnight L", "Gap %", "vs PDC %", "vs PDH %", "vs PDL %", "Up Level",
    "Up Label", "Up Dist %", "Dn Level", "Dn Label", "Dn Dist %", "PM Swing H", "PM Swing L", "Bias", "Notes",
    "Liq Notes", "Level Map", "Ticker Score", "Ticker Structure Bias", "Sector", "Sector Bias", "Alignment",
    "Alignment Int", "Market Align", "Sector Align", "Ticker Align", "Thesis Type", "Long Valid If", "Long Fails If",
    "Short Flip If", "Short Valid If", "Key Bullish Level", "Key Bearish Level", "Upside Target 1", "Upside Target 2",
    "Downside Target 1", "Downside Target 2", "Long Invalidation", "Short Invalidation", "Fade Risk", "Fakeout Risk",
    "Scenario Note", "Price Source", "Price Status", "Prior-Day Levels Status", "Premarket Levels Status",
    "Macro Source", "Macro Status", "Futures Status", "VIX Status", "Breadth Status", "Earnings Status",
    "Report Confidence", "Data Warnings", "Gap Bucket", "Gap Exhaustion Penalty", "Watch Status",
    "Extension vs PDH %", "Extension Warning", "Premarket Fade Flag", "ORH Fakeout Flag", "Final Setup Label",
    "Prior Level Source", "Prior Level Status", "Composite Risk Score", "Composite Risk Level",
    "Composite Risk Status", "Composite Unavailable" };

// A record's field as a cell of the morning's CSV files: its text (a string as stored, any other
// value by cell_text, empty when missing or null), its number or its integer (empty when the
// field holds none).
CsvCell field_text_cell(Json const& record, std::string_view key);
CsvCell field_number_cell(Json const& record, std::string_view key);
CsvCell field_integer_cell(Json const& record, std::string_view key);

// "premarket_prep_<YYYYMMDD>.csv" of a trade date.
std::string premarket_csv_name(Date trade_date);

// The 77 cells of one row (alignments, ticker_scores and theses keyed by the row's ticker; a miss
// or a non-object gives empty cells).
CsvRow premarket_csv_line(Json const& row, Json const& alignments, Json const& ticker_scores, Json const& theses,
    Json const& audit, Json const& composite_risk);

// Writes the whole file into `out_dir` (replacing one of that name) and gives its path, or
// write_csv's error unchanged.
ErrorOr<std::filesystem::path, DataError> write_premarket_csv(std::filesystem::path const& out_dir,
    std::span<Json const> rows, Date trade_date, Json const& alignments, Json const& ticker_scores,
    Json const& theses, Json const& audit, Json const& composite_risk);

// record[key] when it is a JSON string, with every "-" removed ("2026-03-09" gives "20260309");
// empty otherwise. The run's dated file names use it.
std::string date_stamp(Json const& record, std::string_view key);

}
