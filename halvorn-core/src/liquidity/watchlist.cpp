/*
 * Turns premarket rows into four short lists: the three best rows for an upside move, a downside
 * move and an opening-range long, and the three rows whose price sits nearest a level. Each row
 * with a premarket price is read once into RowFields, where zero levels count as absent. Three
 * independent rule sets then score it, each building a Score of points and short reasons. rank
 * sorts each score list by points and cuts it to three, and StructuralWatchlist::to_json writes
 * the lists as arrays under fixed keys.
 */
#include <halvorn/core/liquidity/watchlist.h>

#include <halvorn/core/liquidity/premarket_row_levels.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>

#include <cmath>
#include <optional>
#include <utility>

namespace halvorn {

namespace {

struct Score {
    std::int64_t points = 0;
    std::vector<std::string> reasons;

    // An empty reason adds points with no text, so such steps move the score but never show in the
    // entry.
    void add(std::int64_t by, std::string reason = {})
    {
        points += by;
        if (!reason.empty())
            reasons.push_back(std::move(reason));
    }

    // Only the first three reasons, in the order the scorer added them, are joined; with five
    // reasons the last two are dropped.
    WatchEntry entry(Json const& row) const
    {
        std::string text;
        for (std::size_t i = 0; i < reasons.size() && i < 3; ++i) {
            if (i > 0)
                text += ", ";
            text += reasons[i];
        }
        return { ticker_of(row), points, std::move(text) };
    }

    // A row without a ticker member gives a JSON null ticker instead of failing.
    static Json ticker_of(Json const& row)
    {
        auto const* ticker = json_member(row, "ticker");
        return ticker ? *ticker : Json(nullptr);
    }
};

std::string signed_points(std::int64_t points)
{
    return points >= 0 ? "+" + std::to_string(points) : std::to_string(points);
}

struct RowFields : PremarketRowLevels {
    double gap = 0.0;
    GapClass gap_band = GapClass::None;
    std::string bias;

