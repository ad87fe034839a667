#pragma once

// The ordering rules: every sorted list is sorted stably by one comparison rule, ties keeping their
// input order. On float keys a NaN never counts as greater or smaller, so it stays where it is and
// nothing moves past it: the order is the one an insertion sort gives, in O(n log n) and without
// handing std::stable_sort a comparator that is not a strict weak ordering (undefined behaviour).

#include <halvorn/core/bar.h>
#include <halvorn/core/levels.h>
#include <halvorn/core/readiness.h>
#include <halvorn/core/records.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {

enum class SortOrder { Ascending, Descending };

// Stable sort of `items` by key(item) (a double). NaN keys stay in place and split the list into
// runs that are sorted on their own.
template<class Container, class KeyFn>
void stable_sort_by_f64(Container& items, KeyFn key, SortOrder order)
{
    auto first = std::begin(items);
    auto last = std::end(items);
    auto less = [&](const auto& a, const auto& b) {
        return order == SortOrder::Ascending ? key(a) < key(b) : key(a) > key(b);
    };
    while (first != last) {
        auto run_end = std::find_if(first, last, [&](const auto& item) { return std::isnan(static_cast<double>(key(item))); });
        std::stable_sort(first, run_end, less);
        if (run_end == last)
            break;
        first = std::next(run_end);
    }
}

// Stable merge sort with a comparator that answers std::partial_ordering (multi-key orderings):
// a later item goes first only when compare(later, earlier) is `less`. For a consistent ordering
// it is a stable sort; with unordered pairs (NaN keys) or an inconsistent comparator the order is
// unspecified, but every item is kept and nothing is undefined. Put a single float key through
// stable_sort_by_f64, which pins NaN keys in place.
template<class T, class Compare>
void stable_sort_partial(std::vector<T>& items, Compare compare)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> buffer;
    buffer.reserve(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        buffer.clear();
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = std::min(lo + width, n);
            std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo;
            std::size_t j = mid;
            while (i < mid && j < hi) {
                if (compare(items[j], items[i]) == std::partial_ordering::less)
                    buffer.push_back(std::move(items[j++]));
                else
                    buffer.push_back(std::move(items[i++]));
            }
            while (i < mid)
                buffer.push_back(std::move(items[i++]));
            while (j < hi)
                buffer.push_back(std::move(items[j++]));
        }
        items.swap(buffer);
    }
}

// Three-way comparison of two float keys: NaN is unordered against everything.
inline std::partial_ordering compare_f64(double a, double b)
{
    return a <=> b;
}

// Stable sort of `items` by key(item), a signed 64-bit integer.
template<class Container, class KeyFn>
void stable_sort_by_i64(Container& items, KeyFn key, SortOrder order)
{
    std::stable_sort(std::begin(items), std::end(items), [&](const auto& a, const auto& b) {
        std::int64_t const ka = key(a);
        std::int64_t const kb = key(b);
        return order == SortOrder::Ascending ? ka < kb : ka > kb;
    });
}

// Stable sort by the position of name(item) in `list` (first equal entry, byte-wise); a name that
// is not in the list goes after all others.
template<class T, class NameFn>
void stable_sort_by_list_position(std::vector<T>& items, std::span<const std::string> list, NameFn name)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::vector<std::size_t> position(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& wanted = name(items[i]);
        auto found = std::find(list.begin(), list.end(), wanted);
        position[i] = found == list.end() ? std::numeric_limits<std::size_t>::max()
                                          : static_cast<std::size_t>(found - list.begin());
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return position[a] < position[b]; });
    std::vector<T> sorted;
    sorted.reserve(n);
    for (std::size_t i : order)
        sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

// Sorts by a key worth computing once per item (a parsed time, a summed score) rather than at
// every comparison; `sort` is one of the sorts above, applied to the (key, item) pairs.
template<class T, class KeyFn, class SortFn>
void sort_by_cached_key(std::vector<T>& items, KeyFn key, SortFn sort)
{
    if (items.size() < 2)
        return;
    std::vector<std::pair<decltype(key(items.front())), T>> keyed;
    keyed.reserve(items.size());
    for (const auto& item : items)
        keyed.emplace_back(key(item), item);
    sort(keyed);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        items[i] = keyed[i].second;
}

// --- named values ----------------------------------------------------------------------------

// A (name, number) pair: a ticker and its day change, a sector and its share.
using NamedValue = std::pair<std::string, double>;

// True when a's value is greater than b's; the names play no part.
inline bool compare_named_values_desc(NamedValue const& a, NamedValue const& b)
{
    return a.second > b.second;
}

// Highest value first, stably, for any length: the order an insertion sort by
// compare_named_values_desc gives (a NaN pair stays where it is). One sort under its callers' names.
inline void stable_sort_named_values_desc(std::vector<NamedValue>& items)
{
    stable_sort_by_f64(items, [](NamedValue const& item) { return item.second; }, SortOrder::Descending);
}
inline void insertion_sort_named_values_desc(std::vector<NamedValue>& items) { stable_sort_named_values_desc(items); }
inline void driftsort_named_values_desc(std::vector<NamedValue>& items) { stable_sort_named_values_desc(items); }

// --- the orderings of the live scan ----------------------------------------------------------

// Scan rows of one fetch in the order of the fetch's ticker list.
inline void sort_rows_by_list_position(std::vector<ScanRow>& rows, std::span<const std::string> tickers)
{
    stable_sort_by_list_position(rows, tickers, [](const ScanRow& row) -> const std::string& { return row.ticker; });
}

// Oldest first by instant: in the autumn's repeated hour 01:30 EDT comes before 01:10 EST, and
// stamps of one instant keep their order. The one ordering of fetched bars, whatever the source.
inline void sort_bars_by_time(std::vector<Bar>& bars)
{
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.time.utc < b.time.utc; });
}

// Highest score first.
inline void sort_level_alerts_by_score(std::vector<LevelAlert>& alerts)
{
    stable_sort_by_i64(alerts, [](const LevelAlert& a) { return a.score; }, SortOrder::Descending);
}

// Highest quality score first.
inline void sort_key_levels_by_quality(std::vector<KeyLevelRecord>& records)
{
    stable_sort_by_i64(records, [](const KeyLevelRecord& r) { return r.quality_score; }, SortOrder::Descending);
}

// Highest readiness first.
inline void sort_readiness_by_score(std::vector<ReadinessAssessment>& records)
{
    stable_sort_by_i64(records, [](const ReadinessAssessment& r) { return r.readiness; }, SortOrder::Descending);
}

}
