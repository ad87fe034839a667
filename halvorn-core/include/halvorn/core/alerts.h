#pragma once

// Level alerts of the opening five-minute view: one per row whose first five-minute candle confirmed
// a break.

#include <halvorn/core/records.h>

#include <optional>
#include <span>
#include <vector>

namespace halvorn {

// In row order; rows with an error never alert. Not sorted or limited here.
std::vector<LevelAlert> collect_level_alerts(std::span<const ScanRow> rows);

// Nothing when the row has no confirmed side.
std::optional<LevelAlert> scan_row_to_candidate(const ScanRow& row);

}
