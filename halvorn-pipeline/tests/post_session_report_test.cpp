/*
 * Checks the post-session report formatters by parsing literal JSON into rows and comparing the
 * exact lines or joined text they return, so column widths, placeholders and ordering are all
 * fixed. Small helpers turn literals into Json values and row vectors, and most tests run a table
 * of cases. The tag helpers come first. Then come the intraday score section with its embedded
 * morning focus report and leadership shift block, and last the whole review text that
 * review_detail_sections builds from premarket rows, outcomes, accuracy data, leadership text,
 * trade rows and graded trades. Fixtures in the second namespace are shared by several of these
 * tests.
 */
#include <halvorn/pipeline/post_session/report.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using namespace date::literals;
using Lines = std::vector<std::string>;

Json parsed_report(char const* text)
{
    // The parse result is dereferenced without a check, so every literal passed in must be valid
    // JSON.
    return *parse_json(text);
}

std::vector<Json> rows_of(char const* array_text)
{
    // Array elements need not be objects; bare numbers and strings are fed in on purpose to see
    // how the formatters handle rows of the wrong type.
    return parsed_report(array_text).get<std::vector<Json>>();
}

std::string repeated(char c, std::size_t n)
{
    // Builds the rule lines of '=' or '-' that frame each report block, such as the 60-wide focus
    // banner and the 95-wide score table.
    return std::string(n, c);
}

// --- tag helpers -----------------------------------------------------------------------------

TEST(FirstBullishPmTicker, TheFirstTrimmedExactBullishRowDecides)
{
    struct Case {
        char const* rows;
        char const* expected;
    };
    // Trace: " NVDA " with " BULLISH " matches after trimming, but "Bullish" in mixed case does
    // not, giving "N/A". The non-object 7 is skipped, and the first row whose trimmed Bias is
    // BULLISH decides even without a Ticker, which prints as "". A null Ticker prints "None".
    Case const cases[] {
        { "[]", "N/A" },
        { R"([{"Ticker":" NVDA ","Bias":" BULLISH "}])", "NVDA" },
        { R"([{"Ticker":"AMD","Bias":"Bullish"},{"Ticker":"TSLA","Bias":"BEARISH"}])", "N/A" },
        { R"([7,{"Bias":"BULLISH"},{"Ticker":"AMD","Bias":"BULLISH"}])", "" },
        { R"([{"Ticker":"SPY","Bias":"NEUTRAL"},{"Ticker":null,"Bias":"BULLISH"}])", "None" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(first_bullish_pm_ticker(rows_of(c.rows)), c.expected) << c.rows;
}

TEST(TriStateTag, MissingAndNullAreOneCaseAndTruthinessDecidesTheRest)
{
    struct Case {
        // A null pointer stands for an absent field, unlike the text "null", which parses to a
        // JSON null; both must give the unknown tag.
        char const* value; // nullptr: no value
        char const* expected;
    };
    // Apart from absent or null, truthiness picks the tag: nonzero numbers, non-empty strings
    // (even "0" and "false") and non-empty arrays give "Y", while 0, -0.0, "", [] and {} give "n".
    Case const cases[] {
        { nullptr, "?" }, { "null", "?" }, { "true", "Y" }, { "false", "n" }, { "1", "Y" }, { "-2.5", "Y" },
        { "0", "n" }, { "-0.0", "n" }, { R"("0")", "Y" }, { R"("false")", "Y" }, { R"("")", "n" }, { "[]", "n" },
        { "[0]", "Y" }, { "{}", "n" },
    };
    for (auto const& c : cases) {
        // The optional keeps the parsed value alive so a pointer to it can be passed, with nullptr
        // used for the absent case.
        std::optional<Json> value = c.value ? std::optional(parsed_report(c.value)) : std::nullopt;
        EXPECT_EQ(tri_state_tag(value ? &*value : nullptr, "Y", "n", "?"), c.expected) << (c.value ? c.value : "none");
    }
    Json const not_a_number = std::numeric_limits<double>::quiet_NaN();
    // NaN is not zero, so it takes the true tag.
    EXPECT_EQ(tri_state_tag(&not_a_number, "Y", "n", "?"), "Y");
}

TEST(SignalTagsLine, OneTitleAndOneLinePerEntry)
{
    // Seeding a line first shows that signal_tags_line appends to the vector rather than replacing
    // it.
    Lines lines { "kept" };
    signal_tags_line(lines, "BULLISH calls DELIVERED", {});
    // An empty entry list adds nothing, not even the title line.
    EXPECT_EQ(lines, Lines { "kept" });

    // Trace: NVDA's scores pad to width 3 and 1.25 prints "+1.25%". A null ticker or score prints
    // "None", 5.0 keeps its decimal and 0 prints "+0.00%". The 7-letter GOOGLXX pushes its row one
    // column right, and its string eod_pct prints nothing. The bare string entry gives a blank
    // ticker with every field missing. A missing or null orh_broken shows ORH_no, while a missing
    // or null vwap_at_1000 shows VWAP_?.
    auto const entries = rows_of(R"([
        {"ticker":"NVDA","intra_score":82,"trade_score":70,"orb_score":65,"orh_broken":true,"vwap_at_1000":true,"eod_pct":1.25},
        {"ticker":null,"intra_score":null,"trade_score":0,"orb_score":5.0,"orh_broken":0,"vwap_at_1000":false,"eod_pct":0},
        {"ticker":"GOOGLXX","orh_broken":1,"vwap_at_1000":null,"eod_pct":"1.5"},
        "not an entry",
        {"ticker":"AMD","intra_score":100,"orh_broken":null,"eod_pct":-0.4}])");
    signal_tags_line(lines, "BULLISH calls FAILED", entries);
    Lines const expected {
        "kept",
        "  BULLISH calls FAILED:",
        "    NVDA    lead  82  trade  70  orb  65  ORH_YES  VWAP_YES  EOD +1.25%",
        "    None    lead None  trade   0  orb 5.0  ORH_no   VWAP_no  EOD +0.00%",
        "    GOOGLXX  lead   ?  trade   ?  orb   ?  ORH_YES  VWAP_?  ",
        "            lead   ?  trade   ?  orb   ?  ORH_no   VWAP_?  ",
        "    AMD     lead 100  trade   ?  orb   ?  ORH_no   VWAP_?  EOD -0.40%",
    };
    EXPECT_EQ(lines, expected);
}

}
}

