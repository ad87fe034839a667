#pragma once

// The report's DAILY COMPOSITE RISK SCORE section: the five component scores, the composite, its
// category, what did not report, and one advice note chosen by the composite.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <array>
#include <optional>
#include <string_view>

namespace halvorn {

struct CompositeRow {
    std::string_view label;
    std::string_view key;
};

inline constexpr std::array<CompositeRow, 5> COMPOSITE_ROWS { {
    { "Macro", "macro" },
    { "Earnings", "earnings" },
    { "Futures", "futures" },
    { "VIX", "vix" },
    { "Breadth", "breadth" },
} };

// The note of each band of the composite, the upper bound included; the last is for no reading.
struct CompositeAdvice {
    std::optional<double> up_to; // nothing: above every bound
    std::string_view note;
};

inline constexpr std::array<CompositeAdvice, 5> COMPOSITE_ADVICE { {
    { 2.0, "Clean environment. Standard trading conditions." },
    { 4.0, "Low-moderate risk. Proceed normally. Note any elevated component." },
    { 6.0,
        "Moderate risk. Review elevated components before the open. Be selective with ORB entries near event "
        "windows." },
    { 8.0,
        "High risk day. Multiple elevated components. Consider tighter size and higher confirmation "
        "threshold." },
    { std::nullopt,
        "Extreme risk across multiple dimensions. Consider reduced size and extra confirmation for all ORB "
        "setups." },
} };

inline constexpr std::string_view COMPOSITE_NO_READING_NOTE
    = "Every context component failed. This is NOT a calm reading — it is NO reading. Do not treat the "
      "absence of "
      "risk signal as absence of risk.";

// The note for a composite, or for none.
std::string_view composite_advice(std::optional<double> composite);

void append_composite_block(ReportLines& report_lines, Json const& composite_risk);

}
