/*
 * Builds a liquidity ladder around one price. It gathers prior-day, premarket, overnight,
 * premarket swing and round-number levels, and merges levels that sit at the same price. From the
 * merged list it finds the nearest level above and below, writes at most four notes and a compact
 * map, and returns everything as JSON. kind_priority decides which kind a merged level keeps.
 * Without a price, every field is null or empty.
 */
#include <halvorn/core/liquidity/ladder.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

namespace halvorn {

namespace {

std::string join(std::vector<std::string> const& parts, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// A strict extreme against the five values either side; NaN neighbours do not count.
template<class Beats>
bool is_swing(std::span<const double> values, std::size_t i, Beats beats)
{
    // Precondition: i ≥ 5 and i + 5 < size, which the caller's loop ensures. Because beats is
    // strict, a tie with any neighbour fails.
    double const value = values[i];
    if (std::isnan(value))
        return false;
    for (std::size_t j = i - 5; j <= i + 5; ++j) {
        if (j == i || std::isnan(values[j]))
            continue;
        if (!beats(value, values[j]))
            return false;
    }
    return true;
}

// The price band picks the steps; every band starts at 0.5 or above.
std::vector<double> round_steps(double price)
{
    if (price < 20.0)
        return { 0.5, 1.0 };
    if (price < 50.0)
        return { 0.5, 1.0, 5.0 };
    if (price < 100.0)
        return { 1.0, 5.0 };
    if (price < 200.0)
        return { 1.0, 5.0, 10.0 };
    if (price < 500.0)
        return { 5.0, 10.0 };
    return { 5.0, 10.0, 50.0 };
}

std::string round_label(double price)
{
    if (std::fmod(price, 100.0) == 0.0)
        return "$" + fixed_text(price, 0) + "(century)";
    if (std::fmod(price, 50.0) == 0.0)
        return "$" + fixed_text(price, 0) + "(50-lvl)";
    if (std::fmod(price, 1.0) == 0.0)
        return "$" + fixed_text(price, 0);
    return "$" + fixed_text(price, 2);
}

// Levels at exactly one price become one: the lower kind priority leads the label and gives the kind.
std::vector<LiquidityLevel> merge_levels(std::vector<LiquidityLevel> const& levels)
{
    std::vector<LiquidityLevel> merged;
    // Keyed on the exact double value. NaN prices skip the lookup, so each one stays as its own
    // entry.
    std::unordered_map<double, std::size_t> at_price;
    for (auto const& level : levels) {
        if (!std::isnan(level.price)) {
            if (auto found = at_price.find(level.price); found != at_price.end()) {
                LiquidityLevel& entry = merged[found->second];
                // On equal priority, the later label is appended. Example: PDH (core) and $150
                // (round) both at 150 become "PDH/$150" with kind core, whichever came first.
                if (kind_priority(level.kind) < kind_priority(entry.kind)) {
                    entry.label = level.label + "/" + entry.label;
                    entry.kind = level.kind;
                } else {
                    entry.label += "/" + level.label;
                }
                continue;
            }
            at_price.emplace(level.price, merged.size());
        }
        merged.push_back(level);
    }
    // Sorted ascending by price, which level_map and the nearest-level search rely on.
    stable_sort_by_f64(merged, [](LiquidityLevel const& level) { return level.price; }, SortOrder::Ascending);
    return merged;
}

// Notes are added in a fixed order: PMH against PDH, PML against PDL, price outside the prior
// range, then PDC proximity. Round levels fill whatever room is left.
std::vector<std::string> liquidity_notes(double x, std::optional<double> pdh, std::optional<double> pdl,
    std::optional<double> pdc, std::optional<double> pmh, std::optional<double> pml,
    std::vector<LiquidityLevel> const& merged)
{
    std::vector<std::string> notes;
    if (pdh && pmh && *pdh != 0.0) {
        // Example: PDH 100 and PMH 100.15 are 0.15% apart, so the note reads "stacked". An equal
        // PMH adds no note.
        double const d = std::abs(*pmh - *pdh) / *pdh * 100.0;
        if (*pmh > *pdh) {
            notes.push_back(d <= 0.2 ? "PDH/PMH stacked " + fixed_text(d, 2) + "% apart — major upside confluence"
                                     : "PMH above PDH — upside liquidity above prior range");
        } else if (*pmh < *pdh) {
            notes.push_back(d <= 0.3 ? "PMH " + fixed_text(d, 2) + "% below PDH — failed to reclaim prior high"
                                     : "PMH below PDH — premarket has not reached prior session high");
        }
    }
    if (pdl && pml && *pdl != 0.0 && *pml < *pdl) {
        double const d = std::abs(*pml - *pdl) / *pdl * 100.0;
        notes.push_back(d <= 0.2 ? "PDL/PML stacked " + fixed_text(d, 2) + "% apart — major downside confluence"
                                 : "PML below PDL — downside breakdown in premarket");
    }
    if (pdh && x > *pdh)
        notes.push_back("Current price above PDH — extended, no prior resistance overhead");
    else if (pdl && x < *pdl)
        notes.push_back("Current price below PDL — breakdown territory");
    if (pdc && *pdc != 0.0) {
        double const d = std::abs(x - *pdc) / *pdc * 100.0;
        if (d <= 0.3)
            notes.push_back("PDC " + fixed_text(d, 2) + "% away — magnet / chop risk near open");
    }
    // Only round levels are noted. Those within 0.05% of the price are skipped. A round level
    // within 0.3% of a core price is noted as confluent up to 2% away; otherwise it is noted only
    // within 0.8%.
    if (!merged.empty()) {
        std::vector<LiquidityLevel const*> core;
        for (auto const& level : merged)
            if (level.kind == "core")
                core.push_back(&level);
        for (auto const& level : merged) {
            if (notes.size() >= 4)
                break;
            if (level.kind != "round")
                continue;
            double const p = level.price;
            double const d = std::abs(p - x) / x * 100.0;
            if (d < 0.05)
                continue;
            std::string const side = p > x ? "above" : "below";
            auto confluent = std::find_if(core.begin(), core.end(), [&](LiquidityLevel const* c) {
                return std::abs(p - c->price) / std::max(c->price, 0.01) <= 0.003;
            });
            if (confluent != core.end()) {
                if (d <= 2.0)
                    notes.push_back(level.label + " confluent with " + (*confluent)->label + " (" + side + ", "
                        + fixed_text(d, 1) + "% away)");
            } else if (d <= 0.8) {
                notes.push_back("Round " + level.label + " " + side + " (" + fixed_text(d, 1) + "% away)");
            }
        }
    }
    if (notes.size() > 4)
        notes.resize(4);
    return notes;
}

// Lists levels within ±7% of price in ascending order, and puts the price marker before the first
// level above the price. A level within 0.05% of the price is wrapped in markers in its place.
// When no level lies above, the marker goes last. Example: at x = 100 the window is 93 to 107.
std::string level_map(double x, std::vector<LiquidityLevel> const& merged)
{
    std::vector<std::string> entries;
    bool marked = false;
    double const low = x - 0.07 * x;
    double const high = x + 0.07 * x;
    for (auto const& level : merged) {
        double const p = level.price;
        if (!(low <= p && p <= high))
            continue;
        if (!marked && p > x) {
            entries.push_back("▶" + fixed_text(x, 2));
            marked = true;
        }
        if (std::abs(p - x) / std::max(x, 0.01) <= 0.0005) {
            entries.push_back("▶" + level.label + ":" + fixed_text(p, 2) + "◀");
            marked = true;
        } else {
            entries.push_back(level.label + ":" + fixed_text(p, 2));
        }
    }
    if (!marked)
        entries.push_back("▶" + fixed_text(x, 2));
    return join(entries, " · ");
}

Json text_or_null(LiquidityLevel const* level)
{
    return level ? Json(level->label) : Json(nullptr);
}

}

// A lower value wins a merge, and unknown kinds rank last at 99.
int kind_priority(std::string_view kind)
{
    if (kind == "core")
        return 0;
    if (kind == "overnight")
        return 1;
    if (kind == "pm_swing")
        return 2;
    if (kind == "round")
        return 3;
    return 99;
}

void push_level(std::vector<LiquidityLevel>& levels, std::optional<double> price, std::string label, std::string kind)
{
    if (price)
        levels.push_back({ std::move(label), *price, std::move(kind) });
}

// Needs at least 11 highs and 11 lows, and uses their common length. A swing within 0.15% of the
// session extreme is dropped. Example: max 50 and swing 49.95 differ by 0.1%. A point within 0.2%
// of one already kept is dropped, in scan order. Only the last six points remain.
std::vector<SwingPoint> premarket_swing_points(PremarketBarExtremes bars)
{
    if (bars.highs.size() < 11 || bars.lows.size() < 11)
        return {};
    std::size_t const n = std::min(bars.highs.size(), bars.lows.size());
    auto const highs = bars.highs.first(n);
    auto const lows = bars.lows.first(n);

    double max_high = -std::numeric_limits<double>::infinity();
    double min_low = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isnan(highs[i]))
            max_high = std::max(max_high, highs[i]);
        if (!std::isnan(lows[i]))
            min_low = std::min(min_low, lows[i]);
    }