namespace halvorn {
namespace {

// Five rows: a full one, one with tradeability unavailable, one with data_available false, one
// with fields of the wrong type or missing, and a bare number.
char const* const SCORE_ROWS = R"([
    {"ticker":"NVDA","leadership_score":82,"tradeability_score":70,"orb_quality_score":65,"confidence":"HIGH",
     "data_available":true,"tradeability_available":true,"signals":{"above_vwap_at_1000":true,"orh_broken":true},
     "rs_at_1000":0.35,"eod_pct":2.1,"pm_bias":"N/A","pm_rank":2},
    {"ticker":"AMD","leadership_score":70,"tradeability_score":55,"orb_quality_score":40,"confidence":"MEDIUM",
     "data_available":true,"tradeability_available":false,"signals":{"above_vwap_at_1000":false,"orh_broken":null},
     "rs_at_1000":null,"pm_bias":"BULLISH","pm_rank":1},
    {"ticker":"TSLA","leadership_score":0,"tradeability_score":0,"orb_quality_score":0,"confidence":"UNAVAIL",
     "data_available":false,"tradeability_available":false,"signals":{},"rs_at_1000":null,"eod_pct":null,
     "pm_bias":"N/A","pm_rank":null,"error":"no intraday data","status":"UNAVAILABLE","components":{}},
    {"ticker":"GOOGLXX","leadership_score":null,"orb_quality_score":12,"signals":"x","rs_at_1000":"0.5",
     "eod_pct":-1.3,"pm_bias":"NEUTRAL"},
    42])";

// AMD is the first BULLISH row, so it becomes the premarket leader. The NVDA entries and the one
// without a Ticker only add to the premarket count.
char const* const PREMARKET = R"([{"Ticker":"AMD","Bias":"BULLISH"},{"Ticker":"NVDA","Bias":"BULLISH"},
    {"Ticker":" NVDA ","Bias":"NEUTRAL"},{"Bias":"BULLISH"}])";
