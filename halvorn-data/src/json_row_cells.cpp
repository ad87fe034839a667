/*
 * Turns one JSON row into CSV cells in header order. Each header name is looked up in the row and
 * its value is converted to a typed cell, with empty text for anything absent. Both nlohmann JSON
 * flavours share one template.
 */
#include <halvorn/data/json_row_cells.h>

#include <cstdint>
#include <limits>

namespace halvorn {

namespace {

template<typename J>
CsvCell cell_of(J const& value)
{
    if (value.is_string())
        return CsvCell::of_text(value.template get<std::string>());
    if (value.is_boolean())
        return CsvCell::of_bool(value.template get<bool>());
    if (value.is_number_unsigned()) {
        auto u = value.template get<std::uint64_t>();
        // Unsigned values above the int64 maximum, such as 2^63, become floats instead of wrapping
        // to a negative int.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return CsvCell::of_float(static_cast<double>(u));
        return CsvCell::of_int(static_cast<std::int64_t>(u));
    }
    if (value.is_number_integer())
        return CsvCell::of_int(value.template get<std::int64_t>());
    if (value.is_number_float())
        return CsvCell::of_float(value.template get<double>());
    // Null, arrays and objects all become empty text.
    return CsvCell::of_text("");
}

template<typename J>
CsvRow cells_of(std::span<std::string const> header, J const& row)
{
    CsvRow cells;
    cells.reserve(header.size());
    for (auto const& name : header) {
        // A non-object row still yields one empty cell per header name, so the row width always
        // matches the header.
        if (!row.is_object()) {
            cells.push_back(CsvCell::of_text(""));
            continue;
        }
        auto found = row.find(name);
        cells.push_back(found == row.end() ? CsvCell::of_text("") : cell_of(*found));
    }
    return cells;
}

}

CsvRow json_row_to_cells(std::span<std::string const> header, nlohmann::json const& row)
{
    return cells_of(header, row);
}

CsvRow json_row_to_cells(std::span<std::string const> header, nlohmann::ordered_json const& row)
{
    return cells_of(header, row);
}

}
