#pragma once

// Steps into a chart document that find nothing, rather than fail, on a missing or mistyped member.

#include <halvorn/core/json.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace halvorn::chart_members {

inline nlohmann::json const* array_member(nlohmann::json const* parent, std::string_view key)
{
    auto const* member = parent ? json_member(*parent, key) : nullptr;
    return member && member->is_array() ? member : nullptr;
}

inline nlohmann::json const* object_member(nlohmann::json const* parent, std::string_view key)
{
    auto const* member = parent ? json_member(*parent, key) : nullptr;
    return member && member->is_object() ? member : nullptr;
}

// The first element when it is an object.
inline nlohmann::json const* first_object(nlohmann::json const* array)
{
    return array && !array->empty() && (*array)[0].is_object() ? &(*array)[0] : nullptr;
}

// A number at a position of a series; past its end is missing.
inline std::optional<double> number_at(nlohmann::json const* series, std::size_t i)
{
    return json_f64_at(series, i);
}

}
