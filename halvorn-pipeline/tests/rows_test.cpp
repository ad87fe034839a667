/*
 * Exercises the accessors that read fields from parsed JSON rows, the text forms used for report
 * cells and CSV numbers, the time-of-day parser and 12-hour formatter, and the choice of tickers
 * to review. A row may be any JSON value, and each accessor is checked to fall back to its default
 * for arrays, scalars and null. The step helpers take a span by reference, advance it past what
 * they examine and return the next passing item, or an empty result at the end; collect and walk
 * loop on them until then.
 */
#include <halvorn/pipeline/review_tickers.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <halvorn/data/csvio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvorn {
namespace {

// Only a JSON number under the exact key counts, and signed, unsigned and float values all convert
// to double, so 18446744073709551615 becomes its nearest double. Numeral text, null, booleans,
// containers, other key spellings and non-object rows give nullopt, and row_f64 returns the
// default -9.5 for them.
TEST(RowNumbers, OnlyAJsonNumberUnderTheExactNameReads)
{
    struct Case {
        const char* row;
        std::optional<double> value;
    };
    const Case cases[] = {
        { R"({"k": 7})", 7.0 }, // unsigned integer
        { R"({"k": -3})", -3.0 },
        { R"({"k": 2.5})", 2.5 },
        { R"({"k": -0.0})", -0.0 },
        { R"({"k": 18446744073709551615})", 18446744073709551615.0 },
        { R"({"k": "1.5"})", std::nullopt }, // a numeral as text
        { R"({"k": null})", std::nullopt },
        { R"({"k": true})", std::nullopt },
        { R"({"k": [1]})", std::nullopt },
        { R"({"k": {"k": 1}})", std::nullopt },
        { R"({"K": 1})", std::nullopt }, // letter case counts
        { R"({" k": 1})", std::nullopt },
        { R"({})", std::nullopt },
        { R"([{"k": 1}])", std::nullopt }, // not an object
        { R"(3)", std::nullopt },
        { R"(null)", std::nullopt },
    };
    for (auto const& c : cases) {
        Json const row = Json::parse(c.row);
        EXPECT_EQ(row_opt_f64(row, "k"), c.value) << c.row;
        EXPECT_EQ(row_f64(row, "k", -9.5), c.value.value_or(-9.5)) << c.row;
    }
    // EXPECT_EQ cannot tell -0.0 from 0.0, so signbit confirms that the negative zero comes back
    // as it is and not as the default 1.
    EXPECT_TRUE(std::signbit(row_f64(Json::parse(R"({"k": -0.0})"), "k", 1)));
}

}
}

