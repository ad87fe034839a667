#pragma once

// The day's MACRO / RED-FOLDER CONTEXT section and the WEEKLY MACRO SUMMARY: one status line per
// weekday of the trade date's week with that day's scheduled releases under it.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace halvorn {

// A weekday and its MacroContext.
using WeekdayMacro = std::pair<Date, Json>;

// The summary of the five weekdays, Monday first; the trade date's line carries "►".
void append_weekly_macro_summary(ReportLines& lines, Date trade_date, std::span<WeekdayMacro const> week);

// Builds one weekday's MacroContext.
using WeekdayMacroBuilder = std::function<Json(Date)>;

// The macro section of `macro_today`, then the summary; gives the week it summed up. Each weekday's
// context should be built with no current time, so that no event status follows the run's clock.
std::vector<WeekdayMacro> append_macro_sections(
    ReportLines& lines, Json const& macro_today, Date trade_date, WeekdayMacroBuilder const& build_weekday);

}
