/*
 * Pins the exact text that each pre-market report section appends: key levels, liquidity,
 * alignment, sector candidates, watch lists, macro, market health, futures and earnings. Each
 * group wraps its builder in a helper that fills a fresh ReportLines, then compares whole blocks
 * with expect_lines or single lines by index, so a change in spacing, order or wording shows up.
 * The fixtures give one consistent day, while hand-made JSON with wrong types, NaN, zeros and
 * non-objects pins the fallback cells ("—", "None", "NaN%", "UNKNOWN"). Widths go through
 * char_count, which counts multi-byte characters such as — and ▶ as one each.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "premarket_report_fixtures.h"

#include <halvorn/core/text.h>

#include <cmath>
#include <limits>

namespace {

using namespace halvorn;
using report_test::expect_lines;
using report_test::json;

// Returns the New York time at the given clock on one fixed Friday. The result of ny_from_local is
// dereferenced directly, so only times that exist on that day may be passed.
NyDateTime ny_clock(int hour, int minute, int second)
{
    return *ny_from_local(Date { date::year { 2026 }, date::month { 6 }, date::day { 5 } }, hour, minute, second);
}

// The default 8:15 clock falls before 9:30, so a test that passes no clock gets the pre-market
// title.
ReportLines key_levels(std::vector<Json> const& rows, NyDateTime const& clock = ny_clock(8, 15, 0))
{
    ReportLines lines;
    premarket_section_key_levels(lines, rows, clock);
    return lines;
}

// The lines after `heading`, up to the next empty line.
ReportLines block_after(ReportLines const& lines, std::string_view heading)
{
    ReportLines block;
    // Only the first exact match counts, so a heading must be given in full, indentation included.
    // An unknown heading gives an empty block.
    auto it = std::find(lines.begin(), lines.end(), heading);
    if (it == lines.end())
        return block;
    // The rule under a heading is not empty, so it becomes the block's first line. Callers that
    // want only the content drop it.
    for (++it; it != lines.end() && !it->empty(); ++it)
        block.push_back(*it);
    return block;
}

// --- key levels -----------------------------------------------------------------------------

TEST(KeyLevels, EmptyRowsPrintTheFramesOnly)
{
    // At 16:00 the title switches to after-hours. With no rows, the table keeps its header and
    // both rules, and the bias summary keeps its heading and rule with no groups under them. No
    // notable-gaps block follows.
    expect_lines(key_levels({}, ny_clock(16, 0, 0)),
        {
            "",
            "═════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════",
            "  AFTER-HOURS CONTEXT  ·  Friday, June 05 2026  ·  04:00 PM ET",
            "═════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════════",
            "",
            "  TICKER        PDH        PDL        PDC   PM PRICE        PMH        PML       GAP%     vs PDC     vs PDH     vs PDL  BIAS      NOTES",
            "  ─────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "  ─────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "",
            "  BIAS SUMMARY",
            "  ──────────────────────────────────────────────────",
            "",
        });
}

TEST(KeyLevels, TitleFollowsTheNewYorkClock)
{
    // The hour, minute and second passed to ny_clock, with the exact title expected.
    struct Case {
        int h, m, s;
        char const* title;
    };
    // The cases sit on each side of every switch: 9:29:59 is still pre-market and 9:30:00 is
    // intraday; 15:59:59 is intraday and 16:00:00 is after-hours; 3 AM is pre-market again. The
    // bands therefore start exactly at 9:30 and at 16:00.
    for (Case const& c : { Case { 9, 29, 59, "  PRE-MARKET PREP  ·  Friday, June 05 2026  ·  09:29 AM ET" },
             Case { 9, 30, 0, "  INTRADAY CONTEXT  ·  Friday, June 05 2026  ·  09:30 AM ET" },
             Case { 15, 59, 59, "  INTRADAY CONTEXT  ·  Friday, June 05 2026  ·  03:59 PM ET" },
             Case { 16, 0, 0, "  AFTER-HOURS CONTEXT  ·  Friday, June 05 2026  ·  04:00 PM ET" },
             Case { 3, 0, 0, "  PRE-MARKET PREP  ·  Friday, June 05 2026  ·  03:00 AM ET" } })
        EXPECT_EQ(key_levels({}, ny_clock(c.h, c.m, c.s))[2], c.title);
}

TEST(KeyLevels, WidthsCountCharacters)
{
    // With the four fixture rows, the layout is: 0 blank, 1 heavy rule, 2 title, 3 rule, 4 blank,
    // 5 header, 6 light rule, 7 to 10 rows, 11 closing rule, 12 blank, 13 summary heading, 14 its
    // rule.
    ReportLines const lines = key_levels(report_test::day_rows());
    // The heavy rule is 133 characters. The header and both light rules add the two-space indent,
    // making 135.
    EXPECT_EQ(char_count(lines[1]), 133U);
    EXPECT_EQ(char_count(lines[5]), 2U + 133U);
    EXPECT_EQ(char_count(lines[6]), 2U + 133U);
    EXPECT_EQ(char_count(lines[11]), 2U + 133U);
    EXPECT_EQ(lines[13], "  BIAS SUMMARY");
    // The bias-summary rule is 50 characters after the indent, 52 in all.
    EXPECT_EQ(char_count(lines[14]), 52U);
    // The em dash cells and the ▲ BULL bias count one character each.
    EXPECT_EQ(lines[10], "  XYZ             —          —          —          —          —          —          —          —          —          —  N/A       Prior-day levels unavailable");
    // Prices print with two decimals and percents with a sign and %. BULLISH shortens to ▲ BULL,
    // and the notes text follows unchanged.
    EXPECT_EQ(lines[7], "  NVDA       180.50     176.20     178.90     184.05     184.60     179.10     +2.88%     +2.88%     +1.97%     +4.45%  ▲ BULL    PMH > PDH");
}

TEST(KeyLevels, PercentCellsCutAtNineCharactersPricesDoNot)
{
    // pct_cell right-aligns a signed two-decimal percent in nine characters. 12345.67 gives
    // "+12345.67", already nine long, so the % sign is cut off, while 2.88 pads to "   +2.88%".
    EXPECT_EQ(pct_cell(12345.67), "+12345.67");
    EXPECT_EQ(pct_cell(2.88), "   +2.88%");
    // Negative zero keeps its minus sign. A missing value prints an em dash, and NaN prints as
    // "NaN%" padded to nine.
    EXPECT_EQ(pct_cell(-0.0), "   -0.00%");
    EXPECT_EQ(pct_cell(std::nullopt), "        —");
    EXPECT_EQ(pct_cell(std::numeric_limits<double>::quiet_NaN()), "     NaN%");
    // A price of 1234567.891 prints in full as the ten-character 1234567.89, because only percent
    // cells are cut. A lower-case bias prints as given, with no ▲ mark.
    ReportLines const lines = key_levels({ json(R"({"ticker":"LONGTICK","pdh":1234567.891,"bias":"bullish"})") });
    EXPECT_EQ(lines[7], "  LONGTICK  1234567.89          —          —          —          —          —          —          —          —          —  bullish   ");
    // The 13 lines are the seven header lines, the row, the closing rule, a blank, the summary
    // heading, its rule and a final blank. There is no bias group line and no notable-gaps block.
    EXPECT_EQ(lines.size(), 13U) << "a lower-case bias joins no group";
}

TEST(KeyLevels, NotableGapsByAbsoluteGapTiesKeepTableOrder)
{
    // The rows mix the threshold edges with gaps that must be skipped: A at 0.49, a string gap on
    // F, an array row, a bare NaN value as a row, and a NaN gap on H.
    std::vector<Json> rows;
    for (char const* row : { R"({"ticker":"A","gap_pct":0.49})", R"({"ticker":"B","gap_pct":0.5,"pm_price":10,"pdc":9.95})",
             R"({"ticker":"C","gap_pct":-0.5})", R"({"ticker":"D","gap_pct":2.0})", R"({"ticker":"E","gap_pct":-3.0})",
             R"({"ticker":"F","gap_pct":"4.0"})", R"({"ticker":"G","gap_pct":-2})", R"([1,2])" })
        rows.push_back(json(row));
    // A NaN cannot be written in JSON text, so it is set through Json directly.
    rows.push_back(Json(std::numeric_limits<double>::quiet_NaN()));
    Json nan_row = json(R"({"ticker":"H"})");
    nan_row["gap_pct"] = std::numeric_limits<double>::quiet_NaN();
    rows.push_back(nan_row);
    ReportLines const lines = key_levels(rows);
    // Only an absolute gap of 0.5 or more qualifies, so A drops while B and C, at exactly 0.5,
    // stay. Rows sort by absolute gap, largest first: E at 3.0, then D and G both at 2.0 in table
    // order, then B and C at 0.5. PM and PDC show em dashes unless the row has them, as only B
    // does.
    expect_lines(block_after(lines, "  NOTABLE GAPS (≥ 0.5%)"),
        {
            "  ──────────────────────────────────────────────────",
            "  E       ▼ dn -3.00%  (PM: —  PDC: —)",
            "  D       ▲ up +2.00%  (PM: —  PDC: —)",
            "  G       ▼ dn -2.00%  (PM: —  PDC: —)",
            "  B       ▲ up +0.50%  (PM: 10.00  PDC: 9.95)",
            "  C       ▼ dn -0.50%  (PM: —  PDC: —)",
        });
    // The gaps block ends with an empty line, which is also the section's last line.
    EXPECT_EQ(lines.back(), "");
    // F is the sixth row, at index 7 + 5. Its string gap prints as an em dash like every absent
    // cell, and with no bias its bias cell stays blank.
    EXPECT_EQ(lines[7 + 5], "  F               —          —          —          —          —          —          —          —          —          —            ");
}

TEST(KeyLevels, RowsWithoutNotableGapEndAfterTheSummary)
{
    // A 0.2 gap is below the threshold, so the section ends with the Neutral group line, counting
    // one ticker, and then an empty line, with no gaps heading.
    ReportLines const lines = key_levels({ json(R"({"ticker":"A","gap_pct":0.2,"bias":"NEUTRAL"})") });
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2], "  — Neutral  (1):  A");
    EXPECT_EQ(lines.back(), "");
}

// --- liquidity ------------------------------------------------------------------------------

ReportLines liquidity(std::vector<Json> const& rows)
{
    ReportLines lines;
    premarket_section_liquidity(lines, rows);
    return lines;
}

TEST(Liquidity, EmptyRowsPrintTheThreeBlocks)
{
    // With no rows, each of the three blocks still prints its heading or column header between two
    // light rules of 110. The first block is also framed by the heavy double rule.
    expect_lines(liquidity({}),
        {
            "",
            "══════════════════════════════════════════════════════════════════════════════════════════════════════════════",
            "  LIQUIDITY LEVELS",
            "══════════════════════════════════════════════════════════════════════════════════════════════════════════════",
            "",
            "  TICKER   PM PRICE  NEAREST UPSIDE        UP%  NEAREST DOWNSIDE      DN%     OVN-H     OVN-L",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "",
            "  LEVEL MAPS  (price ladder · ▶ = current PM price)",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "",
            "  LIQUIDITY NOTES",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "  ──────────────────────────────────────────────────────────────────────────────────────────────────────────────",
            "",
        });
}

TEST(Liquidity, LevelCellsCutLabelsAndLevelsByCharacter)
{
    // Row A's upside label and level come out as ABCDEFGH:12345.6, cut by characters, while the
    // downside label keeps its multi-byte ▶ and € whole. Row B has no pm_price, so even its given
    // up_dist_pct prints an em dash, and its non-text liq_notes prints an em dash in the notes
    // block. The third row is a string, not an object, and prints a blank ticker with dashes.
    ReportLines const lines = liquidity({
        json(R"({"ticker":"A","pm_price":10,"up_level":12345.678,"up_label":"ABCDEFGHIJ","dn_level":9.5,"dn_label":"▶PM-SL€","dn_dist_pct":-5,"overnight_h":0.01,"overnight_l":0.0})"),
        json(R"({"ticker":"B","up_dist_pct":1.0,"liq_notes":7})"),
        json(R"("not a row")"),
    });
    // A has a pm_price but no up_dist_pct, so UP% prints NaN%. overnight_l of 0.0 prints an em
    // dash, while 0.01 prints as a price.
    EXPECT_EQ(lines[7], "  A           10.00  ABCDEFGH:12345.6     NaN%  ▶PM-SL€:9.50       -5.00%      0.01         —");
    EXPECT_EQ(lines[8], "  B               —  —                       —  —                       —         —         —");
    EXPECT_EQ(lines[9], "                  —  —                       —  —                       —         —         —");
    ReportLines const notes = block_after(lines, "  LIQUIDITY NOTES");
    // Five note lines: the rule, one line for each row including the blank-ticker string row, and
    // the closing rule.
    ASSERT_EQ(notes.size(), 5U);
    expect_lines({ notes[1], notes[2], notes[3] }, { "  A       —", "  B       —", "          —" });
}

TEST(Liquidity, LevelMapsOf95CharactersStayWholeLongerOnesWrapBelow121)
{
    std::string const ticker = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; // a 30-character prefix
    std::string pieces;
    // Seven pieces of 13 characters each make 91 characters; ▶ counts as one, so ▶P3:100.00 is as
    // long as P0:1000.00. Four or five more letters then give the 95- and 96-character maps.
    for (int i = 0; i < 7; ++i)
        pieces += (i == 3 ? std::string("▶P3:100.00") : "P" + std::to_string(i) + ":1000.00") + " · ";
    std::string const map95 = pieces + "ABCD";
    std::string const map96 = pieces + "ABCDE";
    ASSERT_EQ(char_count(map95), 95U);
    ASSERT_EQ(char_count(map96), 96U);
    // Builds a one-row liquidity report and keeps only the map lines, dropping the rules above and
    // below them.
    auto maps = [&](std::string const& map, std::string const& name) {
        Json row = Json::object();
        row["ticker"] = name;
        row["level_map"] = map;
        ReportLines const block = block_after(liquidity({ row }), "  LEVEL MAPS  (price ladder · ▶ = current PM price)");
        return ReportLines(block.begin() + 1, block.end() - 1);
    };
    // At 95 characters the map stays on one line, even though that line reaches 2 + 26 + 2 + 95 =
    // 125 characters.
    expect_lines(maps(map95, ticker), { "  " + ticker + "  " + map95 });
    std::string const indent(30, ' ');
    // At 96 characters the map breaks after a " · " separator, and the continuation starts under
    // the map, 30 spaces in.
    expect_lines(maps(map96, ticker),
        { "  " + ticker + "  P0:1000.00 · P1:1000.00 · P2:1000.00 · ▶P3:100.00 · P4:1000.00 · P5:1000.00 · ",
            indent + "P6:1000.00 · ABCDE" });
    // The first line holds six pieces: 30 + 6 × 13 = 108 characters.
    EXPECT_EQ(char_count(maps(map96, ticker)[0]), 108U) << "the next piece would have made 121";
    // Short tickers: the same 96 characters fit one line of 106.
    expect_lines(maps(map96, "QQQ"), { "  QQQ     " + map96 });
    // A 130-character map with no separator has nowhere to break, so it stays whole past 121.
    std::string const unbroken(130, 'X');
    expect_lines(maps(unbroken, "QQQ"), { "  QQQ     " + unbroken });
    std::string long_map;
    // Twelve pieces, R100:100.00 through R111:111.00, joined by " · " run far past 121 characters,
    // so they wrap more than once; each wrapped line must stay under 121.
    for (int i = 0; i < 12; ++i)
        long_map += (i ? " · " : "") + std::string("R") + std::to_string(100 + i) + ":" + std::to_string(100 + i) + ".00";
    for (std::string const& line : maps(long_map, "NVDA"))
        EXPECT_LT(char_count(line), 121U) << line;
    // An empty map prints "No data" in place of the ladder.
    expect_lines(maps("", "QQQ"), { "  QQQ     No data" });
}

// --- alignment ------------------------------------------------------------------------------

ReportLines alignment(std::vector<Json> const& rows, Json const& scores, Json const& alignments)
{
    ReportLines lines;
    premarket_section_alignment(lines, rows, scores, alignments);
    return lines;
}

// The form that every empty alignment input produces: twelve lines, with the heading and header
// and nothing between the two rules, then two blanks where the summary would go.
ReportLines const EMPTY_ALIGNMENT {
    "",
    "==============================================================================================================",
    "  MARKET → SECTOR → TICKER  —  ALIGNMENT TABLE",
    "  3/3 = all three structural layers bullish — a structural QUALIFIER, not a ranking guarantee.",
    "  Confirmation requires: VWAP hold at 9:45, ORH break, and RS vs QQQ/sector.",
    "==============================================================================================================",
    "",
    "  TICKER  MARKET   SECTOR   TICKER   ALIGN   SCORE  KEY LEVEL               UP ROOM  WATCH STATUS",
    "  --------------------------------------------------------------------------------------------------------------",
    "  --------------------------------------------------------------------------------------------------------------",
    "",
    "",
};

TEST(Alignment, NoRowsOrNoMapGiveTheTwelveLineForm)
{
    auto const rows = report_test::day_rows();
    // No rows, or an alignments value that is an empty array or an empty object, all give the same
    // form even when the fixture scores are passed.
    expect_lines(alignment({}, report_test::day_bias_scores(), report_test::day_alignments()), EMPTY_ALIGNMENT);
    expect_lines(alignment(rows, report_test::day_bias_scores(), json("[]")), EMPTY_ALIGNMENT);
    expect_lines(alignment(rows, report_test::day_bias_scores(), json("{}")), EMPTY_ALIGNMENT);
}

TEST(Alignment, AlignmentThenScoreOrderSummaryAndDetail)
{
    // The row whose ticker is the number 7 gets no line in the output.
    std::vector<Json> const rows { json(R"({"ticker":"A","pm_price":10})"), json(R"({"ticker":"B","pm_price":20})"),
        json(R"({"ticker":"C"})"), json(R"({"ticker":"D","pm_price":5,"gap_pct":-7.0})"), json(R"({"ticker":7})") };
    // A's reasons mix a proper pair with a bare string and a one-element array. D's score is the
    // float 7.0.
    Json const scores = json(R"({"A":{"ticker_score":2,"reasons":[["+2","Above PDC"],"odd",[3]]},"B":{"ticker_score":5},
        "C":{"ticker_score":7},"D":{"ticker_score":7.0}})");
    // D's alignment is the float 2.0, and its market bias is lower case.
    Json const alignments = json(R"({"A":{"alignment":3,"alignment_str":"3/3","market_bias":"BULLISH","sector_bias":"LEADING","ticker_bias":"BULLISH","sector_name":"Tech"},
        "B":{"alignment":3,"alignment_str":"3/3","ticker_bias":"BULLISH"},"C":{"alignment":1,"alignment_str":"1/3"},
        "D":{"alignment":2.0,"alignment_str":"2/3","market_bias":"bullish","sector_bias":"LAGGING","ticker_bias":"NEUTRAL"}})");
    ReportLines const lines = alignment(rows, scores, alignments);
    // Rows sort by alignment, then by score, largest first: B (3, 5), then A (3, 2), then C (1),
    // then D, whose float alignment and float score both read as 0 even though its text says 2/3.
    // Lower-case or absent biases print "?". D's −7% gap gives AVOID CHASE with ⚠FADE. The summary
    // has only 3/3 and 0/3 lines, and C appears in neither. In the detail, A's bare-string reason
    // prints an indented blank line and [3] prints "3" with no text.
    expect_lines(ReportLines(lines.begin() + 9, lines.end()),
        {
            "  B       ?        ?        Bull       3/3    +5/7  Hold PM range                --  WATCH ONLY",
            "  A       Bull     Lead     Bull       3/3    +2/7  Hold PM range                --  WATCH ONLY",
            "  C       ?        ?        ?          1/3    +7/7  No PM data                   --  WATCH ONLY",
            "  D       ?        Lag      Neut       2/3    +0/7  Reclaim PDH                  --  AVOID CHASE ⚠FADE",
            "  --------------------------------------------------------------------------------------------------------------",
            "",
            "  3/3  All three layers bullish:   B, A",
            "  0/3  No structural alignment:     D",
            "",
            "  TICKER STRUCTURE DETAIL  (3/3 and 2/3 tickers)",
            "  ----------------------------------------------------------------------",
            "  B  [3/3]  Sector: Unknown  Market:   Sector:   Ticker score: +5/7",
            "    (no PM data)",
            "",
            "  A  [3/3]  Sector: Tech  Market: BULLISH  Sector: LEADING  Ticker score: +2/7",
            "    +2  Above PDC",
            "      ",
            "    3  ",
            "",
        });
}

TEST(Alignment, KeyLevelByTickerBiasAndPrices)
{
    // The ticker bias, the row's prices, and the key-level text expected in its column.
    struct Case {
        char const* bias;
        char const* row;
        char const* key_level;
    };
    // Bullish holds PDH when price is above it, otherwise PDC when it is known, otherwise the PM
    // range. Bearish reclaims PDL when price is under it, otherwise PDC, with no number when PDC
    // is absent. Neutral breaks PDH from between PDC and PDH, reclaims PDC from below it, and
    // reclaims PDH from above it. An empty bias with PDH 0 gives Reclaim PDH with no number, and a
    // row with no pm_price gives No PM data.
    for (Case const& c : {
             Case { "BULLISH", R"({"pm_price":101,"pdh":100.5})", "Hold PDH 100.50" },
             Case { "BULLISH", R"({"pm_price":99,"pdh":100.5,"pdc":98.25})", "Hold PDC 98.25" },
             Case { "BULLISH", R"({"pm_price":99,"pdh":100.5})", "Hold PM range" },
             Case { "BEARISH", R"({"pm_price":99,"pdl":99.5,"pdc":100})", "Reclaim PDL 99.50" },
             Case { "BEARISH", R"({"pm_price":99,"pdl":98,"pdc":100})", "Reclaim PDC 100.00" },
             Case { "BEARISH", R"({"pm_price":99})", "Reclaim PDC" },
             Case { "NEUTRAL", R"({"pm_price":99,"pdh":100,"pdc":98})", "Break PDH 100.00" },
             Case { "NEUTRAL", R"({"pm_price":97,"pdh":100,"pdc":98})", "Reclaim PDC 98.00" },
             Case { "NEUTRAL", R"({"pm_price":101,"pdh":100,"pdc":98})", "Reclaim PDH 100.00" },
             Case { "", R"({"pm_price":101,"pdh":0})", "Reclaim PDH" },
             Case { "BULLISH", R"({"pdh":100})", "No PM data" },
         }) {
        Json row = json(c.row);
        row["ticker"] = "T";
        Json const alignments = json(R"({"T":{"alignment":1}})");
        // Copies the one-entry alignments and sets ticker_bias on the copy, so only the bias
        // changes between cases.
        Json aligned = alignments;
        aligned["T"]["ticker_bias"] = c.bias;
        ReportLines const lines = alignment({ row }, json("{}"), aligned);
        // Row 9 is the first data row. Its key-level cell spans bytes 52 to 73 and is trimmed
        // before the comparison.
        EXPECT_EQ(std::string(trim(lines[9].substr(52, 22))), c.key_level) << c.row;
    }
}

TEST(Alignment, UpRoomAndFadeMark)
{
    // Two rows share ticker A, and the second has only a different price. The first row's 4.0 gap
    // gives CONFIRMATION REQUIRED with ⚠FADE, and its up_dist_pct of 1.25 prints as +1.25% up
    // room.
    std::vector<Json> const rows { json(R"({"ticker":"A","pm_price":10,"up_dist_pct":1.25,"gap_pct":4.0,"vs_pdh":1.0})"),
        json(R"({"ticker":"A","pm_price":99})") };
    // The alignment entry has no alignment_str and no biases, and the scores are empty, so the
    // score reads +0/7.
    ReportLines const lines = alignment(rows, json("{}"), json(R"({"A":{"alignment":0}})"));
    // Alignment text missing: an empty ALIGN cell. Each row naming A lists A, both from its first row.
    EXPECT_EQ(lines[9], "  A       ?        ?        ?                 +0/7  Reclaim PDH              +1.25%  CONFIRMATION REQUIRED ⚠FADE");
    // Fifteen lines: nine header lines, two rows, the closing rule, a blank, the 0/3 summary line
    // and a blank. With no 3/3 or 2/3 ticker, the detail block is left out.
    ASSERT_EQ(lines.size(), 15U);
    EXPECT_EQ(lines[10], lines[9]);
    EXPECT_EQ(lines[13], "  0/3  No structural alignment:     A, A");
}

// --- sector candidates ----------------------------------------------------------------------

ReportLines sector_candidates(std::vector<Json> const& rows, bool long_side, std::string_view regime = "Broad Risk-On")
{
    ReportLines lines;
    std::string const rule = "────";
    // The braced context lists the lines to append to, the rule printed first and the regime.
    // long_side picks the title here, and the heading and wording of the bias column in the
    // output.
    premarket_sector_candidates({ lines, rule, regime }, rows, long_side ? "LONG CANDIDATES" : "SHORT CANDIDATES",
        long_side);
    return lines;
}

TEST(SectorCandidates, EmptyListAppendsNothing)
{
    // An empty candidate list appends nothing, not even the rule or the title.
    expect_lines(sector_candidates({}, true), {});
    expect_lines(sector_candidates({}, false), {});
}

TEST(SectorCandidates, RowsAsGivenWithWindAndCuts)
{
    // XLE's notes are 50 é characters. XLP has a negative gap wider than its column and a pmh of
    // 0. QQQ has only a bias and pdh. The last row is a number, not an object.
    std::vector<Json> const rows {
        json(R"({"ticker":"XLE","bias":"BULLISH","gap_pct":1.234,"vs_pdh":-0.5,"pmh":88.1,"pdh":0,"notes":"éééééééééééééééééééééééééééééééééééééééééééééééééé"})"),
        json(R"({"ticker":"XLP","gap_pct":-12.5,"pmh":0})"),
        json(R"({"ticker":"QQQ","bias":"NEUTRAL","pdh":512.345})"),
        json(R"(7)"),
    };
    // The expected notes cell holds 34 é characters, so the cut counts characters, not the two
    // bytes that each é takes.
    std::string notes34;
    for (int i = 0; i < 34; ++i)
        notes34 += "é";
    // XLE and XLP get sector names, while QQQ gets none. A missing bias, gap or vs_pdh prints N/A,
    // a zero pmh or pdh prints an em dash, and 512.345 rounds to 512.35. On the long side under
    // Risk-On, BULLISH reads Tailwind and the other rows read Neutral.
    expect_lines(sector_candidates(rows, true),
        {
            "────",
            "  LONG CANDIDATES",
            "",
            "  TICKER  SECTOR                          BIAS        GAP%   vs PDH%       PMH       PDH  LONG BIAS     NOTES",
            "  ----------------------------------------------------------------------------------------",
            "  XLE     Energy                          BULLISH   +1.23%    -0.50%     88.10         —  Tailwind      " + notes34,
            "  XLP     Consumer Staples / Defensive    N/A       -12.50%       N/A         —         —  Neutral       ",
            "  QQQ                                     NEUTRAL      N/A       N/A         —    512.35  Neutral       ",
            "                                          N/A          N/A       N/A         —         —  Neutral       ",
            "",
        });
    ReportLines const short_side = sector_candidates(rows, false);
    // The header is 109 characters on both sides; only its bias heading changes.
    EXPECT_EQ(char_count(short_side[3]), 109U);
    EXPECT_EQ(char_count(sector_candidates(rows, true)[3]), 109U);
    EXPECT_TRUE(short_side[3].ends_with("  SHORT BIAS    NOTES"));
    // On the short side, the same bullish XLE row reads Headwind.
    EXPECT_NE(short_side[5].find("—  Headwind      éé"), std::string::npos);
    // Under a Risk-Off regime, the XLP row at index 6 reads Tailwind on the long side, where it
    // read Neutral under Risk-On.
    EXPECT_NE(sector_candidates(rows, true, "Broad Risk-Off")[6].find("—  Tailwind      "), std::string::npos);
}

// --- structural watch lists -----------------------------------------------------------------

TEST(WatchList, MissingOrEmptyListGivesThreeLines)
{
    std::vector<Json> const rows = report_test::day_rows();
    // The context holds the rule and the rows that item labels are looked up in.
    WatchListContext const context { "────", rows };
    ReportLines const expected { "  ★ Potential ORB Long — Pending Live Confirmation", "  ────", "    (no data)" };
    // A null list pointer, an empty array and a non-array value all give the title, the rule and
    // "(no data)".
    expect_lines(premarket_watch_list(context, "★ Potential ORB Long — Pending Live Confirmation", nullptr, false), expected);
    Json const empty = json("[]");
    expect_lines(premarket_watch_list(context, "★ Potential ORB Long — Pending Live Confirmation", &empty, false), expected);
    Json const not_list = json(R"({"NVDA":7})");
    expect_lines(premarket_watch_list(context, "★ Potential ORB Long — Pending Live Confirmation", &not_list, false), expected);
}

TEST(WatchList, ItemsDetailsAndTheRowsWatchLabel)
{
    // NVDA appears twice, and the first row's 2.88 gap decides its label, so the 9.0 gap of the
    // second row is never used. AMD's pm_price is a string, and QQQ and the other items have no
    // row, so none of them gets a label.
    std::vector<Json> const rows { json(R"({"ticker":"NVDA","pm_price":184.05,"gap_pct":2.88})"),
        json(R"({"ticker":"NVDA","pm_price":184.05,"gap_pct":9.0})"), json(R"({"ticker":"AMD","pm_price":"157"})") };
    WatchListContext const context { "────", rows };
    std::string detail80(80, 'd');
    // The expected detail is the first 56 bytes of this string, which end just after the two-byte
    // é.
    detail80.replace(54, 1, "é");
    // Items that are an empty array or a string print a blank ticker and score None, and so does a
    // one-element item. A long ticker pushes its score to the right instead of being cut.
    Json list = json(R"([["NVDA",7,"Above PDH"],["AMD",3],[],"odd",["LONGERTICKER",2.5,""],["QQQ"]])");
    list.push_back(Json::array({ "MU", 1, detail80 }));
    // An item's non-empty third element prints on its own line under the item. NVDA's label
    // follows as → EXTENDED WATCH.
    expect_lines(premarket_watch_list(context, "▲ Premarket Structural Watch (Long)", &list, false),
        {
            "  ▲ Premarket Structural Watch (Long)",
            "  ────",
            "    1. NVDA    score 7",
            "       Above PDH",
            "       → EXTENDED WATCH",
            "    2. AMD     score 3",
            "    3.         score None",
            "    4.         score None",
            "    5. LONGERTICKER  score 2.5",
            "    6. QQQ     score None",
            "    7. MU      score 1",
            "       " + detail80.substr(0, 56),
        });
    // With the last argument true, the number prints as a percent with two decimals, or 0.00% when
    // it is absent, and no watch labels are added.
    expect_lines(premarket_watch_list(context, "⊕ Closest Major Liquidity", &list, true),
        {
            "  ⊕ Closest Major Liquidity",
            "  ────",
            "    1. NVDA    7.00%",
            "       Above PDH",
            "    2. AMD     3.00%",
            "    3.         0.00%",
            "    4.         0.00%",
            "    5. LONGERTICKER  2.50%",
            "    6. QQQ     0.00%",
            "    7. MU      1.00%",
            "       " + detail80.substr(0, 56),
        });
    // No rows at all: no watch lines.
    EXPECT_EQ(premarket_watch_list({ "─", {} }, "T", &list, false).size(), 2U + 7U + 2U);
}

TEST(WatchList, WatchLabelsAtEveryBandEdge)
{
    // The row fields added to ticker T, and the label expected under its item.
    struct Case {
        char const* row;
        char const* label;
    };
    // For positive gaps: under 0.5 gives WATCH ONLY, 0.5 to under 2.5 STRUCTURAL WATCH, 2.5 to
    // under 4 EXTENDED WATCH, 4 to under 7 CONFIRMATION REQUIRED, and 7 and up AVOID CHASE.
    // Negative gaps read WATCH ONLY at −0.5 and −1.2 but AVOID CHASE at −8. A vs_pdh above 4, even
    // 4.01, lifts a small or missing gap to CONFIRMATION REQUIRED, but exactly 4.0 does not. A
    // string gap counts as no gap.
    for (Case const& c : {
             Case { R"({"gap_pct":0.49})", "WATCH ONLY" }, Case { R"({"gap_pct":0.5})", "STRUCTURAL WATCH" },
             Case { R"({"gap_pct":-0.5})", "WATCH ONLY" }, Case { R"({"gap_pct":2.49})", "STRUCTURAL WATCH" },
             Case { R"({"gap_pct":2.5})", "EXTENDED WATCH" }, Case { R"({"gap_pct":3.1})", "EXTENDED WATCH" },
             Case { R"({"gap_pct":3.99})", "EXTENDED WATCH" }, Case { R"({"gap_pct":4.0})", "CONFIRMATION REQUIRED" },
             Case { R"({"gap_pct":5.0})", "CONFIRMATION REQUIRED" }, Case { R"({"gap_pct":6.99})", "CONFIRMATION REQUIRED" },
             Case { R"({"gap_pct":7.0})", "AVOID CHASE" }, Case { R"({"gap_pct":-8})", "AVOID CHASE" },
             Case { R"({"gap_pct":1.2,"vs_pdh":4.5})", "CONFIRMATION REQUIRED" },
             Case { R"({"gap_pct":1.2,"vs_pdh":4.0})", "STRUCTURAL WATCH" }, Case { R"({"gap_pct":-1.2})", "WATCH ONLY" },
             Case { R"({"gap_pct":0.2,"vs_pdh":4.01})", "CONFIRMATION REQUIRED" }, Case { R"({})", "WATCH ONLY" },
             Case { R"({"vs_pdh":4.01})", "CONFIRMATION REQUIRED" }, Case { R"({"gap_pct":"5.0"})", "WATCH ONLY" },
         }) {
        Json row = json(c.row);
        row["ticker"] = "T";
        // Each case gets a numeric pm_price, which AMD's string price lacked in the test above.
        row["pm_price"] = 10;
        std::vector<Json> const rows { row };
        Json const list = json(R"([["T",5]])");
        ReportLines const lines = premarket_watch_list({ "─", rows }, "title", &list, false);
        // Four lines: the title, the rule, the item and its label; the item has no detail.
        ASSERT_EQ(lines.size(), 4U) << c.row;
        EXPECT_EQ(lines[3], std::string("       → ") + c.label) << c.row;
    }
}

// --- macro ----------------------------------------------------------------------------------

ReportLines macro(Json const& context)
{
    ReportLines lines;
    premarket_section_macro(lines, context);
    return lines;
}

// Rule of 110 '=' characters that frames the macro heading.
std::string const MACRO_RULE(110, '=');

TEST(Macro, NonObjectAndLiveDayWithoutEvents)
{
    // A non-object context falls back to the default date, risk None and an empty level. It is
    // shown as LOCAL_CALENDAR with LOCAL_ONLY status, followed by the verify warning and the local
    // no-events text.
    expect_lines(macro(json("[1]")),
        {
            "",
            MACRO_RULE,
            "  MACRO / RED-FOLDER CONTEXT",
            MACRO_RULE,
            "",
            "  Monday, January 01 0001  |  Day Risk: None/10  |  ",
            "",
            "  Macro source: LOCAL_CALENDAR  |  LOCAL_ONLY — live disabled, local dict only",
            "  ⚠  Verify red-folder events manually — live source not confirmed this run.",
            "",
            "  No events in local calendar for this date (live source disabled — not independently confirmed).",
            "",
        });
    // With LIVE_OK and has_events false, the events array is ignored, no verify warning prints,
    // and the confirmed no-events text follows. A last_updated of "static" prints no Last updated
    // line here.
    expect_lines(macro(json(R"({"date":"2026-06-05","max_risk_score":0,"day_risk_level":"NO_MAJOR_EVENT",
            "macro_source_status":"LIVE_OK","macro_source":"LIVE","has_events":false,"last_updated":"static",
            "events":[{"name":"never shown"}]})")),
        {
            "",
            MACRO_RULE,
            "  MACRO / RED-FOLDER CONTEXT",
            MACRO_RULE,
            "",
            "  Friday, June 05 2026  |  Day Risk: 0/10  |  NO_MAJOR_EVENT",
            "",
            "  Macro source: LIVE  |  LIVE_OK — confirmed live economic calendar",
            "",
            "  No scheduled macro events for this date (confirmed against live source).",
            "",
        });
}

TEST(Macro, PlaceholderCleanLaborDayWithAnEmptyEventList)
{
    // A confirmed-clean day can still be a generated labor day: the clean line, the placeholder
    // banner and the labor block all print. Labor names pad to 34 characters, and a longer name
    // pushes its impact right. A null impact prints [None] and a missing risk None/10. The empty
    // events array leaves no caution window, so the ORB warning is the UNKNOWN one.
    expect_lines(macro(json(R"({"date":"2026-06-05","is_generated":true,"max_risk_score":9,"day_risk_level":"RED_FOLDER_LABOR_DAY",
            "confirmed_clean":true,"is_red_folder_labor_day":true,"macro_source":"GENERATED",
            "macro_source_status":"GENERATED_PLACEHOLDER","source_detail":"rolling placeholders","last_updated":"2026-06-01",
            "thursday_claims_warning":"Thursday claims missing","has_events":true,"events":[],
            "red_folder_labor_block":[{"time_et":"08:30","name":"Nonfarm Payrolls","impact":"VERY_HIGH","risk_score":10},
              {"time_et":"8:30","name":"An employment release name longer than 34","impact":null}]})")),
        {
            "",
            MACRO_RULE,
            "  MACRO / RED-FOLDER CONTEXT",
            MACRO_RULE,
            "",
            "  Friday, June 05 2026  |  Day Risk: 9/10  |  RED_FOLDER_LABOR_DAY  (UNVERIFIED — placeholder)",
            "",
            "  ✓ CONFIRMED CLEAN — all official source schedules checked; no tracked events scheduled today.",
            "",
            "  ██ UNVERIFIED PLACEHOLDER CALENDAR ██",
            "     Events and day risk below are GENERATED GUESSES, not confirmed",
            "     releases. A real red-folder event (NFP/CPI/FOMC) may be missing.",
            "     Update data/us_economic_calendar.json with verified dates.",
            "",
            "  ██ RED-FOLDER LABOR BLOCK (Employment Situation / NFP) ██",
            "     08:30 ET  Nonfarm Payrolls                   [VERY_HIGH]  risk 10/10",
            "     8:30 ET  An employment release name longer than 34 [None]  risk None/10",
            "  >> Major macro day. Avoid trades before 9:45. Prefer 10:00 confirmation. Reduce size. Expect fakeouts.",
            "",
            "  Macro source: GENERATED  |  GENERATED_PLACEHOLDER — rolling calendar placeholders, NOT confirmed",
            "  Last updated: 2026-06-01",
            "  Detail: rolling placeholders",
            "  ⚠  Source is GENERATED PLACEHOLDER — verify major releases (CPI/PPI/FOMC/NFP/PCE) manually.",
            "  ⚠  Thursday claims missing",
            "",
            "  DAY SUMMARY: RED-FOLDER LABOR DAY (Employment Situation / NFP). Major macro day. Avoid trades before 9:45. Prefer 10:00 confirmation. Reduce size. Expect fakeouts.",
            "  WARNING: ORB window overlap UNKNOWN — at least one event has no usable",
            "           caution window. Verify release times manually; do NOT assume clear.",
            "",
        });
}

TEST(Macro, NoEventTextsBySourceStatus)
{
    // The status to set, and the lines expected from index 7 on.
    struct Case {
        char const* status;
        ReportLines tail;
    };
    // FAILED and LIVE_FAILED_FALLBACK_LOCAL share the could-not-confirm text.
    // GENERATED_PLACEHOLDER swaps the verify warning for the placeholder warning and has its own
    // no-events text. STALE_CALENDAR and an unknown status both use the local no-events text, and
    // the unknown status prints with no description.
    for (Case const& c : {
             Case { "FAILED", { "  Macro source: LOCAL_CALENDAR  |  FAILED — no source covers this date",
                                  "  ⚠  Verify red-folder events manually — live source not confirmed this run.", "",
                                  "  ⚠  Could NOT confirm macro events — live source unavailable and local calendar has no entry for this date.",
                                  "     Do NOT assume a clear day. Verify CPI/PPI/FOMC/NFP manually.", "" } },
             Case { "LIVE_FAILED_FALLBACK_LOCAL", { "  Macro source: LOCAL_CALENDAR  |  LIVE_FAILED_FALLBACK_LOCAL — live fetch failed, using local dict",
                                  "  ⚠  Verify red-folder events manually — live source not confirmed this run.", "",
                                  "  ⚠  Could NOT confirm macro events — live source unavailable and local calendar has no entry for this date.",
                                  "     Do NOT assume a clear day. Verify CPI/PPI/FOMC/NFP manually.", "" } },
             Case { "GENERATED_PLACEHOLDER", { "  Macro source: LOCAL_CALENDAR  |  GENERATED_PLACEHOLDER — rolling calendar placeholders, NOT confirmed",
                                  "  ⚠  Source is GENERATED PLACEHOLDER — verify major releases (CPI/PPI/FOMC/NFP/PCE) manually.", "",
                                  "  No scheduled generated placeholder events for this date — verify manually.", "" } },
             Case { "STALE_CALENDAR", { "  Macro source: LOCAL_CALENDAR  |  STALE_CALENDAR — calendar not refreshed recently; events may be incomplete",
                                  "  ⚠  Verify red-folder events manually — live source not confirmed this run.", "",
                                  "  No events in local calendar for this date (live source disabled — not independently confirmed).", "" } },
             Case { "SOMETHING_NEW", { "  Macro source: LOCAL_CALENDAR  |  SOMETHING_NEW",
                                  "  ⚠  Verify red-folder events manually — live source not confirmed this run.", "",
                                  "  No events in local calendar for this date (live source disabled — not independently confirmed).", "" } },
         }) {
        // has_events is the string "true", which counts as no events. macro_source is absent, so
        // LOCAL_CALENDAR is shown.
        Json context = json(R"({"date":"2026-06-05","has_events":"true"})");
        context["macro_source_status"] = c.status;
        ReportLines const lines = macro(context);
        // Index 7 is the source line; the blank, rule, heading, rule, blank, date line and blank
        // come before it.
        expect_lines(ReportLines(lines.begin() + 7, lines.end()), c.tail);
    }
}

TEST(Macro, EventLinesTimesImpactsAndTheOrbCheck)
{
    // The events cover a zero-padded 24-hour time, a time already in AM form, an empty time and no
    // time at all. They also cover a known and an unknown impact word and a float risk. ODD_LEVEL
    // is a day level that has no summary text.
    Json context = json(R"({"date":"2026-06-05","macro_source_status":"LIVE_OK","has_events":true,"day_risk_level":"ODD_LEVEL",
        "events":[{"time_et":"08:30","name":"CPI","status":"RELEASED","impact":"CRITICAL","risk_score":8,"market_focus":"x",
            "caution_window":"08:25 - 09:45","orb_note":""},
          {"time_et":"8:30 AM","name":"Claims","status":"","impact":"LOW"},{"time_et":"","impact":"HIGH"},{"risk_score":2.5}]})");
    ReportLines const lines = macro(context);
    // Keeps only the time, impact and risk lines of each event, so the other event fields do not
    // affect this comparison.
    std::vector<std::string> event_lines;
    for (std::string const& line : lines)
        if (line.find(" ET  |  ") != std::string::npos || line.find("Impact: ") != std::string::npos
            || line.find("Risk Score: ") != std::string::npos)
            event_lines.push_back(line);
    // "08:30" and "8:30 AM" both print 8:30 AM, and an empty or missing time prints TBD. LOW and
    // HIGH get a ten-cell bar with one and seven marks, CRITICAL prints with no bar, and a missing
    // impact prints None. A non-empty status prints in brackets after the name.
    expect_lines(event_lines,
        {
            "  8:30 AM ET  |  CPI  [RELEASED]",
            "              Impact: CRITICAL",
            "              Risk Score: 8/10",
            "  8:30 AM ET  |  Claims",
            "              Impact: [=         ] LOW",
            "              Risk Score: None/10",
            "  TBD ET  |  ",
            "              Impact: [=======   ] HIGH",
            "              Risk Score: None/10",
            "  TBD ET  |  ",
            "              Impact: None",
            "              Risk Score: 2.5/10",
        });
    // An empty note prints its label alone; the missing fields of the last event print None.
    expect_lines(ReportLines(lines.begin() + 9, lines.begin() + 21),
        { "  8:30 AM ET  |  CPI  [RELEASED]", "              Impact: CRITICAL", "              Risk Score: 8/10", "",
            "              What market cares about: x ", "", "              Caution window:  08:25 - 09:45", "",
            "              ORB note: ", "", "  " + std::string(90, '-'), "" });
    // The last four lines are the empty day summary, the two-line UNKNOWN ORB warning (later
    // events have no caution window) and a blank.
    EXPECT_EQ(lines[lines.size() - 4], "  DAY SUMMARY: ");

    // The orb_window_clear value as JSON text, and the warning lines expected after the summary.
    struct Clear {
        char const* value;
        ReportLines warning;
    };
    // true, the string "true" and 1 all count as clear. false gives the overlap warning and null
    // gives the UNKNOWN one.
    for (Clear const& c : {
             Clear { "true", {} },
             Clear { "\"true\"", {} },
             Clear { "1", {} },
             Clear { "false", { "  WARNING: At least one event caution window overlaps the ORB trading window",
                                  "           (9:45-11:30). Consider waiting for the event to pass before entering." } },
             Clear { "null", { "  WARNING: ORB window overlap UNKNOWN — at least one event has no usable",
                                 "           caution window. Verify release times manually; do NOT assume clear." } },
         }) {
        Json day = json(R"({"date":"2026-06-05","has_events":true,"day_risk_level":"LOW_RISK_DAY"})");
        // The value is parsed from text so that a string, a number and null can each be set.
        day["orb_window_clear"] = json(c.value);
        ReportLines const day_lines = macro(day);
        // LOW_RISK_DAY has its own summary sentence. The warning, if any, follows it, then a
        // blank.
        ReportLines expected { "  DAY SUMMARY: Low macro risk. Normal trading conditions expected." };
        expected.insert(expected.end(), c.warning.begin(), c.warning.end());
        expected.emplace_back();
        // With no events listed, the summary sits at index 10.
        expect_lines(ReportLines(day_lines.begin() + 10, day_lines.end()), expected);
    }
}

// --- market health --------------------------------------------------------------------------

ReportLines market_health(Json const& context)
{
    ReportLines lines;
    premarket_section_market_health(lines, context);
    return lines;
}

// Rule of 90 '=' characters that frames the market-health, futures and earnings headings.
std::string const HEAVY(90, '=');

// An error text with null advancers stops the section after the notice. The heading reads PROXY,
// and the integer risk 5 prints as 5/10.
TEST(MarketHealth, UnavailableBreadthStopsAfterTheNotice)
{
    // The run's substitute when the snapshot cannot become JSON.
    expect_lines(market_health(json(R"({"risk_score":5,"category":"UNAVAILABLE","advancers":null,"decliners":null,
            "unchanged":null,"total":null,"breadth_ratio":null,"sector_detail":{},"mega_cap_detail":{},"index_detail":{},
            "note":"","trade_date":"2026-12-14","error":"Breadth data unavailable"})")),
        {
            "",
            HEAVY,
            "  PROXY MARKET HEALTH (no true breadth this run)",
            "  Monday, December 14 2026  |  Risk: 5/10  |  Source: proxy_only  |  Confidence: Low",
            HEAVY,
            "",
            "  Breadth data unavailable. Breadth data unavailable",
            "  Market breadth risk UNKNOWN — do NOT read this as a neutral tape.",
            "",
        });
    // A non-text error still stops the section but prints nothing after "Breadth data unavailable.
    // ".
    ReportLines const not_text = market_health(json(R"({"error":{"code":1}})"));
    EXPECT_EQ(not_text[6], "  Breadth data unavailable. ");
    // Nine lines: blank, rule, heading, date line, rule, blank, notice, risk-unknown line and
    // blank.
    EXPECT_EQ(not_text.size(), 9U);
    // An error beside counted advancers does not stop the section.
    EXPECT_GT(market_health(json(R"({"error":"partial","advancers":0})")).size(), 9U);
}

TEST(MarketHealth, NonObjectContext)
{
    // A string context gets the default date, risk UNKNOWN, source proxy_only and confidence Low.
    // Its regime and source print blank, and the proxy trading note is used.
    expect_lines(market_health(json("\"breadth\"")),
        {
            "",
            HEAVY,
            "  PROXY MARKET HEALTH (no true breadth this run)",
            "  Monday, January 01 0001  |  Risk: UNKNOWN  |  Source: proxy_only  |  Confidence: Low",
            HEAVY,
            "",
            "  True Constituent Breadth:  UNAVAILABLE THIS RUN",
            "",
            "  Market Health Regime:     ",
            "  (Regime computed from PROXY layers — true-breadth regime thresholds pending sign-off.)",
            "",
            "──────────────────────────────────────────────────────────────────────────────────────────",
            "  Trading Note:",
            "  True constituent breadth unavailable. Using proxy market health only.",
            "",
            "  Source: ",
            "",
        });
}

TEST(MarketHealth, TrueBreadthWithoutItsShareWarnsTwice)
{
    // true_breadth_available alone switches the heading to TRUE CONSTITUENT BREADTH, but without
    // true_advancing_pct the body still reads UNAVAILABLE. The float risk 7.5 prints UNKNOWN.
    // breadth_warning prints twice: under the breadth line and again after the trading note.
    ReportLines const lines = market_health(json(R"({"true_breadth_available":true,"risk_score":7.5,
        "breadth_warning":"Constituent fetch timed out","trading_note":"Trade smaller."})"));
    EXPECT_EQ(lines[2], "  MARKET HEALTH / TRUE CONSTITUENT BREADTH");
    EXPECT_EQ(lines[3], "  Monday, January 01 0001  |  Risk: UNKNOWN  |  Source: proxy_only  |  Confidence: Low");
    expect_lines(ReportLines(lines.begin() + 6, lines.end()),
        {
            "  True Constituent Breadth:  UNAVAILABLE THIS RUN",
            "  ⚠ Constituent fetch timed out",
            "",
            "  Market Health Regime:     ",
            "  (Regime computed from PROXY layers — true-breadth regime thresholds pending sign-off.)",
            "",
            "──────────────────────────────────────────────────────────────────────────────────────────",
            "  Trading Note:",
            "  Trade smaller.",
            "  ⚠ Constituent fetch timed out",
            "",
            "  Source: ",
            "",
        });
    // Only the boolean true counts here: the string "true" and the number 1 keep the PROXY
    // heading, even with a share present.
    for (char const* flag : { "\"true\"", "1" }) {
        Json context = json(R"({"true_advancing_pct":0.5})");
        context["true_breadth_available"] = json(flag);
        EXPECT_EQ(market_health(context)[2], "  PROXY MARKET HEALTH (no true breadth this run)") << flag;
    }
}

TEST(MarketHealth, TrueBreadthLinesAndSectorLists)
{
    // Sets the flag and a 0.546 share, then returns the lines from index 8 up to the first blank
    // after index 6, which are the lines under the advancing-count line.
    auto breadth_lines = [](char const* fields) {
        Json context = json(fields);
        context["true_breadth_available"] = true;
        context["true_advancing_pct"] = 0.546;
        ReportLines const lines = market_health(context);
        return ReportLines(lines.begin() + 8, std::find(lines.begin() + 6, lines.end(), std::string {}));
    };
    // With only an NDX share, the split line shows SPX n/a. pct_above_open alone gives 0.612 → 61%
    // with an empty prior-close part. A down-volume share without an up-volume share prints no
    // volume line.
    expect_lines(breadth_lines(R"({"pct_above_open":0.612,"ndx_advancing_pct":0.58,"down_volume_pct":0.4})"),
        { "    Split: SPX n/a   NDX 58%", "    61% above open   ·   " });
    // The other half of each pair: above-open n/a beside 50% above prior close, and a volume line
    // whose missing down share prints 0%.
    expect_lines(breadth_lines(R"({"pct_above_prior_close":0.5,"up_volume_pct":0.6})"),
        { "    above-open n/a   ·   50% above prior close", "    Up-volume share: 60%   Down-volume: 0%" });
    auto const first = market_health(json(R"({"true_breadth_available":true,"true_advancing_pct":0.546,"constituent_coverage_pct":97.6})"));
    // The breadth source is absent, so the parentheses open with a comma. Coverage 97.6 rounds to
    // 98% and the 0.546 share to 55%, while the missing counts print None.
    EXPECT_EQ(first[6], "  TRUE BREADTH — SPX ∪ NDX constituents  (, coverage 98%)");
    EXPECT_EQ(first[7], "    Advancing: None   Declining: None   Unchanged: None   →  55% advancing");

    // The two prefixes must line up in width, which the check after the loop asserts.
    char const* const strongest = "    Sector breadth (by constituent) — strongest: ";
    std::string const weakest = std::string(38, ' ') + "weakest:   ";
    struct Case {
        char const* sectors;
        ReportLines lines;
    };
    // Sectors sort by share, and the strongest line shows the top three. The weakest line shows
    // the lowest two not already named, lowest first: five sectors give E then D, four give D, and
    // three give no weakest line. Equal shares come out X before Y. A map whose entries all lack a
    // numeric pct prints no lines, and so do an empty object and an array.
    for (Case const& c : {
             Case { R"({"C":{"pct":0.5},"A":{"pct":0.7},"E":{"pct":0.3},"B":{"pct":0.6},"D":{"pct":0.4}})",
                 { std::string(strongest) + "A 70%  B 60%  C 50%", weakest + "E 30%  D 40%" } },
             Case { R"({"A":{"pct":0.7},"B":{"pct":0.6},"C":{"pct":0.5},"D":{"pct":0.4}})",
                 { std::string(strongest) + "A 70%  B 60%  C 50%", weakest + "D 40%" } },
             Case { R"({"A":{"pct":0.7},"B":{"pct":0.6},"C":{"pct":0.5}})", { std::string(strongest) + "A 70%  B 60%  C 50%" } },
             Case { R"({"Y":{"pct":0.6},"X":{"pct":0.6}})", { std::string(strongest) + "X 60%  Y 60%" } },
             Case { R"({"A":{"pct":"0.7"},"B":0.6,"C":{"total":4}})", {} },
             Case { R"({})", {} },
             Case { R"([])", {} },
         }) {
        Json context = json("{}");
        context["sector_breadth"] = json(c.sectors);
        // breadth_lines takes JSON text, so the context is dumped back to text.
        expect_lines(breadth_lines(dump_json(context).c_str()), c.lines);
    }
    EXPECT_EQ(char_count(strongest), char_count(weakest));
}

// Calls participation_layer_lines with a fixed rule and the unit word ETFs; names caps how many
// tickers each up or down list shows.
ReportLines layer_lines(char const* layer, std::string_view label = "Sector Participation", std::size_t names = 7)
{
    ReportLines lines;
    participation_layer_lines(lines, "─rule─", json(layer), label, "ETFs", names);
    return lines;
}

TEST(MarketHealth, ParticipationWordsAtTheirEdges)
{
    struct Case {
        char const* layer;
        char const* share;
    };
    // The word comes from the raw share: under 0.30 is very weak, from 0.30 weak, from 0.45 mixed,
    // from 0.55 healthy, and from 0.70 strong. The comparison uses the unrounded value, so 0.2999
    // prints 30% yet very weak, and 0.6999 prints 70% yet healthy. A missing or string share
    // prints NaN% and very weak.
    for (Case const& c : { Case { R"({"advancing_pct":0.30})", "  30% advancing — weak" },
             Case { R"({"advancing_pct":0.2999})", "  30% advancing — very weak" },
             Case { R"({"advancing_pct":0.45})", "  45% advancing — mixed" },
             Case { R"({"advancing_pct":0.55})", "  55% advancing — healthy" },
             Case { R"({"advancing_pct":0.70})", "  70% advancing — strong" },
             Case { R"({"advancing_pct":0.6999})", "  70% advancing — healthy" },
             Case { R"({"advancing_pct":0})", "  0% advancing — very weak" },
             Case { R"({"advancers":3})", "  NaN% advancing — very weak" },
             Case { R"({"advancing_pct":"0.8"})", "  NaN% advancing — very weak" } }) {
        ReportLines const lines = layer_lines(c.layer);
        // Four lines: the rule, the label line, the share line and a blank. There are no lists
        // because there is no detail.
        ASSERT_EQ(lines.size(), 4U) << c.layer;
        EXPECT_EQ(lines[2], c.share) << c.layer;
    }
    // null, an empty object, an array and a string all append nothing.
    for (char const* nothing : { "null", "{}", "[1]", "\"x\"" })
        expect_lines(layer_lines(nothing), {});
    // The counts print as given in the label line. With no share, the word is very weak.
    expect_lines(layer_lines(R"({"advancers":4,"decliners":2,"total_tracked":6})", "Index Participation", 5),
        { "─rule─", "  Index Participation  (4A / 2D of 6 ETFs)", "  NaN% advancing — very weak", "" });
}

TEST(MarketHealth, UpAndDownListsAndTheRspGap)
{
    expect_lines(layer_lines(R"({"advancing_pct":0.5,"detail":{"A":0.05,"B":-0.05,"C":0.051,"D":-0.051,"E":"1.0",
            "F":2.4,"G":2.4,"H":-3,"I":0.3,"J":0.4,"K":0.5,"L":0.6,"M":0.7,"N":0.8,"O":-0.1}})", "Sector Participation", 7),
        {
            "─rule─",
            "  Sector Participation  (NoneA / NoneD of None ETFs)",
            "  50% advancing — mixed",
            "  Up:   F(+2.4%)  G(+2.4%)  N(+0.8%)  M(+0.7%)  L(+0.6%)  K(+0.5%)  J(+0.4%)",
            "  Down: D(-0.1%)  O(-0.1%)  H(-3.0%)",
            "",
        });
    // With more fallers than names, the ones that fell least are listed.
    expect_lines(layer_lines(R"({"advancing_pct":0.1,"detail":{"A":-1,"B":-2,"C":-3}})", "Watchlist Participation", 2),
        { "─rule─", "  Watchlist Participation  (NoneA / NoneD of None ETFs)", "  10% advancing — very weak",
            "  Down: A(-1.0%)  B(-2.0%)", "" });
    // The detail map, the label, and the expected RSP gap line, or null when there is none.
    struct Gap {
        char const* detail;
        char const* label;
        char const* line;
    };
    // The gap line needs the Index Participation label and numeric QQQ and RSP values. It shows
    // QQQ − RSP: 1.2 − 0.8 = +0.40% reads narrow leadership, and −0.40% reads broad participation.
    // A difference of 0.25 prints no line.
    for (Gap const& g : {
             Gap { R"({"QQQ":1.2,"RSP":0.8})", "Index Participation", "  RSP gap: QQQ > RSP (+0.40%) → narrow leadership" },
             Gap { R"({"QQQ":0.2,"RSP":0.6})", "Index Participation", "  RSP gap: RSP > QQQ (-0.40%) → broad participation" },
             Gap { R"({"QQQ":0.85,"RSP":0.6})", "Index Participation", nullptr },
             Gap { R"({"QQQ":1.2,"RSP":"0.8"})", "Index Participation", nullptr },
             Gap { R"({"QQQ":1.2,"RSP":0.8})", "Sector Participation", nullptr },
             Gap { R"({"QQQ":1.2,"RSP":0.8})", "Watchlist Participation", nullptr },
         }) {
        Json layer = json(R"({"advancing_pct":0.5})");
        layer["detail"] = json(g.detail);
        ReportLines lines;
        participation_layer_lines(lines, "─", layer, g.label, "ETFs", 5);
        // When present, the gap line is the second-to-last line, just before the closing blank.
        bool const has_gap = lines[lines.size() - 2].starts_with("  RSP gap: ");
        EXPECT_EQ(has_gap, g.line != nullptr) << g.detail << g.label;
        if (g.line) {
            EXPECT_EQ(lines[lines.size() - 2], g.line);
        }
    }
}

// --- futures --------------------------------------------------------------------------------

ReportLines futures(Json const& context)
{
    ReportLines lines;
    premarket_section_futures(lines, context);
    return lines;
}

TEST(Futures, SubstituteAndNonObjectContexts)
{
    std::string const header = "  CONTRACT                  CURRENT   PREV CLOSE    CHANGE   CHANGE%";
    std::string const light = "  " + std::string(55, '-');
    // The substitute context prints risk 5/10 with its label, an empty table and its regime,
    // followed by the moderate note that risk 5 selects.
    expect_lines(futures(json(R"({"risk_score":5,"risk_label":"UNAVAILABLE","regime":"Futures data unavailable",
            "futures":{},"trade_date":"2026-12-14","error":"module failed"})")),
        { "", HEAVY, "  FUTURES CONTEXT", "  Monday, December 14 2026  |  Risk: 5/10  UNAVAILABLE", HEAVY, "", header, light,
            light, "", "  Regime:  Futures data unavailable", "",
            "  ORB Note: Moderate overnight divergence. Confirm direction after OR forms.", "" });
    // A null context prints risk UNKNOWN with no label, an empty regime and the two-line UNKNOWN
    // note.
    expect_lines(futures(json("null")),
        { "", HEAVY, "  FUTURES CONTEXT", "  Monday, January 01 0001  |  Risk: UNKNOWN  ", HEAVY, "", header, light, light, "",
            "  Regime:  ", "", "  ORB Note: Futures risk UNKNOWN — NQ and ES both unavailable.",
            "            Do NOT read this as a calm overnight session.", "" });
}

TEST(Futures, ContractOrderRowsAndStaleMarks)
{
    // The contracts vary in every field. YM's name is long and its stale flag is a string. RTY is
    // stale with no data_date. NQ is complete. ES has a price and an error. CL is a number.
    ReportLines const lines = futures(json(R"({"risk_score":2,"trade_date":"2026-06-08","stale":true,"futures":{
        "YM":{"name":"A contract name over eighteen","current":1,"prior_close":2,"change":0,"change_pct":null,"stale":"true"},
        "RTY":{"name":"Russell 2000 E-mini","current":2431.5,"stale":true},
        "NQ":{"name":"Nasdaq-100 E-mini","current":21543.257,"prior_close":21400,"change":143.257,"change_pct":0.67,
              "stale":true,"data_date":"2026-06-05","error":null},
        "ES":{"name":"S&P 500 E-mini","current":6000,"error":"HTTP 502 — upstream quote service unavailable"},
        "CL":7}})"));
    // The rows print in the order NQ, ES, RTY, CL, YM. ES's error replaces its price and is cut to
    // 30 characters. A null or missing field prints --, 21543.257 prints as 21543.26, and the
    // change 143.257 as +143.3. Only a boolean stale marks a row, followed by its data_date or
    // None. The context's stale flag adds the warning naming trade_date, and risk 2 gives the calm
    // note.
    expect_lines(ReportLines(lines.begin() + 8, lines.end()),
        {
            "  NQ     Nasdaq-100 E-mini    21543.26     21400.00    +143.3    +0.67%  [STALE 2026-06-05]",
            "  ES     S&P 500 E-mini      -- data unavailable --  (HTTP 502 — upstream quote serv)",
            "  RTY    Russell 2000 E-mini    2431.50           --        --        --  [STALE None]",
            "  CL                                --           --        --        --",
            "  YM     A contract name over eighteen       1.00         2.00      +0.0        --",
            "  " + std::string(55, '-'),
            "",
            "  ⚠ STALE: at least one contract is priced off a session other than 2026-06-08 —",
            "    the change shown spans more than one overnight session.",
            "",
            "  Regime:  ",
            "",
            "  ORB Note: Calm overnight session. OR likely to form cleanly.",
            "",
        });
}

TEST(Futures, OrbNoteByIntegerRisk)
{
    ReportLines const unknown { "  ORB Note: Futures risk UNKNOWN — NQ and ES both unavailable.",
        "            Do NOT read this as a calm overnight session." };
    ReportLines const large { "  ORB Note: Large overnight futures move. Expect a wider OR.",
        "            Higher OR width may inflate stop-distance — check OR width filter." };
    ReportLines const moderate { "  ORB Note: Moderate overnight divergence. Confirm direction after OR forms." };
    ReportLines const calm { "  ORB Note: Calm overnight session. OR likely to form cleanly." };
    struct Case {
        char const* risk;
        char const* header;
        ReportLines note;
    };
    // Only integer risks get a band: 10.0, the string "7" and an integer beyond the signed 64-bit
    // range all print UNKNOWN. 7 to 10 are large, 5 and 6 moderate, and 4 or less, −3 included,
    // calm.
    for (Case const& c : { Case { "10.0", "UNKNOWN", unknown }, Case { "\"7\"", "UNKNOWN", unknown },
             Case { "18446744073709551615", "UNKNOWN", unknown }, Case { "7", "7/10", large }, Case { "10", "10/10", large },
             Case { "6", "6/10", moderate }, Case { "5", "5/10", moderate }, Case { "4", "4/10", calm },
             Case { "0", "0/10", calm }, Case { "-3", "-3/10", calm } }) {
        Json context = json("{}");
        context["risk_score"] = json(c.risk);
        ReportLines const lines = futures(context);
        // The header shows n/10 for integers, with trailing spaces where a label would go.
        EXPECT_EQ(lines[3], std::string("  Monday, January 01 0001  |  Risk: ") + c.header + "  ") << c.risk;
        // From index 12, the note lines run to just before the closing blank.
        ReportLines note(lines.begin() + 12, lines.end() - 1);
        expect_lines(note, c.note);
    }
}

// --- earnings -------------------------------------------------------------------------------

ReportLines earnings(Json const& context)
{
    ReportLines lines;
    premarket_section_earnings(lines, context);
    return lines;
}

TEST(Earnings, NonObjectAndTheSubstituteContext)
{
    // A non-object context prints risk UNKNOWN and the no-risk line, with no environment line.
    expect_lines(earnings(json("[]")),
        { "", HEAVY, "  EARNINGS CONTEXT", "  Monday, January 01 0001  |  Max Risk: UNKNOWN  |  ", HEAVY, "",
            "  No earnings risk for any tracked ticker this week.", "", "" });
    // The substitute context with an empty watchlist shows risk 0/10 with its level and the CLEAN
    // environment line. The missing coverage prints 0%.
    expect_lines(earnings(json(R"({"day_earnings_level":"UNAVAILABLE","max_risk_score":0,"sector_alerts":[],
            "trade_date":"2026-12-14","watchlist_results":{}})")),
        { "", HEAVY, "  EARNINGS CONTEXT", "  Monday, December 14 2026  |  Max Risk: 0/10  |  UNAVAILABLE", HEAVY, "",
            "  No earnings risk for any tracked ticker this week.", "",
            "  Earnings environment: CLEAN. No nearby reports affecting watchlist.  (coverage 0%)", "" });
    // With an error, the error line and its caution come first, and no environment line follows
    // even though coverage is given.
    expect_lines(earnings(json(R"({"max_risk_score":0,"error":"calendar fetch failed","warnings":[],"coverage_pct":50})")),
        { "", HEAVY, "  EARNINGS CONTEXT", "  Monday, January 01 0001  |  Max Risk: 0/10  |  ", HEAVY, "",
            "  ⚠ calendar fetch failed", "  Do NOT read this section as 'no earnings risk'.", "",
            "  No earnings risk for any tracked ticker this week.", "", "" });
}

TEST(Earnings, RiskScorePredicatesZeroAgainstZeroPointZero)
{
    struct Case {
        char const* row;
        bool nonzero, zero, missing;
    };
    // risk_score_is_zero holds only for the integer 0; 0.0 and −0.0 count as neither zero nor
    // nonzero. Any positive integer or float, including one beyond the signed 64-bit range, is
    // nonzero. Null, a missing field and a non-object row are missing, while a string or a boolean
    // is none of the three.
    for (Case const& c : { Case { R"({"risk_score":0})", false, true, false }, Case { R"({"risk_score":0.0})", false, false, false },
             Case { R"({"risk_score":-0.0})", false, false, false }, Case { R"({"risk_score":3})", true, false, false },
             Case { R"({"risk_score":2.5})", true, false, false },
             Case { R"({"risk_score":18446744073709551615})", true, false, false },
             Case { R"({"risk_score":null})", false, false, true }, Case { R"({})", false, false, true },
             Case { R"("row")", false, false, true }, Case { R"({"risk_score":"4"})", false, false, false },
             Case { R"({"risk_score":true})", false, false, false } }) {
        Json const row = json(c.row);
        EXPECT_EQ(risk_score_nonzero(row), c.nonzero) << c.row;
        EXPECT_EQ(risk_score_is_zero(row), c.zero) << c.row;
        EXPECT_EQ(risk_score_missing(row), c.missing) << c.row;
    }
}

TEST(Earnings, AtRiskRowsByIntegerRiskWithTheSixBars)
{
    ReportLines const lines = earnings(json(R"({"max_risk_score":10,"watchlist_results":{
        "QQQ":{"risk_score":4,"status":"A status text longer than twenty-eight","next_date":"2026-13-01"},
        "NVDA":{"risk_score":8,"status":"REPORTS NEXT SESSION","next_date":"2026-06-05","next_timing":"AMC"},
        "AMD":{"risk_score":4},"SPY":{"risk_score":10},"IWM":{"risk_score":6},"TSLA":{"risk_score":2},
        "META":{"risk_score":3},"AAPL":{"risk_score":2.5},"AMZN":{"risk_score":0.0},"MSFT":{"risk_score":"9"},
        "SOXX":{"risk_score":0},"SMH":{},"XYZ":{"risk_score":9}}})"));
    // At-risk rows sort by risk, highest first, with QQQ ahead of AMD at 4. Integer risk n draws n
    // marks in a ten-cell bar, while 2.5 shows an empty bar and 0/10. A long status pushes the
    // date and timing to the right. A valid next_date prints as month and day, and an invalid or
    // missing one prints unknown. SMH, with no risk, lands under data unavailable, and SOXX, at
    // integer 0, under safe. AMZN, MSFT and XYZ appear nowhere.
    expect_lines(ReportLines(lines.begin() + 6, lines.end()),
        {
            "  WATCHLIST — NEAR EARNINGS",
            "  " + std::string(50, '-'),
            "  TICKER     RISK  STATUS                        NEXT DATE     TIMING",
            "  " + std::string(50, '-'),
            "  SPY      [##########] 10/10                                unknown       ",
            "  NVDA     [########  ]  8/10  REPORTS NEXT SESSION          Jun 05        AMC",
            "  IWM      [######    ]  6/10                                unknown       ",
            "  QQQ      [####      ]  4/10  A status text longer than twenty-eight  unknown       ",
            "  AMD      [####      ]  4/10                                unknown       ",
            "  META       3/10                                unknown       ",
            "  TSLA     [##        ]  2/10                                unknown       ",
            "  AAPL     [          ]  0/10                                unknown       ",
            "",
            "  WATCHLIST — DATA UNAVAILABLE (earnings status UNKNOWN):",
            "  SMH",
            "",
            "  WATCHLIST — SAFE (no nearby earnings, verified):",
            "  SOXX",
            "",
            "",
        });
    // The column header line is 69 characters.
    EXPECT_EQ(char_count(lines[8]), 69U);
}

TEST(Earnings, ClearRowsAloneGiveTheNoRiskLineAnAlertAddsTheLists)
{
    // Coverage 91.6 rounds to 92% in the environment line.
    Json context = json(R"({"max_risk_score":0,"coverage_pct":91.6,"watchlist_results":{}})");
    // Sets all twelve symbols to the integer risk 0.
    for (char const* symbol : { "QQQ", "SPY", "IWM", "NVDA", "AMD", "TSLA", "META", "AAPL", "AMZN", "MSFT", "SOXX", "SMH" })
        context["watchlist_results"][symbol] = json(R"({"risk_score":0})");
    ReportLines const clear_only = earnings(context);
    // With only clear rows and no alerts, the safe list is left out, and the no-risk line and the
    // CLEAN environment line stand alone.
    expect_lines(ReportLines(clear_only.begin() + 6, clear_only.end()),
        { "  No earnings risk for any tracked ticker this week.", "",
            "  Earnings environment: CLEAN. No nearby reports affecting watchlist.  (coverage 92%)", "" });
    // Alerts with a missing name, symbol, reason or risk, and with affects given as an empty list,
    // a mixed list and a bare string.
    context["sector_alerts"] = json(R"([{"name":"Micron","symbol":"MU","status":"REPORTS TODAY","risk_score":5,"affects":[]},
        {"risk_score":7.5,"affects":["NVDA",3]},{"risk_score":10,"affects":"NVDA","reason":"Index weight"},{}])");
    ReportLines const lines = earnings(context);
    // Once an alert exists, the safe list prints. Each alert prints name (symbol) — status, then
    // its risk, affects and why lines. A missing field prints blank or None, an empty list or a
    // non-list affects prints none in watchlist, and the number 3 in a list prints as is. Of these
    // risks, only 10 gets a bar.
    expect_lines(ReportLines(lines.begin() + 6, lines.end()),
        {
            "  WATCHLIST — SAFE (no nearby earnings, verified):",
            "  QQQ, SPY, IWM, NVDA, AMD, TSLA, META, AAPL, AMZN, MSFT, SOXX, SMH",
            "",
            "  SECTOR EARNINGS WATCH",
            "  " + std::string(50, '-'),
            "  Micron (MU)  —  REPORTS TODAY",
            "    Risk: 5",
            "    Affects: none in watchlist",
            "    Why: ",
            "",
            "   ()  —  ",
            "    Risk: 7.5",
            "    Affects: NVDA, 3",
            "    Why: ",
            "",
            "   ()  —  ",
            "    Risk: [##########] 10/10",
            "    Affects: none in watchlist",
            "    Why: Index weight",
            "",
            "   ()  —  ",
            "    Risk: None",
            "    Affects: none in watchlist",
            "    Why: ",
            "",
            "  Earnings environment: CLEAN. No nearby reports affecting watchlist.  (coverage 92%)",
            "",
        });
}

}
