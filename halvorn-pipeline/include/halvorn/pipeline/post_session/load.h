#pragma once

// The review's inputs from the output folder: the day's pre-market rows, the trade log's rows of
// the day and the day's manual trades, each CSV read back as one JSON object per row with every
// column typed over all its cells. No loader fails: a missing or unreadable file gives no rows
// (and, for two of them, lines that say why).

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct LoadedRows {
    std::vector<Json> rows;         // file order
    std::vector<std::string> lines; // for the run log, without line ends
};

// "premarket_prep_<YYYYMMDD>.csv": its rows with one "[ok]" line, or none with the lines that
// explain a missing ("[!]" block of five) or unreadable ("[!]" line) file.
LoadedRows load_premarket_csv(std::filesystem::path const& output_dir, Date trade_date);

// The rows of "trade_log.csv" whose "trade_date" text starts with the date as "%Y-%m-%d", in file
// order; none when the file is missing or unreadable.
std::vector<Json> load_trade_log_for_date(std::filesystem::path const& output_dir, Date trade_date);

// "manual_trades_<YYYYMMDD>.csv" as taken trades (parse_manual_trade_row) with one "[ok]" line;
// no rows and no lines when the file is missing, one "[!]" line when it cannot be read.
LoadedRows load_manual_trades(std::filesystem::path const& output_dir, Date trade_date);

// One object per data row keyed by the header cells as read (a later equal header wins). Each
// column takes one kind over all its trimmed cells: integer (no empty cell), else float (empty cells
// and non-finite values null), else boolean ("True"/"False", no empty cell), else text (the cell
// untrimmed, "nan" for a blank one). Missing cells read as empty, extra cells are dropped.
std::vector<Json> read_csv_objects(std::span<std::string const> header,
    std::span<std::vector<std::string> const> rows);

// The taken trade of one manual-trades row: prices, the R multiple to 3 decimals, the 2R target,
// `won`, the trimmed upper-case ticker and lower-case direction ("long" by default), the session
// levels left null for the analysis to fill.
Json parse_manual_trade_row(Json const& row, Date trade_date);

// `fallback` when there is no value, "nan" for null, else value_text.
std::string value_text_or(Json const* value, std::string_view fallback);

// The text "NaN" for not-a-number, null for the infinities, else the number.
Json json_float(double x);

// What to store under a key that may already hold a value: nothing (keep it) when the value is
// set (json_truthy); otherwise x (null when not finite) when `has_number`, else null.
std::optional<Json> fill_if_unset(Json const* existing, bool has_number, double x);

}