// Outcome rows for sections 1 and 2. NVDA and QQQ tie at leadership 82, and SPY has a null
// leadership score but the top tradeability.
char const* const OUTCOMES = R"([
    {"ticker":"NVDA","leadership_score":82,"tradeability_score":70,"orb_quality_score":65,"confidence":"HIGH",
     "signals":{"orh_broken":true},"rs_at_1000":0.35,"eod_pct":2.1,"pm_bias":"NEUTRAL"},
    {"ticker":"AMD","leadership_score":70,"tradeability_score":55,"orb_quality_score":80,"confidence":"MEDIUM",
     "signals":{"orh_broken":false},"rs_at_1000":null,"eod_pct":-0.4,"pm_bias":"BULLISH"},
    {"ticker":"SPY","leadership_score":null,"tradeability_score":90,"signals":"x","rs_at_1000":"0.5"},
    {"ticker":"QQQ","leadership_score":82,"tradeability_score":10,"orb_quality_score":5,"confidence":"LOW","signals":{}}])";
// The lists feed section 3. The empty list and the non-list "not a list" produce no subsection,
// and bias_indeterminate and bias_unscored feed the Excluded counts.
char const* const ACCURACY = R"({"bias_accuracy":50.0,"n_correct":1,"n_evaluated":2,
    "winners_delivered":[{"ticker":"AMD","intra_score":70,"trade_score":55,"orb_score":80,"orh_broken":false,
                          "vwap_at_1000":true,"eod_pct":-0.4}],
    "winners_failed":[],"losers_confirmed":"not a list",
    "neutral_surprises":[{"ticker":"NVDA","intra_score":82,"trade_score":70,"orb_score":65,"orh_broken":true,
                          "vwap_at_1000":null,"eod_pct":2.1}],
    "bias_indeterminate":[{"ticker":"XOM"}],"bias_unscored":[]})";
// The bare 7 becomes a blank trade row, and AMD's zero rank and null scores print as placeholders.
char const* const TRADE_ROWS = R"([
    {"ticker":"NVDA","direction":"long","result_r":1.5,"intra_rank":1,"lead_score":82,"trade_score":70,"orb_score":65},
    {"ticker":"AMD","result_r":null,"intra_rank":0,"lead_score":null},
    7])";
// A null grade and a missing score_pct show how section 6 prints absent values.
char const* const GRADED = R"([
    {"ticker":"NVDA","direction":"long","result_r":1.5,"grade":"A","score_pct":92,"explanation":"clean break"},
    {"ticker":"AMD","direction":"short","result_r":-1.3,"grade":null}])";

// Lines from the banner down: the same in the section and in the leaderboard's own call.
Lines const FOCUS_OF_SCORE_ROWS {
    "",
    repeated('=', 60),
    "  MORNING FOCUS REPORT",
    repeated('=', 60),
    "",
    "  >>  TOP LEADERS                         ~~  TOP TRADEABILITY                    **  TOP ORB CANDIDATES",
    "  -----------------------------------     -----------------------------------     -----------------------------------",
    "    1. NVDA     82  [HIGH]                  1. NVDA     70  [HIGH]                  1. NVDA     65  [HIGH]",
    "    2. AMD      70  [MEDIUM]                                                        2. AMD      40  [MEDIUM]",
    "",
};

// Trace of the table: AMD has tradeability_available false, so TRADE is "--", and above_vwap false
// shows BELOW. TSLA has data_available false, so its middle columns are replaced by the NO
// INTRADAY DATA text and it is named in the UNAVAILABLE line. GOOGLXX prints a null lead as "None"
// and a missing tradeability as 0. The bare 42 gives a blank ticker with zero scores. PM# prefixes
// pm_rank with '#', and null shows "--".
TEST(IntradayScores, TheTableTheUnscoredTheFocusReportAndTheShift)
{
    Lines expected {
        "",
        repeated('=', 95),
        "  INTRADAY SCORES as of 10:35 AM ET",
        "  Leadership = institutional strength  |  Tradeability = ease of trade  |  ORB = setup quality",
        repeated('=', 95),
        "",
        "  #    TICKER   LEAD   TRADE    ORB  CONF      VWAP@10   ORH BRK   RS@10%    EOD%  PM BIAS   PM#",
        "  -----------------------------------------------------------------------------------------------",
        "  1    NVDA       82      70     65  HIGH        ABOVE       YES   +0.35%  +2.10%  N/A       #2",
        "  2    AMD        70      --     40  MEDIUM      BELOW        --       --      --  BULLISH   #1",
        "  3    TSLA       --      --     --  UNAVAIL  NO INTRADAY DATA — not scored        N/A       --",
        "  4    GOOGLXX   None       0     12  ?              --        --       --  -1.30%  NEUTRAL   --",
        "  5                0       0      0  ?              --        --       --      --  N/A       --",
        "  -----------------------------------------------------------------------------------------------",
        "  UNAVAILABLE (no intraday data, not scored): TSLA",
        "",
    };
    // The focus report follows the table and the unavailable line, and the shift block comes after
    // it.
    expected.insert(expected.end(), FOCUS_OF_SCORE_ROWS.begin(), FOCUS_OF_SCORE_ROWS.end());
    expected.insert(expected.end(),
        { "  LEADERSHIP SHIFT:", "    Premarket leader:  AMD (PM rank #1)", "    Intraday leader:   NVDA (lead score 82)",
            "" });
    auto const rows = rows_of(SCORE_ROWS);
    EXPECT_EQ(review_section_intraday_scores(rows, "10:35 AM ET"), expected);
    // The same rows passed straight to morning_focus_report give exactly the lines embedded in the
    // section.
    EXPECT_EQ(morning_focus_report(rows), FOCUS_OF_SCORE_ROWS);
}