namespace halvorn {
namespace {

Json parsed_rows_json(const char* text)
{
    return *parse_json(text);
}

// Three renderings of one value. value_text and cell_text differ only for very small and very
// large floats: 0.00001 stays positional in both, but 0.0000099 becomes 9.9e-6 in cell_text, and
// 1e16 is integer digits in value_text but 1e16 in cell_text, while 1e15 keeps ".0" in both. The
// CSV cell goes through a double: 7 gains ".0", 18446744073709551615 rounds to
// 18446744073709552000, values from 1e15 up lose ".0", and non-numbers give an empty cell.
TEST(CellTexts, ValueTextCellTextAndTheCsvNumberCell)
{
    struct Case {
        Json value;
        const char* value_text;
        const char* cell_text;
        const char* csv_number; // the pre-market file's number cell of the same value
    };
    const Case cases[] = {
        { parsed_rows_json("7"), "7", "7", "7.0" },
        { parsed_rows_json("-3"), "-3", "-3", "-3.0" },
        { parsed_rows_json("18446744073709551615"), "18446744073709551615", "18446744073709551615", "18446744073709552000" },
        { parsed_rows_json("-9223372036854775808"), "-9223372036854775808", "-9223372036854775808", "-9223372036854776000" },
        { parsed_rows_json("2.0"), "2.0", "2.0", "2.0" },
        { parsed_rows_json("-0.0"), "-0.0", "-0.0", "-0.0" },
        { parsed_rows_json("688.25"), "688.25", "688.25", "688.25" },
        { parsed_rows_json("0.00001"), "0.00001", "0.00001", "0.00001" },
        { parsed_rows_json("0.0000099"), "0.0000099", "9.9e-6", "0.0000099" },
        { parsed_rows_json("0.0000015"), "0.0000015", "1.5e-6", "0.0000015" },
        { parsed_rows_json("1e15"), "1000000000000000.0", "1000000000000000.0", "1000000000000000" },
        { parsed_rows_json("9999999999999998.0"), "9999999999999998.0", "9999999999999998.0", "9999999999999998" },
        { parsed_rows_json("1e16"), "10000000000000000", "1e16", "10000000000000000" },
        { parsed_rows_json("-2.5e16"), "-25000000000000000", "-2.5e16", "-25000000000000000" },
        { parsed_rows_json(R"("  AAPL ")"), "  AAPL ", "  AAPL ", "" },
        { parsed_rows_json("null"), "None", "None", "" },
        { parsed_rows_json("true"), "True", "True", "" },
        { parsed_rows_json("false"), "False", "False", "" },
        { parsed_rows_json(R"([1, -2, 2.5, 1e16, 0.0000015, "a b", null, true, []])"),
            R"([1,-2,2.5,1e16,1.5e-6,"a b",null,true,[]])", R"([1,-2,2.5,1e16,1.5e-6,"a b",null,true,[]])", "" },
        { parsed_rows_json(R"({"b": {"z": 3.0, "y": [1e-7]}, "a": "x"})"), R"({"a":"x","b":{"y":[1e-7],"z":3.0}})",
            R"({"a":"x","b":{"y":[1e-7],"z":3.0}})", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(dump_json(c.value));
        EXPECT_EQ(value_text(c.value), c.value_text);
        EXPECT_EQ(cell_text(c.value), c.cell_text);
        EXPECT_EQ(csv_float_cell(json_f64(c.value)), c.csv_number);
    }
    // The wire writer keeps its own exponent form.
    EXPECT_EQ(dump_json(parsed_rows_json("[1e16, 0.0000015]")), "[1e+16,1.5e-06]");
}

// row_text trims whitespace, including tabs and the ideographic space U+3000, prints null as None
// and numbers as digits, and returns the default untrimmed when the key or the object is missing.
// row_ticker reads only the lower-case "ticker" key and does not trim. row_str and row_opt_str
// accept only text, untrimmed; a number or null gives the default or nullopt.
TEST(RowTexts, TrimmedFieldsUntrimmedDefaultsAndTickers)
{
    Json const row = parsed_rows_json(R"({"t": "\u3000 AAPL \t", "n": null, "i": 123, "f": 5, "s": " x ", "ticker": " 9X"})");
    EXPECT_EQ(row_text(row, "t", "d"), "AAPL");
    EXPECT_EQ(row_text(row, "n", "d"), "None");
    EXPECT_EQ(row_text(row, "i", "d"), "123");
    EXPECT_EQ(row_text(row, "missing", "  d "), "  d ");
    EXPECT_EQ(row_text(parsed_rows_json("[1]"), "t", " d"), " d");
    EXPECT_EQ(row_ticker(row), " 9X");
    EXPECT_EQ(row_ticker(parsed_rows_json(R"({"ticker": 123})")), "123");
    EXPECT_EQ(row_ticker(parsed_rows_json(R"({"ticker": null})")), "None");
    EXPECT_EQ(row_ticker(parsed_rows_json(R"({"Ticker": "A"})")), "");
    EXPECT_EQ(row_ticker(parsed_rows_json(R"("A")")), "");

    EXPECT_EQ(row_str(row, "s", "d"), " x ");
    EXPECT_EQ(row_str(row, "i", "d"), "d");
    EXPECT_EQ(row_str(row, "n", "d"), "d");
    EXPECT_EQ(row_opt_str(row, "s"), " x ");
    EXPECT_EQ(row_opt_str(row, "i"), std::nullopt);
    EXPECT_EQ(row_opt_str(parsed_rows_json("null"), "s"), std::nullopt);
}

// A field that is present counts as false when it is empty text, null, false, zero, or an empty
// array or object. Non-empty text such as "no" and a non-empty array such as [0] count as true. A
// missing field or a non-object row counts as having data and as not pre-market.
TEST(RowTests, SetRuleOnDataPremarketAndLeadership)
{
    struct Case {
        const char* row;
        bool has_data;
        bool not_premarket;
    };
    const Case cases[] = {
        { R"({"data_available": "", "is_premarket": 0})", false, true },
        { R"({"data_available": null, "is_premarket": "no"})", false, false },
        { R"({"data_available": false, "is_premarket": []})", false, true },
        { R"({"data_available": 0.0, "is_premarket": {}})", false, true },
        { R"({"data_available": [0], "is_premarket": true})", true, false },
        { R"({"data_available": -1})", true, true },
        { R"({})", true, true },
        { R"("text")", true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.row);
        Json const row = parsed_rows_json(c.row);
        EXPECT_EQ(row_has_data(row), c.has_data);
        EXPECT_EQ(row_lacks_data(row), !c.has_data);
        EXPECT_EQ(not_premarket_event(row), c.not_premarket);
    }

    // A missed leader has a numeric leadership_score of at least 60 (59.99 and the text "70" fail)
    // and is not already bullish in the pre-market map. That map's Bias is trimmed but
    // case-sensitive, so NVDA's "  BULLISH " excludes it, while AMD's "bullish" and MU's missing
    // Bias do not.
    Json const premarket = parsed_rows_json(R"({"NVDA": {"Bias": "  BULLISH "}, "AMD": {"Bias": "bullish"}, "MU": {}})");
    EXPECT_TRUE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "TSLA", "leadership_score": 60})")));
    EXPECT_FALSE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "TSLA", "leadership_score": 59.99})")));
    EXPECT_FALSE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "NVDA", "leadership_score": 90})")));
    EXPECT_TRUE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "AMD", "leadership_score": 90})")));
    EXPECT_TRUE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "MU", "leadership_score": 61})")));
    EXPECT_FALSE(is_missed_leader(premarket, parsed_rows_json(R"({"ticker": "MU", "leadership_score": "70"})")));
}