    // Zeros are cleared before any rule runs, so a level read as 0 skips every comparison that
    // needs it. gap falls back to 0.0 (band None) and bias to empty when absent. gap_band is
    // computed from gap, which relies on gap being declared first.
    explicit RowFields(Json const& row)
        : PremarketRowLevels(PremarketRowLevels(row).without_zeros())
        , gap(gap_pct.value_or(0.0))
        , gap_band(gap_class(gap))
        , bias(get_str(row, "bias").value_or(""))
    {
    }
};

Score upside_score(RowFields const& f)
{
    Score s;
    // Example: gap 3.0, bias BULLISH, pmh 101, pdh 100, pm_price 100.5 and up_dist_pct 2.0 give
    // +3, no penalty (band Extended), +2, +2, +1 and +2. That makes 10 points, shown as "gap
    // +3.00%, bullish bias, PMH>PDH". A gap from 0 up to 0.5 adds nothing.
    if (f.gap >= 0.5 && f.gap < 2.5)
        s.add(2, "gap +" + fixed_text(f.gap, 2) + "%");
    else if (f.gap >= 2.5)
        s.add(3, "gap +" + fixed_text(f.gap, 2) + "%");
    if (f.gap_band == GapClass::Extreme)
        s.add(-2, "exhaustion " + signed_points(-2));
    else if (f.gap_band == GapClass::Exhaustion)
        s.add(-4, "exhaustion " + signed_points(-4));
    if (f.bias == "BULLISH")
        s.add(2, "bullish bias");
    // A PMH at or within 0.3% below PDH counts as touching it: pdh 100 and pmh 99.8 differ by 0.2,
    // under 0.3, for one point.
    if (f.pmh && f.pdh) {
        if (*f.pmh > *f.pdh)
            s.add(2, "PMH>PDH");
        else if (*f.pdh - *f.pmh <= 0.003 * *f.pdh)
            s.add(1, "PMH≈PDH");
    }
    if (f.pm_price && f.pdh && *f.pm_price > *f.pdh) {
        s.add(1, "above PDH");
        if (f.vs_pdh && *f.vs_pdh > 4.0)
            s.add(-1, "extended above PDH");
    }
    if (f.up_dist_pct) {
        if (*f.up_dist_pct >= 1.5)
            s.add(2, fixed_text(*f.up_dist_pct, 1) + "% to resistance");
        else if (*f.up_dist_pct >= 0.5)
            s.add(1);
    }
    return s;
}

Score downside_score(RowFields const& f)
{
    Score s;
    if (f.gap > -2.5 && f.gap <= -0.5)
        s.add(2, "gap " + fixed_text(f.gap, 2) + "%");
    else if (f.gap <= -2.5)
        s.add(3, "gap " + fixed_text(f.gap, 2) + "%");
    // The band uses the gap's absolute size, so a large upward gap also costs the downside score
    // two points; both high bands cost the same here.
    if (f.gap_band == GapClass::Extreme || f.gap_band == GapClass::Exhaustion)
        s.add(-2, "exhaustion risk");
    if (f.bias == "BEARISH")
        s.add(2, "bearish bias");
    if (f.pml && f.pdl) {
        // A PML at or within 0.3% above PDL counts as touching it: pdl 50 and pml 50.1 differ by
        // 0.1, under 0.15, for one point.
        if (*f.pml < *f.pdl)
            s.add(2, "PML<PDL");
        else if (*f.pml - *f.pdl <= 0.003 * *f.pdl)
            s.add(1, "PML≈PDL");
    }
    if (f.pm_price && f.pdl && *f.pm_price < *f.pdl)
        s.add(1, "below PDL");
    if (f.dn_dist_pct) {
        if (*f.dn_dist_pct >= 1.5)
            s.add(2, fixed_text(*f.dn_dist_pct, 1) + "% to support");
        else if (*f.dn_dist_pct >= 0.5)
            s.add(1);
    }
    return s;
}

Score orb_long_score(RowFields const& f)
{
    Score s;
    // The gap tiers are finer than upside's: 0.8 earns one point, 1.5 two, 3.0 three.
    if (f.gap >= 0.5 && f.gap < 1.0)
        s.add(1, "+" + fixed_text(f.gap, 2) + "% gap");
    else if (f.gap >= 1.0 && f.gap < 2.5)
        s.add(2, "+" + fixed_text(f.gap, 2) + "% gap");
    else if (f.gap >= 2.5)
        s.add(3, "+" + fixed_text(f.gap, 2) + "% gap");
    if (f.gap_band == GapClass::Extreme)
        s.add(-2, "exhaustion " + signed_points(-2));
    else if (f.gap_band == GapClass::Exhaustion)
        s.add(-4, "exhaustion " + signed_points(-4));
    if (f.bias == "BULLISH")
        s.add(1);
    if (f.pm_price && f.pdc && *f.pm_price > *f.pdc)
        s.add(1, "above PDC");
    if (f.pmh && f.pdh && *f.pmh > *f.pdh)
        s.add(2, "PMH>PDH");
    if (f.up_dist_pct) {
        if (*f.up_dist_pct >= 2.0)
            s.add(3, fixed_text(*f.up_dist_pct, 1) + "% clear above");
        else if (*f.up_dist_pct >= 1.0)
            s.add(2, fixed_text(*f.up_dist_pct, 1) + "% clear above");
        else if (*f.up_dist_pct >= 0.5)
            s.add(1);
    }
    // The cap comes before the cut to three reasons, so its note often does not survive.
    if (f.gap_band == GapClass::Exhaustion) {
        // min only lowers the score: an exhaustion-gap row at 6 drops to 5, and an extreme-gap row
        // at 8 drops to 7.
        s.points = std::min<std::int64_t>(s.points, 5);
        s.reasons.push_back("capped (exhaustion gap)");
    } else if (f.gap_band == GapClass::Extreme) {
        s.points = std::min<std::int64_t>(s.points, 7);
    }
    return s;
}

// Reads the raw distances, not RowFields, so a zero distance still counts here. With both present
// the smaller distance wins and ties go above; with neither, the row gets no entry. Example: up
// 1.2 and down 0.8 give the dn_label text followed by " below (0.80%)".
std::optional<ClosestLevelEntry> closest_entry(Json const& row)
{
    auto const up = get_f64(row, "up_dist_pct");
    auto const down = get_f64(row, "dn_dist_pct");
    bool above = false;
    if (up && down)
        above = *down >= *up;
    else if (up)
        above = true;
    else if (!down)
        return std::nullopt;
    double const dist = above ? *up : *down;
    std::string text = field_text(row, above ? "up_label" : "dn_label") + (above ? " above (" : " below (")
        + fixed_text(dist, 2) + "%)";
    return ClosestLevelEntry { Score::ticker_of(row), dist, std::move(text) };
}

void rank(std::vector<WatchEntry>& entries)
{
    // The sort is stable, so rows with equal scores keep their input order before the cut to
    // three.
    stable_sort_by_i64(entries, [](WatchEntry const& e) { return e.score; }, SortOrder::Descending);
    if (entries.size() > 3)
        entries.resize(3);
}

Json entries_json(std::vector<WatchEntry> const& entries)
{
    Json list = Json::array();
    for (auto const& e : entries)
        list.push_back(Json::array({ e.ticker, e.score, e.reasons }));
    return list;
}

}

// Uses the absolute gap with inclusive lower bounds: -4.5 is Extreme, 2.5 is Extended, 0.49 is
// None.
GapClass gap_class(double gap_pct)
{
    double const a = std::abs(gap_pct);
    if (a >= 7.0)
        return GapClass::Exhaustion;
    if (a >= 4.0)
        return GapClass::Extreme;
    if (a >= 2.5)
        return GapClass::Extended;
    if (a >= 0.5)
        return GapClass::Healthy;
    return GapClass::None;
}

std::string_view gap_class_name(GapClass gap)
{
    switch (gap) {
    case GapClass::None:
        return "none";
    case GapClass::Healthy:
        return "healthy";
    case GapClass::Extended:
        return "extended";
    case GapClass::Extreme:
        return "extreme";
    case GapClass::Exhaustion:
        return "exhaustion";
    }
    return "none";
}

// A missing key gives an empty string, a JSON null gives "None", a string gives its raw text
// without quotes, and anything else gives its compact JSON text.
std::string field_text(Json const& row, std::string_view key)
{
    auto const* value = json_member(row, key);
    if (!value)
        return {};
    if (value->is_null())
        return "None";
    if (value->is_string())
        return value->get<std::string>();
    return compact_json_text(*value);
}

StructuralWatchlist structural_watchlist(std::span<const Json> rows)
{
    StructuralWatchlist list;
    for (auto const& row : rows) {
        auto const* price = json_member(row, "pm_price");
        // Rows with no pm_price, or a null one, are left out of all four lists.
        if (!price || price->is_null())
            continue;
        RowFields const fields(row);
        list.upside.push_back(upside_score(fields).entry(row));
        list.downside.push_back(downside_score(fields).entry(row));
        // Every kept row enters each score list whatever its points, even negative ones, so
        // ranking alone picks the three shown.
        list.orb_long.push_back(orb_long_score(fields).entry(row));
        if (auto entry = closest_entry(row))
            list.closest.push_back(std::move(*entry));
    }
    rank(list.upside);
    rank(list.downside);
    rank(list.orb_long);
    stable_sort_by_f64(list.closest, [](ClosestLevelEntry const& e) { return e.dist_pct; }, SortOrder::Ascending);
    if (list.closest.size() > 3)
        list.closest.resize(3);
    return list;
}

Json StructuralWatchlist::to_json() const
{
    Json result = Json::object();
    Json near = Json::array();
    for (auto const& e : closest)
        near.push_back(Json::array({ e.ticker, json_number<Json>(e.dist_pct), e.text }));
    result["closest"] = std::move(near);
    result["downside"] = entries_json(downside);
    result["orb_long"] = entries_json(orb_long);
    result["upside"] = entries_json(upside);
    return result;
}

}
