#pragma once

// The report's DATA SOURCE AUDIT / REPORT CONFIDENCE block: the run's data audit, one status line
// per source, the confidence bar, and the warnings that follow from the audit.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>
#include <halvorn/pipeline/premarket/run.h>

#include <array>
#include <optional>
#include <string_view>

namespace halvorn {

struct ConfidenceBar {
    std::string_view confidence;
    std::string_view bar;
};

inline constexpr std::array<ConfidenceBar, 4> CONFIDENCE_BARS { {
    { "INVALID", "█      INVALID" },
    { "LOW", "██     LOW" },
    { "MEDIUM", "████   MEDIUM" },
    { "HIGH", "██████ HIGH" },
} };

// The bar of an exact confidence code; any other text is shown as it is.
std::string_view confidence_bar(std::string_view confidence);

// The audit's week flag: asked only of an exactly "GENERATED_PLACEHOLDER" macro source with a
// text date.
std::optional<bool> placeholder_week_flag(
    Json const& macro_today, CalendarClock const& clock, PremarketServices const& services);

// The block's lines for an audit, as they follow the watchlist fetch.
void append_data_audit_lines(ReportLines& lines, Json const& data_audit);

// Fills data_audit and appends its block.
void append_data_audit_block(PremarketRunState& state, PremarketServices const& services);

}