// Drives a step function that advances the span itself and returns a pointer to the next passing
// item, or null at the end, and collects each item's row_ticker; a non-object item therefore shows
// as an empty name.
template<class T, class Step>
std::vector<T> collect(std::span<Json const> items, Step step)
{
    std::vector<T> out;
    while (Json const* item = step(items))
        out.push_back(row_ticker(*item));
    return out;
}

TEST(RowFilters, PassingItemsInInputOrder)
{
    std::vector<Json> const pm = { parsed_rows_json(R"({"Ticker": " NVDA ", "Bias": "BULLISH"})"),
        parsed_rows_json(R"({"Ticker": "AMD", "Bias": "bullish"})"), parsed_rows_json(R"({"Ticker": "NVDA", "Bias": " BULLISH"})"),
        parsed_rows_json(R"([])") };
    // Ticker and Bias are trimmed here, but bias stays case-sensitive, duplicates are kept and the
    // array row is skipped, so " NVDA " and " BULLISH" both count while "bullish" does not.
    EXPECT_EQ(bullish_pm_tickers(pm), (std::vector<std::string> { "NVDA", "NVDA" }));

    std::vector<Json> const rows = { parsed_rows_json(R"({"ticker": "A", "bias": "BULLISH", "pm_price": 10, "tradeability_available": "no"})"),
        parsed_rows_json(R"({"ticker": "B", "bias": " BULLISH", "pm_price": 10, "tradeability_available": false})"),
        parsed_rows_json(R"({"ticker": 7, "bias": "BULLISH", "pm_price": 0, "tradeability_available": 0})"),
        parsed_rows_json(R"({"ticker": "D", "bias": "NEUTRAL", "pm_price": "5", "tradeability_available": null})"),
        parsed_rows_json(R"({"ticker": "E", "bias": "BEARISH", "pm_price": 5, "tradeability_available": ""})"),
        parsed_rows_json(R"({"ticker": "F", "bias": "NEUTRAL", "pm_price": -0.5})"), parsed_rows_json("3") };
    // Here bias must match exactly, so " BULLISH" drops B; the numeric ticker 7 still passes and
    // is read as an empty name.
    EXPECT_EQ(tickers_with_bias(rows, "BULLISH"), (std::vector<std::string> { "A", "" }));
    // A row passes unless tradeability_available is present and false-like. "no" is non-empty text
    // and passes, F lacks the field, and the bare number 3 is not an object, so it also passes,
    // with an empty name.
    EXPECT_EQ(collect<std::string>(rows, next_tradeable_row), (std::vector<std::string> { "A", "F", "" }));
    // Only A and F come through: F's negative price -0.5 still counts, while the bare number that
    // the tradeable step returned is dropped here.
    EXPECT_EQ(collect<std::string>(rows, next_priced_non_bearish), (std::vector<std::string> { "A", "F" }));

    std::vector<std::string> const tickers { "A", "B", "C", "D", "E", "A" };
    Json const scores = parsed_rows_json(R"({"A": {"leadership_score": 70}, "C": {"leadership_score": "x"}, "E": 5})");
    std::span<std::string const> rest = tickers;
    std::vector<TickerLead> leads;
    // A ticker yields a lead whenever it is a key of scores; a non-numeric leadership_score, or an
    // entry that is not an object such as E's 5, gives 0. B and D are absent and skipped, and A
    // yields twice because the list repeats it.
    while (auto lead = next_pm_ticker_lead(rest, scores))
        leads.push_back(*lead);
    EXPECT_EQ(leads, (std::vector<TickerLead> { { "A", 70 }, { "C", 0 }, { "E", 0 }, { "A", 70 } }));

    Json const alignments = parsed_rows_json(R"({"A": {"alignment": 3}, "B": {"alignment": 3.0}, "C": {"alignment": 2},
        "D": 3, "E": {"alignment": 18446744073709551615}})");
    auto walk = [&](auto step) {
        std::vector<std::string> out;
        std::span<std::string const> r = tickers;
        while (auto t = step(r))
            out.push_back(*t);
        return out;
    };
    // Alignment counts only as an integer: B's 3.0, D's bare 3 and E's 18446744073709551615 all
    // read as 0, so at level 3 only the two A entries match.
    EXPECT_EQ(walk([&](auto& r) { return next_ticker_at_alignment(r, alignments, 3); }),
        (std::vector<std::string> { "A", "A" }));
    EXPECT_EQ(walk([&](auto& r) { return next_ticker_at_alignment(r, alignments, 0); }),
        (std::vector<std::string> { "B", "D", "E" }));
    // A ticker is aligned when its alignment reads as non-zero, here A with 3 and C with 2.
    EXPECT_EQ(walk([&](auto& r) { return next_aligned_ticker(r, alignments); }),
        (std::vector<std::string> { "A", "C", "A" }));
}

}
}

