/*
 * Checks the post-session review sections line by line: premarket picks against the session,
 * accuracy detail, trade quality, model diagnostics, caution-window parsing, alignment research
 * and the sector fund review. Each test builds JSON rows with the rows and json helpers, calls one
 * section function, and compares the returned lines with expect_lines or with single indexes.
 * no_data_row and live_row model a scored ticker without and with intraday bars. Several tests
 * pass premarket_bias_accuracy output straight into a section, so the counts and the picks read
 * the same data flags. DiagnosticsDay holds one whole day that the diagnostics tests reuse, and
 * TRADE_DATE fixes the date the sector header prints.
 */
#include <halvorn/pipeline/post_session/report_review.h>

#include <halvorn/pipeline/post_session/accuracy.h>

#include "premarket_report_support.h"

#include <halvorn/core/text.h>

#include <chrono>

namespace {

using namespace halvorn;
using namespace std::chrono_literals;
using report_test::expect_lines;
using report_test::json;

// Parses a JSON array literal into its rows, the form every section takes for premarket, outcome,
// trade and sector lists; the text must hold an array.
std::vector<Json> rows(char const* text)
{
    return json(text).get<std::vector<Json>>();
}

// Fixed trade date for the sector fund review, whose second header line prints it in
// year-month-day form.
Date const TRADE_DATE { date::year { 2026 }, date::month { 3 }, date::day { 10 } };

// --- pre-market against the session ----------------------------------------------------------

TEST(PremarketVsReality, PicksKeepInputOrderOnTiesAndSkipBullishTickersWithoutOutcome)
{
    // The padded " AAA " prints trimmed as the premarket leader. AAA and BBB tie at lead 80 and
    // trade 70, and BBB wins both picks because it comes first in the outcomes. AAA beats CCC on
    // the 60 ORB tie the same way. DDD has no outcome, so the worst bullish call is CCC at lead
    // 30, not DDD.
    auto const premarket = rows(R"([{"Ticker":" AAA ","Bias":"BULLISH"},{"Ticker":"BBB","Bias":"NEUTRAL"},
        {"Ticker":"CCC","Bias":"BULLISH"},{"Ticker":"DDD","Bias":"BULLISH"}])");
    // EEE has no premarket row, so its lead of 30 never makes it the worst premarket call; that
    // pick is taken only from bullish premarket tickers.
    auto const outcomes = rows(R"([
        {"ticker":"BBB","leadership_score":80,"tradeability_score":70,"orb_quality_score":55},
        {"ticker":"AAA","leadership_score":80,"tradeability_score":70,"orb_quality_score":60},
        {"ticker":"CCC","leadership_score":30,"tradeability_score":40,"orb_quality_score":60},
        {"ticker":"EEE","leadership_score":30}])");
    // The delivered, failed and indeterminate counts are the sizes of their lists, whatever the
    // entries hold: two empty objects give "2 delivered". The percentage and the n/m pair print as
    // given.
    Json const accuracy = json(R"({"bias_accuracy":66.7,"n_correct":2,"n_evaluated":3,"winners_delivered":[{},{}],
        "winners_failed":[{}],"bias_indeterminate":[{}],"bias_unscored":[]})");
    // BBB is the surprise: a NEUTRAL call leading at 80, while AAA, also at 80, is excused by its
    // BULLISH call.
    expect_lines(review_section_premarket_vs_reality(premarket, outcomes, accuracy), {
        "",
        "================================================================================",
        "  PREMARKET VS REALITY",
        "================================================================================",
        "",
        "  Premarket Leader:             AAA",
        "  Actual Leader:                BBB  (lead 80)",
        "  Biggest Surprise:             BBB  (lead 80)",
        "  Best ORB Setup:               AAA  (orb 60)",
        "  Best Tradeability:            BBB  (trade 70)",
        "  Worst Premarket Call:         CCC  (lead 30)",
        "",
        "  Bias Accuracy: 66.7%  (2/3 decided; 2 delivered, 1 failed)",
        "  Excluded from accuracy: 1 indeterminate (score 40-60), 0 UNSCORED (no leadership score)",
        "",
    });
}

TEST(PremarketVsReality, WithoutPremarketRowsOrScores)
{
    // A null score prints "None" but ranks as 0; nothing reaches 60, so there is no surprise.
    auto const outcomes = rows(R"([{"ticker":"KKK","leadership_score":null},{"ticker":"LLL"}])");
    // bias_indeterminate is counted by size even though its entries are numbers, and a missing
    // bias_unscored counts 0; a null bias_accuracy switches to the UNAVAILABLE line.
    Json const accuracy = json(R"({"bias_accuracy":null,"bias_indeterminate":[1,2,3]})");
    // With no premarket rows the premarket leader and the worst call fall back to N/A. The missing
    // ORB and trade scores print "?", while KKK still wins the 0 tie by coming first.
    expect_lines(review_section_premarket_vs_reality({}, outcomes, accuracy), {
        "",
        "================================================================================",
        "  PREMARKET VS REALITY",
        "================================================================================",
        "",
        "  Premarket Leader:             N/A",
        "  Actual Leader:                KKK  (lead None)",
        "  Biggest Surprise:             None",
        "  Best ORB Setup:               KKK  (orb ?)",
        "  Best Tradeability:            KKK  (trade ?)",
        "  Worst Premarket Call:         N/A",
        "",
        "  Bias Accuracy: UNAVAILABLE — no PM call resolved to a decided outcome",
        "  Excluded from accuracy: 3 indeterminate (score 40-60), 0 UNSCORED (no leadership score)",
        "",
    });
    // Premarket rows alone are not enough: with no outcomes the section is empty.
    EXPECT_TRUE(review_section_premarket_vs_reality(rows(R"([{"Ticker":"A","Bias":"BULLISH"}])"), {}, accuracy).empty());
}

TEST(PremarketVsReality, SurpriseNeedsSixtyAndAnExactlyBullishCallToBeExcused)
{
    // Each case pairs a premarket bias and a leadership score with the surprise line it must
    // produce.
    struct Case {
        char const* bias;
        double score;
        char const* line;
    };
    // 60 is enough and 59.99 is not. Only the exact text BULLISH excuses a leader, so a mixed-case
    // Bullish call still counts as a surprise. A double score prints with one decimal, as in 60.0.
    for (Case const& c : { Case { "NEUTRAL", 60, "  Biggest Surprise:             XXX  (lead 60.0)" },
             Case { "NEUTRAL", 59.99, "  Biggest Surprise:             None" },
             Case { "Bullish", 75, "  Biggest Surprise:             XXX  (lead 75.0)" },
             Case { "BULLISH", 75, "  Biggest Surprise:             None" } }) {
        Json premarket = Json::array({ Json { { "Ticker", "XXX" }, { "Bias", c.bias } } });
        Json outcome = Json::array({ Json { { "ticker", "XXX" }, { "leadership_score", c.score } } });
        // Json() passes a null accuracy record.
        auto const lines = review_section_premarket_vs_reality(premarket.get<std::vector<Json>>(),
            outcome.get<std::vector<Json>>(), Json());
        // Fourteen lines, one fewer than with an accuracy object: a null record drops the
        // "Excluded from accuracy" line, leaving the surprise at index 7 and the accuracy line at
        // 12.
        ASSERT_EQ(lines.size(), 14u);
        EXPECT_EQ(lines[7], c.line) << c.bias << " " << c.score;
        EXPECT_EQ(lines[12], "  Bias Accuracy: UNAVAILABLE — no PM call resolved to a decided outcome");
    }
}

