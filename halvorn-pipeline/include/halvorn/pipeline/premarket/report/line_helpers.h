#pragma once

// Line helpers shared by the pre-market report's blocks. Lines are appended, never read.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/time_of_day.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

using ReportLines = std::vector<std::string>;

// Word-wraps `text` under `label`: a line, with the space after its last word, stays within
// `width` characters unless one word alone overflows; later lines start with `indent`. Every line
// that holds a word ends in one space; a blank remainder is dropped.
void wrap_labeled_text(ReportLines& lines, std::string_view text, std::string_view label, std::string_view indent,
    std::size_t width);

// Two spaces, the label in 30, the icon chosen from the upper-cased status, the status as given.
void audit_status_line(ReportLines& lines, std::string_view label, std::string status);

// A macro event whose caution window falls in the session: not flagged pre-market, with both
// caution texts non-empty.
bool has_intraday_caution_window(Json const& event);

// "%A, %B %d %Y" of a "%Y-%m-%d" text, or of the placeholder date when the text does not read.
std::string report_date_text(Json const& context, std::string_view key);
// The fixed header date of a context without a readable date: clearly not a trade date.
inline constexpr std::string_view PLACEHOLDER_DATE_TEXT = "Monday, January 01 0001";

// "{}/10" of an integer reading, else "UNKNOWN".
std::string risk_out_of_ten(Json const& context, std::string_view key);

}
