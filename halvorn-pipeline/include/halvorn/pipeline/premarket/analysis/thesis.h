#pragma once

// The written plan per ticker: which way the morning leans, what must happen after the open for a
// long or a short, where each fails, the levels that matter, the fade and fakeout risks and one
// scenario note. Pure: built from the ticker's pre-market row and the day's breadth snapshot.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/orderings.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

// One candidate level of the neutral thesis: the report orderings' level record.
using ThesisLevel = LevelCandidate;

// The `PremarketThesis` object: sixteen text fields (keys sorted when written). The breadth's
// `breadth_caution_level` (default "Low") and `breadth_warning_tags` (string elements only) shape
// the risks and the scenario note; a breadth value without them behaves as "Low" with no tags.
Json premarket_thesis(Json const& row, Json const& breadth);

// Ticker -> PremarketThesis for the rows in order; a later row with the same ticker wins.
Json build_thesis_map(std::span<Json const> watchlist_rows, Json const& breadth_ctx);

// "High" or "Extreme", exactly.
bool is_high_caution(std::string_view caution);
// Some element equals the tag exactly.
bool has_tag(std::string_view tag, std::span<std::string const> tags);
// "PDH 412.50"; "key level" without a level.
std::string level_text(std::optional<ThesisLevel> const& level);

}