// A row the scoring makes for a ticker without intraday bars, and one with bars.
Json no_data_row(char const* ticker)
{
    // All three scores are 0 and data_available is false. premarket_bias_accuracy counts such a
    // row as UNSCORED, and the picking sections leave it out.
    Json row
        = json(R"({"leadership_score":0,"tradeability_score":0,"orb_quality_score":0,"confidence":"UNAVAIL",
        "data_available":false,"eod_pct":null,"signals":{}})");
    row["ticker"] = ticker;
    return row;
}

// Only the leadership score varies. Tradeability and ORB stay 0 and the row carries no eod_pct, so
// sections print "EOD n/a" or "--" for it.
Json live_row(char const* ticker, int leadership_score)
{
    return { { "ticker", ticker }, { "leadership_score", leadership_score }, { "tradeability_score", 0 },
        { "orb_quality_score", 0 }, { "data_available", true } };
}

TEST(PremarketVsReality, OnlyTickersWithIntradayDataArePicked)
{
    // AAA and BBB are bullish and CCC neutral, so with BBB the only live row it becomes both the
    // actual leader and the worst premarket call.
    auto const premarket = rows(R"([{"Ticker":"AAA","Bias":"BULLISH"},{"Ticker":"BBB","Bias":"BULLISH"},
        {"Ticker":"CCC","Bias":"NEUTRAL"}])");
    // Ties at 0: a row without data, first in the list, would win every pick.
    std::vector<Json> const one_live { no_data_row("AAA"), live_row("BBB", 0), no_data_row("CCC") };
    // The accuracy comes from premarket_bias_accuracy over the same rows, so the exclusion counts
    // follow the same data flags.
    auto const lines = review_section_premarket_vs_reality(
        premarket, one_live, premarket_bias_accuracy(premarket, one_live));
    // Fifteen lines: the one live row keeps out the "No scoreable intraday data" notice that the
    // all-dead case adds.
    ASSERT_EQ(lines.size(), 15u);
    // Indexes 5 to 10 hold the six pick lines.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 11),
        (std::vector<std::string> {
            "  Premarket Leader:             AAA",
            "  Actual Leader:                BBB  (lead 0)",
            "  Biggest Surprise:             None",
            "  Best ORB Setup:               BBB  (orb 0)",
            "  Best Tradeability:            BBB  (trade 0)",
            "  Worst Premarket Call:         BBB  (lead 0)",
        }));

    // A dead chart service: no ticker is named, and the section says why.
    std::vector<Json> const none_live { no_data_row("AAA"), no_data_row("BBB"), no_data_row("CCC") };
    // The premarket leader still prints, since it comes from the premarket rows alone. Every
    // outcome pick falls to N/A with "?" scores, and all three calls, the neutral CCC included,
    // land in UNSCORED.
    expect_lines(review_section_premarket_vs_reality(
                     premarket, none_live, premarket_bias_accuracy(premarket, none_live)),
        {
            "",
            "================================================================================",
            "  PREMARKET VS REALITY",
            "================================================================================",
            "",
            "  Premarket Leader:             AAA",
            "  No scoreable intraday data — every ticker is UNAVAILABLE.",
            "  Actual Leader:                N/A  (lead ?)",
            "  Biggest Surprise:             None",
            "  Best ORB Setup:               N/A  (orb ?)",
            "  Best Tradeability:            N/A  (trade ?)",
            "  Worst Premarket Call:         N/A",
            "",
            "  Bias Accuracy: UNAVAILABLE — no PM call resolved to a decided outcome",
            "  Excluded from accuracy: 0 indeterminate (score 40-60), 3 UNSCORED (no leadership score)",
            "",
        });
}

// --- accuracy detail -------------------------------------------------------------------------

TEST(AccuracyDetail, GroupsInFixedOrderWithUnpaddedLongValues)
{
    // The groups print in a fixed order: delivered, failed, recovered, then unscored, whatever the
    // key order of the record. losers_confirmed is never printed, so HIDDEN stays out.
    Json const accuracy = json(R"({"bias_accuracy":50.0,"n_correct":1,"n_evaluated":2,
        "winners_failed":[{"ticker":"NVDA","intra_score":7,"trade_score":72.0,"orb_score":null,"orh_broken":1,"eod_pct":-0.4}],
        "winners_delivered":[{"ticker":"AMD","intra_score":65,"trade_score":50,"orb_score":40,"orh_broken":0,"eod_pct":1.256},
            "text entry"],
        "losers_recovered":[{"ticker":"TOOLONG1","intra_score":61,"eod_pct":0}],
        "losers_confirmed":[{"ticker":"HIDDEN"}],
        "bias_unscored":[{"ticker":"X","orh_broken":""}]})");
    // Columns pad to a fixed width but never cut, so TOOLONG1 and 72.0 push the rest of their line
    // right. A null score prints None and a missing one "?". orh_broken 1 prints ORH, while 0 and
    // the empty string print no-ORH. eod_pct rounds to two places with a sign (1.256 gives
    // +1.26%), and a missing one leaves the EOD field empty. The plain string entry still gives a
    // line, with a blank ticker.
    expect_lines(review_section_accuracy_detail(accuracy), {
        "",
        "================================================================================",
        "  PREMARKET ACCURACY DETAIL",
        "================================================================================",
        "  Accuracy: 50.0%  (1/2 decided)",
        "",
        "  Bullish calls DELIVERED:",
        "    PASS  AMD     lead  65  trade  50  orb  40  no-ORH  EOD +1.26%",
        "    PASS          lead   ?  trade   ?  orb   ?  no-ORH  ",
        "",
        "  Bullish calls FAILED:",
        "    FAIL  NVDA    lead   7  trade 72.0  orb None  ORH  EOD -0.40%",
        "",
        "  Bearish -- recovered:",
        "    NOTE  TOOLONG1  lead  61  trade   ?  orb   ?  no-ORH  EOD +0.00%",
        "",
        "  UNSCORED (not counted):",
        "    UNKN  X       lead   ?  trade   ?  orb   ?  no-ORH  ",
        "",
    });
}

