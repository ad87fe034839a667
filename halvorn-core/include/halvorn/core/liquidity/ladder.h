#pragma once

// One ticker's liquidity ladder before the open: the reference levels, the pre-market swing points
// and the round numbers near the price merged into one price-ordered list, the nearest level on
// each side, up to four liquidity notes and a one-line map of the levels within 7 % of the price.

#include <halvorn/core/json.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// A pre-market swing candidate: the bar's high or low to 2 decimals, kind "swing_h" or "swing_l".
struct SwingPoint {
    double price = 0.0;
    std::string kind;
};

// A round number near the price: "$152", "$152.50", "$150(50-lvl)", "$200(century)".
struct RoundLevel {
    double price = 0.0;
    std::string label;
};

// One level of the ladder; a merged level holds its labels joined by "/".
struct LiquidityLevel {
    std::string label;
    double price = 0.0;
    std::string kind; // "core", "overnight", "pm_swing" or "round"
};

// The highs and lows of the pre-market bars, oldest first.
struct PremarketBarExtremes {
    std::span<const double> highs;
    std::span<const double> lows;
};

// Merge precedence of a level kind: "core" 0, "overnight" 1, "pm_swing" 2, "round" 3, else 99.
int kind_priority(std::string_view kind);

// Appends the level when the price is present.
void push_level(std::vector<LiquidityLevel>& levels, std::optional<double> price, std::string label, std::string kind);

// The swing points in use: strict highs and lows against five bars either side (at least 11 bars),
// not within 0.15 % of the bars' extreme, thinned to 0.2 % apart, the latest six.
std::vector<SwingPoint> premarket_swing_points(PremarketBarExtremes bars);

// The round numbers within 5 % of a positive price, lowest first. A step with more than
// MAX_ROUND_STEPS multiples in the window is skipped, so a corrupt price cannot stall the caller.
inline constexpr double MAX_ROUND_STEPS = 10000.0;
std::vector<RoundLevel> round_number_levels(double price);

// The 11-key ladder object: up_level, up_label, up_dist_pct, dn_level, dn_label, dn_dist_pct,
// liq_notes, level_map, pm_swing_h, pm_swing_l and all_levels ([price, label, kind] ascending).
// Numbers that are not finite are null. Never fails.
Json liquidity_ladder(std::optional<double> price, std::optional<double> pdh, std::optional<double> pdl,
    std::optional<double> pdc, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> overnight_h, std::optional<double> overnight_l,
    std::optional<PremarketBarExtremes> bars);

}
