#pragma once

// The leadership table: every ticker of a day scored against QQQ, rows with data first, then the
// highest leadership score, ties in the order the tickers were given.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/leadership/scores.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvorn {

// A ticker's levels for the day and its pre-market reading.
struct TickerLevels {
    std::optional<double> orh, orl; // opening range
    std::optional<double> pmh, pml; // pre-market
    std::optional<double> pdh, pdl; // prior day
    std::optional<std::int64_t> pm_rank;
    std::optional<std::string> pm_bias; // "BULLISH", ...
};

// Looked up by exact ticker text.
using TickerLevelsMap = std::map<std::string, TickerLevels, std::less<>>;

// A ticker and its bars of the day; no bars when the fetch gave nothing.
struct TickerBars {
    std::string ticker;
    std::optional<std::vector<Bar>> bars;
};

// One row per ticker (a ticker listed twice gets two), with "pm_bias" ("N/A" without one) and
// "pm_rank" (null without one) added, in ranking order. A ticker without bars gets the
// no-intraday-data row. Never fails.
std::vector<LeadershipRow> leadership_rows(std::span<const TickerBars> tickers, std::span<const Bar> qqq_bars,
    const TickerLevelsMap& levels);

// Whether row a ranks strictly before row b: data rows ("data_available" missing or not a boolean
// counts as true) before the rest, then the higher "leadership_score" read as a signed 64-bit
// integer (a float, even 72.0, a missing key or an integer beyond the range counts as 0).
bool compare_leadership_rows(const LeadershipRow& a, const LeadershipRow& b);

// Rows in ranking order, stably. One sort for short and long lists alike: it gives the order an
// insertion sort by compare_leadership_rows gives.
void stable_sort_leadership_rows(std::vector<LeadershipRow>& rows);
inline void insertion_sort_leadership_rows(std::vector<LeadershipRow>& rows) { stable_sort_leadership_rows(rows); }

}