namespace halvorn {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The hour loses its leading zero, midnight and noon both show as 12, and seconds and milliseconds
// are cut: 10:15:59.999 gives 10:15 AM.
TEST(TimeOfDay, TwelveHourClockDropsLeadingZerosAndSeconds)
{
    EXPECT_EQ(format_time_12h(hours(9) + minutes(30)), "9:30 AM");
    EXPECT_EQ(format_time_12h(hours(12) + minutes(5)), "12:05 PM");
    EXPECT_EQ(format_time_12h(minutes(10)), "12:10 AM");
    EXPECT_EQ(format_time_12h(hours(16)), "4:00 PM");
    EXPECT_EQ(format_time_12h(hours(10) + minutes(15) + seconds(59) + milliseconds(999)), "10:15 AM");
    EXPECT_EQ(format_time_12h(hours(23) + minutes(59)), "11:59 PM");
    EXPECT_EQ(format_clock_12h(hours(14)), "2:00 PM");
}

// The clock time is returned as written and is never shifted by an offset, so Z and +14:00 leave
// 13:31:22 and 23:59:59 unchanged. The whole text must fit one accepted form. Offsets take ±hh:mm
// or ±hhmm, fractions become milliseconds, and AM/PM, hour 24, minute 60, impossible dates, a bare
// date, an hours-only offset such as +05, or trailing text all give nullopt.
TEST(TimeOfDay, EachFormReadsTheWholeTextInItsOwnOffset)
{
    struct Case {
        const char* text;
        std::optional<nanoseconds> time;
    };
    auto at = [](int h, int m, int s, int ms = 0) {
        return std::optional<nanoseconds>(hours(h) + minutes(m) + seconds(s) + milliseconds(ms));
    };
    const Case cases[] = {
        { "", std::nullopt },
        { "   ", std::nullopt },
        { " 09:31 ", at(9, 31, 0) },
        { "9:31", at(9, 31, 0) },
        { "09:31:07", at(9, 31, 7) },
        { "2026-03-09T13:31:22Z", at(13, 31, 22) },                 // not moved to New York
        { "2026-03-09T13:31:22.250-04:00", at(13, 31, 22, 250) },
        { "2026-03-09 23:59:59+14:00", at(23, 59, 59) },            // RFC 3339 with a space
        { "2026-03-09 09:45:00-0400", at(9, 45, 0) },
        { "2026-03-09 09:45:00.5-0400", at(9, 45, 0, 500) },
        { "2026-03-09 09:45:10", at(9, 45, 10) },
        { "2026-03-09 09:45", at(9, 45, 0) },
        { "2026-03-09T09:45:10", at(9, 45, 10) },
        { "2026-03-09T09:45:10.125", at(9, 45, 10, 125) },          // the decided form: read as written
        { "2026-03-09 09:45:10.125", std::nullopt },               // a space, a fraction and no offset
        { "2026-03-09T09:45", std::nullopt },
        { "2026-02-30 09:45:00", std::nullopt },
        { "2026-03-09", std::nullopt },
        { "09:30 AM", std::nullopt },
        { "9:30 PM", std::nullopt },
        { "24:00", std::nullopt },
        { "09:60", std::nullopt },
        { "2026-03-09T09:45:10+05", std::nullopt },
        { "2026-03-09T09:45:10Zjunk", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_time_of_day(c.text), c.time);
    }
}

TEST(ReviewTickers, PremarketThenTradesOnceEachElseTheFallback)
{
    // With no usable names the result is a fixed list of 25 tickers, checked here by its first,
    // fourteenth and last entries.
    auto const fallback = review_tickers({}, {});
    ASSERT_EQ(fallback.size(), 25u);
    EXPECT_EQ(fallback.front(), "QQQ");
    EXPECT_EQ(fallback[13], "XLF");
    EXPECT_EQ(fallback.back(), "COST");

    std::vector<Json> const blank = { parsed_rows_json(R"({"Ticker": ""})"), parsed_rows_json(R"({"Ticker": null})"),
        parsed_rows_json("[]"), parsed_rows_json(R"({"Ticker": "  "})") };
    EXPECT_EQ(review_tickers(blank, {}), fallback);
    // Trades that name no ticker: none of them enters the review, so a day without the morning's
    // file still reviews the fallback list.
    std::vector<Json> const nameless = { parsed_rows_json(R"({"symbol": "NVDA"})"), parsed_rows_json("5"), parsed_rows_json(R"(["AMD"])"),
        parsed_rows_json(R"({"ticker": " "})"), parsed_rows_json(R"({"ticker": ""})"), parsed_rows_json(R"({"ticker": null})") };
    EXPECT_EQ(review_tickers({}, nameless), fallback);
    EXPECT_EQ(review_tickers(blank, nameless), fallback);

    std::vector<Json> const pm = { parsed_rows_json(R"({"Ticker": " NVDA "})"), parsed_rows_json(R"({"Ticker": "AMD"})"),
        parsed_rows_json(R"({"Ticker": "NVDA"})"), parsed_rows_json(R"({"Ticker": 0})") };
    std::vector<Json> const trades = { parsed_rows_json(R"({"ticker": "AMD"})"), parsed_rows_json(R"({"ticker": " NVDA"})"),
        parsed_rows_json(R"({"symbol": "X"})"), parsed_rows_json(R"({"ticker": "TSLA"})"), parsed_rows_json("5") };
    // Pre-market names are trimmed and come first, then trade names untrimmed, each kept once in
    // first-seen order. The trade's "AMD" repeats a pre-market name and is dropped, but " NVDA"
    // differs from "NVDA" and stays. Blank, null and non-text names, such as Ticker 0, are
    // skipped.
    EXPECT_EQ(review_tickers(pm, trades), (std::vector<std::string> { "NVDA", "AMD", " NVDA", "TSLA" }));
}

}
}