TEST(AccuracyDetail, EmptyFormsAndTheUnavailableLine)
{
    // The section is empty for a null record, for an empty object, and for a record whose only
    // group is not an array, even when it has an accuracy figure.
    for (char const* text : { "null", "{}", R"({"bias_accuracy":100,"winners_delivered":"x"})" })
        EXPECT_TRUE(review_section_accuracy_detail(json(text)).empty()) << text;
    // A null bias_accuracy prints UNAVAILABLE without the n/m pair, and the unscored group alone
    // is enough to produce the section.
    expect_lines(review_section_accuracy_detail(json(R"({"bias_accuracy":null,"bias_unscored":[{"ticker":"MU","intra_score":30}]})")), {
        "",
        "================================================================================",
        "  PREMARKET ACCURACY DETAIL",
        "================================================================================",
        "  Accuracy: UNAVAILABLE (no decided calls)",
        "",
        "  UNSCORED (not counted):",
        "    UNKN  MU      lead  30  trade   ?  orb   ?  no-ORH  ",
        "",
    });
}

// --- trade quality ---------------------------------------------------------------------------

TEST(TradeQuality, TradesChecklistsAndTheTally)
{
    // The NVDA entry time keeps only the hours and minutes of its time part. Its checklist mixes a
    // pass, a fail, a null pass flag and a non-object item, and the last two both print "?". The
    // empty trade and AMD carry missing and mistyped fields.
    auto const trades = rows(R"([
        {"ticker":"NVDA","direction":"long","entry_time":"2024-05-01 09:47:30","won":true,"result_r":1.5,"grade":"A",
         "score_pct":92,"explanation":"Clean break.","checklist":[
            {"name":"VWAP Alignment","passed":true,"is_core_rule":true,"note":"above","pts":20},
            {"name":"Room to Target","passed":false,"is_core_rule":false,"note":""},
            {"name":"Gap","passed":null,"is_core_rule":null},
            "not an item"]},
        {},
        {"ticker":"AMD","direction":"short","entry_time":"n/a","won":"yes","result_r":"1.5","grade":"U","score_pct":40,
         "explanation":"x","checklist":"none"}])");
    // Each checklist item prints a note line even when its note is empty. The empty trade prints
    // None for ticker and direction, then LOSS and "--". AMD's string won flag "yes" still prints
    // WIN, its string result_r prints "--", its unreadable entry time leaves the time blank, and
    // its non-array checklist gives no items. The empty grade stays out of the distribution but
    // still counts in the total of 3, so A+B gives 1/3. The U grade adds the UNGRADED line.
    expect_lines(review_section_trade_quality(trades), {
        "",
        "===========================================================================",
        "  TRADE QUALITY REPORT",
        "  Graded on process, not P&L. A losing A-grade beats a winning F.",
        "===========================================================================",
        "",
        "  NVDA    long   09:47  WIN   +1.50R  |  GRADE: A  (process score: 92/100)",
        "  Clean break.",
        "  ---------------------------------------------------------------------------",
        "      PASS  VWAP Alignment       [CORE RULE]",
        "            above",
        "      FAIL  Room to Target      ",
        "            ",
        "      ?     Gap                 ",
        "            ",
        "      ?                         ",
        "            ",
        "",
        "  None    None     LOSS    --  |  GRADE:   (process score: /100)",
        "  ",
        "  ---------------------------------------------------------------------------",
        "",
        "  AMD     short    WIN     --  |  GRADE: U  (process score: 40/100)",
        "  x",
        "  ---------------------------------------------------------------------------",
        "",
        "  ---------------------------------------------------------------------------",
        "  GRADE DISTRIBUTION:",
        "    A: # (1)",
        "    U: # (1)",
        "  Rule-following trades (A+B): 1/3 (33%)",
        "  UNGRADED (core rules unverifiable): 1/3 — these are NOT counted as rule-following.",
        "",
    });
    // An empty list gives this one line and no header.
    expect_lines(review_section_trade_quality({}), { "  No trades to grade." });
}

TEST(TradeQuality, ShareRoundsHalvesToEvenAndOnlyExactLettersCount)
{
    // Each case lists the grades, one distribution line that must appear and the expected share
    // line.
    struct Case {
        std::vector<char const*> grades;
        char const* distribution;
        char const* share;
    };
    // Shares round half to even: 1/8 is 12.5% and prints 12, 3/8 is 37.5% and prints 38, and 2/3
    // prints 67. Only the exact letters count: A+ is neither tallied as A nor counted as
    // rule-following, and a lowercase a or the text None leaves the distribution with only its
    // header.
    for (Case const& c : { Case { { "A", "B", "C" }, "    A: # (1)", "  Rule-following trades (A+B): 2/3 (67%)" },
             Case { { "B", "C", "C", "C", "C", "C", "C", "C" }, "    B: # (1)", "  Rule-following trades (A+B): 1/8 (12%)" },
             Case { { "A", "A", "B", "D", "D", "D", "F", "F" }, "    A: ## (2)", "  Rule-following trades (A+B): 3/8 (38%)" },
             Case { { "A", "A+" }, "    A: # (1)", "  Rule-following trades (A+B): 1/2 (50%)" },
             Case { { "a", "None" }, "  GRADE DISTRIBUTION:", "  Rule-following trades (A+B): 0/2 (0%)" } }) {
        std::vector<Json> trades;
        for (char const* grade : c.grades)
            trades.push_back(Json { { "grade", grade } });
        auto const lines = review_section_trade_quality(trades);
        auto const share = std::ranges::find(lines, std::string(c.share));
        ASSERT_NE(share, lines.end()) << c.share;
        EXPECT_NE(std::ranges::find(lines, std::string(c.distribution)), lines.end()) << c.distribution;
        EXPECT_EQ(lines.back(), "");
        // The share line is followed only by the closing blank line, which shows that no UNGRADED
        // line is added when no grade is U.
        EXPECT_EQ(share + 2, lines.end()) << "no UNGRADED line without a U grade";
    }
    // The bar has one # per trade, so twelve C grades give twelve marks with no cap.
    std::vector<Json> twelve(12, Json { { "grade", "C" } });
    auto const lines = review_section_trade_quality(twelve);
    EXPECT_NE(std::ranges::find(lines, std::string("    C: ############ (12)")), lines.end());
}

// --- model diagnostics -----------------------------------------------------------------------

