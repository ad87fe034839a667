/*
 * Scores one watchlist row against its prior-day and premarket levels, then maps the total onto a
 * ticker bias. Each rule that holds adds or subtracts fixed points and records a signed reason. An
 * absent input makes its rules fail quietly instead of raising an error. score_watchlist applies
 * the same scoring to every row, keyed by ticker.
 */
#include <halvorn/pipeline/premarket/analysis/bias_score.h>

#include <halvorn/core/numbers.h>
#include <halvorn/pipeline/rows.h>

#include <cmath>
#include <optional>
#include <string>

namespace halvorn {

namespace {

// Copies of the row's numbers; only the price is known to be present, because scoring stops
// earlier without it.
struct ScoreInputs {
    double price;
    std::optional<double> pmh, pml, pdh, pdl, pdc, gap, up_dist, dn_dist;
};

// A comparison with an absent value does not hold; NaN makes every comparison false by itself.
template<class Compare> bool holds(std::optional<double> a, std::optional<double> b, Compare compare)
{
    return a && b && compare(*a, *b);
}

}

Json score_ticker_bias(Json const& row)
{
    auto price_value = get_f64(row, "pm_price");
    // Without a premarket price no rule is evaluated, so the bias is "N/A" and the score is 0.
    if (!price_value)
        return { { "reasons", Json::array() }, { "ticker_bias", "N/A" }, { "ticker_score", 0 } };
    ScoreInputs const in { *price_value, get_f64(row, "pmh"), get_f64(row, "pml"), get_f64(row, "pdh"),
        get_f64(row, "pdl"), get_f64(row, "pdc"), get_f64(row, "gap_pct"), get_f64(row, "up_dist_pct"),
        get_f64(row, "dn_dist_pct") };
    std::optional<double> const price = in.price;
    auto const gt = [](double a, double b) { return a > b; };
    auto const lt = [](double a, double b) { return a < b; };
    auto const ge = [](double a, double b) { return a >= b; };
    auto const le = [](double a, double b) { return a <= b; };
    std::optional<double> const midpoint
        = in.pmh && in.pml ? std::optional<double>((*in.pmh + *in.pml) * 0.5) : std::nullopt;
    // The midpoint rules only count when the PM high is strictly above the PM low; a flat or
    // missing range fires neither half.
    bool const real_range = holds(in.pmh, in.pml, gt);

    std::int64_t score = 0;
    Json reasons = Json::array();
    // Positive points get a "+" prefix in the reason, and negative ones already carry their "-".
    auto fire = [&](bool condition, int points, std::string reason) {
        if (!condition)
            return;
        score += points;
        reasons.push_back(
            Json::array({ (points > 0 ? "+" : "") + std::to_string(points), std::move(reason) }));
    };
    auto signed2 = [](std::optional<double> v) { return v ? signed_fixed_text(*v, 2) : std::string(); };
    auto plain2 = [](std::optional<double> v) { return v ? fixed_text(*v, 2) : std::string(); };

    fire(holds(price, in.pdh, gt), 2, "Price above PDH");
    fire(holds(in.pmh, in.pdh, gt), 2, "PMH above PDH");
    fire(holds(price, in.pdc, gt), 2, "Price above PDC");
    fire(holds(in.gap, std::optional(0.5), ge), 1, "Gap up " + signed2(in.gap) + "%");
    fire(real_range && holds(price, midpoint, ge), 1, "Upper half of PM range");
    fire(holds(price, in.pdc, ge) && holds(in.up_dist, std::optional(0.5), ge), 1,
        "Room to upside (" + plain2(in.up_dist) + "%)");
    fire(holds(price, in.pdl, lt), -2, "Price below PDL");
    fire(holds(in.pml, in.pdl, lt), -2, "PML below PDL");
    fire(holds(price, in.pdc, lt), -2, "Price below PDC");
    fire(holds(in.gap, std::optional(-0.5), le), -1, "Gap down " + signed2(in.gap) + "%");
    fire(real_range && holds(price, midpoint, lt), -1, "Lower half of PM range");
    // Uses the absolute distance, so both -0.2 and +0.2 count as near. At a price exactly equal to
    // PDC, both this rule and "Room to upside" can fire, while neither PDC rule does.
    fire(holds(price, in.pdc, le) && in.dn_dist && std::fabs(*in.dn_dist) <= 0.3, -1,
        "Near downside level (" + plain2(in.dn_dist) + "%)");

    // Example: above PDH (+2), above PDC (+2) and a 0.8% gap (+1) total 5, which is BULLISH;
    // BEARISH needs -4 or less.
    std::string_view const bias = score >= 5 ? "BULLISH" : score <= -4 ? "BEARISH" : "NEUTRAL";
    return { { "reasons", std::move(reasons) }, { "ticker_bias", bias }, { "ticker_score", score } };
}

Json score_watchlist(std::span<Json const> rows)
{
    Json scores = Json::object();
    for (auto const& row : rows)
        scores[get_str(row, "ticker").value_or("")] = score_ticker_bias(row);
    return scores;
}

}