    std::vector<SwingPoint> found;
    // i runs from 5 to n − 6, so the full window of five either side fits.
    for (std::size_t i = 5; i + 6 <= n; ++i) {
        if (is_swing(highs, i, [](double a, double b) { return a > b; })) {
            double const h = round_to(highs[i], 2);
            // The session's own extreme is already a core level (PMH).
            if (!(max_high != 0.0 && std::abs(h - max_high) / max_high <= 0.0015))
                found.push_back({ h, "swing_h" });
        }
        if (is_swing(lows, i, [](double a, double b) { return a < b; })) {
            double const l = round_to(lows[i], 2);
            if (!(min_low != 0.0 && std::abs(l - min_low) / min_low <= 0.0015))
                found.push_back({ l, "swing_l" });
        }
    }

    std::vector<SwingPoint> kept;
    for (auto& point : found) {
        bool const crowded = std::any_of(kept.begin(), kept.end(), [&](SwingPoint const& q) {
            return std::abs(point.price - q.price) / std::max(q.price, 0.01) < 0.002;
        });
        if (!crowded)
            kept.push_back(std::move(point));
    }
    if (kept.size() > 6)
        kept.erase(kept.begin(), kept.end() - 6);
    return kept;
}

// Walks the multiples of each step across a ±5% window, rounding each to cents. The shared set
// keeps a price that several steps reach only once. Example: price 100 uses steps 1, 5 and 10 and
// yields the 11 whole dollars from 95 to 105.
std::vector<RoundLevel> round_number_levels(double price)
{
    if (!(price > 0.0))
        return {};
    double const band = 0.05 * price;
    double const low = price - band;
    double const high = price + band;
    std::vector<RoundLevel> levels;
    std::set<double> taken;
    for (double const step : round_steps(price)) {
        double multiple = std::trunc(low / step) * step;
        // The small slack lets a multiple that lands at high through float drift still be visited;
        // the filter below keeps the bounds.
        double const last = high + 0.001 * step;
        // Beyond this many multiples in the window the price is not a quote, and near 1e17 the
        // walk would stop advancing (L + s == L).
        if (!(std::floor(high / step) - std::ceil(low / step) + 1.0 <= MAX_ROUND_STEPS))
            continue;
        while (multiple <= last) {
            double const level = round_to(multiple, 2);
            if (level > 0.0 && level >= low && level <= high && taken.insert(level).second)
                levels.push_back({ level, round_label(level) });
            // Stops if rounding fails to advance the walk.
            double const next = round_to(multiple + step, 2);
            if (!(next > multiple))
                break;
            multiple = next;
        }
    }
    stable_sort_by_f64(levels, [](RoundLevel const& level) { return level.price; }, SortOrder::Ascending);
    return levels;
}

