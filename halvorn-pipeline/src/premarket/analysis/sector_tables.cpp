/*
 * Holds the sector and group lookup tables and the regime rules used to rank sector rows. Each
 * regime maps some symbols to a tailwind and some to a headwind. The resulting wind feeds into
 * sector_candidate_score alongside bias, gap and level points. The sort helpers rank rows by that
 * score in descending order.
 */
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>

#include <halvorn/core/sort.h>
#include <halvorn/pipeline/rows.h>

#include <algorithm>
#include <span>

namespace halvorn {

namespace {

// The first field is read as long_wind; for a headwind the two words are swapped.
constexpr RegimeWind tailwind { "Tailwind", "Headwind" };
constexpr RegimeWind headwind { "Headwind", "Tailwind" };
constexpr RegimeWind neutral_wind { "Neutral", "Neutral" };

constexpr std::string_view risk_on[] { "XLK", "XLC", "XLY", "XLF", "XLI", "XLB", "XLE", "SMH", "SOXX" };
constexpr std::string_view defensive[] { "XLP", "XLV", "XLU", "XLRE" };
constexpr std::string_view growth[] { "XLK", "XLC", "XLY", "SMH", "SOXX" };
constexpr std::string_view cyclical[] { "XLF", "XLI", "XLB", "XLE" };
constexpr std::string_view semis[] { "SMH", "SOXX" };

struct RegimeWinds {
    std::string_view regime;
    std::span<std::string_view const> tailwind_for;
    std::span<std::string_view const> headwind_for;
};

// Only the first entry with a matching regime name is used, and any regime not listed here gives
// Neutral for every symbol.
constexpr RegimeWinds regime_winds[] {
    { "Broad Risk-On", risk_on, {} },
    { "Broad Risk-Off", defensive, growth },
    { "Defensive Rotation", defensive, growth },
    { "Cyclical Rotation", cyclical, {} },
    { "Narrow Tech Leadership", semis, {} },
    { "Narrow Tech/Semi Leadership", semis, {} },
};

bool lists(std::span<std::string_view const> symbols, std::string_view symbol)
{
    return std::find(symbols.begin(), symbols.end(), symbol) != symbols.end();
}

std::string_view name_in(std::span<SymbolName const> table, std::string_view symbol, std::string_view fallback)
{
    for (auto const& entry : table)
        if (entry.symbol == symbol)
            return entry.name;
    return fallback;
}

bool number_above(Json const& row, std::string_view key, double bound)
{
    auto value = row_opt_f64(row, key);
    return value && *value > bound;
}

void sort_rows_by_ticker_score(std::vector<JsonRef>& rows, std::string_view regime)
{
    // Each row's score is computed once and cached, then sorted stably in descending order, so
    // rows with equal scores keep their input order.
    sort_by_cached_key(rows, [regime](JsonRef row) { return sector_candidate_score(row.get(), regime); },
        [](auto& keyed) { stable_sort_by_f64(keyed, [](auto const& pair) { return pair.first; }, SortOrder::Descending); });
}

}

std::string_view sector_etf_name(std::string_view symbol)
{
    return name_in(SECTOR_ETFS, symbol, "");
}

std::string_view ticker_group(std::string_view symbol)
{
    return name_in(TICKER_GROUPS, symbol, "Other");
}

// Returns the bias of the first row whose ticker is exactly the symbol, defaulting to "N/A" when
// the row has no bias. Without such a row the result is also "N/A".
std::string index_bias(std::span<Json const> rows, std::string_view symbol)
{
    for (Json const& row : rows) {
        Json const* ticker = json_member(row, "ticker");
        if (!ticker || !ticker->is_string() || ticker->get_ref<std::string const&>() != symbol)
            continue;
        return row_str(row, "bias", "N/A");
    }
    return "N/A";
}

RegimeWind sector_regime_wind(std::string_view symbol, std::string_view regime)
{
    for (auto const& entry : regime_winds) {
        if (entry.regime != regime)
            continue;
        if (lists(entry.tailwind_for, symbol))
            return tailwind;
        if (lists(entry.headwind_for, symbol))
            return headwind;
        return neutral_wind;
    }
    return neutral_wind;
}

// Additive points score. Example: BULLISH (30), a 0.5% gap (15), vs_pdh above 0 (10), vs_pdc above
// 0 (5), PMH above PDH (8) and a tailwind (15) total 83. A gap within ±0.3 adds nothing, and a
// non-object row scores 0.
double sector_candidate_score(Json const& row, std::string_view regime)
{
    if (!row.is_object())
        return 0;
    double score = 0;
    Json const* bias = json_member(row, "bias");
    if (bias && bias->is_string()) {
        auto const& text = bias->get_ref<std::string const&>();
        if (text == "BULLISH")
            score += 30;
        else if (text == "NEUTRAL")
            score += 10;
    }
    double const gap = row_f64(row, "gap_pct", 0);
    if (gap > 0.3)
        score += 15;
    else if (gap < -0.3)
        score -= 20;
    if (number_above(row, "vs_pdh", 0))
        score += 10;
    if (number_above(row, "vs_pdc", 0))
        score += 5;
    auto const pmh = row_opt_f64(row, "pmh");
    auto const pdh = row_opt_f64(row, "pdh");
    if (pmh && pdh && *pmh != 0 && *pdh != 0 && *pmh > *pdh)
        score += 8;
    Json const* ticker = json_member(row, "ticker");
    // A missing or non-string ticker becomes the empty symbol, which no regime list contains, so
    // it always gets a Neutral wind.
    std::string_view const symbol = ticker && ticker->is_string() ? std::string_view(ticker->get_ref<std::string const&>()) : std::string_view();
    auto const wind = sector_regime_wind(symbol, regime).long_wind;
    if (wind == "Tailwind")
        score += 15;
    else if (wind == "Headwind")
        score -= 15;
    return score;
}

void insertion_sort_rows_by_ticker_score(std::vector<JsonRef>& rows, std::string_view regime)
{
    sort_rows_by_ticker_score(rows, regime);
}

void driftsort_rows_by_ticker_score(std::vector<JsonRef>& rows, std::string_view regime)
{
    sort_rows_by_ticker_score(rows, regime);
}

}
