#pragma once

// The SECTOR ROTATION OPPORTUNITY MAP built from the sector funds' pre-market rows: which sector
// funds have the regime's wind at their back, for longs and for shorts.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <span>

namespace halvorn {

// The map under the breadth regime and caution of `breadth` (a snapshot object or its fallback);
// nothing for no rows. `sector_rows` keeps its order.
void append_rotation_map(ReportLines& lines, std::span<Json const> sector_rows, Json const& breadth);

}
