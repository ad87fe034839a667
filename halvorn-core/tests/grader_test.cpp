/*
 * Checks grade_trade, which turns one trade object and an optional premarket bias into a
 * seven-item checklist, a score_pct, a letter grade and an explanation, together with the helpers
 * push_checklist_item and core_rule_verified. Most cases start from BEST, a long trade that earns
 * every item's top points, and change only the fields under test through best_with. items()
 * squeezes a checklist into one short string, so a case can state its expected points per item on
 * one line. The first two tests instead compare whole outputs through dump_json.
 */
#include <halvorn/core/grader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvorn;

namespace {

Json trade(const char* text) { return Json::parse(text); }

// "passed/pts" of every item, "-" for a not-applicable one: "+20 +20 +10 - - +8 +5".
std::string items(const Json& graded)
{
    std::string out;
    for (const Json& item : graded["checklist"]) {
        // Spaces go only between items, so a full checklist reads like "+20 x-15 +10 - - +8 +5"
        // with no trailing blank.
        if (!out.empty())
            out += ' ';
        // A null "passed" marks an item that could not be decided; it prints as "-" with no
        // points, so "-" and a failed "x0" stay distinct.
        if (item["passed"].is_null())
            out += '-';
        else
            out += (item["passed"].get<bool>() ? "+" : "x") + std::to_string(item["pts"].get<std::int64_t>());
    }
    return out;
}

// A long trade that passes every item at its best; cases change what they test.
const char* BEST = R"({"ticker":"NVDA","trade_date":"2025-03-14","direction":"long","entry_time":"2025-03-14 10:05:00",
  "entry_price":101.5,"exit_reason":"target","result_r":2.0,"won":true,"vwap_at_entry":100,"orh":101,"orl":99,
  "gap_direction":"up","r_distance":0.5,"target_2r":102.5,"pdh":104,"pdl":98,"or_width":0.5})";

// Builds a trade from BEST in which each key of changes replaces or adds that field, while the
// text value "<erase>" removes the field instead; this is how cases test a field that is absent
// rather than null.
Json best_with(const Json& changes)
{
    Json t = Json::parse(BEST);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().is_string() && it.value() == "<erase>")
            t.erase(it.key());
        else
            t[it.key()] = it.value();
    }
    return t;
}

}

