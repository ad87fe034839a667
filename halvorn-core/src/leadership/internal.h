#pragma once

// Pieces the leadership scores share: the session anchors, the "latest point at or before" search,
// the windowed forms of the ORB and tradeability steps, and the integer score rule.

#include <halvorn/core/bar.h>
#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/leadership/orb_quality.h>
#include <halvorn/core/leadership/scores.h>
#include <halvorn/core/leadership/tradeability.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/tickers.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace halvorn::leadership_internal {

inline constexpr std::chrono::seconds SESSION_OPEN { SESSION_OPEN_SECONDS };
inline constexpr std::chrono::seconds SESSION_CLOSE { SESSION_CLOSE_SECONDS };
inline constexpr std::chrono::seconds RANGE_END { clock_seconds(9, 45) };

inline constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

// The position of the last entry, in list order, whose instant is at or before a probed one (the
// search from the end that the rules describe). While the entries and the probes both run oldest
// first, as fetched bars do, it walks forward once over the list and gives the same answers.
template<class T>
class LatestAtOrBefore {
public:
    explicit LatestAtOrBefore(std::span<const T> entries)
        : entries_(entries)
        , in_order_(std::is_sorted(entries.begin(), entries.end(),
              [](const T& a, const T& b) { return a.time.utc < b.time.utc; }))
    {
    }

    std::size_t find(UtcTime probe)
    {
        if (in_order_ && probe >= walked_to_) {
            while (next_ < entries_.size() && entries_[next_].time.utc <= probe)
                ++next_;
            walked_to_ = probe;
            return next_ == 0 ? NOT_FOUND : next_ - 1;
        }
        for (std::size_t i = entries_.size(); i-- > 0;)
            if (entries_[i].time.utc <= probe)
                return i;
        return NOT_FOUND;
    }

private:
    std::span<const T> entries_;
    bool in_order_;
    std::size_t next_ = 0;
    UtcTime walked_to_ = UtcTime::min();
};

// The steps of the ORB and tradeability scores over a window already cut from the day's bars, so
// one cut serves every step of a row.
std::optional<double> share_above_vwap(std::span<const Bar> window, std::span<const VwapPoint> vwap);
std::int64_t retest_quality(std::span<const Bar> post_range, std::optional<double> orh);
OrbQuality orb_quality_after_range(std::span<const Bar> post_range, std::span<const VwapPoint> vwap,
    std::optional<double> orh, std::optional<double> orl);
Tradeability tradeability_after_range(std::span<const Bar> post_range, std::span<const VwapPoint> vwap,
    std::optional<double> orh);

// The first bar whose close is above orh; NOT_FOUND when none is.
std::size_t first_close_above(std::span<const Bar> bars, double orh);
// A close above orh followed later by a close below it.
bool had_false_break(std::span<const Bar> bars, std::optional<double> orh);

// A score of 0-100 from its integer points: clamp(trunc((sum + shift) × numerator / denominator),
// 0, 100), worked left to right in 64-bit floating point so a sum of huge points cannot overflow.
std::int64_t scaled_score(const Json& points, double shift, double numerator, double denominator);

// QQQ's regular-session bars and each one's move from the first open as a fraction, made once
// for a whole table; `moves` is empty when there is no relative-strength series to build.
struct QqqReference {
    std::vector<Bar> session;
    std::vector<double> moves;
};
QqqReference qqq_reference(std::span<const Bar> qqq_bars);

// leadership_scores against a prepared QQQ reference.
LeadershipRow leadership_scores_against(std::string_view ticker, std::span<const Bar> bars, const QqqReference& qqq,
    std::optional<double> orh, std::optional<double> orl, std::optional<double> pmh, std::optional<double> pml,
    std::optional<double> pdh, std::optional<double> pdl);

// The row of a ticker without usable bars: scores 0, confidence "UNAVAIL", the error and the
// status "UNAVAILABLE" in its signals, no components.
LeadershipRow unavailable_row(std::string_view ticker, std::string_view error);

// A measurement rounded to `decimals`; null when it is not finite.
Json measurement(double x, int decimals);
Json measurement(std::optional<double> x, int decimals);

}
