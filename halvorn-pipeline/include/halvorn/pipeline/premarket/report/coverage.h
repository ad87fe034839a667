#pragma once

// The report's first word on the economic calendar: whether today and the next five trading days
// are covered by verified releases, and if not which days are blind and how old the last official
// refresh is.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <cstdint>

namespace halvorn {

// The oldest official refresh, in whole days, that is not called stale.
inline constexpr std::int64_t CALENDAR_STALE_LIMIT_DAYS = 7;

// The block from what was gathered: the coverage audit and the maintained calendar document
// (nullptr when it could not be read or parsed).
void coverage_block_lines(
    ReportLines& lines, Json const& coverage, Json const* calendar, CalendarClock const& clock);

// Audits the coverage of `trade_date`, reads the maintained calendar and appends the block. Never
// fails: an unreadable calendar only changes the lines.
void append_coverage_block(
    ReportLines& lines, MacroCalendarPaths const& paths, CalendarClock const& clock, Date trade_date);

}
