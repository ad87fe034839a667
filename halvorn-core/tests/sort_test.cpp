/*
 * Checks the stable sorting helpers: the float-key and partial-order sorts, the orderings for
 * alerts, key-level records, scan rows and bars, and the named-value sorts. Each item carries its
 * input position as an id, so the result order shows whether stability held. Randomized cases
 * compare against insertion_order, a plain insertion sort. In that sort a NaN key never moves and
 * nothing moves past it, so a NaN splits the input into runs that are sorted separately. Fixed
 * seeds keep every randomized round reproducible.
 */
#include <halvorn/core/sort.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace halvorn;

// A key paired with its input position; tests compare id sequences, so equal keys reveal whether
// their original order survived the sort.
struct Item {
    double key;
    int id;
};

// Every comparison with this value is false, so it is never strictly less or greater than a
// neighbour.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The reference order: an insertion sort that moves an item left only past strictly greater (or,
// descending, strictly smaller) keys.
std::vector<int> insertion_order(std::vector<Item> items, SortOrder order)
{
    // The test is strict, so an item stops at the first equal key, which keeps ties in input
    // order. With a NaN on either side both comparisons are false, so the inner loop breaks and
    // the NaN acts as a fixed wall.
    for (std::size_t i = 1; i < items.size(); ++i) {
        for (std::size_t j = i; j > 0; --j) {
            bool before = order == SortOrder::Ascending ? items[j].key < items[j - 1].key : items[j].key > items[j - 1].key;
            if (!before)
                break;
            std::swap(items[j], items[j - 1]);
        }
    }
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// Reads the result order back as input positions.
std::vector<int> ids_of(const std::vector<Item>& items)
{
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

TEST(StableSortByF64, StableAndNaNStaysPut)
{
    // Keys 3 and 1 sort before the NaN at position 2, and keys 0, 2, 2 sort after it, giving 1,0 |
    // 2 | 4,3,5. Ids 3 and 5 share key 2 and keep their order.
    std::vector<Item> items{{3, 0}, {1, 1}, {not_a_number, 2}, {2, 3}, {0, 4}, {2, 5}};
    stable_sort_by_f64(items, [](const Item& i) { return i.key; }, SortOrder::Ascending);
    EXPECT_EQ(ids_of(items), (std::vector<int>{1, 0, 2, 4, 3, 5}));

    // Descending, the two 3s (ids 1, 3) and the two 1s (ids 0, 2) keep input order, and the
    // trailing NaN stays last.
    std::vector<Item> desc{{1, 0}, {3, 1}, {1, 2}, {3, 3}, {not_a_number, 4}};
    stable_sort_by_f64(desc, [](const Item& i) { return i.key; }, SortOrder::Descending);
    EXPECT_EQ(ids_of(desc), (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST(StableSortByF64, MatchesInsertionSortOnRandomListsWithNaN)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(0, 9);
    for (int round = 0; round < 200; ++round) {
        std::vector<Item> items;
        // Sizes cycle through 0 to 39, so empty and single-element inputs are covered too.
        int n = round % 40;
        for (int i = 0; i < n; ++i) {
            int v = value(rng);
            // About one draw in ten is NaN. -0.0 and 0.0 compare equal, so signed zeros must keep
            // their input order like any other tie. The remaining draws fold into 0 to 4 to create
            // many ties.
            items.push_back({v == 0 ? not_a_number : (v == 1 ? -0.0 : v == 2 ? 0.0 : static_cast<double>(v % 5)), i});
        }
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            auto sorted = items;
            stable_sort_by_f64(sorted, [](const Item& i) { return i.key; }, order);
            EXPECT_EQ(ids_of(sorted), insertion_order(items, order));
        }
    }
}

TEST(StableSortPartial, MultiKeyStableAndSafeWithNaN)
{
    struct Row {
        std::string name;
        double score;
    };
    // Only checks that the result is a permutation of the input; a NaN score makes the comparator
    // return unordered, and no particular order is asserted.
    std::vector<Row> rows{{"b", 2}, {"a", 2}, {"c", not_a_number}, {"d", 5}, {"e", 2}};
    stable_sort_partial(rows, [](const Row& x, const Row& y) -> std::partial_ordering {
        // score high first, then name
        auto by_score = compare_f64(y.score, x.score);
        if (by_score != std::partial_ordering::equivalent)
            return by_score;
        return x.name <=> y.name;
    });
    std::string order;
    for (const auto& r : rows)
        order += r.name;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "abcde"); // a NaN score leaves an unspecified but complete order

    std::vector<Row> no_nan{{"b", 2}, {"a", 2}, {"d", 5}, {"e", 1}, {"c", 2}};
    // Sorts by score descending only: d (5) comes first, then b, a and c in input order since they
    // tie at 2, then e (1).
    stable_sort_partial(no_nan, [](const Row& x, const Row& y) { return compare_f64(y.score, x.score); });
    order.clear();
    for (const auto& r : no_nan)
        order += r.name;
    EXPECT_EQ(order, "dbace");

    // An inconsistent comparator is harmless.
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i)
        v[i] = i;
    // A comparator that calls every pair less must still leave each of the 100 values exactly
    // once, which sorting the result and checking 0 to 99 confirms.
    stable_sort_partial(v, [](int, int) { return std::partial_ordering::less; });
    std::sort(v.begin(), v.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(v[i], i);
}

TEST(ScanOrderings, IntegerScoresDescendTiesKeepInputOrder)
{
    std::vector<LevelAlert> alerts;
    // B and C tie at 75 and stay in input order ahead of A (40) and D (10).
    for (auto [ticker, score] : std::vector<std::pair<const char*, std::int64_t>> { { "A", 40 }, { "B", 75 }, { "C", 75 }, { "D", 10 } })
        alerts.push_back(LevelAlert { .ticker = ticker, .score = score });
    sort_level_alerts_by_score(alerts);
    std::string order;
    for (const auto& a : alerts)
        order += a.ticker;
    EXPECT_EQ(order, "BCAD");

    // x and z tie at 50, so y (96) leads and x stays ahead of z.
    std::vector<KeyLevelRecord> records(3);
    records[0].ticker = "x", records[0].quality_score = 50;
    records[1].ticker = "y", records[1].quality_score = 96;
    records[2].ticker = "z", records[2].quality_score = 50;
    sort_key_levels_by_quality(records);
    EXPECT_EQ(records[0].ticker + records[1].ticker + records[2].ticker, "yxz");
}

TEST(ScanOrderings, RowsFollowTheTickerListUnknownLast)
{
    std::vector<ScanRow> rows;
    for (const char* t : { "ZZZ", "SPY", "QQQ", "SPY", "IWM" })
        rows.push_back(ScanRow { .ticker = t });
    rows[1].current = 1.0; // marks the first SPY
    const std::vector<std::string> list { "QQQ", "SPY", "IWM" };
    // Rows sort by each ticker's index in the list, and the unlisted ZZZ goes last. The two SPY
    // rows keep their order, which the marked first SPY landing at index 1 confirms.
    sort_rows_by_list_position(rows, list);
    std::vector<std::string> order;
    for (const auto& r : rows)
        order.push_back(r.ticker);
    EXPECT_EQ(order, (std::vector<std::string> { "QQQ", "SPY", "SPY", "IWM", "ZZZ" }));
    EXPECT_TRUE(rows[1].current.has_value());
}

TEST(ScanOrderings, BarsOldestFirstByInstant)
{
    using namespace date::literals;
    const Date day = 2025_y / date::March / 10;
    auto bar = [&](int minute, double close) { return Bar { .time = *ny_from_local(day, 9, minute), .close = close }; };
    // Minutes 32, 31, 31 and 30 carry closes 1 to 4. The two 9:31 bars tie and keep their order,
    // giving closes 4, 2, 3, 1.
    std::vector<Bar> bars { bar(32, 1), bar(31, 2), bar(31, 3), bar(30, 4) };
    sort_bars_by_time(bars);
    std::vector<double> closes;
    for (const auto& b : bars)
        closes.push_back(b.close);
    EXPECT_EQ(closes, (std::vector<double> { 4, 2, 3, 1 }));

    // The autumn's repeated hour: 01:10 EST is 06:10 UTC, 01:30 EDT is 05:30 UTC.
    auto at = [](std::int64_t unix_seconds, double close) { return Bar { .time = ny_from_unix_seconds(unix_seconds), .close = close }; };
    const std::int64_t edt_0130 = 1762061400; // 2025-11-02T05:30:00Z
    const std::int64_t est_0110 = 1762063800; // 2025-11-02T06:10:00Z
    // Wall-clock order would put 01:10 first, but 01:30 EDT is the earlier instant, so sorting by
    // instant must swap the pair.
    std::vector<Bar> autumn { at(est_0110, 1), at(edt_0130, 2) };
    // These asserts confirm that each bar resolved to the intended offset, five hours behind UTC
    // for EST and four for EDT, before the sort is checked.
    ASSERT_EQ(autumn[0].time.format("%H:%M"), "01:10");
    ASSERT_EQ(autumn[0].time.offset_seconds, -18000);
    ASSERT_EQ(autumn[1].time.format("%H:%M"), "01:30");
    ASSERT_EQ(autumn[1].time.offset_seconds, -14400);
    sort_bars_by_time(autumn);
    EXPECT_EQ(autumn[0].close, 2);
    EXPECT_EQ(autumn[1].close, 1);
}

TEST(NamedValues, HighestFirstTiesAndNaNKeepTheirPlace)
{
    // The NaN at XLV splits the list. XLK, XLE and XLF sort to XLE, XLK, XLF with the 0.4 tie
    // kept, XLV stays fourth, and XLU, XLI are already descending.
    std::vector<NamedValue> values { { "XLK", 0.4 }, { "XLE", 1.2 }, { "XLF", 0.4 }, { "XLV", not_a_number }, { "XLU", 2.0 }, { "XLI", -0.3 } };
    insertion_sort_named_values_desc(values);
    std::vector<std::string> names;
    for (auto const& [name, value] : values)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string> { "XLE", "XLK", "XLF", "XLV", "XLU", "XLI" }));
    // The comparator is strict: equal values return false, so it acts as greater-than.
    EXPECT_TRUE(compare_named_values_desc({ "a", 2 }, { "b", 1 }));
    EXPECT_FALSE(compare_named_values_desc({ "a", 1 }, { "b", 1 }));

    // Ids are stored as the names, so parsing them back recovers input positions. Keys 0 to 4 give
    // many ties, and the result must match the stable descending reference.
    std::mt19937 rng(11);
    for (int n = 0; n < 40; ++n) {
        std::vector<Item> items;
        std::vector<NamedValue> pairs;
        for (int i = 0; i < n; ++i) {
            double key = static_cast<double>(rng() % 5);
            items.push_back({ key, i });
            pairs.push_back({ std::to_string(i), key });
        }
        driftsort_named_values_desc(pairs);
        std::vector<int> got;
        for (auto const& pair : pairs)
            got.push_back(std::stoi(pair.first));
        EXPECT_EQ(got, insertion_order(items, SortOrder::Descending));
    }
}

}
