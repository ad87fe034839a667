#pragma once

// How far the morning's pre-market report can be trusted: where each data source stands, which
// tickers' prior-day levels failed or came from a fallback or a stale cache, the warnings the
// trader must see, and one confidence grade. Pure: the run hands in what it holds.

#include <halvorn/core/json.h>

#include <optional>
#include <span>
#include <string_view>

namespace halvorn {

// The grades of `report_confidence`.
inline constexpr std::string_view CONFIDENCE_HIGH = "HIGH";
inline constexpr std::string_view CONFIDENCE_MEDIUM = "MEDIUM";
inline constexpr std::string_view CONFIDENCE_LOW = "LOW";
inline constexpr std::string_view CONFIDENCE_INVALID = "INVALID";

// The separator of `data_warnings`; a reader that lists the warnings splits at it.
inline constexpr std::string_view DATA_WARNING_SEPARATOR = " | ";

// The `DataAudit` object (19 keys, sorted when written) for the run's watchlist rows and its
// contexts. `major_release_week` is the run's week_has_major_release answer, given only for a
// GENERATED_PLACEHOLDER macro source with a text date; without it a placeholder source caps the
// confidence below HIGH.
Json audit_premarket_data(std::span<Json const> rows, Json const& macro, Json const& futures, Json const& vix,
    Json const& breadth, Json const& earnings, std::optional<bool> major_release_week);

// A context status that stands for no data: "FAILED" or "UNAVAILABLE" in any case, trimmed.
bool status_is_failed(std::string_view status);

// The row's prior-day levels failed: status "FAILED" (also when absent or not text) or no PDH.
bool prior_levels_failed(Json const& row);
// The row has no pre-market price (absent, null or 0).
bool pm_price_missing(Json const& row);

}
