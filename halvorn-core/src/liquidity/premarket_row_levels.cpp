/*
 * Holds the same twelve keyed price fields for the row type the watchlist scores: the constructor
 * reads each key into its optional member, and without_zeros returns a copy with exact zeros
 * removed. Both loop over one key-to-member table, which keeps reading and cleaning in step.
 */
#include <halvorn/core/liquidity/premarket_row_levels.h>

#include <string_view>
#include <utility>

namespace halvorn {

namespace {

using Field = std::optional<double> PremarketRowLevels::*;

constexpr std::pair<std::string_view, Field> FIELDS[] = {
    { "pm_price", &PremarketRowLevels::pm_price },
    { "pmh", &PremarketRowLevels::pmh },
    { "pml", &PremarketRowLevels::pml },
    { "pdh", &PremarketRowLevels::pdh },
    { "pdl", &PremarketRowLevels::pdl },
    { "pdc", &PremarketRowLevels::pdc },
    { "gap_pct", &PremarketRowLevels::gap_pct },
    { "vs_pdh", &PremarketRowLevels::vs_pdh },
    { "up_level", &PremarketRowLevels::up_level },
    { "dn_level", &PremarketRowLevels::dn_level },
    { "up_dist_pct", &PremarketRowLevels::up_dist_pct },
    { "dn_dist_pct", &PremarketRowLevels::dn_dist_pct },
};

}

PremarketRowLevels::PremarketRowLevels(Json const& row)
{
    for (auto const& [key, field] : FIELDS)
        this->*field = get_f64(row, key);
}

PremarketRowLevels PremarketRowLevels::without_zeros() const
{
    PremarketRowLevels levels = *this;
    // Empty fields compare unequal to 0.0 and stay empty.
    for (auto const& [key, field] : FIELDS)
        if (levels.*field == 0.0)
            (levels.*field).reset();
    return levels;
}

}