Json liquidity_ladder(std::optional<double> price, std::optional<double> pdh, std::optional<double> pdl,
    std::optional<double> pdc, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> overnight_h, std::optional<double> overnight_l,
    std::optional<PremarketBarExtremes> bars)
{
    Json result = Json::object();
    if (!price) {
        for (char const* key : { "up_level", "up_label", "up_dist_pct", "dn_level", "dn_label", "dn_dist_pct",
                 "pm_swing_h", "pm_swing_l" })
            result[key] = nullptr;
        result["liq_notes"] = "No premarket price — cannot compute levels";
        result["level_map"] = "";
        result["all_levels"] = Json::array();
        return result;
    }
    double const x = *price;

    // Swing levels are added only when bar extremes are given.
    std::vector<SwingPoint> const swings = bars ? premarket_swing_points(*bars) : std::vector<SwingPoint> {};

    std::vector<LiquidityLevel> levels;
    push_level(levels, pdh, "PDH", "core");
    push_level(levels, pdl, "PDL", "core");
    push_level(levels, pdc, "PDC", "core");
    push_level(levels, pmh, "PMH", "core");
    push_level(levels, pml, "PML", "core");
    push_level(levels, overnight_h, "OVN-H", "overnight");
    push_level(levels, overnight_l, "OVN-L", "overnight");
    for (auto const& swing : swings)
        push_level(levels, swing.price, swing.kind == "swing_h" ? "PM-SH" : "PM-SL", "pm_swing");
    for (auto const& round : round_number_levels(x))
        push_level(levels, round.price, round.label, "round");
    std::vector<LiquidityLevel> const merged = merge_levels(levels);

    // A level within 0.05% of price counts as neither up nor down. Example: at x = 100, a level at
    // 100.03 is skipped. A zero price leaves both null.
    LiquidityLevel const* up = nullptr;
    LiquidityLevel const* down = nullptr;
    if (x != 0.0) {
        double const tolerance = 0.0005 * x;
        for (auto const& level : merged) {
            if (level.price > x + tolerance && (!up || level.price < up->price))
                up = &level;
            if (level.price < x - tolerance && (!down || level.price > down->price))
                down = &level;
        }
    }
    result["up_level"] = up ? json_number<Json>(up->price) : Json(nullptr);
    result["up_label"] = text_or_null(up);
    // Distances are percents of price, rounded to two places.
    result["up_dist_pct"] = up ? json_number<Json>(round_to((up->price - x) / x * 100.0, 2)) : Json(nullptr);
    result["dn_level"] = down ? json_number<Json>(down->price) : Json(nullptr);
    result["dn_label"] = text_or_null(down);
    result["dn_dist_pct"] = down ? json_number<Json>(round_to((x - down->price) / x * 100.0, 2)) : Json(nullptr);

    auto const notes = liquidity_notes(x, pdh, pdl, pdc, pmh, pml, merged);
    result["liq_notes"] = notes.empty() ? std::string("No key confluences identified") : join(notes, " | ");
    result["level_map"] = x != 0.0 && !merged.empty() ? level_map(x, merged) : std::string();

    // Reports the highest kept swing high and the lowest kept swing low.
    std::optional<double> swing_high;
    std::optional<double> swing_low;
    for (auto const& swing : swings) {
        if (swing.kind == "swing_h")
            swing_high = swing_high ? std::max(*swing_high, swing.price) : swing.price;
        else if (swing.kind == "swing_l")
            swing_low = swing_low ? std::min(*swing_low, swing.price) : swing.price;
    }
    result["pm_swing_h"] = json_number<Json>(swing_high);
    result["pm_swing_l"] = json_number<Json>(swing_low);

    // Each entry is a triple of price, label and kind, in ascending price order.
    Json all = Json::array();
    for (auto const& level : merged)
        all.push_back(Json::array({ json_number<Json>(level.price), level.label, level.kind }));
    result["all_levels"] = std::move(all);
    return result;
}

}
