/*
 * Pins each order to hand-written cases with exact expected outputs, running the insertion-sort
 * name and the driftsort name on the same input. Rows are parsed once into a vector that stays in
 * place, and references to them are sorted. positions turns each sorted reference back into its
 * index in that vector, so rows with equal keys are told apart and a swap of ties fails. After
 * sorting, the backing rows or pairs are compared with a copy to show that the sorts wrote only to
 * the reference list. Some tests also call key readers such as event_time_key, risk_score_sort_key
 * and group_ticker_pairs directly, to pin how unreadable values read.
 */
#include <halvorn/pipeline/orderings.h>

#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace halvorn {
namespace {

// Rows from JSON texts, kept in place while references to them are sorted.
std::vector<Json> parse_rows(std::vector<std::string> const& texts)
{
    std::vector<Json> rows;
    for (auto const& text : texts)
        rows.push_back(Json::parse(text));
    return rows;
}

std::vector<JsonRef> refs(std::vector<Json> const& rows)
{
    // The references point into rows, which must not be resized or destroyed while they are in
    // use.
    return { rows.begin(), rows.end() };
}

template<class T>
std::vector<std::reference_wrapper<T const>> refs_of(std::vector<T> const& items)
{
    return { items.begin(), items.end() };
}

// Where each sorted reference points in the backing list.
template<class T>
std::vector<int> positions(std::vector<std::reference_wrapper<T const>> const& sorted, std::vector<T> const& items)
{
    // Each index is the pointer distance from items.data(), so every sorted reference must point
    // into items.
    std::vector<int> out;
    for (auto const& ref : sorted)
        out.push_back(static_cast<int>(&ref.get() - items.data()));
    return out;
}

using RowSort = std::function<void(std::vector<JsonRef>&)>;

struct RowCase {
    const char* what;
    std::vector<std::string> rows;
    std::vector<int> order; // input positions in sorted order
};

// Sorts each case's rows with both names and checks the order and that no row changed.
void expect_row_orders(RowSort insertion, RowSort drift, std::vector<RowCase> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const rows = parse_rows(c.rows);
        // rows is const, so this copy is compared at the end to show that neither sort changed a
        // row through its references.
        auto const before = rows;
        for (RowSort const& sort : { insertion, drift }) {
            // Each name starts from references in input order.
            auto sorted = refs(rows);
            sort(sorted);
            EXPECT_EQ(positions(sorted, rows), c.order);
        }
        EXPECT_EQ(rows, before);
    }
}

// --- events and the pre-market run -----------------------------------------------------------

TEST(EventsByTime, EarliestFirstMissingLastFallbackForUnreadable)
{
    // In these cases missing and unreadable times both read 23:59, so they tie with a real 23:59
    // and keep input order.
    constexpr auto fallback = clock_seconds(23, 59);
    // First case: 08:30 (1) and 8:30 (3) read alike and tie, so they keep input order, then come
    // 10:00 (0) and 13:00 (4), and the row without a time (2) is last. Third case: "\t9: 04" reads
    // 9:04 and " 9:05" reads 9:05, while "09:05 " does not read and goes last at 23:59.
    expect_row_orders([](std::vector<JsonRef>& events) { insertion_sort_events_by_time(events, fallback); },
        [](std::vector<JsonRef>& events) { driftsort_events_by_time(events, fallback); },
        {
            { "one or two hour digits read alike; no time goes last",
                { R"({"time_et": "10:00"})", R"({"time_et": "08:30"})", R"({})", R"({"time_et": "8:30"})", R"({"time_et": "13:00"})" },
                { 1, 3, 0, 4, 2 } },
            { "unreadable and non-text times sort after 23:58, in input order with 23:59",
                { R"({"time_et": "09:30:00"})", R"({"time_et": "TBD"})", R"({"time_et": "23:59"})", R"({"time_et": null})",
                    R"({"time_et": 930})", R"({"time_et": "23:58"})", R"({"time_et": ["09:30"]})", R"("09:30")" },
                { 5, 0, 1, 2, 3, 4, 6, 7 } },
            { "white space before a number is skipped, after the minutes it is not",
                { R"({"time_et": "09:05 "})", R"({"time_et": "09:06"})", R"({"time_et": " 9:05"})", R"({"time_et": "\t9: 04"})" },
                { 3, 2, 1, 0 } },
            { "24:00, the empty text and a time with a zone do not read",
                { R"({"time_et": "24:00"})", R"({"time_et": ""})", R"({"time_et": "08:30 ET"})", R"({"time_et": "00:00"})" },
                { 3, 0, 1, 2 } },
            { "the key name is exact", { R"({"Time_ET": "08:00"})", R"({"time_et": "12:00"})" }, { 1, 0 } },
        });
}

