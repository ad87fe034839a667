#pragma once

// Reading the report library's JSON rows. A row is an object; any other value counts as a row with
// no fields. Field names match byte for byte, and only a JSON number reads as a number: null,
// booleans and numerals written as text do not.

#include <halvorn/core/json.h>

#include <optional>
#include <string_view>

namespace halvorn {

// The field as a 64-bit float when it holds a JSON number (integers to the nearest double), else
// `fallback`.
inline double row_f64(Json const& row, std::string_view key, double fallback)
{
    return get_f64(row, key).value_or(fallback);
}

// The field as a 64-bit float when it holds a JSON number, else nothing.
inline std::optional<double> row_opt_f64(Json const& row, std::string_view key)
{
    return get_f64(row, key);
}

}
