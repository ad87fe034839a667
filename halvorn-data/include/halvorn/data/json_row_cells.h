#pragma once

// A JSON row as CSV cells, for files whose columns are the keys of rows built as JSON.

#include <halvorn/data/csvio.h>

#include <nlohmann/json.hpp>

#include <span>
#include <string>

namespace halvorn {

// One CSV cell per header name from the row's value under that key: a string is a text cell, an
// integer an integer cell (above the signed 64-bit range a float cell), a float a float cell, a
// boolean a boolean cell; null, a list, an object or a missing key an empty text cell.
CsvRow json_row_to_cells(std::span<std::string const> header, nlohmann::json const& row);
CsvRow json_row_to_cells(std::span<std::string const> header, nlohmann::ordered_json const& row);

}
