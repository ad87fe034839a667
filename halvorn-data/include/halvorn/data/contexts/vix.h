#pragma once

// The VIX context: the last daily VIX close on or before a trade date against the close before it,
// its volatility category, risk score and what it means for the opening range. A JSON record with
// sorted keys; every failure after the HTTP client exists is the "UNAVAILABLE" record.

#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/yahoo.h>

#include <string_view>

namespace halvorn {

inline constexpr char VIX_SYMBOL[] = "^VIX";

// Blocking: one chart request over the days up to the clock's now. Both callers pass the trade date
// as `reference_date`; a later trade date is "in the future". Fails only when no HTTP client can
// be built.
DataResult<Json> fetch_vix_context(Date trade_date, Date reference_date, Clock const& clock,
    std::string_view chart_origin = YAHOO_CHART_BASE_URL);

// The record of a trade date without usable VIX data; `error` keeps the first 80 characters.
Json build_vix_context(Date trade_date, std::string_view error);

// The reading half of fetch_vix_context, over a chart document already fetched.
Json vix_context_from_chart(Json const& document, Date trade_date);

}