struct DiagnosticsDay {
    // AAA appears twice and ZZZ has no outcome, so the bullish ranks run 1 to 4 over AAA, BBB,
    // AAA, ZZZ; the neutral CCC holds no PM rank.
    std::vector<Json> premarket = rows(R"([{"Ticker":"AAA","Bias":"BULLISH"},{"Ticker":"BBB","Bias":"BULLISH"},
        {"Ticker":"AAA","Bias":"BULLISH"},{"Ticker":"ZZZ","Bias":"BULLISH"},{"Ticker":"CCC","Bias":"NEUTRAL"}])");
    // Intraday ranks follow leadership: BBB at 75 is #1, CCC at 70 is #2 and AAA at 40 is #3.
    // CCC's null VWAP flag prints N/A, and its string orh_broken "yes" counts as broken.
    std::vector<Json> outcomes = rows(R"([
        {"ticker":"BBB","leadership_score":75,"tradeability_score":60,"orb_quality_score":50,"eod_pct":1.5},
        {"ticker":"CCC","leadership_score":70,"signals":{"above_vwap_at_1000":null,"orh_broken":"yes"}},
        {"ticker":"AAA","leadership_score":40,"tradeability_score":30,"orb_quality_score":20,"eod_pct":-0.5,
         "signals":{"orh_broken":true,"orb_had_false_break":false,"above_vwap_at_1000":true,"above_vwap_at_1030":false}}])");
    // QQQ is a failed call without any premarket or outcome row, and ZZZ has only an accuracy
    // intra_score, so their breakdown lines show "#?" ranks and "?" scores.
    Json accuracy = json(R"({
        "winners_failed":[{"ticker":"AAA","intra_score":40,"trade_score":30,"orb_score":20,"eod_pct":-0.5},
                          {"ticker":"ZZZ","intra_score":10},{"ticker":"QQQ"}],
        "neutral_surprises":[{"ticker":"CCC","pm_bias":"NEUTRAL","intra_score":70,"eod_pct":0.8}],
        "losers_recovered":[{"ticker":"DDD","pm_bias":"BEARISH","intra_score":70}]})");
    // Leadership and tradeability at 10:15. YYY has no outcome, so its close reads 0; the trend
    // compares each snapshot with the closing leadership.
    std::vector<SnapshotEntry> snapshots {
        { "CCC", json(R"({"leadership_score":61})") },
        { "AAA", json(R"({"leadership_score":50,"tradeability_score":45})") },
        { "YYY", json(R"({"leadership_score":55})") },
        { "BBB", json(R"({"leadership_score":65,"tradeability_score":50})") },
    };
    // CPI is a premarket event and FOMC Minutes an intraday one. Late has only a start time and an
    // unreadable time_et, so the journal lists it with blanks and no caution window.
    Json macro = json(R"({"has_events":true,"events":[
        {"name":"CPI","time_et":"08:30","is_premarket":true,"risk_score":8,"caution_start":"08:25","caution_end":"08:45"},
        {"name":"FOMC Minutes","time_et":"10:00:00","is_premarket":false,"risk_score":6,
         "caution_start":"09:55","caution_end":"10:05"},
        {"name":"Late","time_et":"TBD","caution_start":"14:00"}]})");
    // Pre-market windows never lock out; the end of a window is inside it.
    std::vector<Json> trades = rows(R"([{"ticker":"AAA","entry_time":"10:05"},{"ticker":"BBB","entry_time":"10:05:00"},
        {"ticker":"CCC","entry_time":"09:54:59"},{"ticker":"DDD"},{"ticker":"EEE","entry_time":"soon"},
        {"ticker":"FFF","entry_time":"08:30"}])");

    // Builds the whole section from all six fields of the day.
    ReviewLines lines() const
    {
        return review_section_model_diagnostics(premarket, outcomes, accuracy, snapshots, macro, trades);
    }
};

TEST(ModelDiagnostics, WholeSectionOverOneDay)
{
    // DELTA is PM rank minus intraday rank: AAA 1-3 gives -2, BBB 2-1 gives +1, the second AAA 3-3
    // gives +0, and ZZZ without an outcome gives "--". The 10:15 table labels moves of 10 or more:
    // AAA 50 to 40 is Deteriorated, BBB 65 to 75 Strengthened, CCC 61 to 70 Stable. In the lockout
    // block, AAA and BBB at 10:05 sit on the window's end and count as inside, CCC at 09:54:59 is
    // just before it, DDD and EEE have no readable time, and FFF at 08:30 meets only the premarket
    // CPI window.
    expect_lines(DiagnosticsDay {}.lines(), {
        "",
        "================================================================================",
        "  MODEL DIAGNOSTICS",
        "  Review daily. Use findings to identify which signals need recalibration.",
        "================================================================================",
        "",
        "  RANKING ACCURACY — BULLISH PREMARKET CALLS",
        "  --------------------------------------------------------------------",
        "   PM#  TICKER  INTRA#   LEAD   TRADE    ORB     EOD%   DELTA",
        "  --------------------------------------------------------------------",
        "     1  AAA         #3     40      30     20   -0.50%      -2",
        "     2  BBB         #1     75      60     50   +1.50%      +1",
        "     3  AAA         #3     40      30     20   -0.50%      +0",
        "     4  ZZZ         --      0       0      0       --      --",
        "  --------------------------------------------------------------------",
        "",
        "  KEY FINDINGS",
        "  --------------------------------------------------------------------",
        "  Worst ranking error:  AAA  PM #1 -> intra #3  (delta -2)  lead 40",
        "  Best ranking:         BBB  PM #2 -> intra #1  (delta +1)  lead 75",
        "  Biggest surprise:     CCC  PM NEUTRAL  ->  intra #2  lead 70  EOD +0.80%",
        "",
        "  SIGNAL BREAKDOWN — FAILED BULLISH CALLS",
        "  --------------------------------------------------------------------",
        "  ZZZ  PM bullish #4  intra #?  lead 10  trade ?  orb ?",
        "    VWAP@10: N/A    VWAP@10:30: N/A    ORH: no   EOD: N/A",
        "    Pattern: PREMARKET FADE — ORH never broke; gap did not carry into session",
        "",
        "  AAA  PM bullish #1  intra #3  lead 40  trade 30  orb 20",
        "    VWAP@10: ABOVE  VWAP@10:30: BELOW  ORH: YES  EOD: -0.50%",
        "    Pattern: TRAP BREAKOUT — broke ORH, lost VWAP by 10:30, faded into close",
        "",
        "  QQQ  PM bullish #?  intra #?  lead 0  trade ?  orb ?",
        "    VWAP@10: N/A    VWAP@10:30: N/A    ORH: no   EOD: N/A",
        "    Pattern: PREMARKET FADE — ORH never broke; gap did not carry into session",
        "",
        "  NEUTRAL / BEARISH CALLS THAT OUTPERFORMED",
        "  --------------------------------------------------------------------",
        "  CCC     PM NEUTRAL   intra #2  lead 70  VWAP@10: N/A  ORH: YES  EOD +0.80%",
        "    Note: Model missed this. Review what premarket signals were present.",
        "  DDD     PM BEARISH   intra #?  lead 70  VWAP@10: N/A  ORH: no  ",
        "    Note: Model missed this. Review what premarket signals were present.",
        "",
        "  10:15 AM SNAPSHOT — POST-MACRO-EVENT SURVIVAL (after FOMC Minutes at 10:00 AM)",
        "  Which names held their setup through the event window?",
        "  --------------------------------------------------------------------",
        "  TICKER  PM BIAS    PM#  10:15 L  CLOSE L  TREND           10:15 T  CLOSE T",
        "  --------------------------------------------------------------------",
        "  AAA     BULLISH     #1       50       40  Deteriorated        45       30",
        "  BBB     BULLISH     #2       65       75  Strengthened       50       60",
        "  CCC     NEUTRAL     --       61       70  Stable               0        0",
        "  YYY     ?           --       55        0  Deteriorated         0        0",
        "  --------------------------------------------------------------------",
        "",
        "  MACRO EVENT JOURNAL",
        "  --------------------------------------------------------------------",
        "  Major event today: YES",
        "  Pre-market: CPI at 8:30 AM  (risk 8/10)",
        "    Caution window: 8:25 AM - 8:45 AM",
        "  Intraday  : FOMC Minutes at 10:00 AM  (risk 6/10)",
        "    Caution window: 9:55 AM - 10:05 AM",
        "  Intraday  : Late at   (risk /10)",
        "",
        "  LOCKOUT WINDOW COMPLIANCE",
        "  INSIDE LOCKOUT: AAA  entry 10:05 AM  vs 'FOMC Minutes' window (09:55-10:05)",
        "    This entry was inside the caution window.",
        "    10:15 score for AAA: 50 (post-event recovery check)",
        "  INSIDE LOCKOUT: BBB  entry 10:05 AM  vs 'FOMC Minutes' window (09:55-10:05)",
        "    This entry was inside the caution window.",
        "    10:15 score for BBB: 65 (post-event recovery check)",
        "",
        "  Research note: After 30+ sessions, filter post_session CSV by",
        "  macro_risk_score > 6 to measure whether high-risk days reduce ORB quality.",
        "",
    });
}

