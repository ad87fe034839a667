#pragma once

// The live scan's four files in the output folder: the day's readiness and key-level lists
// (replaced whole), the latest scanner state (replaced whole) and the day's running scanner log
// (appended). A failed write is one line on standard error; the pass goes on and the next pass
// writes again.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/csvio.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The scanner files' columns, matching the cells of scan_row_display (views.h).
inline constexpr std::array<std::string_view, 35> SCANNER_STATE_HEADER {
    "timestamp", "ticker", "group", "label", "display_status", "focus_status", "vwap_status", "orb_status",
    "orh", "orl", "vwap", "current", "pct_open", "rs_vs_qqq", "rs_vs_spy", "rs_vs_sector",
    "market_wind", "wind_note", "vwap_confirmed", "orh_fakeout_flag", "premarket_fade_flag", "live_demotion_reason",
    "first_5m_high", "first_5m_low", "first_5m_range", "first_5m_range_pct", "second_5m_close",
    "five_min_confirmed_side", "five_min_confirmed_level", "five_min_range_quality", "five_min_status",
    "five_min_vwap_confirm", "five_min_retest_status", "five_min_quality_score", "five_min_notes",
};

inline constexpr std::string_view SCANNER_LATEST_FILE_NAME = "scanner_state_latest.csv";

// "trade_readiness_<YYYYMMDD>.csv", "key_levels_<YYYYMMDD>.csv", "scanner_state_<YYYYMMDD>.csv".
std::string readiness_file_name(Date day);
std::string key_levels_file_name(Date day);
std::string scanner_daily_file_name(Date day);

// Writes the objects whole to `path`: the columns are the keys of the first object in byte order,
// each cell the value under its column (text, integer, float, boolean; anything else empty).
// Nothing is written when the list is empty or its first element is not an object; other elements
// that are not objects are skipped. A failure goes to standard error as
// "persist: radar csv write failed: {}".
void persist_radar_csv(std::filesystem::path const& path, std::vector<Json> const& rows);

// persist_radar_csv of readiness_rows / key_level_rows objects under the day's file name.
void persist_readiness_file(std::filesystem::path const& output_folder, Date day, std::vector<Json> const& rows);
void persist_key_levels_file(std::filesystem::path const& output_folder, Date day, std::vector<Json> const& rows);

// The lines of scan_row_display: replaces scanner_state_latest.csv, then appends to the day's
// file (created with mark and header). Nothing is touched when there are no lines. Failures go to
// standard error as "persist: latest write failed: {}" (the append is still made) and
// "persist: daily append failed: {}".
void write_scanner_files(std::filesystem::path const& output_folder, Date day, std::vector<CsvRow> const& lines);

}