TEST(EventsByTime, UnreadableTextTakesTheCallersFallbackMissingTakes2359)
{
    auto const rows = parse_rows({ R"({})", R"({"time_et": "TBD"})", R"({"time_et": "07:00"})", R"({"time_et": 7})" });
    // A missing key reads 23:59 whatever fallback is passed, and so does the number 7 below; only
    // unreadable text takes the fallback.
    EXPECT_EQ(event_time_key(rows[0], 0), clock_seconds(23, 59));
    EXPECT_EQ(event_time_key(rows[1], 0), 0);
    EXPECT_EQ(event_time_key(rows[1], clock_seconds(23, 59)), clock_seconds(23, 59));
    EXPECT_EQ(event_time_key(rows[3], 0), clock_seconds(23, 59));
    auto sorted = refs(rows);
    insertion_sort_events_by_time(sorted, clock_seconds(6, 0));
    // With fallback 6:00 the keys are 23:59, 6:00, 7:00 and 23:59, so TBD comes first, then 07:00,
    // then the two 23:59 rows in input order.
    EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 1, 2, 0, 3 }));
}

TEST(SectorRowsByTickerScore, HighestScoreFirstEqualScoresKeepFetchOrder)
{
    auto const rows = parse_rows({
        R"({"ticker": "XLB", "bias": "bullish"})",          // lower case: no bias points, 0
        R"({"ticker": "XLI", "bias": "NEUTRAL"})",          // 10
        R"(["XLE", "BULLISH"])",                            // not an object: 0
        R"({"ticker": "XLF", "bias": "BULLISH", "gap_pct": 1})", // 45
        R"({"ticker": "XLU", "bias": "NEUTRAL"})",          // 10, after XLI
        R"({"ticker": "XLRE", "gap_pct": -1})",             // -20
    });
    auto const before = rows;
    // Using the scores in the comments above: 45 (3), then the two 10s in input order (1, 4), then
    // the two 0s (0, 2), then -20 (5).
    for (auto sort : { insertion_sort_rows_by_ticker_score, driftsort_rows_by_ticker_score }) {
        auto sorted = refs(rows);
        sort(sorted, "Unknown");
        EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 3, 1, 4, 0, 2, 5 }));
    }
    EXPECT_EQ(rows, before);
}

TEST(SectorRowsByTickerScore, BroadRiskOffMovesRowsByTheWindUnknownDoesNot)
{
    auto const rows = parse_rows({
        R"({"ticker": "XLK", "bias": "BULLISH"})",               // 30; under risk-off 15
        R"({"ticker": "XLF", "bias": "NEUTRAL", "vs_pdh": 0.5})", // 20 either way
        R"({"ticker": "XLP", "bias": "NEUTRAL"})",               // 10; under risk-off 25
    });
    // Under Unknown the scores are 30, 20, 10 and the input order stands; under Broad Risk-Off
    // they become 15, 20, 25 and the order reverses.
    for (auto sort : { insertion_sort_rows_by_ticker_score, driftsort_rows_by_ticker_score }) {
        auto unknown = refs(rows);
        sort(unknown, "Unknown");
        EXPECT_EQ(positions(unknown, rows), (std::vector<int> { 0, 1, 2 }));
        auto risk_off = refs(rows);
        sort(risk_off, "Broad Risk-Off");
        EXPECT_EQ(positions(risk_off, rows), (std::vector<int> { 2, 1, 0 }));
    }
}

