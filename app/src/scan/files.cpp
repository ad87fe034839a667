/*
 * Writes scan results to dated CSV files in the output folder. Radar rows are written as whole
 * files, with a header taken from the first row's keys. Scanner lines overwrite a latest file and
 * are also appended to a per-day file. Write failures are logged and never passed back to the
 * caller.
 */
#include <halvorn/app/scan/files.h>

#include <halvorn/app/scan/log.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/json_row_cells.h>

#include <string>

namespace halvorn {

namespace {

void report(std::string_view prefix, DataError const& error)
{
    scan_log(std::string(prefix) + describe_data_error(error));
}

std::vector<std::string> scanner_header()
{
    return { SCANNER_STATE_HEADER.begin(), SCANNER_STATE_HEADER.end() };
}

}

// Each name carries the compact form of the date, so every trading day gets its own set of files.
std::string readiness_file_name(Date day) { return "trade_readiness_" + date_compact(day) + ".csv"; }

std::string key_levels_file_name(Date day) { return "key_levels_" + date_compact(day) + ".csv"; }

std::string scanner_daily_file_name(Date day) { return "scanner_state_" + date_compact(day) + ".csv"; }

void persist_radar_csv(std::filesystem::path const& path, std::vector<Json> const& rows)
{
    // Nothing is written when there are no rows or the first row is not an object, because the
    // header comes from that row. Later rows that are not objects are dropped, and the columns
    // come only from the first row's keys.
    if (rows.empty() || !rows.front().is_object())
        return;
    // Json keeps its members in byte order of the key.
    std::vector<std::string> header;
    for (auto const& [key, value] : rows.front().items())
        header.push_back(key);
    std::vector<CsvRow> cells;
    cells.reserve(rows.size());
    for (Json const& row : rows)
        if (row.is_object())
            cells.push_back(json_row_to_cells(header, row));
    if (auto written = write_csv(path, header, cells); !written)
        report("persist: radar csv write failed: ", written.error());
}

void persist_readiness_file(std::filesystem::path const& output_folder, Date day, std::vector<Json> const& rows)
{
    persist_radar_csv(output_folder / readiness_file_name(day), rows);
}

void persist_key_levels_file(std::filesystem::path const& output_folder, Date day, std::vector<Json> const& rows)
{
    persist_radar_csv(output_folder / key_levels_file_name(day), rows);
}

void write_scanner_files(std::filesystem::path const& output_folder, Date day, std::vector<CsvRow> const& lines)
{
    // An empty batch leaves both the latest file and the daily file untouched.
    if (lines.empty())
        return;
    std::vector<std::string> const header = scanner_header();
    if (auto written = write_csv(output_folder / SCANNER_LATEST_FILE_NAME, header, lines); !written)
        report("persist: latest write failed: ", written.error());
    if (auto appended = append_csv(output_folder / scanner_daily_file_name(day), header, lines); !appended)
        report("persist: daily append failed: ", appended.error());
}

}