TEST(ModelDiagnostics, NoOutcomesNoLinesAndNoMacroContextSaysNo)
{
    DiagnosticsDay day;
    // Without outcomes the whole section is empty, even with every other input present.
    EXPECT_TRUE(review_section_model_diagnostics(day.premarket, {}, day.accuracy, day.snapshots, day.macro, day.trades)
                    .empty());
    // No bullish call, no call lists, no snapshot, no macro context: header, journal, note.
    expect_lines(review_section_model_diagnostics({}, day.outcomes, Json(), {}, std::nullopt, day.trades), {
        "",
        std::string(80, '='),
        "  MODEL DIAGNOSTICS",
        "  Review daily. Use findings to identify which signals need recalibration.",
        std::string(80, '='),
        "  MACRO EVENT JOURNAL",
        "  " + std::string(68, '-'),
        "  Major event today: NO",
        "",
        "  Research note: After 30+ sessions, filter post_session CSV by",
        "  macro_risk_score > 6 to measure whether high-risk days reduce ORB quality.",
        "",
    });
    // Events without a complete intraday window still open the compliance block.
    Json const macro = json(R"({"has_events":false,"events":[{"name":"X","caution_start":"09:00"}]})");
    // has_events false prints NO and, as index 8 shows, lists no event. The event's partial window
    // still opens the compliance block, which reports that every entry respected it.
    auto const lines = review_section_model_diagnostics({}, day.outcomes, Json(), {}, macro, day.trades);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[7], "  Major event today: NO");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "  LOCKOUT WINDOW COMPLIANCE");
    EXPECT_EQ(lines[10], "    All entries respected caution windows.");
}

TEST(ModelDiagnostics, ATickerWithoutIntradayDataHoldsNoRank)
{
    auto const premarket = rows(R"([{"Ticker":"AAA","Bias":"BULLISH"},{"Ticker":"BBB","Bias":"BULLISH"}])");
    // AAA has no intraday data, so it gets no rank, and its table row shows "--" with zero scores.
    std::vector<Json> const outcomes { live_row("BBB", 50), no_data_row("AAA") };
    auto const lines = review_section_model_diagnostics(
        premarket, outcomes, premarket_bias_accuracy(premarket, outcomes), {}, std::nullopt, {});
    // BBB is intra #1 as the only live row, so its DELTA is 2-1, +1. With one ranked call, the
    // worst-ranking line names it and the next line is already the macro journal.
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[10], "     1  AAA         --      0       0      0       --      --");
    EXPECT_EQ(lines[11], "     2  BBB         #1     50       0      0       --      +1");
    EXPECT_EQ(lines[16], "  Worst ranking error:  BBB  PM #2 -> intra #1  (delta +1)  lead 50");
    EXPECT_EQ(lines[17], "  MACRO EVENT JOURNAL");
}

TEST(ModelDiagnostics, TrendLabelsAtTenPointsEitherWay)
{
    // Each case gives the 10:15 leadership, the closing one or none, and the padded trend label.
    struct Case {
        double at_1015;
        std::optional<double> close;
        char const* label;
    };
    // A change of exactly 10 either way changes the label, and 9.9 does not. With no closing row
    // for T the close reads 0, so 10 at 10:15 deteriorates and 9.5 stays stable.
    for (Case const& c : { Case { 60, 70, "Strengthened" }, Case { 60, 69.9, "Stable       " },
             Case { 60, 50, "Deteriorated " }, Case { 60, 50.1, "Stable       " }, Case { 10, std::nullopt, "Deteriorated " },
             Case { 9.5, std::nullopt, "Stable       " } }) {
        // A row for another ticker keeps the outcome list non-empty, since the section is empty
        // without outcomes.
        Json outcome { { "ticker", "OTHER" } };
        if (c.close)
            outcome = Json { { "ticker", "T" }, { "leadership_score", *c.close } };
        std::vector<Json> const outcomes { outcome };
        // The snapshot always names T, so the table always has one row whatever the outcome.
        std::vector<SnapshotEntry> const snapshots { { "T", Json { { "leadership_score", c.at_1015 } } } };
        auto const lines = review_section_model_diagnostics({}, outcomes, Json(), snapshots, std::nullopt, {});
        ASSERT_GT(lines.size(), 10u);
        // The trend column starts at offset 44 of the first table row, index 10.
        EXPECT_EQ(lines[10].substr(44, std::string_view(c.label).size()), c.label) << lines[10];
    }
}