TEST(GroupTickersByScore, PairsFromTheGroupListHighestSignedScoreFirst)
{
    Json const tickers = Json::parse(R"([
        ["NVDA", 3], ["AMD", 2.0], ["SMH", -1], ["SOXX"], "bad", [], ["X", 18446744073709551615],
        ["Y", "5"], ["Z", 9223372036854775807], [5, 1], ["META", 3], ["AAPL", -9223372036854775808]
    ])");
    // Each element yields one pair, 12 here. Names that are missing or not text read empty. Scores
    // that are missing, float, text or outside std::int64_t read 0, while the int64 extremes are
    // kept.
    auto const pairs = group_ticker_pairs(tickers);
    std::vector<GroupTicker> const expected_pairs {
        { "NVDA", 3 }, { "AMD", 0 }, { "SMH", -1 }, { "SOXX", 0 }, { "", 0 }, { "", 0 }, { "X", 0 },
        { "Y", 0 }, { "Z", std::numeric_limits<std::int64_t>::max() }, { "", 1 }, { "META", 3 },
        { "AAPL", std::numeric_limits<std::int64_t>::min() },
    };
    EXPECT_EQ(pairs, expected_pairs);
    // An object instead of an array yields no pairs.
    EXPECT_TRUE(group_ticker_pairs(Json::parse(R"({"NVDA": 3})")).empty());

    for (auto sort : { insertion_sort_group_tickers_by_score, driftsort_group_tickers_by_score }) {
        // GroupTicker is sorted by value, so each name sorts its own copy.
        auto sorted = pairs;
        sort(sorted);
        // Highest signed score first: Z at int64 max; NVDA before META at 3, by input order; the
        // 1; the six zeros in input order; SMH at -1; AAPL at int64 min.
        std::vector<GroupTicker> const expected {
            { "Z", std::numeric_limits<std::int64_t>::max() }, { "NVDA", 3 }, { "META", 3 }, { "", 1 },
            { "AMD", 0 }, { "SOXX", 0 }, { "", 0 }, { "", 0 }, { "X", 0 }, { "Y", 0 }, { "SMH", -1 },
            { "AAPL", std::numeric_limits<std::int64_t>::min() },
        };
        EXPECT_EQ(sorted, expected);
    }
}

// --- score rows ------------------------------------------------------------------------------

TEST(ScoreRows, HighestFirstUnreadableReadsZeroTiesKeepInputOrder)
{
    struct Order {
        const char* key;
        // other_case is the same key in different letter case, which must read as missing.
        const char* other_case;
        RowSort insertion;
        RowSort drift;
    };
    const Order orders[] = {
        { "tradeability_score", "Tradeability_Score", insertion_sort_rows_by_tradeability, driftsort_rows_by_tradeability },
        { "orb_quality_score", "ORB_quality_score", insertion_sort_rows_by_orb_quality, driftsort_rows_by_orb_quality },
        { "leadership_score", "leadership_SCORE", insertion_sort_rows_by_leadership, driftsort_rows_by_leadership },
    };
    for (auto const& order : orders) {
        SCOPED_TRACE(order.key);
        std::string const k = order.key;
        // Builds a one-key row around the raw JSON value text.
        auto row = [&](std::string const& value) { return "{\"" + k + "\": " + value + "}"; };
        // Second case: 5 (5) is highest; missing, null, "80", true, 0 and -0.0 all read 0 and keep
        // input order (1, 2, 3, 4, 6, 7); -1 (0) is last. Last case: the largest 64-bit unsigned
        // integer reads as a large positive number, above 1.
        expect_row_orders(order.insertion, order.drift,
            {
                { "integer and float of one value tie", { row("40"), row("75"), row("90"), row("75.0") }, { 2, 1, 3, 0 } },
                { "missing, null, numeral text and true read 0",
                    { row("-1"), R"({})", row("null"), row("\"80\""), row("true"), row("5"), row("0"), row("-0.0") },
                    { 5, 1, 2, 3, 4, 6, 7, 0 } },
                { "non-object rows and a key in other letter case read 0",
                    { R"([1, 2])", "{\"" + std::string(order.other_case) + "\": 99}", row("0.5"), R"("90")" },
                    { 2, 0, 1, 3 } },
                { "unsigned integers", { row("1"), row("18446744073709551615"), row("-2") }, { 1, 0, 2 } },
            });
    }

    // Each order reads its own field only.
    auto const rows = parse_rows({
        R"({"tradeability_score": 10, "orb_quality_score": 30, "leadership_score": 20})",
        R"({"tradeability_score": 30, "orb_quality_score": 20, "leadership_score": 10})",
        R"({"tradeability_score": 20, "orb_quality_score": 10, "leadership_score": 30})",
    });
    // Each row leads on a different field: tradeability 10, 30, 20 gives 1, 2, 0; orb quality 30,
    // 20, 10 gives 0, 1, 2; leadership 20, 10, 30 gives 2, 0, 1.
    auto sorted = refs(rows);
    insertion_sort_rows_by_tradeability(sorted);
    EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 1, 2, 0 }));
    // sorted is rebuilt in input order before each sort, so one result does not seed the next.
    sorted = refs(rows);
    driftsort_rows_by_orb_quality(sorted);
    EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 0, 1, 2 }));
    sorted = refs(rows);
    driftsort_rows_by_leadership(sorted);
    EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 2, 0, 1 }));
}