// The best trade sums 20+20+10+15+10+15+10 = 100 points and scores 100 with grade A. The room note
// shows PDH 104 above the 2R target 102.5, and the width note shows 0.5 / 101.5 ≈ 0.49% of price.
TEST(Grader, BestAndWorstTradesExactly)
{
    Json const best = grade_trade(trade(BEST), "BULLISH");
    EXPECT_EQ(dump_json(best), dump_json(Json::parse(R"({
      "checklist":[
        {"is_core_rule":true,"name":"VWAP Alignment","note":"Price above VWAP (101.50 vs VWAP 100.00). Required: above VWAP for long.","passed":true,"pts":20},
        {"is_core_rule":true,"name":"OR Level Break","note":"Entry 101.50 vs ORH 101.00. Broke above ORH.","passed":true,"pts":20},
        {"is_core_rule":true,"name":"Entry Timing","note":"Entry at 10:05. Valid window: 09:45\u201311:30. Within window.","passed":true,"pts":10},
        {"name":"Bias Alignment","note":"Direction: long. Premarket bias: BULLISH. Aligned.","passed":true,"pts":15},
        {"name":"Gap Alignment","note":"Direction: long. Gap: up. Aligned.","passed":true,"pts":10},
        {"name":"Room to Target","note":"Entry 101.50, 2R target 102.50, PDH 104.00. PDH above 2R target \u2014 clean room","passed":true,"pts":15},
        {"name":"OR Width","note":"OR is tight (0.49% of price) \u2014 efficient R","passed":true,"pts":10}],
      "direction":"long","entry_price":101.5,"entry_time":"2025-03-14 10:05:00","exit_reason":"target",
      "explanation":"Excellent process. Setup, entry, and rules all aligned.","grade":"A","result_r":2.0,
      "score_pct":100,"ticker":"NVDA","trade_date":"2025-03-14","won":true})")));

    // Every item fails here: a short entered above VWAP 99 and above ORL 99, at 15:00 read as
    // written despite the Z, against a BULLISH bias and into an up gap. target_2r 0 is replaced by
    // 100 − 2 × 1 = 98, so PDL 99.5 sits within 1R of entry, and or_width 2 on 100 is 2% of price.
    // The points sum to −15−15−10−5−3+0+0 = −53, which is expected as score_pct 0 and grade F
    // since result_r is −1. Fields missing from the trade come back null, and won comes back
    // false.
    Json const worst_trade = trade(R"({"direction":"short","entry_price":100,"vwap_at_entry":99,"orl":99,
      "entry_time":"2025-03-14T15:00:00Z","gap_direction":"up","r_distance":1,"target_2r":0,"pdl":99.5,
      "or_width":2,"result_r":-1})");
    Json const worst = grade_trade(worst_trade, "BULLISH");
    EXPECT_EQ(dump_json(worst), dump_json(Json::parse(R"({
      "checklist":[
        {"is_core_rule":true,"name":"VWAP Alignment","note":"Price above VWAP (100.00 vs VWAP 99.00). Required: below VWAP for short.","passed":false,"pts":-15},
        {"is_core_rule":true,"name":"OR Level Break","note":"Entry 100.00 vs ORL 99.00. Entry ABOVE ORL \u2014 signal not confirmed.","passed":false,"pts":-15},
        {"is_core_rule":true,"name":"Entry Timing","note":"Entry at 15:00. Valid window: 09:45\u201311:30. OUTSIDE valid window.","passed":false,"pts":-10},
        {"name":"Bias Alignment","note":"Direction: short. Premarket bias: BULLISH. Against bias.","passed":false,"pts":-5},
        {"name":"Gap Alignment","note":"Direction: short. Gap: up. Fading the gap \u2014 higher-risk setup.","passed":false,"pts":-3},
        {"name":"Room to Target","note":"Entry 100.00, 2R target 98.00, PDL 99.50. PDL within 1R of entry \u2014 blocked target","passed":false,"pts":0},
        {"name":"OR Width","note":"OR is wide (2.00% of price) \u2014 inflated stop","passed":false,"pts":0}],
      "direction":"short","entry_price":100,"entry_time":"2025-03-14T15:00:00Z","exit_reason":null,
      "explanation":"Rule violations present AND trade lost. Review setup criteria.","grade":"F","result_r":-1,
      "score_pct":0,"ticker":null,"trade_date":null,"won":false})")));

    // An integer 1 counts as a win; with every core rule failed, a winning trade grades D instead
    // of F.
    Json won_anyway = worst_trade;
    won_anyway["won"] = 1;
    EXPECT_EQ(grade_trade(won_anyway, "BULLISH")["grade"], "D");
}

// An empty object, an array and a string all decide nothing: every item is not applicable with its
// own note, no item carries is_core_rule, and the grade is U. A checklist total of 0 is expected
// as score_pct 32, so the percentage is not the raw total.
TEST(Grader, NothingDecidedIsUngradedWithEveryNotApplicableNote)
{
    for (const Json& empty : { Json::object(), Json::array({ 1 }), Json("text") }) {
        Json const graded = grade_trade(empty, std::nullopt);
        EXPECT_EQ(dump_json(graded), dump_json(Json::parse(R"({
          "checklist":[
            {"name":"VWAP Alignment","note":"VWAP not available at entry time","passed":null,"pts":0},
            {"name":"OR Level Break","note":"No entry price","passed":null,"pts":0},
            {"name":"Entry Timing","note":"Could not parse entry time","passed":null,"pts":0},
            {"name":"Bias Alignment","note":"Premarket bias was N/A \u2014 no alignment check","passed":null,"pts":0},
            {"name":"Gap Alignment","note":"Flat open \u2014 gap alignment not applicable","passed":null,"pts":0},
            {"name":"Room to Target","note":"Insufficient data to compute room","passed":null,"pts":0},
            {"name":"OR Width","note":"OR width data unavailable","passed":null,"pts":0}],
          "direction":null,"entry_price":null,"entry_time":null,"exit_reason":null,
          "explanation":"Core rules could not be verified \u2014 required data missing. Trade is UNGRADED, not clean.",
          "grade":"U","result_r":null,"score_pct":32,"ticker":null,"trade_date":null,"won":false})")));
    }
    // The bias item alone decides here: its +15 lifts score_pct to 42, yet with no core rule
    // decided the grade stays U.
    Json const bullish = grade_trade(Json::object(), "BULLISH");
    EXPECT_EQ(items(bullish), "- - - +15 - - -");
    EXPECT_EQ(bullish["score_pct"], 42);
    EXPECT_EQ(bullish["grade"], "U");
    // An undecided core item lacks is_core_rule, so core_rule_verified is false for it.
    EXPECT_FALSE(core_rule_verified(bullish["checklist"][0]));
}

// Traced totals and scores: "+20 +20 +10 +15 - +8 +5" sums to 78 and scores 85 (A), while 77
// scores 84 (B), 58 scores 71 (B) and 55 scores 69 (C). One failed core item with a total of 65
// scores 76, grading D when won and F when lost. Room gives 15 when PDH is above the 2R target and
// 8 at or just under it (102.5, 102.2). It fails at 101.9, which is within r_distance 0.5 of entry
// 101.5.
TEST(Grader, ItemsScoreEdgesAndGrades)
{
    struct Case {
        const char* name;
        const char* changes;
        std::optional<std::string> bias;
        const char* items;
        std::int64_t score;
        const char* grade;
    };
    // Bias and direction are compared case-sensitively, so "bullish" fails against a long and
    // "Long" is graded as the short side. "NEUTRAL", "None" and an empty bias are not applicable,
    // as are a missing or "flat" gap, while an empty gap text fails. OR width as a share of entry
    // price earns 10 up to 0.8%, 5 up to 1.5%, and fails at 1.97%. An r_distance of 0 leaves Room
    // undecided and an entry of 0 leaves OR width undecided. An entry_price written as text leaves
    // VWAP, OR break, Room and OR width undecided.
    const Case cases[] = {
        { "total 78 is A", R"({"gap_direction":"<erase>","pdh":102.2,"or_width":1.0})", "BULLISH",
            "+20 +20 +10 +15 - +8 +5", 85, "A" },
        { "total 77 is B", R"({"gap_direction":"down","or_width":2})", "BULLISH", "+20 +20 +10 +15 x-3 +15 x0", 84,
            "B" },
        { "total 58 is B", R"({"gap_direction":"flat","pdh":102.2,"or_width":2})", "NEUTRAL", "+20 +20 +10 - - +8 x0",
            71, "B" },
        { "total 55 is C, won", R"({"pdh":101.9,"or_width":2})", "bullish", "+20 +20 +10 x-5 +10 x0 x0", 69, "C" },
        { "C, lost", R"({"pdh":101.9,"or_width":2,"won":false})", "BEARISH", "+20 +20 +10 x-5 +10 x0 x0", 69, "C" },
        { "entry at the VWAP fails", R"({"vwap_at_entry":101.5})", "BULLISH", "x-15 +20 +10 +15 +10 +15 +10", 76, "D" },
        { "entry at the range high fails", R"({"orh":101.5,"won":false})", "BULLISH", "+20 x-15 +10 +15 +10 +15 +10",
            76, "F" },
        { "only the range break decided", R"({"vwap_at_entry":"<erase>","entry_time":""})", "BULLISH",
            "- +20 - +15 +10 +15 +10", 79, "B" },
        { "Long with a capital L is the short side", R"({"direction":"Long"})", "BULLISH",
            "x-15 x-15 +10 x-5 x-3 +15 +10", 30, "D" },
        { "empty gap text fails", R"({"gap_direction":""})", "None", "+20 +20 +10 - x-3 +15 +10", 81, "B" },
        { "bias empty is not applicable", R"({})", "", "+20 +20 +10 - +10 +15 +10", 89, "A" },
        { "r_distance 0", R"({"r_distance":0})", "BULLISH", "+20 +20 +10 +15 +10 - +10", 89, "A" },
        { "target_2r 0 is computed", R"({"target_2r":0,"pdh":102.5})", "BULLISH", "+20 +20 +10 +15 +10 +8 +10",
            95, "A" },
        { "pdh exactly at the target", R"({"pdh":102.5})", "BULLISH", "+20 +20 +10 +15 +10 +8 +10", 95, "A" },
        { "pdh missing", R"({"pdh":"104"})", "BULLISH", "+20 +20 +10 +15 +10 - +10", 89, "A" },
        { "width exactly 0.8 %", R"({"entry_price":100,"or_width":0.8,"orh":99,"vwap_at_entry":99,"r_distance":1,"target_2r":102})",
            "BULLISH", "+20 +20 +10 +15 +10 +15 +10", 100, "A" },
        { "width exactly 1.5 %", R"({"entry_price":100,"or_width":1.5,"orh":99,"vwap_at_entry":99,"r_distance":1,"target_2r":102})",
            "BULLISH", "+20 +20 +10 +15 +10 +15 +5", 96, "A" },
        { "entry 0", R"({"entry_price":0,"orh":-1,"vwap_at_entry":-1,"pdh":3,"target_2r":1})", "BULLISH",
            "+20 +20 +10 +15 +10 +15 -", 93, "A" },
        { "a number as text is missing", R"({"entry_price":"101.5"})", "BULLISH", "- - +10 +15 +10 - -", 56, "C" },
    };
    for (const Case& c : cases) {
        // Each case starts again from BEST, so changes never carry from one case to the next.
        Json const graded = grade_trade(best_with(Json::parse(c.changes)), c.bias);
        EXPECT_EQ(items(graded), c.items) << c.name;
        EXPECT_EQ(graded["score_pct"], c.score) << c.name;
        EXPECT_EQ(graded["grade"], c.grade) << c.name;
    }
}

// The timing item reads the clock time as written and ignores any offset, so "15:00:00Z" is
// checked as 15:00 and "11:30:00-04:00" as 11:30. Seconds and fractions are dropped, which is why
// 11:30:59 is still within the 09:45–11:30 window and 09:44:59 is not. A bare time may have a
// one-digit hour. A "T" form without an offset, surrounding spaces, impossible dates and times,
// and other text are not parsed.
TEST(Grader, EntryTimeFormsAsWrittenInTheirOwnOffset)
{
    struct Case {
        const char* entry_time;
        const char* note; // empty: not applicable
    };
    const Case cases[] = {
        { "2025-03-14 11:30:59", "Entry at 11:30. Valid window: 09:45\u201311:30. Within window." },
        { "2025-03-14T11:30:00-04:00", "Entry at 11:30. Valid window: 09:45\u201311:30. Within window." },
        { "2025-03-14t09:45:00.25+05:30", "Entry at 09:45. Valid window: 09:45\u201311:30. Within window." },
        { "2025-03-14 09:44:59", "Entry at 09:44. Valid window: 09:45\u201311:30. OUTSIDE valid window." },
        { "2025-03-14T15:00:00Z", "Entry at 15:00. Valid window: 09:45\u201311:30. OUTSIDE valid window." },
        { "2025-03-14 10:00:00+0100", "Entry at 10:00. Valid window: 09:45\u201311:30. Within window." },
        { "2025-03-14 10:00:00.5-05:00", "Entry at 10:00. Valid window: 09:45\u201311:30. Within window." },
        { "2025-03-14 10:00", "Entry at 10:00. Valid window: 09:45\u201311:30. Within window." },
        { "10:05:00", "Entry at 10:05. Valid window: 09:45\u201311:30. Within window." },
        { "9:40", "Entry at 09:40. Valid window: 09:45\u201311:30. OUTSIDE valid window." },
        { "2025-03-14T10:00:00", "" }, // no offset: not one of the forms
        { " 2025-03-14 10:00", "" },   // texts are not trimmed
        { "2025-02-30 10:00", "" },
        { "10:61", "" },
        { "soon", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        Json const item = grade_trade(best_with({ { "entry_time", c.entry_time } }), "BULLISH")["checklist"][2];
        // An empty note means the case expects the timing item to stay undecided.
        if (*c.note) {
            EXPECT_EQ(item["note"], c.note) << c.entry_time;
            // Decided timing items count as verified core rules whether inside or outside the
            // window, while undecided ones carry no is_core_rule at all.
            EXPECT_TRUE(core_rule_verified(item)) << c.entry_time;
        } else {
            EXPECT_EQ(item["note"], "Could not parse entry time") << c.entry_time;
            EXPECT_FALSE(item.contains("is_core_rule")) << c.entry_time;
        }
    }
    // The trade's value is copied as it was, offset included.
    EXPECT_EQ(grade_trade(best_with({ { "entry_time", "2025-03-14T11:30:00-04:00" } }), std::nullopt)["entry_time"],
        "2025-03-14T11:30:00-04:00");
}

// won follows the truthiness of the trade's own "won" field: 0 is false, "yes" and −2 are true,
// and false stays false even with result_r 3. With the field removed, both a negative result_r and
// a result_r written as text give false.
TEST(Grader, WinFlagAndChecklistHelpers)
{
    struct Case {
        const char* changes;
        bool won;
    };
    const Case cases[] = {
        { R"({"won":0,"result_r":1.5})", false },
        { R"({"won":"yes","result_r":1.5})", true },
        { R"({"won":"<erase>","result_r":-0.5})", false },
        { R"({"won":false,"result_r":3})", false },
        { R"({"won":"<erase>","result_r":"2"})", false },
        { R"({"won":-2,"result_r":-1})", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(grade_trade(best_with(Json::parse(c.changes)), "BULLISH")["won"], c.won) << c.changes;

    // With the core flag false the item has no is_core_rule key, and the keys come out sorted.
    EXPECT_EQ(dump_json(push_checklist_item("X", false, -3, false, "n")),
        R"({"name":"X","note":"n","passed":false,"pts":-3})");
    // core_rule_verified asks whether a core rule was decided, not whether it passed, so a failed
    // core item still counts.
    EXPECT_TRUE(core_rule_verified(push_checklist_item("X", false, -3, true, "n")));
    // Only a boolean true is_core_rule alongside a passed value counts; the integer 1 does not,
    // nor a flag without "passed", nor a non-object.
    EXPECT_FALSE(core_rule_verified(Json::parse(R"({"is_core_rule":1,"passed":true})")));
    EXPECT_FALSE(core_rule_verified(Json::parse(R"({"is_core_rule":true})")));
    EXPECT_FALSE(core_rule_verified(Json::array()));
}