TEST(ModelDiagnostics, FailurePatterns)
{
    struct Case {
        char const* signals;
        char const* eod;
        char const* pattern;
    };
    std::string const fade = "PREMARKET FADE — ORH never broke; gap did not carry into session";
    std::string const weak = "WEAK HOLD — broke ORH but failed to sustain gains through close";
    for (Case const& c : {
             // ORH broken with a false break is a FAKEOUT even with a positive close. No ORH gives
             // a FADE whatever the false-break flag. With ORH broken, only a JSON false at 10:30
             // gives a TRAP, while null or 0 gives a WEAK HOLD, as does a string ORH flag with no
             // 10:30 flag. A close of 0 or null leaves the pattern as a dash.
             Case { R"({"orh_broken":true,"orb_had_false_break":true})", "1", "FAKEOUT — broke ORH then reversed back inside the OR" },
             Case { R"({"orb_had_false_break":true})", "-1", fade.c_str() },
             Case { R"({"orh_broken":0})", "-1", fade.c_str() },
             Case { R"({"orh_broken":1,"above_vwap_at_1030":false})", "-0.5", "TRAP BREAKOUT — broke ORH, lost VWAP by 10:30, faded into close" },
             Case { R"({"orh_broken":1,"above_vwap_at_1030":null})", "-0.5", weak.c_str() },
             Case { R"({"orh_broken":1,"above_vwap_at_1030":0})", "-0.5", weak.c_str() },
             Case { R"({"orh_broken":"x"})", "-0.5", weak.c_str() },
             Case { R"({"orh_broken":1,"above_vwap_at_1030":false})", "0", "—" },
             Case { R"({"orh_broken":1,"above_vwap_at_1030":false})", "null", "—" } }) {
        // The outcome holds only the signals; the failed entry supplies the intraday score and the
        // closing move.
        std::vector<Json> const outcomes { json((std::string(R"({"ticker":"T","signals":)") + c.signals + "}").c_str()) };
        Json const accuracy
            = json((std::string(R"({"winners_failed":[{"ticker":"T","intra_score":30,"eod_pct":)") + c.eod + "}]}").c_str());
        auto const lines = review_section_model_diagnostics({}, outcomes, accuracy, {}, std::nullopt, {});
        // With no premarket, snapshot or macro input, the breakdown is the first block, so the
        // pattern line lands at index 10.
        ASSERT_GT(lines.size(), 10u);
        EXPECT_EQ(lines[10], std::string("    Pattern: ") + c.pattern) << c.signals << " " << c.eod;
    }
}

TEST(CautionWindowTimes, BothEndsReadAlone)
{
    struct Case {
        char const* event;
        std::optional<std::chrono::nanoseconds> start, end;
    };
    // Each end parses alone: a readable start with no end keeps the start. Single-digit fields
    // such as 9:5 parse and seconds are kept. 24:00, TBD, padded or empty text, a number, null and
    // a non-object event all give no time.
    for (Case const& c : { Case { R"({"caution_start":"09:55","caution_end":"10:05:30"})", 9h + 55min, 10h + 5min + 30s },
             Case { R"({"caution_start":"9:5"})", 9h + 5min, std::nullopt },
             Case { R"({"caution_start":"TBD","caution_end":"24:00"})", std::nullopt, std::nullopt },
             Case { R"({"caution_start":" 09:55 ","caution_end":""})", std::nullopt, std::nullopt },
             Case { R"({"caution_start":955,"caution_end":null})", std::nullopt, std::nullopt },
             Case { R"(["09:55"])", std::nullopt, std::nullopt } }) {
        // Both ends are optional offsets from midnight, compared here as chrono durations.
        auto const times = caution_window_times(json(c.event));
        EXPECT_EQ(times.start, c.start) << c.event;
        EXPECT_EQ(times.end, c.end) << c.event;
    }
}

// --- alignment research ----------------------------------------------------------------------

TEST(AlignmentResearch, GroupsPicksAndTheComparison)
{
    // The group label comes from the Alignment text unless Alignment Int holds a whole number or a
    // digit string: BBB moves to 2/3 and HHH to 3/3, while CCC's 2.0 is ignored and CCC stays 1/3.
    // EEE's lowercase key is still read, DDD's "3" falls to the "?" group, FFF keeps 4/3, and GGG
    // has no outcome and is left out.
    auto const premarket = rows(R"([
        {"Ticker":"AAA","Alignment":"3/3","Alignment Int":3},
        {"Ticker":"BBB","Alignment":"3/3","Alignment Int":2},
        {"Ticker":"CCC","Alignment":"1/3","Alignment Int":2.0},
        {"Ticker":"DDD","Alignment":"3"},
        {"Ticker":"EEE","alignment":"3/3"},
        {"Ticker":"FFF","Alignment":"4/3"},
        {"Ticker":"GGG","Alignment":"3/3"},
        {"Ticker":"HHH","Alignment":"2/3","Alignment Int":"3"}])");
    // HHH appears twice and the later row is used, so the 3/3 lead average is (80+55+30)/3 = 55.0.
    // Missing scores count 0 in the averages, and a null lead prints 0.0.
    auto const outcomes = rows(R"([
        {"ticker":"AAA","leadership_score":80,"tradeability_score":70,"orb_quality_score":60,"eod_pct":1.25},
        {"ticker":"BBB","leadership_score":50},
        {"ticker":"CCC","leadership_score":65,"eod_pct":-0.5},
        {"ticker":"DDD","leadership_score":null},
        {"ticker":"EEE","leadership_score":30,"tradeability_score":20,"orb_quality_score":10},
        {"ticker":"FFF","leadership_score":20},
        {"ticker":"HHH","leadership_score":1},
        {"ticker":"HHH","leadership_score":55,"tradeability_score":45,"orb_quality_score":35}])");
    // Groups print from the highest label down, each listing its tickers by lead. The comparison
    // takes <3/3 as the 2/3, 1/3 and "?" groups only: (50+65+0)/3 = 38.3. FFF's 4/3 therefore sits
    // outside <3/3 and becomes the biggest miss, the lowest lead outside those groups, while the
    // surprise is the best lead inside them.
    expect_lines(review_section_alignment_research(premarket, outcomes), {
        "",
        "================================================================================",
        "  ALIGNMENT RESEARCH  —  Premarket Alignment vs Intraday Outcome",
        "  Data point. After 30+ sessions, look for patterns by alignment level.",
        "================================================================================",
        "",
        "  ALIGN     N  Avg Lead  Avg Trade  Avg ORB  Tickers",
        "  --------------------------------------------------------------------",
        "  4/3       1      20.0        0.0      0.0  FFF",
        "  3/3       3      55.0       45.0     35.0  AAA, HHH, EEE",
        "  2/3       1      50.0        0.0      0.0  BBB",
        "  1/3       1      65.0        0.0      0.0  CCC",
        "  ?         1       0.0        0.0      0.0  DDD",
        "  --------------------------------------------------------------------",
        "",
        "  Best 3/3:   AAA  lead 80  EOD +1.25%",
        "  Worst 3/3:  EEE  lead 30  ",
        "  Biggest surprise: CCC  align 1/3  lead 65  EOD -0.50%",
        "    Note: Low alignment but strong intraday — review what premarket signals were missing.",
        "  Biggest miss:     FFF  align 4/3  lead 20  ",
        "    Note: 3/3 aligned but failed intraday — review which signal was misleading.",
        "",
        "  Today: 3/3 avg lead 55.0 vs <3/3 avg lead 38.3 — 3/3 outperformed",
        "  After 30+ sessions: filter premarket CSV by Alignment Int = 3 to build statistical picture.",
        "",
    });
}

