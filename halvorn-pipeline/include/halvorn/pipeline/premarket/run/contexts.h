#pragma once

// The day's five market contexts: the macro context of the trade date, then the earnings, index
// futures, VIX and breadth contexts, fetched one after another. A context that cannot be had is
// one report line and a fallback record with the keys every later reader looks for. The gathering
// stage is declared with the others in stages.h.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>

#include <string_view>

namespace halvorn {

// The earnings context is asked for EARNINGS_SYMBOLS (contexts/earnings.h), in that order.

// The records that stand in for a context that could not be had. The earnings record has no
// `error` key: its `day_earnings_level` says it is unavailable.
Json earnings_fallback_context(Date trade_date);
Json futures_fallback_context(Date trade_date);
Json vix_fallback_context(Date trade_date);
Json breadth_fallback_context(Date trade_date);

}
