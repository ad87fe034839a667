#pragma once

// Small text pieces the report sections share.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace halvorn::report_text {

inline std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out.append(piece);
    return out;
}

// A member as its cell text; null when absent.
inline std::string member_cell(Json const& object, std::string_view key)
{
    return cell_text(member_or_null(object, key));
}

// An event's `time_et` on the 12-hour clock; `missing` without one, the text as stored when it
// does not read as "%H:%M".
inline std::string event_clock_text(Json const& event, std::string_view missing)
{
    std::string const time = row_str(event, "time_et", "");
    if (time.empty())
        return std::string(missing);
    if (auto const seconds = parse_clock_hm(time))
        return format_clock_12h(std::chrono::seconds { *seconds });
    return time;
}

}