TEST(IntradayScores, EmptyAndAllUnavailableForms)
{
    // With no rows at all, the section is this single line, with no table or banner.
    EXPECT_EQ(review_section_intraday_scores({}, "10:35 AM ET"), Lines { "  No intraday data to score." });
    // A data_available of 0 or null both mark a row unavailable, and an empty time text drops " as
    // of" from the title. When no row can be scored, the focus report is replaced by its message
    // and no shift block is printed.
    Lines const expected {
        "",
        repeated('=', 95),
        "  INTRADAY SCORES",
        "  Leadership = institutional strength  |  Tradeability = ease of trade  |  ORB = setup quality",
        repeated('=', 95),
        "",
        "  #    TICKER   LEAD   TRADE    ORB  CONF      VWAP@10   ORH BRK   RS@10%    EOD%  PM BIAS   PM#",
        "  -----------------------------------------------------------------------------------------------",
        "  1    A          --      --     --  UNAVAIL  NO INTRADAY DATA — not scored        BEARISH   #3",
        "  2    BRKB       --      --     --  UNAVAIL  NO INTRADAY DATA — not scored        N/A       #1",
        "  -----------------------------------------------------------------------------------------------",
        "  UNAVAILABLE (no intraday data, not scored): A, BRKB",
        "",
        "  No scoreable intraday data — every ticker is UNAVAILABLE.",
    };
    EXPECT_EQ(review_section_intraday_scores(
                  rows_of(R"([{"ticker":"A","data_available":0,"pm_bias":"BEARISH","pm_rank":3},
                              {"ticker":"BRKB","data_available":null,"pm_rank":1}])"),
                  ""),
        expected);
}

