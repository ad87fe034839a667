#pragma once

// The price levels and distances of one pre-market row, as the structural watchlist and the
// ticker thesis read them.

#include <halvorn/core/json.h>

#include <optional>

namespace halvorn {

struct PremarketRowLevels {
    std::optional<double> pm_price, pmh, pml, pdh, pdl, pdc, gap_pct, vs_pdh, up_level, dn_level, up_dist_pct,
        dn_dist_pct;

    PremarketRowLevels() = default;
    // Each field present when the row holds a JSON number under its key.
    explicit PremarketRowLevels(Json const& row);

    // The same levels with every zero made missing: the scored lists read a zero as no level.
    PremarketRowLevels without_zeros() const;
};

}
