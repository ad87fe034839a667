/*
 * Builds one premarket row for a ticker from its prior-day and premarket levels. The row first
 * gets every key with a null or default value, so all rows share the same shape. Percentages, bias
 * and notes are then filled in from the available numbers. Finally the liquidity ladder's members
 * are merged in, and each one overwrites any row key with the same name.
 */
#include <halvorn/pipeline/premarket/analysis/row.h>

#include <halvorn/core/liquidity/ladder.h>
#include <halvorn/core/numbers.h>

#include <cmath>

namespace halvorn {

namespace {

// Breaking above PDH or below PDL decides the bias first. Otherwise it needs a real PM range and a
// move of more than 0.3% from PDC on the matching side of the midpoint. Example: PDC 100, PMH 102,
// PML 100 and price 101.5 give mid 101 and a change of 0.015, so BULLISH.
std::string bias_of(PriorDayLevels const& prior, PremarketLevels const& pm)
{
    if (!pm.pm_price || !prior.pdc)
        return "N/A";
    double const price = *pm.pm_price;
    double const pdc = *prior.pdc;
    if (prior.pdh && price > *prior.pdh)
        return "BULLISH";
    if (prior.pdl && price < *prior.pdl)
        return "BEARISH";
    if (pm.pmh && pm.pml && *pm.pmh != *pm.pml) {
        if (pdc == 0.0)
            return "NEUTRAL";
        double const mid = (*pm.pmh + *pm.pml) * 0.5;
        double const change = (price - pdc) / pdc;
        if (price >= mid && change > 0.003)
            return "BULLISH";
        if (price < mid && change < -0.003)
            return "BEARISH";
        return "NEUTRAL";
    }
    // A move against the prior close alone never gives a direction.
    return "NEUTRAL";
}

// Always starts with exactly one gap note, read from the row's gap_pct, so it has to run after the
// gap is stored. Level notes follow, joined with " | ". "Testing" means within 0.3% of the level,
// and "At PDC" means within 0.1%.
std::string joined_notes(Json const& row, PriorDayLevels const& prior, PremarketLevels const& pm)
{
    std::vector<std::string> notes;
    auto const gap = get_f64(row, "gap_pct");
    if (!gap)
        notes.push_back("No PM data");
    else if (*gap >= 0.5)
        notes.push_back("Gap up +" + fixed_text(*gap, 2) + "%");
    else if (*gap <= -0.5)
        notes.push_back("Gap dn " + fixed_text(*gap, 2) + "%");
    else
        notes.push_back("Flat open");

    if (pm.pm_price) {
        double const price = *pm.pm_price;
        if (prior.pdh) {
            if (price > *prior.pdh)
                notes.push_back("Above PDH");
            else if (std::abs(price - *prior.pdh) / *prior.pdh <= 0.003)
                notes.push_back("Testing PDH");
        }
        if (prior.pdl) {
            if (price < *prior.pdl)
                notes.push_back("Below PDL");
            else if (std::abs(price - *prior.pdl) / *prior.pdl <= 0.003)
                notes.push_back("Testing PDL");
        }
        if (prior.pdc && *prior.pdc != 0.0 && std::abs(price - *prior.pdc) / *prior.pdc <= 0.001)
            notes.push_back("At PDC");
    }
    if (pm.pmh && prior.pdh && *pm.pmh > *prior.pdh)
        notes.push_back("PMH > PDH");
    if (pm.pml && prior.pdl && *pm.pml < *prior.pdl)
        notes.push_back("PML < PDL");

    std::string text;
    for (std::size_t i = 0; i < notes.size(); ++i)
        text += (i > 0 ? " | " : "") + notes[i];
    return text;
}

// round_to((price - level) / level * 100, 2) when the level is present and not zero.
void store_percent(Json& row, char const* key, double price, std::optional<double> level)
{
    if (level && *level != 0.0)
        row[key] = json_number<Json>(round_to((price - *level) / *level * 100.0, 2));
}

}

// Keys are preset to null before any are computed, so later steps only overwrite the values they
// can derive.
Json build_premarket_row(std::string_view ticker, Date date, PriorDayLevels const& prior,
    PremarketLevels const& premarket)
{
    Json row = Json::object();
    row["date"] = date_iso(date);
    row["ticker"] = std::string(ticker);
    row["pdh"] = json_number<Json>(prior.pdh);
    row["pdl"] = json_number<Json>(prior.pdl);
    row["pdc"] = json_number<Json>(prior.pdc);
    row["prior_level_source"] = prior.source;
    row["prior_level_status"] = prior.status;
    row["pm_price"] = json_number<Json>(premarket.pm_price);
    row["pmh"] = json_number<Json>(premarket.pmh);
    row["pml"] = json_number<Json>(premarket.pml);
    row["overnight_h"] = json_number<Json>(premarket.overnight_h);
    row["overnight_l"] = json_number<Json>(premarket.overnight_l);
    for (char const* key : { "gap_pct", "vs_pdc", "vs_pdh", "vs_pdl", "up_level", "up_label", "up_dist_pct",
             "dn_level", "dn_label", "dn_dist_pct", "pm_swing_h", "pm_swing_l" })
        row[key] = nullptr;
    row["bias"] = "N/A";
    row["notes"] = "";
    row["liq_notes"] = "";
    row["level_map"] = "";

    bool const prior_failed = prior.status == "FAILED";
    // False only when prior levels FAILED and no premarket price exists either; if either source
    // is present, the row counts as fetched.
    bool const fetch_ok = !(prior_failed && !premarket.pm_price);
    row["fetch_ok"] = fetch_ok;

    if (premarket.pm_price) {
        double const price = *premarket.pm_price;
        if (prior.pdc && *prior.pdc != 0.0) {
            // Gap and vs_pdc are the same rounded value. Example: price 101 against PDC 100 gives
            // 1.0 for both.
            Json const gap = json_number<Json>(round_to((price - *prior.pdc) / *prior.pdc * 100.0, 2));
            row["gap_pct"] = gap;
            row["vs_pdc"] = gap;
        }
        store_percent(row, "vs_pdh", price, prior.pdh);
        store_percent(row, "vs_pdl", price, prior.pdl);
    }

    row["bias"] = bias_of(prior, premarket);

    std::string notes = joined_notes(row, prior, premarket);
    // The fallback text replaces the computed notes entirely, while a failed prior fetch is only
    // prefixed onto them.
    if (!fetch_ok)
        notes = "DATA UNAVAILABLE: no prior-day levels and no premarket data";
    else if (prior_failed)
        notes = "PRIOR-DAY LEVELS UNAVAILABLE | " + notes;
    row["notes"] = std::move(notes);

    std::optional<PremarketBarExtremes> bars;
    // Bar extremes are passed only when highs exist; otherwise the ladder gets an empty optional.
    if (!premarket.bar_highs.empty())
        bars = PremarketBarExtremes { premarket.bar_highs, premarket.bar_lows };
    Json ladder = liquidity_ladder(premarket.pm_price, prior.pdh, prior.pdl, prior.pdc, premarket.pmh,
        premarket.pml, premarket.overnight_h, premarket.overnight_l, bars);
    if (ladder.is_object()) {
        for (auto& [key, value] : ladder.items())
            row[key == "all_levels" ? "_all_levels" : key] = std::move(value);
    }
    return row;
}

}
