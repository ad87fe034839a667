#pragma once

// The dated keys of a calendar object ("2026-06-05": …) that fall in a window of days.

#include <halvorn/core/ny_time.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace halvorn {

// Advances `it` past the next key that does not begin with "_", reads exactly as a YYYY-MM-DD
// calendar date and lies in [window_start, window_end], and returns a copy of it; nothing when
// the keys are used up. Keys that are not dates are skipped, never an error.
std::optional<std::string> next_window_date_key(nlohmann::json::const_iterator& it,
    nlohmann::json::const_iterator end, Date window_start, Date window_end);

// Every such key of an object, in the object's key order; none for a value that is not an object.
std::vector<std::string> window_date_keys(nlohmann::json const& object, Date window_start, Date window_end);

}
