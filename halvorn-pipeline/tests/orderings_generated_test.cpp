// Every order's two names against a plain insertion sort by the order's test, on generated lists
// of 2 to 60 items drawn from small pools of keys (many ties; unreadable keys; NaN for the float
// orders), and on lists of 20 and 21 equal keys, which must keep their input order.

#include <halvorn/pipeline/orderings.h>

#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace halvorn {
namespace {

// Checks each order's two library names, the insertion-sort one and the driftsort one, against
// plain_insertion_sort driven by a comparison written out in the test, on lists built from pool
// draws. over_generated_lists sets the list lengths and how pool indices are picked. Each TEST
// turns those picks into items and passes them to expect_insertion_order, which sorts three copies
// of the input and compares them by identity strings rather than by value. Because equal keys
// still carry distinct identities, any swap of tied items fails, so one check covers both order
// and stability. Where items are references into rows, the rows are also compared with a snapshot
// after sorting.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// a goes before b exactly when before(a, b): each item moves left past every item it beats.
template<class T, class Before>
void plain_insertion_sort(std::vector<T>& items, Before before)
{
    // Each pass shifts item i left while it strictly beats its left neighbour, so it stops at the
    // first item it does not beat and equal keys never cross. Example with before = a > b on 5a,
    // 7, 5b: 7 passes 5a, giving 7, 5a, 5b; then 5b does not beat 5a and stays, so the tie keeps
    // input order.
    for (std::size_t i = 1; i < items.size(); ++i) {
        // The item is copied out because the shifting below overwrites slot i before the item is
        // written back at slot j.
        T item = items[i];
        std::size_t j = i;
        // With NaN, both a > NaN and NaN > a are false, so a NaN neither moves left nor lets a
        // later item pass it; the library names must reproduce exactly that placement, not merely
        // some stable order.
        while (j > 0 && before(item, items[j - 1])) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

// Picks a pool index: any of them (many ties), or one fixed index (all keys equal).
using Pick = std::function<std::size_t(std::size_t pool_size)>;

// Both names of an order are wrapped to this one shape, so orders that also take a key, fallback
// or regime are bound into a lambda by the caller.
template<class T>
using Sort = std::function<void(std::vector<T>&)>;

// An item's identity: the address of what a reference refers to, or the label a value carries.
template<class T>
std::string identity(std::reference_wrapper<T const> ref)
{
    // For reference items the identity is the address of the referred element, so two rows with
    // equal contents still differ by where they sit in the backing vector.
    return std::to_string(reinterpret_cast<std::uintptr_t>(&ref.get()));
}
// Value items are told apart by a field that the tests fill with a unique label, such as the input
// index.
std::string identity(GroupTicker const& item) { return item.ticker; }
std::string identity(LevelCandidate const& item) { return item.label; }
std::string identity(NamedValue const& item) { return item.first; }
// first is converted so that every overload returns a std::string for identities to collect.
std::string identity(SectorShare const& item) { return std::string(item.first); }

template<class T>
std::vector<std::string> identities(std::vector<T> const& items)
{
    std::vector<std::string> out;
    for (auto const& item : items)
        out.push_back(identity(item));
    return out;
}

// all_equal marks lists whose keys all came from one pool entry; for those, the reference itself
// must return the input unchanged.
template<class T, class Before>
void expect_insertion_order(std::vector<T> const& input, Sort<T> const& insertion, Sort<T> const& drift, Before before, bool all_equal)
{
    auto expected = input;
    plain_insertion_sort(expected, before);
    // ASSERT_EQ returns from this function on failure, so a reference that moved tied items stops
    // the check before either library sort is compared against it.
    if (all_equal) {
        ASSERT_EQ(identities(expected), identities(input));
    }
    // Each name starts from its own fresh copy of the input, and its result must match the
    // reference item for item, by identity.
    for (Sort<T> const& sort : { insertion, drift }) {
        auto got = input;
        sort(got);
        EXPECT_EQ(identities(got), identities(expected));
    }
}

// Runs `check(rng, n, pick, all_equal)` over n = 2 ... 60 with many ties, and n = 20, 21 all equal.
void over_generated_lists(std::function<void(std::mt19937&, std::size_t, Pick const&, bool)> const& check)
{
    // The fixed seed makes every run draw the same lists, so a failing n and round reproduce
    // exactly.
    std::mt19937 rng(25);
    // Four rounds for each n from 2 to 60 give 236 tie-heavy lists.
    for (std::size_t n = 2; n <= 60; ++n)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("n = " + std::to_string(n));
            // This pick shares rng with check, so draws made inside check and draws made by pick
            // come from one interleaved sequence.
            check(rng, n, [&](std::size_t size) { return rng() % size; }, false);
        }
    // Six fixed indices for each of n = 20 and 21 give 12 lists; fixed % size wraps on pools
    // shorter than six, so fixed 3 on a pool of two picks index 1.
    for (std::size_t n : { 20u, 21u })
        for (std::size_t fixed = 0; fixed < 6; ++fixed) {
            SCOPED_TRACE("all equal, n = " + std::to_string(n));
            check(rng, n, [fixed](std::size_t size) { return fixed % size; }, true);
        }
}

std::vector<std::string> dumps(std::vector<Json> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.dump());
    return out;
}

// Rows holding `key` with values from `pool` ("" stands for a row without the key, "!" for a value
// that is not an object, "nan" for a NaN a direct caller built).
std::vector<Json> pool_rows(std::string const& key, std::vector<std::string> const& pool, std::size_t n, Pick const& pick)
{
    // pick is called once per row, so with a fixed pick all n rows hold the same entry; entries
    // other than the three markers are parsed as JSON, which makes "null" a null value and "\"2\""
    // a string.
    std::vector<Json> rows;
    for (std::size_t i = 0; i < n; ++i) {
        auto const& value = pool[pick(pool.size())];
        if (value == "!")
            rows.push_back(Json::array({ key }));
        else if (value.empty())
            rows.push_back(Json { { "other", 1 } });
        else if (value == "nan")
            rows.push_back(Json { { key, nan } });
        else
            rows.push_back(Json { { key, Json::parse(value) } });
    }
    return rows;
}

// The pool mixes one value written as integer and as float (1 and 1.0), signed zeros, null, a
// numeral in text, a boolean, a missing key, a non-object row, NaN and the largest 64-bit unsigned
// integer, so the orders meet every kind of value the key may hold.
const std::vector<std::string> score_pool { "0", "1", "1.0", "2", "-1", "-0.0", "0.0", "null", "\"2\"", "true", "", "!", "nan", "18446744073709551615" };

// The rows stay in their vector while JsonRef references to them are sorted; before is the
// reference comparison, applied to the rows themselves.
void check_row_order(std::string const& key, std::vector<std::string> const& pool, Sort<JsonRef> const& insertion, Sort<JsonRef> const& drift,
    std::function<bool(Json const&, Json const&)> const& before)
{
    over_generated_lists([&](std::mt19937&, std::size_t n, Pick const& pick, bool all_equal) {
        auto const rows = pool_rows(key, pool, n, pick);
        auto const rows_before = dumps(rows);
        // rows is const and never resized after this, so these references stay valid through both
        // sorts.
        std::vector<JsonRef> input(rows.begin(), rows.end());
        expect_insertion_order(input, insertion, drift, [&](JsonRef a, JsonRef b) { return before(a.get(), b.get()); }, all_equal);
        // Sorting works on references only, so every row's text must be as it was before.
        EXPECT_EQ(dumps(rows), rows_before);
    });
}

TEST(GeneratedOrders, ScoreRowsByEachKey)
{
    auto by = [](std::string key) {
        // row_f64 with default 0 makes the reference read any unreadable value as 0, and > puts
        // the highest score first.
        return [key](Json const& a, Json const& b) { return row_f64(a, key, 0) > row_f64(b, key, 0); };
    };
    check_row_order("tradeability_score", score_pool, insertion_sort_rows_by_tradeability, driftsort_rows_by_tradeability, by("tradeability_score"));
    check_row_order("orb_quality_score", score_pool, insertion_sort_rows_by_orb_quality, driftsort_rows_by_orb_quality, by("orb_quality_score"));
    check_row_order("leadership_score", score_pool, insertion_sort_rows_by_leadership, driftsort_rows_by_leadership, by("leadership_score"));
    // eod_pct has no named order of its own, so the key-taking pair is bound to it through
    // lambdas.
    check_row_order("eod_pct", score_pool, [](auto& rows) { insertion_sort_rows_by_score_key(rows, "eod_pct"); },
        [](auto& rows) { driftsort_rows_by_score_key(rows, "eod_pct"); }, by("eod_pct"));
    check_row_order("intra_score", score_pool, insertion_sort_rows_by_intra_score, driftsort_rows_by_intra_score, by("intra_score"));
}

TEST(GeneratedOrders, IntraDecisivenessAndAbsGap)
{
    // 50 and 50.0 both sit at distance 0, and so do unreadable rows, which the reference reads as
    // 50.
    const std::vector<std::string> intra { "20", "35", "50", "50.0", "65", "80", "null", "\"UNSCORED\"", "", "!", "nan" };
    // Distance from 50 on either side: 20 and 80 are both 30 away and tie, so they keep input
    // order; 35 and 65 tie at 15.
    check_row_order("intra_score", intra, insertion_sort_rows_by_intra_decisiveness, driftsort_rows_by_intra_decisiveness,
        [](Json const& a, Json const& b) { return std::fabs(row_f64(a, "intra_score", 50) - 50) > std::fabs(row_f64(b, "intra_score", 50) - 50); });
    // 1.2 and -1.2 tie by size, as do 2 and 2.0, and 0 and -0.0.
    const std::vector<std::string> gaps { "1.2", "-1.2", "2", "2.0", "-0.6", "0", "-0.0", "null", "\"2.5\"", "", "!", "nan" };
    // row_opt_f64 gives no value for a missing or unreadable key, and value_or turns that into 0.
    check_row_order("gap_pct", gaps, insertion_sort_rows_by_abs_gap, driftsort_rows_by_abs_gap, [](Json const& a, Json const& b) {
        return std::fabs(row_opt_f64(a, "gap_pct").value_or(0)) > std::fabs(row_opt_f64(b, "gap_pct").value_or(0));
    });
}

TEST(GeneratedOrders, EventsByTime)
{
    // The times differ in hour digits, surrounding spaces, non-time text, JSON type and presence,
    // so equal clock times written in different ways meet in one list.
    const std::vector<std::string> times { "\"08:30\"", "\"8:30\"", "\"10:00\"", "\" 9:05\"", "\"09:05 \"", "\"TBD\"", "\"23:59\"", "null", "930", "", "!" };
    // event_time_key is given the fallback, so with 0, 9:00 and 23:59 the rows that take it land
    // first, among the morning times, or last; each fallback is checked on its own.
    for (std::int32_t fallback : { clock_seconds(23, 59), 0, clock_seconds(9, 0) }) {
        check_row_order("time_et", times, [fallback](auto& e) { insertion_sort_events_by_time(e, fallback); },
            [fallback](auto& e) { driftsort_events_by_time(e, fallback); },
            [fallback](Json const& a, Json const& b) { return event_time_key(a, fallback) < event_time_key(b, fallback); });
    }
}

TEST(GeneratedOrders, SectorRowsByTickerScore)
{
    const char* tickers[] { "XLK", "XLP", "XLF", "SMH", "XLB" };
    const char* biases[] { "BULLISH", "NEUTRAL", "BEARISH", "bullish" };
    const double gaps[] { -1, 0, 1 };
    // The regime goes to both the scorer and the sorts, so the order must match for each regime
    // separately.
    for (std::string regime : { "Unknown", "Broad Risk-Off", "Broad Risk-On" }) {
        over_generated_lists([&](std::mt19937&, std::size_t n, Pick const& pick, bool all_equal) {
            std::vector<Json> rows;
            // shape is drawn for every list but used only when all_equal, where every row takes it
            // and the rows come out identical.
            std::size_t const shape = pick(60);
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t const s = all_equal ? shape : pick(60);
                // Each s from 0 to 59 is one of 60 row shapes: ticker s % 5, bias s / 5 % 4, gap s
                // / 20 % 3. Example: s = 47 gives tickers[2] XLF, biases[1] NEUTRAL and gaps[2],
                // which is 1.
                rows.push_back(Json { { "ticker", tickers[s % 5] }, { "bias", biases[s / 5 % 4] }, { "gap_pct", gaps[s / 20 % 3] } });
            }
            auto const rows_before = dumps(rows);
            // Scores are computed once per row up front, so the reference comparison is only a
            // lookup into this vector.
            std::vector<double> scores;
            for (auto const& row : rows)
                scores.push_back(sector_candidate_score(row, regime));
            // A reference's index is its distance from rows.data(), which holds because every
            // JsonRef here points into rows.
            auto score = [&](JsonRef row) { return scores[static_cast<std::size_t>(&row.get() - rows.data())]; };
            std::vector<JsonRef> input(rows.begin(), rows.end());
            expect_insertion_order(input, Sort<JsonRef>([&](auto& r) { insertion_sort_rows_by_ticker_score(r, regime); }),
                Sort<JsonRef>([&](auto& r) { driftsort_rows_by_ticker_score(r, regime); }),
                [&](JsonRef a, JsonRef b) { return score(a) > score(b); }, all_equal);
            EXPECT_EQ(dumps(rows), rows_before);
        });
    }
}