TEST(IntradayScores, TheShiftBlockNeedsTwoRankedScoredRowsAndADifferentLeader)
{
    struct Case {
        char const* name;
        char const* rows;
        Lines shift;
    };
    // The first case has only B ranked. In the next two, after the unscored X is skipped, A has
    // rank 1 and also leads on the tie of missing scores, so nothing is printed. In the last case
    // B (2.0) and C (2) tie, the earlier B wins with its rank printed as given, and A leads with
    // an empty lead score.
    Case const cases[] {
        { "one ranked row", R"([{"ticker":"A","pm_rank":null},{"ticker":"B","pm_rank":1}])", {} },
        { "the rank leader leads", R"([{"ticker":"A","pm_rank":1},{"ticker":"B","pm_rank":2}])", {} },
        { "unscored rows are skipped",
            R"([{"ticker":"X","data_available":false,"pm_rank":0},{"ticker":"A","pm_rank":1},{"ticker":"B","pm_rank":2}])",
            {} },
        { "the earlier of two equal ranks",
            R"([{"ticker":"A","pm_rank":5},{"ticker":"B","pm_rank":2.0},{"ticker":"C","pm_rank":2}])",
            { "  LEADERSHIP SHIFT:", "    Premarket leader:  B (PM rank #2.0)", "    Intraday leader:   A (lead score )",
                "" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const lines = review_section_intraday_scores(rows_of(c.rows), "");
        // When the header is absent, find returns end, the range is empty, and it matches the
        // cases that expect no block.
        auto const shift = std::find(lines.begin(), lines.end(), "  LEADERSHIP SHIFT:");
        EXPECT_EQ(Lines(shift, lines.end()), c.shift);
    }
}

TEST(MorningFocusReport, EmptyUnscoreableAndOverflowingColumns)
{
    // No rows gives no lines at all, whereas rows that are all unavailable give the message line
    // below.
    EXPECT_TRUE(morning_focus_report({}).empty());
    EXPECT_EQ(morning_focus_report(rows_of(R"([{"ticker":"A","data_available":false}])")),
        Lines { "  No scoreable intraday data — every ticker is UNAVAILABLE." });

    // No tradeable row: the 44-character NOT SCOREABLE line pushes the third column right.
    Lines const one_row {
        "",
        repeated('=', 60),
        "  MORNING FOCUS REPORT",
        repeated('=', 60),
        "",
        "  >>  TOP LEADERS                         ~~  TOP TRADEABILITY                    **  TOP ORB CANDIDATES",
        "  -----------------------------------     -----------------------------------     -----------------------------------",
        "    1. NVDA    72.0  [?]                    -- NOT SCOREABLE — no measurable data --      1. NVDA    None  [?]",
        "",
    };
    // The score 72.0 prints as given. With tradeability_available false there is no tradeable row,
    // and the null ORB score still ranks and prints "None".
    EXPECT_EQ(morning_focus_report(rows_of(R"([{"ticker":"NVDA","leadership_score":72.0,"tradeability_score":50,
        "tradeability_available":false,"orb_quality_score":null}])")),
        one_row);
}

TEST(MorningFocusReport, UnmeasurableRowsAllCompeteInInputOrderAtAnyLength)
{
    // 22 scored rows (the long sort form) with no leadership or tradeability score: all compete.
    std::string rows = "[";
    for (int i = 0; i < 22; ++i) {
        // GONE goes in before T1. It has the highest ORB score but data_available false, so it
        // must not appear in any column.
        if (i == 1)
            rows += R"({"ticker":"GONE","data_available":false,"orb_quality_score":9},)";
        // Doubled braces in the fmt pattern are literal JSON braces. The ORB score is (i*7)%5, so
        // T2, T7 and T12 tie at 4 and keep their input order. Rows with i%4 == 0 have no
        // confidence, so they print "[?]".
        rows += fmt::format(R"({{"ticker":"T{}","orb_quality_score":{}{}}},)", i, (i * 7) % 5,
            i % 4 == 0 ? "" : R"(,"confidence":"LOW")");
    }
    // Turns the trailing comma left by the loop into the closing bracket.
    rows.back() = ']';
    Lines const expected {
        "",
        repeated('=', 60),
        "  MORNING FOCUS REPORT",
        repeated('=', 60),
        "",
        "  >>  TOP LEADERS                         ~~  TOP TRADEABILITY                    **  TOP ORB CANDIDATES",
        "  -----------------------------------     -----------------------------------     -----------------------------------",
        "    1. T0        0  [?]                     1. T0        0  [?]                     1. T2        4  [LOW]",
        "    2. T1        0  [LOW]                   2. T1        0  [LOW]                   2. T7        4  [LOW]",
        "    3. T2        0  [LOW]                   3. T2        0  [LOW]                   3. T12       4  [?]",
        "",
    };
    EXPECT_EQ(morning_focus_report(rows_of(rows.c_str())), expected);

    auto const few = rows_of(R"([{"ticker":"A","orb_quality_score":1},{"ticker":"B","orb_quality_score":3}])");
    std::vector<JsonRef> refs(few.begin(), few.end());
    // With only two candidates the result holds two rows, highest score first, with no padding to
    // three.
    auto const top = top_rows_by_score(refs, "orb_quality_score");
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]["ticker"], "B");
}

