#pragma once

// The report's DATA SOURCE AUDIT / REPORT CONFIDENCE block: the run's data audit, one status line
// per source, the confidence bar, and the warnings that follow from the audit.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <array>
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

// The block's lines for an audit, as they follow the watchlist fetch.
void append_data_audit_lines(ReportLines& lines, Json const& data_audit);

}