TEST(GeneratedOrders, TickerPairs)
{
    // Names include lower case and a leading space, which do not match the reference entries byte
    // for byte.
    const char* names[] { "AMD", "NVDA", "TSLA", "nvda", "XYZ", " AMD" };
    // The references include an empty list and one that lists AMD twice.
    const std::vector<std::vector<std::string>> references { {}, { "NVDA", "AMD", "TSLA" }, { "AMD", "NVDA", "AMD" }, { "TSLA" } };
    const std::vector<std::string> leadership { "55", "72", "55.0", "null", "", "\"99\"", "nan", "-0.0" };
    const std::vector<std::string> risks { "4", "9", "6.0", "-1", "\"8\"", "null", "", "9223372036854775808" };
    over_generated_lists([&](std::mt19937& rng, std::size_t n, Pick const& pick, bool all_equal) {
        std::vector<TickerRow> pairs;
        // One name is drawn up front and used for every pair when all_equal.
        std::size_t const name = pick(6);
        auto const rows = pool_rows("leadership_score", leadership, n, pick);
        auto const results = pool_rows("risk_score", risks, n, pick);
        for (std::size_t i = 0; i < n; ++i)
            pairs.emplace_back(names[all_equal ? name : pick(6)], rows[i]);
        auto const pairs_before = pairs;
        std::vector<TickerRowRef> input(pairs.begin(), pairs.end());

        // The reference list comes from rng directly, not from pick, so all-equal lists still vary
        // in which reference they are sorted against.
        auto const& reference = references[rng() % references.size()];
        // A ticker's key is the index of its first equal entry; unlisted tickers get the largest
        // size_t and so go after every listed one.
        auto position = [&](TickerRowRef pair) {
            auto found = std::find(reference.begin(), reference.end(), pair.get().first);
            return found == reference.end() ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(found - reference.begin());
        };
        expect_insertion_order(input, Sort<TickerRowRef>([&](auto& p) { insertion_sort_by_list_position(p, reference); }),
            Sort<TickerRowRef>([&](auto& p) { driftsort_by_list_position(p, reference); }),
            [&](TickerRowRef a, TickerRowRef b) { return position(a) < position(b); }, all_equal && !reference.empty());
        // Leadership is read from each pair's row, with unreadable values as 0, highest first.
        expect_insertion_order(input, Sort<TickerRowRef>(insertion_sort_pairs_by_leadership), Sort<TickerRowRef>(driftsort_pairs_by_leadership),
            [](TickerRowRef a, TickerRowRef b) { return row_f64(a.get().second, "leadership_score", 0) > row_f64(b.get().second, "leadership_score", 0); },
            all_equal);

        // Pairs were sorted only through references, so every name and row must be unchanged in
        // place.
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(pairs[i].first, pairs_before[i].first);
            EXPECT_EQ(pairs[i].second.dump(), pairs_before[i].second.dump());
        }

        std::vector<TickerRow> entries;
        // Entry names are unique labels T0, T1 and so on; only the risk rows decide the order.
        for (std::size_t i = 0; i < n; ++i)
            entries.emplace_back("T" + std::to_string(i), results[i]);
        auto const entries_before = entries;
        std::vector<TickerRowRef> entry_refs(entries.begin(), entries.end());
        // Highest risk_score_sort_key first, with equal keys in input order.
        expect_insertion_order(entry_refs, Sort<TickerRowRef>(insertion_sort_alerts_by_risk_score), Sort<TickerRowRef>(driftsort_alerts_by_risk_score),
            [](TickerRowRef a, TickerRowRef b) { return risk_score_sort_key(a.get().second) > risk_score_sort_key(b.get().second); }, all_equal);
        EXPECT_EQ(entries.size(), entries_before.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].second.dump(), entries_before[i].second.dump());
    });
}