// Section 2 traces: AMD is premarket leader as the first BULLISH row. NVDA beats QQQ on the tie at
// 82 by coming first. SPY wins tradeability despite its null leadership, and accuracy shows 1 of 2
// decided calls. Section 4 is the leadership text split on newlines. In section 5 a null result
// prints "N/A", a zero rank prints "--", and a missing side prints "None". In section 6 a missing
// score leaves "(/100)".
TEST(ReviewDetailSections, TheWholeReportWithEverySection)
{
    Lines const expected {
        "POST-SESSION REVIEW -- Wednesday, December 16 2026",
        repeated('=', 80),
        "",
        "  Premarket tickers:    4",
        "  Tickers scored:       4",
        "  Trades evaluated:     2",
        "",
        repeated('=', 80),
        "  SECTION 1: INTRADAY SCORES",
        repeated('=', 80),
        "  #    TICKER   LEAD   TRADE    ORB  CONF      ORH BRK   RS@10%    EOD%  PM BIAS",
        repeated('-', 80),
        "  1    NVDA       82      70     65  HIGH          YES   +0.35%  +2.10%  NEUTRAL",
        "  2    AMD        70      55     80  MEDIUM         no       --  -0.40%  BULLISH",
        "  3    SPY      None      90      0  ?              --       --      --  N/A",
        "  4    QQQ        82      10      5  LOW            --       --      --  N/A",
        repeated('-', 80),
        "",
        repeated('=', 80),
        "  SECTION 2: PREMARKET VS REALITY",
        repeated('=', 80),
        "  Premarket Leader:      AMD",
        "  Actual Leader:         NVDA  (lead 82)",
        "  Biggest Surprise:      NVDA",
        "  Best ORB Setup:        AMD  (orb 80)",
        "  Best Tradeability:     SPY  (trade 90)",
        "  Bias Accuracy:         50.0%  (1/2 decided)",
        "  Excluded:              1 indeterminate, 0 UNSCORED",
        "",
        repeated('=', 80),
        "  SECTION 3: PM BIAS ACCURACY DETAIL",
        repeated('=', 80),
        "  BULLISH calls DELIVERED:",
        "    AMD     lead  70  trade  55  orb  80  ORH_no   VWAP_YES  EOD -0.40%",
        "  NEUTRAL -- intraday surprise:",
        "    NVDA    lead  82  trade  70  orb  65  ORH_YES  VWAP_?  EOD +2.10%",
        "  INDETERMINATE (score 40-60, not counted):",
        "    XOM     lead   ?  trade   ?  orb   ?  ORH_no   VWAP_?  ",
        "",
        repeated('=', 80),
        "  SECTION 4: LEADERSHIP ANALYSIS",
        repeated('=', 80),
        "  one",
        "  two",
        "",
        repeated('=', 80),
        "  SECTION 5: TRADES VS INTRADAY RANKINGS",
        repeated('=', 80),
        "  TICKER  SIDE    RESULT   RANK   LEAD   TRADE    ORB",
        repeated('-', 80),
        "  NVDA    long    +1.50R     #1     82      70     65",
        "  AMD     None       N/A     --     --      --     --",
        "          None       N/A     --     --      --     --",
        repeated('-', 80),
        "",
        repeated('=', 80),
        "  SECTION 6: TRADE GRADES",
        repeated('=', 80),
        "  NVDA    long    +1.50R  Grade: A  (92/100)  clean break",
        "  AMD     short   -1.30R  Grade: None  (/100)  ",
        "",
        "",
        repeated('=', 80),
        "  END",
        repeated('=', 80),
    };
    EXPECT_EQ(review_detail_sections(2026_y / 12 / 16, rows_of(PREMARKET), rows_of(OUTCOMES), parsed_report(ACCURACY),
                  "  one\n  two", rows_of(TRADE_ROWS), rows_of(GRADED)),
        fmt::format("{}", fmt::join(expected, "\n")));
}