TEST(AlignmentResearch, GateAndEqualRoundedAverages)
{
    // The two leads round to the same 65.0 but differ at full precision.
    auto const outcomes = rows(R"([{"ticker":"AAA","leadership_score":64.96},{"ticker":"BBB","leadership_score":65.04}])");
    // A row with only Alignment Int and no alignment text gives no section, and neither does a 3/3
    // ticker without an outcome or an empty premarket list.
    EXPECT_TRUE(review_section_alignment_research(rows(R"([{"Ticker":"AAA","Alignment Int":3}])"), outcomes).empty());
    EXPECT_TRUE(review_section_alignment_research(rows(R"([{"Ticker":"ZZZ","Alignment":"3/3"}])"), outcomes).empty());
    EXPECT_TRUE(review_section_alignment_research({}, outcomes).empty());

    auto const lines = review_section_alignment_research(
        rows(R"([{"Ticker":"AAA","Alignment":"3/3"},{"Ticker":"BBB","Alignment":"2/3"}])"), outcomes);
    ASSERT_GE(lines.size(), 3u);
    // The verdict compares unrounded averages: 64.96 is below 65.04, so 3/3 underperformed
    // although both print 65.0.
    EXPECT_EQ(lines[lines.size() - 3], "  Today: 3/3 avg lead 65.0 vs <3/3 avg lead 65.0 — 3/3 underperformed");
    EXPECT_EQ(lines[8], "  3/3       1      65.0        0.0      0.0  AAA");
    EXPECT_EQ(lines[10], "  " + std::string(68, '-'));
    // The best-pick line prints the raw lead, 64.96, not the one-decimal average.
    EXPECT_EQ(lines[12], "  Best 3/3:   AAA  lead 64.96  ");
}

TEST(AlignmentResearch, TickersWithoutIntradayDataAreNoEntries)
{
    auto const premarket = rows(R"([{"Ticker":"AAA","Alignment":"3/3"},{"Ticker":"BBB","Alignment":"3/3"}])");
    auto const lines = review_section_alignment_research(
        premarket, std::vector<Json> { no_data_row("AAA"), live_row("BBB", 70) });
    // The no-data AAA is in no group, pick or ticker list, so BBB alone makes up 3/3.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[8], "  3/3       1      70.0        0.0      0.0  BBB");
    EXPECT_EQ(lines[11], "  Best 3/3:   BBB  lead 70  ");
    for (auto const& line : lines)
        EXPECT_EQ(line.find("AAA"), std::string::npos) << line;
    // With no live row for any aligned ticker the section is empty.
    EXPECT_TRUE(review_section_alignment_research(
        premarket, std::vector<Json> { no_data_row("AAA"), no_data_row("BBB") })
                    .empty());
}

// --- sector funds ----------------------------------------------------------------------------

TEST(SectorEtf, OnlyFundsAndTickersWithIntradayDataArePickedOrListed)
{
    std::vector<Json> const dead { no_data_row("NVDA"), no_data_row("AMD") };
    std::vector<Json> const dead_funds { no_data_row("XLK"), no_data_row("XLP"), no_data_row("SMH") };
    // With no macro record the regime prints Unknown. With no live rows every pick reads "no
    // data", the fund picks end with an empty sector bracket, and the leaderboard has only its
    // header.
    expect_lines(review_section_sector_etf(dead, dead_funds, std::nullopt, TRADE_DATE),
        {
            "",
            "================================================================================",
            "  SECTOR ETF ORB REVIEW",
            "  2026-03-10  |  Regime: Unknown",
            "================================================================================",
            "",
            "  Best Core ORB Setup:        —       no data",
            "  Best Core by ORB Score:     —       no data",
            "",
            "  No confirmed sector ORB long (no sector ETF broke ORH).",
            "  Best sector leader:   —       no data  []",
            "  Best Defensive Setup:       —       no data  []",
            "  Weakest Growth/Semi:        —       no data  []",
            "",
            "  SECTOR LEADERBOARD (all scored sector ETFs)",
            "  TICKER  SECTOR                          LEAD   ORB  TRADE    ORH     EOD%",
            "  ----------------------------------------------------------------------",
            "",
            "================================================================================",
            "",
        });

    // One live ticker and one live fund: they are the picks, the rows without data stay out.
    std::vector<Json> const one_live { no_data_row("NVDA"), live_row("AMD", 0) };
    std::vector<Json> const one_fund { no_data_row("XLP"), live_row("XLK", 0), no_data_row("SMH") };
    // XLK is the only live fund. It fills the sector leader and, as a Technology fund, the weakest
    // growth slot; no live fund is defensive.
    auto const lines = review_section_sector_etf(one_live, one_fund, std::nullopt, TRADE_DATE);
    // Twenty-one lines: one leaderboard row more than the all-dead case.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[6], "  Best Core ORB Setup:        AMD     lead   0  orb   0   no-ORH  EOD n/a");
    EXPECT_EQ(lines[7], "  Best Core by ORB Score:     AMD     lead   0  orb   0   no-ORH  EOD n/a");
    EXPECT_EQ(lines[10], "  Best sector leader:   XLK     lead   0  orb   0   no-ORH  EOD n/a  [Technology]");
    EXPECT_EQ(lines[11], "  Best Defensive Setup:       —       no data  []");
    EXPECT_EQ(
        lines[12], "  Weakest Growth/Semi:        XLK     lead   0  orb   0   no-ORH  EOD n/a  [Technology]");
    EXPECT_EQ(lines[17], "  XLK     Technology                         0     0      0      —      n/a");
}