TEST(GeneratedOrders, ValuesAndEntries)
{
    // 2 and 2.0 are the same double, 0.0 and -0.0 compare equal, and NaN compares false both ways.
    const double prices[] { 1, 2, 2.0, 0.0, -0.0, -1, nan };
    // The extremes of std::int64_t sit in the pool next to small values, so the score comparison
    // must order the full range.
    const std::int64_t scores[] { 3, 0, -1, 2, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max() };
    over_generated_lists([&](std::mt19937&, std::size_t n, Pick const& pick, bool all_equal) {
        std::vector<LevelCandidate> levels;
        std::vector<NamedValue> named;
        std::vector<std::string> sector_names;
        std::vector<GroupTicker> group;
        std::vector<AlignmentEntry> entries;
        std::vector<double> drawn;
        for (std::size_t i = 0; i < n; ++i) {
            // One drawn price feeds the levels, named values, sector shares and alignment entries;
            // group scores get their own draw.
            double const price = prices[pick(7)];
            drawn.push_back(price);
            // Labels and names are the input index, which gives each item an identity apart from
            // its key.
            levels.push_back({ price, std::to_string(i) });
            named.emplace_back(std::to_string(i), price);
            sector_names.push_back("S" + std::to_string(i));
            group.push_back({ std::to_string(i), scores[pick(6)] });
            entries.push_back({ .ticker = std::to_string(i), .leadership_score = price });
        }
        // Shares pair the S-names with the same drawn prices as named.
        std::vector<SectorShare> shares;
        for (std::size_t i = 0; i < n; ++i)
            shares.emplace_back(sector_names[i], named[i].second);

        expect_insertion_order(levels, Sort<LevelCandidate>(insertion_sort_levels_by_price_desc), Sort<LevelCandidate>(driftsort_levels_by_price_desc),
            [](LevelCandidate const& a, LevelCandidate const& b) { return a.price > b.price; }, all_equal);
        expect_insertion_order(named, Sort<NamedValue>(insertion_sort_named_values_desc), Sort<NamedValue>(driftsort_named_values_desc),
            [](NamedValue const& a, NamedValue const& b) { return a.second > b.second; }, all_equal);
        expect_insertion_order(shares, Sort<SectorShare>(driftsort_sectors_by_pct), Sort<SectorShare>(driftsort_sectors_by_pct),
            [](SectorShare const& a, SectorShare const& b) { return a.second > b.second; }, all_equal);
        expect_insertion_order(group, Sort<GroupTicker>(insertion_sort_group_tickers_by_score), Sort<GroupTicker>(driftsort_group_tickers_by_score),
            [](GroupTicker const& a, GroupTicker const& b) { return a.score > b.score; }, all_equal);
        // Alignment entries are sorted by reference, so the entries vector itself must come out
        // unchanged.
        std::vector<AlignmentEntryRef> entry_refs(entries.begin(), entries.end());
        expect_insertion_order(entry_refs, Sort<AlignmentEntryRef>(insertion_sort_alignment_entries), Sort<AlignmentEntryRef>(driftsort_alignment_entries),
            [](AlignmentEntryRef a, AlignmentEntryRef b) { return a.get().leadership_score > b.get().leadership_score; }, all_equal);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(entries[i].ticker, std::to_string(i));
            // Bit patterns are compared so that -0.0 against 0.0 and NaN against NaN are checked
            // exactly, which == on doubles cannot do.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(entries[i].leadership_score), std::bit_cast<std::uint64_t>(drawn[i]));
        }
    });
}

