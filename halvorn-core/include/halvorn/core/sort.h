#pragma once

// The one stable sort for orderings on float keys. A key that is NaN never counts as greater or
// smaller, so it stays where it is and nothing moves past it: the order is the one an insertion
// sort gives, in O(n log n) and without handing std::stable_sort a comparator that is not a strict
// weak ordering (undefined behaviour).

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <iterator>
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

}
