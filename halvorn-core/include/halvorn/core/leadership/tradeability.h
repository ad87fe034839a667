#pragma once

// How easy a ticker's session was to trade after the opening range: one side of VWAP, a direct
// path, few VWAP crosses, clean pullbacks, a good retest of the range high and no fake break.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/tickers.h>

#include <cstdint>
#include <optional>
#include <span>

namespace halvorn {

struct Tradeability {
    std::int64_t score = 0; // 0-100, 0 when unavailable
    Json components; // integer points by key, or {"error": text}
    Json signals; // measurements by key; {"status": "UNAVAILABLE", ...} when unavailable
};

// The tradeability of the day's bars from 09:45 with their VWAP series and the opening-range high.
// Fewer than five bars give "insufficient bars" (vwap_available null), no usable VWAP "vwap unavailable".
Tradeability score_tradeability(std::span<const Bar> bars, std::span<const VwapPoint> vwap, std::optional<double> orh);

}
