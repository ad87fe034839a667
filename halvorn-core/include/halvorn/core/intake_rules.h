#pragma once

// Canonical forms of a trade entry's ticker, time of day and date, shared by the screenshot intake
// and the manual-trade approval. A refusal is an absent result; the callers word the message.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <halvorn/core/level_zone.h>
#include <halvorn/core/ny_time.h>

namespace halvorn {

// 1-6 letters A-Z, optionally "." and a 1-2 letter class suffix, after trimming and full Unicode
// upper-casing ("brk.b" -> "BRK.B").
std::optional<std::string> normalize_ticker(std::optional<std::string_view> text);

// "HH:MM" or "HH:MM:SS" (two digits each) -> "HH:MM:SS".
std::optional<std::string> normalize_entry_time(std::optional<std::string_view> text);

// "YYYY-MM-DD" naming a real date on or before `reference`; a future date is moved into the
// reference year and refused when that day does not exist or is still in the future.
std::optional<std::string> normalize_past_date(std::optional<std::string_view> text, Date reference);

// Names of the first four members joined with "+" ("ORH15+VWAP").
std::string join_zone_level_names(std::span<const ZoneLevel> members);

}