TEST(ScoreRows, CallersKeyIsReadByteForByte)
{
    // Row 0 also holds EOD_PCT 9, which must be ignored, and row 2's text "7" reads 0.
    auto const rows = parse_rows({ R"({"eod_pct": 1, "EOD_PCT": 9})", R"({"eod_pct": 3})", R"({"eod_pct": "7"})" });
    for (auto sort : { insertion_sort_rows_by_score_key, driftsort_rows_by_score_key }) {
        auto sorted = refs(rows);
        sort(sorted, "eod_pct");
        // Keys 1, 3 and 0 give the order 1, 0, 2.
        EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 1, 0, 2 }));
        sorted = refs(rows);
        sort(sorted, "no_such_key");
        // With a key that no row has, every row reads 0 and the input order stands.
        EXPECT_EQ(positions(sorted, rows), (std::vector<int> { 0, 1, 2 }));
    }
}

// --- review diagnostics ----------------------------------------------------------------------

TEST(ReviewDiagnostics, IntraDecisivenessAndIntraScore)
{
    // Third case: only 49 is off 50, by 1, so it leads; every other row, whether unreadable, 50 or
    // 50.0, sits at distance 0 in input order.
    expect_row_orders(insertion_sort_rows_by_intra_decisiveness, driftsort_rows_by_intra_decisiveness,
        {
            { "distance from 50 either side", { R"({"intra_score": 20})", R"({"intra_score": 85})" }, { 1, 0 } },
            { "equal distances keep input order", { R"({"intra_score": 35})", R"({"intra_score": 65})", R"({"intra_score": 65.0})" }, { 0, 1, 2 } },
            { "unreadable reads 50: distance 0 with 50 itself",
                { R"({"intra_score": 50})", R"({})", R"({"intra_score": 49})", R"({"intra_score": null})",
                    R"({"intra_score": "UNSCORED"})", R"({"intra_score": true})", R"(7)", R"({"Intra_Score": 0})", R"({"intra_score": 50.0})" },
                { 2, 0, 1, 3, 4, 5, 6, 7, 8 } },
        });
    // Second case: 0.5 (2) leads, the missing row, the text and 0 read 0 and keep input order (0,
    // 3, 4), and -1 (1) is last.
    expect_row_orders(insertion_sort_rows_by_intra_score, driftsort_rows_by_intra_score,
        {
            { "70 and 70.0 tie", { R"({"intra_score": 70.0})", R"({"intra_score": 80})", R"({"intra_score": 70})" }, { 1, 0, 2 } },
            { "unreadable reads 0: after 0.5, before a negative",
                { R"({})", R"({"intra_score": -1})", R"({"intra_score": 0.5})", R"({"intra_score": "UNSCORED"})", R"({"intra_score": 0})" },
                { 2, 0, 3, 4, 1 } },
        });

    // The outperformed section: neutral surprises, then recovered bearish calls, joined and sorted.
    std::vector<Json> joined;
    // Fifteen neutral rows come before fifteen recovered rows, and each kind cycles through scores
    // 70, 69 and 68, five rows per score.
    for (int i = 0; i < 15; ++i)
        joined.push_back(Json { { "kind", "neutral" }, { "intra_score", 70 - i % 3 } });
    for (int i = 0; i < 15; ++i)
        joined.push_back(Json { { "kind", "recovered" }, { "intra_score", 70 - i % 3 } });
    auto sorted = refs(joined);
    driftsort_rows_by_intra_score(sorted);
    // After a stable descending sort, each score holds its five neutral rows and then its five
    // recovered ones. The only neighbours with equal score and different kind must therefore be
    // neutral then recovered, so a recovered row ahead of a neutral one with the same score fails
    // here.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        auto const& a = sorted[i - 1].get();
        auto const& b = sorted[i].get();
        if (a["intra_score"] == b["intra_score"] && a["kind"] != b["kind"]) {
            EXPECT_EQ(a["kind"], "neutral");
        }
    }
}