TEST(SectorEtf, PicksIndexesAndLeaderboard)
{
    // The padded lowercase nvda prints trimmed with its case kept. It ties AMD on lead 90, and
    // AMD's higher ORB takes the ORB-score pick.
    auto const outcomes = rows(R"([
        {"ticker":"nvda ","leadership_score":90,"orb_quality_score":70,"eod_pct":2.0,"signals":{"orh_broken":true}},
        {"ticker":"AMD","leadership_score":90,"orb_quality_score":80}])");
    // Only signals.orh_broken counts for a fund: XLK's 1 and XLP's "yes" confirm, and XLU's 0 does
    // not despite its top-level true. SMH's lead is a string: it prints 70 but sorts last in the
    // leaderboard and is the weakest growth fund.
    auto const sectors = rows(R"([
        {"ticker":"XLK","leadership_score":70,"orb_quality_score":60,"tradeability_score":50,"eod_pct":0.0,"signals":{"orh_broken":1}},
        {"ticker":"XLP","leadership_score":55,"orb_quality_score":65,"tradeability_score":40,"eod_pct":-0.5,"signals":{"orh_broken":"yes"}},
        {"ticker":"XLU","leadership_score":60,"orb_quality_score":30,"signals":{"orh_broken":0},"orh_broken":true},
        {"ticker":"SMH","leadership_score":"70","orb_quality_score":65,"signals":{"orh_broken":true}},
        {"ticker":"XLK","leadership_score":40,"orb_quality_score":20,"signals":{}},
        {"ticker":"SOXX","leadership_score":40}])");
    // HEALTHY prints as the regime. The leaderboard lists both XLK rows and SOXX with an empty
    // sector name, and the defensive pick XLP is flagged "← ORH confirmed".
    expect_lines(review_section_sector_etf(outcomes, sectors, json(R"({"market_health_regime":"HEALTHY"})"), TRADE_DATE), {
        "",
        "================================================================================",
        "  SECTOR ETF ORB REVIEW",
        "  2026-03-10  |  Regime: HEALTHY",
        "================================================================================",
        "",
        "  Best Core ORB Setup:        nvda    lead  90  orb  70    ORH ✓  EOD +2.00%",
        "  Best Core by ORB Score:     AMD     lead  90  orb  80   no-ORH  EOD n/a",
        "",
        "  Best Sector ORB (ORH confirmed):",
        "    XLP     lead  55  orb  65    ORH ✓  EOD -0.50%  [Consumer Staples / Defensive]",
        "  Best Defensive Setup:       XLP     lead  55  orb  65    ORH ✓  EOD -0.50%  [Consumer Staples / Defensive]  ← ORH confirmed",
        "  Weakest Growth/Semi:        SMH     lead  70  orb  65    ORH ✓  EOD n/a  [Semiconductors]",
        "",
        "  SECTOR LEADERBOARD (all scored sector ETFs)",
        "  TICKER  SECTOR                          LEAD   ORB  TRADE    ORH     EOD%",
        "  ----------------------------------------------------------------------",
        "  XLK     Technology                        70    60     50      ✓   +0.00%",
        "  XLU     Utilities / Defensive             60    30      0      —      n/a",
        "  XLP     Consumer Staples / Defensive      55    65     40      ✓   -0.50%",
        "  XLK     Technology                        40    20      0      —      n/a",
        "  SOXX                                      40     0      0      —      n/a",
        "  SMH     Semiconductors                    70    65      0      ✓      n/a",
        "",
        "================================================================================",
        "",
    });
}

TEST(SectorEtf, NoConfirmedFundNoFundSetsAndACaseFoldedLeader)
{
    // "xlf" leads; its snippet reads the later "XLF" row under the folded key; it names no sector.
    auto const sectors = rows(R"([{"ticker":"XLE","leadership_score":30,"eod_pct":1},{"ticker":"xlf","leadership_score":45},
        {"ticker":"XLF","leadership_score":20,"orb_quality_score":5}])");
    // A null regime prints None.
    expect_lines(review_section_sector_etf({}, sectors, json(R"({"market_health_regime":null})"), TRADE_DATE), {
        "",
        "================================================================================",
        "  SECTOR ETF ORB REVIEW",
        "  2026-03-10  |  Regime: None",
        "================================================================================",
        "",
        "  Best Core ORB Setup:        —       no data",
        "  Best Core by ORB Score:     —       no data",
        "",
        "  No confirmed sector ORB long (no sector ETF broke ORH).",
        "  Best sector leader:   xlf     lead  20  orb   5   no-ORH  EOD n/a  []",
        "  Best Defensive Setup:       —       no data  []",
        "  Weakest Growth/Semi:        —       no data  []",
        "",
        "  SECTOR LEADERBOARD (all scored sector ETFs)",
        "  TICKER  SECTOR                          LEAD   ORB  TRADE    ORH     EOD%",
        "  ----------------------------------------------------------------------",
        "  xlf                                       45     0      0      —      n/a",
        "  XLE     Energy                            30     0      0      —   +1.00%",
        "  XLF     Financials                        20     5      0      —      n/a",
        "",
        "================================================================================",
        "",
    });
    // A missing macro record and a non-object one both print Unknown.
    EXPECT_EQ(review_section_sector_etf({}, sectors, std::nullopt, TRADE_DATE)[3], "  2026-03-10  |  Regime: Unknown");
    EXPECT_EQ(review_section_sector_etf({}, sectors, json("[]"), TRADE_DATE)[3], "  2026-03-10  |  Regime: Unknown");
}

TEST(SectorEtf, FundFiltersMatchTickersExactly)
{
    // Tickers must match exactly: the padded " XLP" is not defensive and the lowercase smh is not
    // growth. ORH is confirmed only from an object signals field, so XLV's 1 counts, while SOXX's
    // empty string and XLRE's array do not.
    auto const sectors = rows(R"([{"ticker":"XLV","signals":{"orh_broken":1}},{"ticker":" XLP"},{"ticker":"smh"},
        {"ticker":"SOXX","signals":{"orh_broken":""}},{"ticker":"XLRE","signals":[1]}])");
    // Collects the ticker text of each picked row, in the order the filter returns them.
    auto const tickers = [](std::vector<Json> const& picked) {
        std::vector<std::string> out;
        for (Json const& row : picked)
            out.push_back(row["ticker"].get<std::string>());
        return out;
    };
    EXPECT_EQ(tickers(defensive_sector_rows(sectors)), (std::vector<std::string> { "XLV", "XLRE" }));
    EXPECT_EQ(tickers(growth_semi_rows(sectors)), (std::vector<std::string> { "SOXX" }));
    EXPECT_EQ(tickers(orh_confirmed_rows(sectors)), (std::vector<std::string> { "XLV" }));
    // ticker_key trims surrounding whitespace, a Unicode em space included, and uppercases the
    // rest; a non-object row gives an empty key.
    EXPECT_EQ(ticker_key(json(R"({"ticker":"\u2003smh "})")), "SMH");
    EXPECT_EQ(ticker_key(json("[]")), "");
}

}
