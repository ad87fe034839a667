#pragma once

// The day's composite risk: the plain mean of the risk scores of the market contexts that
// reported, on the 0 to 10 scale, with its band and an account of what was missing. A context
// that failed never lowers the reading; it only narrows it.

#include <halvorn/core/json.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

struct CompositeComponent {
    std::string_view name;
    std::string_view score_key;
    std::string_view status_key;
};

// Fixed order: the order of `unavailable` and of every loop over the components.
inline constexpr std::array<CompositeComponent, 5> COMPOSITE_COMPONENTS { {
    { "macro", "max_risk_score", "macro_source_status" },
    { "earnings", "max_risk_score", "day_earnings_level" },
    { "futures", "risk_score", "risk_label" },
    { "vix", "risk_score", "category" },
    { "breadth", "risk_score", "category" },
} };

inline constexpr std::string_view COMPOSITE_NO_DATA_LEVEL = "RISK UNAVAILABLE — NO CONTEXT DATA";

// The score of a component that reported, or nothing: a context that is no object, carries a set
// `error`, has a failed status, or a score that is missing, null, a list, an object, unreadable
// text or NaN.
std::optional<double> composite_component_score(Json const& context, CompositeComponent const& component);

// "LOW RISK DAY" up to 2.0, "LOW-MODERATE RISK" up to 4.0, "MODERATE RISK" up to 6.0,
// "HIGH RISK" up to 8.0, "EXTREME RISK" above; each upper bound included.
std::string_view composite_risk_band(double composite);

// The CompositeRisk object: composite, level, n_available, scores, status, statuses, unavailable.
Json compute_composite_risk(Json const& macro_today, Json const& earnings_ctx, Json const& futures_ctx,
    Json const& vix_ctx, Json const& breadth_ctx);

}
