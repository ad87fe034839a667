/*
 * Reads twelve optional price fields from a JSON row by key, and can return a copy with exact
 * zeros cleared. One key-to-member table drives both steps, so any field listed there is read and
 * cleaned alike.
 */
#include <halvorn/core/liquidity/premarket_levels.h>

#include <string_view>
#include <utility>

namespace halvorn {

namespace {

using Field = std::optional<double> PremarketLevels::*;

constexpr std::pair<std::string_view, Field> FIELDS[] = {
    { "pm_price", &PremarketLevels::pm_price },
    { "pmh", &PremarketLevels::pmh },
    { "pml", &PremarketLevels::pml },
    { "pdh", &PremarketLevels::pdh },
    { "pdl", &PremarketLevels::pdl },
    { "pdc", &PremarketLevels::pdc },
    { "gap_pct", &PremarketLevels::gap_pct },
    { "vs_pdh", &PremarketLevels::vs_pdh },
    { "up_level", &PremarketLevels::up_level },
    { "dn_level", &PremarketLevels::dn_level },
    { "up_dist_pct", &PremarketLevels::up_dist_pct },
    { "dn_dist_pct", &PremarketLevels::dn_dist_pct },
};

}

PremarketLevels::PremarketLevels(Json const& row)
{
    for (auto const& [key, field] : FIELDS)
        this->*field = get_f64(row, key);
}

PremarketLevels PremarketLevels::without_zeros() const
{
    PremarketLevels levels = *this;
    // An empty field never equals 0.0, so absent fields stay absent; -0.0 compares equal to 0.0
    // and is cleared too.
    for (auto const& [key, field] : FIELDS)
        if (levels.*field == 0.0)
            (levels.*field).reset();
    return levels;
}

}
