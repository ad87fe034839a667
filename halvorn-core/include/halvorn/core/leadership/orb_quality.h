#pragma once

// How good a ticker's opening-range breakout was: the break, its retest, the hold above VWAP,
// the follow-through, the width of the range and a failed break. The share of bars above VWAP
// and the retest quality are also read by the tradeability score.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/tickers.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace halvorn {

struct OrbQuality {
    Json components; // integer points by key, or {"error": text}
    std::int64_t score = 0; // 0-100
    Json signals = Json::object(); // measurements by key; empty with an error
};

// The share (0-1) of the bars from `start` through 16:00 that close above the latest VWAP point
// at or before them; bars before the first point are not counted. Nothing without VWAP points
// or without a counted bar.
std::optional<double> pct_bars_above_vwap(std::span<const Bar> bars, std::span<const VwapPoint> vwap,
    std::chrono::nanoseconds start);

// 0-3 over the bars from 09:45: 0 without a close above orh followed by two more bars, 1 without a
// later low within 0.3 % of orh, 2 when a close from that retest on is at or below 0.998 × orh, else 3.
std::int64_t orh_retest_quality(std::span<const Bar> bars, std::optional<double> orh);

// The ORB quality of the day's bars with their VWAP series and the opening range.
OrbQuality orb_break_quality(std::span<const Bar> bars, std::span<const VwapPoint> vwap, std::optional<double> orh,
    std::optional<double> orl);

}
