#pragma once

// The process grade of one taken trade: seven checklist items (three core rules), a score from 0
// to 100 and a letter with its sentence. Judges how the trade followed the opening-range-breakout
// process, not what it made. Pure; never fails.

#include <halvorn/core/json.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// One taken trade judged: keys sorted; "checklist" holds the seven items in checklist order.
using GradedTrade = Json;
// One item: "name", "note", "passed" (true, false or null), "pts", and "is_core_rule" (true) only
// on a decided core-rule item.
using ChecklistItem = Json;

// A decided item.
ChecklistItem push_checklist_item(std::string_view name, bool passed, std::int64_t pts, bool is_core_rule,
    std::string note);

// A decided core-rule item: an object whose "is_core_rule" is true and whose "passed" is not null.
bool core_rule_verified(const Json& item);

// The time of day of an entry time as written, in the text's own offset (never converted to New
// York): RFC 3339 (date and time joined by "T", "t" or a space), "%Y-%m-%d %H:%M:%S%z" (with an
// optional fraction), "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", and a bare "%H:%M:%S" or "%H:%M" as
// the intake writes it. The whole text must fit; no trimming.
std::optional<std::chrono::nanoseconds> entry_time_of_day(std::string_view text);

// The trade (a non-object reads as an object without keys) against the ticker's pre-market bias
// (nothing when the pre-market file has no row for it).
GradedTrade grade_trade(const Json& trade, const std::optional<std::string>& premarket_bias);

}
