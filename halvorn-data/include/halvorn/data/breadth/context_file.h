#pragma once

// The breadth context file "breadth_context_<YYYYMMDD>.csv": the day's snapshot as one data line,
// which the scan loop reads by column name on every pass and the dashboard shows whole.

#include <halvorn/data/breadth/records.h>
#include <halvorn/data/csvio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace halvorn {

// "breadth_context_{}.csv" with the trade date as "%Y%m%d".
std::string breadth_csv_file_name(Date trade_date);

// The 38 fixed column names, then one per entry of the sector, index and mega-cap detail.
std::vector<std::string> breadth_csv_header(BreadthSnapshot const& snapshot);
// The data line, cell for cell under breadth_csv_header.
CsvRow breadth_csv_row(BreadthSnapshot const& snapshot);

// The sector_breadth cell: JSON with ", " and ": " separators, sectors in name order, each with
// advancing, total and pct in that order; pct null when absent, NaN when not a number.
std::string sector_breadth_text(SectorBreadthMap const& sectors);

// Writes the file into `out_dir` (created when needed) through write_csv, replacing an earlier
// file whole; the path written, or write_csv's error with the old file left as it was.
DataResult<std::filesystem::path> write_breadth_csv(BreadthSnapshot const& snapshot,
    std::filesystem::path const& out_dir);

}
