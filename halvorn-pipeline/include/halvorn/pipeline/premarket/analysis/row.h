#pragma once

// One ticker's pre-market record: the prior day's and the pre-market's levels, the gap and
// distances from them, a directional bias, short notes and the liquidity ladder, as the 30-key
// JSON object every later step of the pre-market work reads.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The prior trading day's high, low and close (all present or all absent) and where they came
// from: "daily"/"OK", "intraday_rth_fallback"/"FALLBACK", "cache:<date>"/"STALE_CACHE (...)" or
// "failed"/"FAILED".
struct PriorDayLevels {
    std::optional<double> pdh;
    std::optional<double> pdl;
    std::optional<double> pdc;
    std::string source;
    std::string status;
};

// The pre-market range and price, the overnight range, and every pre-market bar's high and low.
struct PremarketLevels {
    std::optional<double> pmh;
    std::optional<double> pml;
    std::optional<double> pm_price;
    std::optional<double> overnight_h;
    std::optional<double> overnight_l;
    std::vector<double> bar_highs;
    std::vector<double> bar_lows;
};

// The row: date, ticker, the levels, prior_level_source/status, gap_pct, vs_pdc, vs_pdh, vs_pdl,
// bias, notes, the ladder's ten keys and its levels as "_all_levels", and fetch_ok. Never fails.
Json build_premarket_row(std::string_view ticker, Date date, PriorDayLevels const& prior,
    PremarketLevels const& premarket);

}
