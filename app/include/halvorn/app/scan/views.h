#pragma once

// Three per-pass views of the live scan: each ticker's nearest key level with the trade it invites
// and a quality score; the opening five-minute view, live until 09:45 New York time and then frozen
// for the rest of the date; and the trader-facing verdict of every scanner-file line. All pure but
// the five-minute view, which keeps its capture in the loop's OpeningCapture.

#include <halvorn/app/scan/records.h>
#include <halvorn/core/levels.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/csvio.h>

#include <string>
#include <vector>

namespace halvorn {

// One key-level record per row object that has no truthy "error", a positive numeric "current"
// (numbers, decimal texts, true/false), at least one level, and a nearest level at most 0.75 %
// away. Ordered by quality_score, highest first; equal scores keep row order.
std::vector<KeyLevelRecord> build_key_levels(std::vector<RowObject> const& rows);

// The view of one full pass. Before 09:45:00 the view is rebuilt from this pass's rows (level
// alerts, highest score first, at most 8) and the capture is left alone; the first pass at or
// after 09:45 stores those alerts as the date's capture with pass_time's RFC 3339 text, and that
// pass and every later one of the date return the capture, frozen. is_opening_capture is true only
// for a capture stamped 09:45:00 to 09:50:59. A pass on a new New York date clears the capture first.
FiveMinuteView build_five_minute_view(OpeningCapture& capture, std::vector<ScanRow> const& rows,
    NyDateTime const& pass_time);

// The verdict cells of one scanner line.
struct ScanRowDisplay {
    std::string display_status;       // from the label ("READY LONG", "INSIDE ORB — WAIT", ...)
    std::string market_wind;          // "AGAINST", "CAUTION" or empty
    std::string wind_note;            // the wind's notes joined with " · "
    std::string vwap_confirmed;       // "YES", "NO" or "UNAVAILABLE"
    bool orh_fakeout_flag = false;
    bool premarket_fade_flag = false;
    std::string live_demotion_reason; // reasons joined with " · "
};

// The verdict of one row against the pass's pre-market and breadth context.
ScanRowDisplay classify_scan_row(ScanRow const& row, PremarketContext const& context);

// One 35-cell line (in SCANNER_STATE_HEADER's order, files.h) per row without an error and
// with a current price, in row order; `timestamp` is the pass time as "%Y-%m-%d %H:%M:%S".
std::vector<CsvRow> scan_row_display(std::vector<ScanRow> const& rows, PremarketContext const& context,
    std::string const& timestamp);

}
