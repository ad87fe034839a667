/*
 * Averages the risk scores of five source contexts (macro, earnings, futures, VIX, breadth) into
 * one composite and maps it to a named risk band. A context yields a score only if it is an object
 * with no truthy error, no failed status and a numeric, non-NaN score. Any other context is listed
 * as UNAVAILABLE and left out of the average, which marks the result PARTIAL.
 */
#include <halvorn/pipeline/premarket/audit/composite_risk.h>

#include <halvorn/core/numbers.h>
#include <halvorn/pipeline/premarket/audit/data_audit.h>
#include <halvorn/pipeline/rows.h>

#include <cmath>
#include <functional>
#include <vector>

namespace halvorn {

std::optional<double> composite_component_score(Json const& context, CompositeComponent const& component)
{
    if (!context.is_object())
        return std::nullopt;
    if (auto const* error = json_member(context, "error"); error && json_truthy(*error))
        return std::nullopt;
    auto const* status = json_member(context, component.status_key);
    // A missing status reads as empty text and does not block the score. FAILED or UNAVAILABLE
    // blocks it in any letter case or padding.
    if (status_is_failed(status ? cell_text(*status) : std::string()))
        return std::nullopt;
    auto const* score = json_member(context, component.score_key);
    if (!score)
        return std::nullopt;
    auto value = json_number_lenient(*score);
    if (!value || std::isnan(*value))
        return std::nullopt;
    return value;
}

// Upper bounds are inclusive: 2.0 is LOW RISK DAY, while 2.1 is LOW-MODERATE RISK.
std::string_view composite_risk_band(double composite)
{
    if (composite <= 2.0)
        return "LOW RISK DAY";
    if (composite <= 4.0)
        return "LOW-MODERATE RISK";
    if (composite <= 6.0)
        return "MODERATE RISK";
    if (composite <= 8.0)
        return "HIGH RISK";
    return "EXTREME RISK";
}

namespace {

// A whole score is stored as a JSON integer, any other as a float.
Json score_value(double score)
{
    // The bound keeps the cast within the int64 range. A score of 4.0 is stored as 4, while 4.5
    // stays 4.5.
    if (std::isfinite(score) && score == std::trunc(score) && std::fabs(score) < 9.2e18)
        return static_cast<std::int64_t>(score);
    return score;
}

}

Json compute_composite_risk(Json const& macro_today, Json const& earnings_ctx, Json const& futures_ctx,
    Json const& vix_ctx, Json const& breadth_ctx)
{
    // Contexts pair with COMPOSITE_COMPONENTS by index, so this order must match that table.
    std::array<std::reference_wrapper<Json const>, COMPOSITE_COMPONENTS.size()> const contexts { macro_today,
        earnings_ctx, futures_ctx, vix_ctx, breadth_ctx };
    Json scores = Json::object();
    Json statuses = Json::object();
    Json unavailable = Json::array();
    std::vector<double> reported;
    for (std::size_t i = 0; i < COMPOSITE_COMPONENTS.size(); ++i) {
        auto const name = std::string(COMPOSITE_COMPONENTS[i].name);
        if (auto score = composite_component_score(contexts[i], COMPOSITE_COMPONENTS[i])) {
            scores[name] = score_value(*score);
            statuses[name] = "OK";
            reported.push_back(*score);
        } else {
            scores[name] = "UNAVAILABLE";
            statuses[name] = "UNAVAILABLE";
            unavailable.push_back(name);
        }
    }
    auto const n = reported.size();
    Json risk = Json::object();
    risk["n_available"] = n;
    risk["scores"] = std::move(scores);
    risk["statuses"] = std::move(statuses);
    if (n == 0) {
        risk["composite"] = nullptr;
        risk["status"] = "UNAVAILABLE";
        risk["level"] = COMPOSITE_NO_DATA_LEVEL;
    } else {
        double sum = 0.0;
        for (auto score : reported)
            sum += score;
        // The band comes from the rounded mean. Scores 3, 5 and 8 average 5.33, stored as 5.3,
        // which gives MODERATE RISK. A PARTIAL suffix is added when any component is missing.
        auto const composite = round_to(sum / static_cast<double>(n), 1);
        std::string level(composite_risk_band(composite));
        if (unavailable.empty()) {
            risk["status"] = "OK";
        } else {
            risk["status"] = "PARTIAL";
            level += " (PARTIAL — " + std::to_string(n) + "/" + std::to_string(COMPOSITE_COMPONENTS.size())
                + " components)";
        }
        risk["composite"] = composite;
        risk["level"] = std::move(level);
    }
    risk["unavailable"] = std::move(unavailable);
    return risk;
}

}