std::vector<std::string> tickers_of(std::vector<TickerRowRef> const& pairs)
{
    std::vector<std::string> out;
    for (auto const& pair : pairs)
        out.push_back(pair.get().first);
    return out;
}

TEST(ReviewDiagnostics, ListPositionFirstEqualEntryCaseSensitiveUnlistedLast)
{
    struct Case {
        const char* what;
        std::vector<std::string> reference;
        std::vector<std::string> tickers;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        { "reference order", { "NVDA", "AMD", "TSLA" }, { "TSLA", "XYZ", "AMD" }, { "AMD", "TSLA", "XYZ" } },
        { "lower case is not listed", { "NVDA", "AMD" }, { "nvda", "AMD", "NVDA" }, { "NVDA", "AMD", "nvda" } },
        { "first equal entry counts", { "AMD", "NVDA", "AMD" }, { "NVDA", "AMD" }, { "AMD", "NVDA" } },
        { "no trimming", { "AMD" }, { " AMD", "AMD" }, { "AMD", " AMD" } },
        { "unlisted keep input order", { "AMD" }, { "ZZZ", "AAA", "AMD", "MMM" }, { "AMD", "ZZZ", "AAA", "MMM" } },
        { "same ticker twice keeps input order", { "AMD", "NVDA" }, { "NVDA", "AMD", "NVDA" }, { "AMD", "NVDA", "NVDA" } },
        { "empty reference leaves the list", {}, { "TSLA", "AMD", "NVDA" }, { "TSLA", "AMD", "NVDA" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TickerRow> pairs;
        // Each pair's row carries its input index, so pairs with the same ticker still differ when
        // compared with before.
        for (std::size_t i = 0; i < c.tickers.size(); ++i)
            pairs.emplace_back(c.tickers[i], Json { { "leadership_score", i } });
        auto const before = pairs;
        for (auto sort : { insertion_sort_by_list_position, driftsort_by_list_position }) {
            auto sorted = refs_of(pairs);
            // Keys are positions in the reference list, with unlisted tickers last and ties in
            // input order.
            sort(sorted, c.reference);
            EXPECT_EQ(tickers_of(sorted), c.order);
        }
        EXPECT_EQ(pairs, before);
    }
    // Same tickers keep their input order: the pairs, not just the names.
    std::vector<TickerRow> const twins { { "NVDA", Json { { "n", 1 } } }, { "AMD", Json {} }, { "NVDA", Json { { "n", 2 } } } };
    // Positions are compared, not names, to show which of the two NVDA pairs comes first.
    auto sorted = refs_of(twins);
    driftsort_by_list_position(sorted, std::vector<std::string> { "AMD", "NVDA" });
    // From NVDA (n 1), AMD, NVDA (n 2), with AMD first in the reference: AMD (1), then the NVDA
    // pairs in input order (0, 2).
    EXPECT_EQ(positions(sorted, twins), (std::vector<int> { 1, 0, 2 }));
}

TEST(ReviewDiagnostics, PairsByLeadership)
{
    std::vector<TickerRow> const pairs {
        { "A", Json::parse(R"({"leadership_score": 55})") },
        { "B", Json::parse(R"({"tradeability_score": 90})") },
        { "C", Json::parse(R"({"leadership_score": 72})") },
        { "D", Json::parse(R"({"leadership_score": "99"})") },
        { "E", Json::parse(R"(null)") },
        { "F", Json::parse(R"({"leadership_score": -0.0})") },
        { "G", Json::parse(R"({"leadership_score": 55.0})") },
    };
    // Keys read 55, 0 (missing), 72, 0 (text), 0 (null row), -0.0 and 55.0. So C leads, A and G
    // tie at 55 in input order, and the four zeros, -0.0 among them, follow in input order.
    for (auto sort : { insertion_sort_pairs_by_leadership, driftsort_pairs_by_leadership }) {
        auto sorted = refs_of(pairs);
        sort(sorted);
        EXPECT_EQ(tickers_of(sorted), (std::vector<std::string> { "C", "A", "G", "B", "D", "E", "F" }));
    }
}

// --- levels, gaps and alignment --------------------------------------------------------------

TEST(LevelsGapsAlignment, AbsGapEitherSignUnreadableReadsZero)
{
    // First case by size: 3.4 (1), 1.2 (0), then 0.6 and -0.6 tie in input order (2, 3). Third
    // case: only 0.5 reads non-zero and leads.
    expect_row_orders(insertion_sort_rows_by_abs_gap, driftsort_rows_by_abs_gap,
        {
            { "largest size first, either sign",
                { R"({"gap_pct": 1.2})", R"({"gap_pct": -3.4})", R"({"gap_pct": 0.6})", R"({"gap_pct": -0.6})" }, { 1, 0, 2, 3 } },
            { "2 and 2.0 tie, so do +x and -x", { R"({"gap_pct": 2})", R"({"gap_pct": 2.0})", R"({"gap_pct": -2})" }, { 0, 1, 2 } },
            { "missing, null, numeral text, boolean and non-object read 0",
                { R"({})", R"({"gap_pct": null})", R"({"gap_pct": 0.5})", R"({"gap_pct": "2.5"})", R"({"gap_pct": false})",
                    R"([3])", R"({"gap_pct": 0.0})", R"({"gap_pct": -0.0})", R"({"GAP_PCT": 9})" },
                { 2, 0, 1, 3, 4, 5, 6, 7, 8 } },
        });
}

std::vector<std::string> labels_of(std::vector<LevelCandidate> const& levels)
{
    std::vector<std::string> out;
    for (auto const& level : levels)
        out.push_back(level.label);
    return out;
}

TEST(LevelsGapsAlignment, LevelCandidatesHighestPriceFirst)
{
    struct Case {
        std::vector<LevelCandidate> levels;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        { { { 101.0, "PDC" }, { 99.5, "PML" }, { 98.0, "PDL" }, { 100.2, "Sup" } }, { "PDC", "Sup", "PML", "PDL" } },
        { { { 98.0, "PDC" }, { 99.5, "PML" }, { 98.0, "PDL" } }, { "PML", "PDC", "PDL" } },
        { { { 0.0, "A" }, { -0.0, "B" }, { 1e-9, "C" } }, { "C", "A", "B" } },
    };
    // Second case: the two 98.0 levels tie, so PDC stays before PDL. Third case: 1e-9 beats 0.0,
    // and 0.0 and -0.0 compare equal, so A stays before B.
    for (auto const& c : cases)
        for (auto sort : { insertion_sort_levels_by_price_desc, driftsort_levels_by_price_desc }) {
            // Level candidates are sorted by value, on a copy for each name.
            auto sorted = c.levels;
            sort(sorted);
            EXPECT_EQ(labels_of(sorted), c.order);
        }
}

TEST(LevelsGapsAlignment, AlignmentEntriesByStoredLeadership)
{
    std::vector<AlignmentEntry> const entries {
        { .ticker = "A", .leadership_score = 72.5 },
        { .ticker = "B", .leadership_score = 80 },
        { .ticker = "C", .leadership_score = 72.5 },
        { .ticker = "D", .leadership_score = 0 },
        { .ticker = "E", .leadership_score = -0.0 },
    };
    for (auto sort : { insertion_sort_alignment_entries, driftsort_alignment_entries }) {
        auto sorted = refs_of(entries);
        sort(sorted);
        // 80 comes first, then the two 72.5 entries in input order, then 0 and -0.0, which tie.
        EXPECT_EQ(positions(sorted, entries), (std::vector<int> { 1, 0, 2, 3, 4 }));
    }
}

TEST(LevelsGapsAlignment, TickersByAlignmentThenScore)
{
    // The test expects these alignment values to read 0: the float 3.0, the text "3", the unsigned
    // integer too large for a signed one, NOTOBJ's non-object entry and NOKEY's missing key.
    Json const alignment = Json::parse(R"({
        "A3": {"alignment": 3}, "B2": {"alignment": 2}, "C2": {"alignment": 2}, "D2": {"alignment": 2},
        "E2": {"alignment": 2}, "F1": {"alignment": 1}, "FLOAT": {"alignment": 3.0}, "TEXT": {"alignment": "3"},
        "nvda": {"alignment": 3}, "NVDA": {"alignment": 1}, "NEG": {"alignment": -1}, "HUGE": {"alignment": 18446744073709551615},
        "NOSCORE": {"alignment": 2}, "MINUS": {"alignment": 2}, "NOTOBJ": 3, "NOKEY": {"market_bias": "BULLISH"}
    })");
    // Tickers without an entry here, such as NOSCORE, read score 0.
    Json const scores = Json::parse(R"({
        "A3": {"ticker_score": 40}, "B2": {"ticker_score": 90}, "C2": {"ticker_score": 55}, "D2": {"ticker_score": 50},
        "E2": {"ticker_score": 50}, "F1": {"ticker_score": 0}, "MINUS": {"ticker_score": -5}, "FLOAT": {"ticker_score": 100},
        "NVDA": {"ticker_score": 10}, "nvda": {"ticker_score": 99}
    })");
    struct Case {
        const char* what;
        std::vector<std::string_view> tickers;
        std::vector<std::string_view> order;
    };
    const Case cases[] = {
        { "alignment before score", { "B2", "A3" }, { "A3", "B2" } },
        { "score within one alignment, equal keep row order", { "E2", "D2", "C2", "B2" }, { "B2", "C2", "E2", "D2" } },
        { "3.0 and \"3\" read 0, after aligned 1", { "FLOAT", "TEXT", "F1" }, { "F1", "FLOAT", "TEXT" } },
        { "a negative score goes after a missing one", { "MINUS", "NOSCORE" }, { "NOSCORE", "MINUS" } },
        { "lookups are byte for byte", { "nvda", "NVDA", "A3" }, { "nvda", "A3", "NVDA" } },
        { "huge unsigned, non-object entry, missing key and unknown ticker read 0; negative alignment last",
            { "NEG", "HUGE", "NOTOBJ", "NOKEY", "ZZZ", "F1" }, { "F1", "HUGE", "NOTOBJ", "NOKEY", "ZZZ", "NEG" } },
        { "a ticker listed twice keeps row order", { "D2", "E2", "D2" }, { "D2", "E2", "D2" } },
    };
    // Second case: all four tickers align at 2, with scores 50, 50, 55 and 90 for E2, D2, C2 and
    // B2. That gives B2, C2, then E2 before D2 as in the input. Last case: D2, E2 and D2 all read
    // alignment 2 and score 50, so nothing moves.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto sort : { insertion_sort_tickers_by_alignment, driftsort_tickers_by_alignment }) {
            auto sorted = c.tickers;
            sort(sorted, alignment, scores);
            EXPECT_EQ(sorted, c.order);
        }
    }
    // The comparison is strict: it is true only when the first ticker goes ahead, so D2 and E2,
    // equal on both keys, give false either way.
    EXPECT_TRUE(compare_by_alignment_then_score(alignment, scores, "A3", "B2"));
    EXPECT_FALSE(compare_by_alignment_then_score(alignment, scores, "B2", "A3"));
    EXPECT_TRUE(compare_by_alignment_then_score(alignment, scores, "C2", "D2"));
    EXPECT_FALSE(compare_by_alignment_then_score(alignment, scores, "D2", "E2"));
    EXPECT_FALSE(compare_by_alignment_then_score(alignment, scores, "E2", "D2"));
    // Maps that are not objects: every key reads 0.
    std::vector<std::string_view> tickers { "B2", "A3" };
    // An array and a null as maps read every ticker as 0, so nothing moves.
    insertion_sort_tickers_by_alignment(tickers, Json::array(), Json(nullptr));
    EXPECT_EQ(tickers, (std::vector<std::string_view> { "B2", "A3" }));
}