TEST(ReviewDetailSections, OnlyOutcomesWithIntradayDataAreCountedOrNamed)
{
    // The rows of a review whose chart service was dead, one of them live in the second case.
    auto dead = [](char const* ticker) {
        Json row = parsed_report(
            R"({"leadership_score":0,"tradeability_score":0,"orb_quality_score":0,"confidence":"UNAVAIL",
            "data_available":false,"signals":{},"rs_at_1000":null,"eod_pct":null,"pm_bias":"N/A"})");
        row["ticker"] = ticker;
        return row;
    };
    auto section_two = [](std::string const& text) {
        // Cuts section 2 from its first line up to the blank line that ends it.
        auto const from = text.find("  Premarket Leader:");
        return text.substr(from, text.find("\n\n", from) - from);
    };
    Json const unscored
        = parsed_report(R"({"bias_accuracy":null,"n_correct":0,"n_evaluated":0,"bias_unscored":[{},{}]})");

    std::string const none_live = review_detail_sections(
        2025_y / 3 / 7, {}, std::vector<Json> { dead("TSLA"), dead("AMD") }, unscored, "", {}, {});
    // Only rows with intraday data count as scored, so two dead rows give zero.
    EXPECT_NE(none_live.find("\n  Tickers scored:       0\n"), std::string::npos);
    // With nothing scoreable, the message line follows the premarket leader and every best-of line
    // shows "N/A" with "?". The Excluded line still appears because two entries are unscored.
    EXPECT_EQ(section_two(none_live),
        fmt::format("{}",
            fmt::join(
                Lines {
                    "  Premarket Leader:      N/A",
                    "  No scoreable intraday data — every ticker is UNAVAILABLE.",
                    "  Actual Leader:         N/A  (lead ?)",
                    "  Biggest Surprise:      None",
                    "  Best ORB Setup:        N/A  (orb ?)",
                    "  Best Tradeability:     N/A  (trade ?)",
                    "  Bias Accuracy:         UNAVAILABLE (no decided calls)",
                    "  Excluded:              0 indeterminate, 2 UNSCORED",
                },
                "\n")));

    // Ties at 0 would have gone to the row first in the list; only the live one can lead.
    std::vector<Json> const one_live_rows {
        dead("TSLA"),
        parsed_report(
            R"({"ticker":"AMD","leadership_score":0,"tradeability_score":0,"orb_quality_score":0,"data_available":true})")
    };
    std::string const one_live
        = review_detail_sections(2025_y / 3 / 7, {}, one_live_rows, unscored, "", {}, {});
    EXPECT_NE(one_live.find("\n  Tickers scored:       1\n"), std::string::npos);
    // AMD leads every category with zero scores even though the dead TSLA comes first.
    EXPECT_EQ(section_two(one_live),
        fmt::format("{}",
            fmt::join(
                Lines {
                    "  Premarket Leader:      N/A",
                    "  Actual Leader:         AMD  (lead 0)",
                    "  Biggest Surprise:      None",
                    "  Best ORB Setup:        AMD  (orb 0)",
                    "  Best Tradeability:     AMD  (trade 0)",
                    "  Bias Accuracy:         UNAVAILABLE (no decided calls)",
                    "  Excluded:              0 indeterminate, 2 UNSCORED",
                },
                "\n")));
}

TEST(ReviewDetailSections, EmptyInputsLeaveOutSectionsFourToSix)
{
    Lines const expected {
        "POST-SESSION REVIEW -- Friday, March 07 2025",
        repeated('=', 80),
        "",
        "  Premarket tickers:    0",
        "  Tickers scored:       0",
        "  Trades evaluated:     0",
        "",
        repeated('=', 80),
        "  SECTION 1: INTRADAY SCORES",
        repeated('=', 80),
        "  #    TICKER   LEAD   TRADE    ORB  CONF      ORH BRK   RS@10%    EOD%  PM BIAS",
        repeated('-', 80),
        repeated('-', 80),
        "",
        repeated('=', 80),
        "  SECTION 2: PREMARKET VS REALITY",
        repeated('=', 80),
        "  Premarket Leader:      N/A",
        "  Actual Leader:         N/A  (lead ?)",
        "  Biggest Surprise:      None",
        "  Best ORB Setup:        N/A  (orb ?)",
        "  Best Tradeability:     N/A  (trade ?)",
        "  Bias Accuracy:         UNAVAILABLE (no decided calls)",
        "",
        repeated('=', 80),
        "  SECTION 3: PM BIAS ACCURACY DETAIL",
        repeated('=', 80),
        "",
        "",
        repeated('=', 80),
        "  END",
        repeated('=', 80),
    };
    // A null accuracy value leaves out the Excluded line and all of section 3's lists. The empty
    // leadership text, trades and grades drop sections 4 to 6, so END follows section 3 directly.
    EXPECT_EQ(review_detail_sections(2025_y / 3 / 7, {}, {}, Json(nullptr), "", {}, {}),
        fmt::format("{}", fmt::join(expected, "\n")));

    // No decided call but excluded ones: the UNAVAILABLE line, then the exclusions.
    auto const text = review_detail_sections(2025_y / 3 / 7, {}, {},
        parsed_report(R"({"bias_accuracy":null,"bias_indeterminate":[{},{}],"bias_unscored":{}})"), "", {}, {});
    EXPECT_NE(text.find("  Bias Accuracy:         UNAVAILABLE (no decided calls)\n"
                        "  Excluded:              2 indeterminate, 0 UNSCORED\n\n"),
        std::string::npos);
}

}
}