TEST(GeneratedOrders, TickersByAlignmentThenScore)
{
    // D's alignment is a float, E's is text and H is not an object; Z and a are absent.
    Json const alignment = Json::parse(R"({"A": {"alignment": 3}, "B": {"alignment": 2}, "C": {"alignment": 2}, "D": {"alignment": 3.0},
        "E": {"alignment": "2"}, "F": {"alignment": 1}, "G": {"alignment": -1}, "H": 2})");
    // E, H, Z and a have no score entry.
    Json const scores = Json::parse(R"({"A": {"ticker_score": 40}, "B": {"ticker_score": 90}, "C": {"ticker_score": 90}, "D": {"ticker_score": 5},
        "F": {"ticker_score": -5}, "G": {"ticker_score": 1.5}})");
    std::vector<std::string> const names { "A", "B", "C", "D", "E", "F", "G", "H", "Z", "a" };
    over_generated_lists([&](std::mt19937&, std::size_t n, Pick const& pick, bool all_equal) {
        std::vector<std::string_view> tickers;
        for (std::size_t i = 0; i < n; ++i)
            tickers.push_back(names[pick(names.size())]);
        // Repeated names are indistinguishable as views, so tag each with its input index.
        std::vector<std::pair<std::string_view, std::size_t>> tagged;
        for (std::size_t i = 0; i < n; ++i)
            tagged.emplace_back(tickers[i], i);
        // The reference uses the library's own compare_by_alignment_then_score on the names, so
        // the sorts are checked against that comparison rather than a rewritten one.
        plain_insertion_sort(tagged, [&](auto const& a, auto const& b) { return compare_by_alignment_then_score(alignment, scores, a.first, b.first); });
        std::vector<std::string_view> expected;
        for (auto const& [ticker, index] : tagged)
            expected.push_back(ticker);
        // When every name is the same, the reference must leave the list as it was.
        if (all_equal) {
            EXPECT_EQ(expected, tickers);
        }
        // Both names take the tickers together with the alignment and score maps.
        for (auto sort : { insertion_sort_tickers_by_alignment, driftsort_tickers_by_alignment }) {
            auto got = tickers;
            sort(got, alignment, scores);
            EXPECT_EQ(got, expected);
        }
    });
}

}
}