// --- contexts --------------------------------------------------------------------------------

TEST(ContextOrders, EarningsByIntegerRiskScore)
{
    struct KeyCase {
        const char* result;
        std::int64_t key;
    };
    // Only integers in the std::int64_t range read as themselves; one past int64 max, a float,
    // text, null, a boolean, a key in other letter case, a missing key and a non-object all read
    // 0.
    const KeyCase keys[] = {
        { R"({"risk_score": 7})", 7 },
        { R"({"risk_score": -2})", -2 },
        { R"({"risk_score": 9223372036854775807})", std::numeric_limits<std::int64_t>::max() },
        { R"({"risk_score": 9223372036854775808})", 0 },
        { R"({"risk_score": 6.0})", 0 },
        { R"({"risk_score": "8"})", 0 },
        { R"({"risk_score": null})", 0 },
        { R"({"risk_score": true})", 0 },
        { R"({"Risk_Score": 5})", 0 },
        { R"({})", 0 },
        { R"([5])", 0 },
    };
    for (auto const& k : keys)
        EXPECT_EQ(risk_score_sort_key(Json::parse(k.result)), k.key) << k.result;

    struct Case {
        const char* what;
        std::vector<std::string> results;
        std::vector<int> order;
    };
    // First case: the two 9s (1, 3) lead in input order, then 6 (2), then 4 (0).
    const Case cases[] = {
        { "equal scores keep input order", { R"({"risk_score": 4})", R"({"risk_score": 9})", R"({"risk_score": 6})", R"({"risk_score": 9})" }, { 1, 3, 2, 0 } },
        { "a float reads 0", { R"({"risk_score": 2})", R"({"risk_score": 6.0})", R"({"risk_score": -1})" }, { 0, 1, 2 } },
        { "text, missing and non-object read 0 in input order",
            { R"({"risk_score": "8"})", R"({"status": "none"})", R"(null)", R"({"risk_score": 1})" }, { 3, 0, 1, 2 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TickerRow> entries;
        // The name uses entries.size() before the new pair is added, so the names run T0, T1 and
        // so on.
        for (auto const& result : c.results)
            entries.emplace_back("T" + std::to_string(entries.size()), Json::parse(result));
        auto const before = entries;
        for (auto sort : { insertion_sort_alerts_by_risk_score, driftsort_alerts_by_risk_score }) {
            auto sorted = refs_of(entries);
            sort(sorted);
            EXPECT_EQ(positions(sorted, entries), c.order);
        }
        EXPECT_EQ(entries, before);
    }
}

TEST(ContextOrders, NamedValuesAndSectorShares)
{
    for (auto sort : { insertion_sort_named_values_desc, driftsort_named_values_desc }) {
        std::vector<NamedValue> values { { "A", 1.5 }, { "B", -0.2 }, { "C", 3.0 }, { "D", 1.5 }, { "E", 0.0 }, { "F", -0.0 } };
        // 3.0 comes first, then the two 1.5 entries in input order, then 0.0 and -0.0, which tie,
        // then -0.2.
        sort(values);
        std::vector<std::string> names;
        for (auto const& value : values)
            names.push_back(value.first);
        EXPECT_EQ(names, (std::vector<std::string> { "C", "A", "D", "E", "F", "B" }));
    }

    Json const breadth = Json::parse(R"({"sector_breadth": {"XLK": {"pct": 0.4}, "XLB": {"pct": 0.4}, "XLE": {"pct": 0.9},
        "XLU": {"pct": "0.95"}, "XLV": {"pct": -0.0}, "XLY": {"pct": 0}}})");
    std::vector<SectorShare> shares;
    Json const& sectors = breadth["sector_breadth"];
    // XLU's pct is text and row_opt_f64 yields nothing for it, so XLU gets no share.
    for (auto it = sectors.begin(); it != sectors.end(); ++it)
        if (auto pct = row_opt_f64(*it, "pct"))
            shares.emplace_back(it.key(), *pct);
    driftsort_sectors_by_pct(shares);
    std::vector<std::string_view> names;
    for (auto const& share : shares)
        names.push_back(share.first);
    // XLK and XLB tie at 0.4 and come out XLB first, following the object's iteration order rather
    // than the text. XLV's -0.0 and XLY's 0 tie in the same way.
    EXPECT_EQ(names, (std::vector<std::string_view> { "XLE", "XLB", "XLK", "XLV", "XLY" }));
}

}
}
