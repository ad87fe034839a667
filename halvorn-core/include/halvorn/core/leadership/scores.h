#pragma once

// One ticker's trading day, or the part seen so far, judged against QQQ: leadership, tradeability
// and ORB quality with a confidence. Pure: every time comes from the bar stamps.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/tickers.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace halvorn {

// One ticker's scores, signals and component points: a JSON object, keys sorted.
using LeadershipRow = Json;

enum class ScoreConfidence { High, Medium, Low, Unavail };

// "HIGH", "MEDIUM", "LOW", "UNAVAIL".
std::string_view score_confidence_text(ScoreConfidence confidence);

// The confidence of a reading from the regular-session bars it saw and its three scores: "LOW"
// without tradeability, under 30 minutes of coverage or with a hole over 30 minutes; otherwise
// agreeing scores (all at least 60 or all at most 40) are "HIGH" from 180 minutes on, else
// "MEDIUM"; mixed ones "MEDIUM" from 90 minutes on, else "LOW". Minutes count whole seconds.
ScoreConfidence score_confidence(std::span<const Bar> session, bool tradeability_available, std::int64_t leadership,
    std::int64_t tradeability, std::int64_t orb);

// The row of one ticker's bars (oldest first) against QQQ's bars of the day (may be empty), with
// the optional opening-range, pre-market and prior-day highs and lows. Never fails: bars without a
// regular-session bar give the no-data row.
LeadershipRow leadership_scores(std::string_view ticker, std::span<const Bar> bars, std::span<const Bar> qqq_bars,
    std::optional<double> orh, std::optional<double> orl, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> pdh, std::optional<double> pdl);

// Whether the last bar stamped before `anchor_seconds` (time of day, whole seconds) closed above
// the last VWAP point before it; nothing without either. A bar stamped at the anchor does not count.
std::optional<bool> above_vwap_before(std::span<const Bar> bars, std::span<const VwapPoint> vwap,
    std::int32_t anchor_seconds);

}
