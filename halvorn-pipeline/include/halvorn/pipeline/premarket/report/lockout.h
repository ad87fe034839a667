#pragma once

// When new opening-range entries are locked out today: one entry per scheduled release whose
// caution window falls inside the session, or a warning that the calendar did not report the day.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

namespace halvorn {

// Nothing at all when the calendar reported the day and found no intraday window.
void append_lockout_block(ReportLines& lines, Json const& macro_today);

}
