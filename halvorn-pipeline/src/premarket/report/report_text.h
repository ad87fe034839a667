#pragma once

// Small text pieces the report sections share.

#include <halvorn/core/json.h>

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

template<class Range>
std::string join(Range const& items, std::string_view separator)
{
    std::string out;
    bool first = true;
    for (auto const& item : items) {
        if (!first)
            out.append(separator);
        first = false;
        out.append(item);
    }
    return out;
}

}
