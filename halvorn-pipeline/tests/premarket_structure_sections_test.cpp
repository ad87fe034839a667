/*
 * Checks the premarket report's text sections and its CSV save step against exact expected output.
 * The section builders append to a caller's vector of lines and read loosely typed Json, so
 * several cases pass wrong types or missing keys to pin the fallbacks. Thesis maps are built from
 * rows and breadth, then rendered. The CSV tests build a run state with one row per watchlist
 * ticker, save it into a temporary directory, and inspect the report line, the stored path and the
 * file read back.
 */
#include <halvorn/pipeline/premarket/analysis/row.h>
#include <halvorn/pipeline/premarket/analysis/thesis.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/pipeline/premarket/fetch/watchlist.h>
#include <halvorn/pipeline/premarket/report/structure_sections.h>
#include <halvorn/pipeline/premarket/run/stages.h>

#include <halvorn/data/csvio.h>
#include <halvorn/testkit/temp_dir.h>

#include "premarket_report_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// Builds a rule by repeating a piece. The box-drawing pieces take several bytes in UTF-8, so a
// std::string(count, char) fill cannot make them. A zero count gives an empty string.
std::string repeated_text(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The section rule is 110 double-line characters; the list rule is two spaces then 52 light-line
// characters.
std::string const SECTION_RULE = repeated_text("═", 110);
std::string const LIST_RULE = "  " + repeated_text("─", 52);

// The left cell is padded to 60 characters before a two-space gap and the right entry. For
// example, the 6-character "  ▲ L1" gets 54 spaces. Rows past the end of the shorter right list
// keep the gap with an empty cell.
TEST(StructuralWatchlist, TwoColumnsFillTheShorterListAndNeverCutTheLeft)
{
    std::vector<std::string> lines;
    append_two_columns(lines, { "  ▲ L1", "l2", "l3", "l4", "l5", "l6", "l7" }, { "  ▼ S1", "s2", "s3" });
    expect_lines(lines,
        {
            "  ▲ L1" + std::string(54, ' ') + "  " + "  ▼ S1",
            "l2" + std::string(58, ' ') + "  s2",
            "l3" + std::string(58, ' ') + "  s3",
            "l4" + std::string(58, ' ') + "  ",
            "l5" + std::string(58, ' ') + "  ",
            "l6" + std::string(58, ' ') + "  ",
            "l7" + std::string(58, ' ') + "  ",
        });
    // A 61-character left entry is wider than the column, so it gets no padding at all. The next
    // row's empty left cell still pads to the full 60.
    lines.clear();
    auto const long_left = repeated_text("é", 61);
    append_two_columns(lines, { long_left }, { "right", "more" });
    expect_lines(lines, { long_left + "  right", std::string(60, ' ') + "  more" });
}

TEST(StructuralWatchlist, SuppressedAndEmptySections)
{
    std::vector<std::string> lines;
    // With suppression on and no prior_day_fail_count, the count prints as None. The section is
    // then only the header and the warning block.
    append_structural_watchlist(lines, {}, json(R"j({"suppress_rankings": true})j"));
    expect_lines(lines,
        { "", SECTION_RULE, "  PREMARKET STRUCTURAL WATCHLIST", SECTION_RULE, "",
            "  ⚠  Ranking suppressed — prior-day levels unavailable for None tickers.",
            "     PDH / PDC / PDL-dependent scores cannot be reliably computed.",
            "     Fix the data source, then re-run.", "" });

    // The string "true" does not count as suppression, so the normal section is built and the fail
    // count of 13 appears nowhere. With no rows, both paired lists show (no data).
    lines.clear();
    append_structural_watchlist(
        lines, {}, json(R"j({"suppress_rankings": "true", "prior_day_fail_count": 13})j"));
    // Builds one paired block of title, rule and (no data) rows. Each left cell is padded to 60
    // characters, and each right cell is indented two spaces after the two-space gap.
    auto pair = [](std::string left, std::string right) {
        auto const pad = [](std::string const& s) { return s + std::string(60 - char_count(s), ' '); };
        return std::vector<std::string> { pad("  " + left) + "  " + "  " + right,
            pad(LIST_RULE) + "  " + LIST_RULE, pad("    (no data)") + "  " + "    (no data)" };
    };
    std::vector<std::string> expected { "", SECTION_RULE, "  PREMARKET STRUCTURAL WATCHLIST",
        "  Pre-open level structure only.  Confirm with tape, VWAP, and ORH at open.",
        "  Watch-status labels (STRUCTURAL WATCH / EXTENDED WATCH / CONFIRMATION REQUIRED / AVOID CHASE) "
        "reflect gap "
        "size and extension — not live confirmation.",
        SECTION_RULE, "" };
    for (auto const& line :
        pair("▲ Premarket Structural Watch (Long)", "▼ Premarket Structural Watch (Short)"))
        expected.push_back(line);
    // A blank line separates the two paired blocks; the warning footer closes the section.
    expected.emplace_back();
    for (auto const& line :
        pair("⊕ Closest Major Liquidity", "★ Potential ORB Long — Pending Live Confirmation"))
        expected.push_back(line);
    for (char const* line :
        { "", "  ⚠  Rankings are premarket level structure only — not live-confirmed trade candidates.",
            "     AVOID CHASE = exhaustion gap (>7%). CONFIRMATION REQUIRED = extended gap (4-7%).",
            "     STRUCTURAL WATCH tickers still require VWAP hold + ORH break after 9:45.", "" })
        expected.emplace_back(line);
    expect_lines(lines, expected);
}

TEST(ThesisValidationMap, BlocksPerRow)
{
    // Three rows: a full NVDA row, an AMD row with bias N/A, and a ticker-less row with a null
    // price. Only NVDA has a thesis, and its scenario_note is a number.
    std::vector<Json> const rows { json(R"j({"ticker": "NVDA", "bias": "BULLISH"})j"),
        json(R"j({"ticker": "AMD", "bias": "N/A"})j"), json(R"j({"pm_price": null})j") };
    auto const theses = json(R"j({"NVDA": {"fade_risk": "High", "long_valid_if": "Holds PDH 120.00",
        "long_fails_if": "Loses VWAP", "short_flip_if": "Breaks PML 117.00", "upside_target_1": "121.50",
        "upside_target_2": "123.00", "downside_target_1": "118.00", "long_invalidation": "Below 117.00",
        "scenario_note": 7}})j");
    auto const breadth = json(R"j({"breadth_caution_level": "High", "market_health_regime": "Broad Risk-On",
        "breadth_warning_tags": ["NARROW", 3, "DIVERGENT"]})j");
    std::vector<std::string> lines;
    append_thesis_validation_map(lines, rows, theses, breadth);
    // In the expected output, the non-string tag 3 is dropped and a missing fakeout_risk shows
    // Low. A missing second downside target leaves the arrow with nothing after it, and the
    // numeric scenario note prints empty. The AMD and ticker-less rows each take the one-line
    // no-data form, with the ticker padded to six characters, so the empty name becomes blanks.
    expect_lines(lines,
        {
            "",
            SECTION_RULE,
            "  PREMARKET THESIS VALIDATION MAP",
            "  Structure context only. Confirm on chart at open. No signal. Not a recommendation.",
            SECTION_RULE,
            "",
            "  Breadth Caution: High      |  Regime: Broad Risk-On",
            "  Tags: NARROW, DIVERGENT",
            "",
            repeated_text("─", 90),
            "  NVDA  |  BULLISH  |  Fade Risk: High  |  Fakeout Risk: Low",
            "",
            "  Long Valid If:    Holds PDH 120.00",
            "  Long Fails If:    Loses VWAP",
            "  Short Flip If:    Breaks PML 117.00",
            "  Upside Targets:   121.50  →  123.00",
            "  Downside Targets: 118.00  →  ",
            "  Long Invalidation:  Below 117.00",
            "  Scenario Note:    ",
            "",
            "  AMD     —  No premarket data.",
            "          —  No premarket data.",
            SECTION_RULE,
            "",
        });

    // With no rows, no theses and only non-string tags, caution falls back to Low and regime to
    // Unknown. No Tags line is written and no 90-wide divider appears. The slice skips the six
    // header lines.
    lines.clear();
    append_thesis_validation_map(lines, {}, Json::object(), json(R"j({"breadth_warning_tags": [1, 2]})j"));
    expect_lines({ lines.begin() + 6, lines.end() },
        { "  Breadth Caution: Low       |  Regime: Unknown", "", SECTION_RULE, "" });
}

TEST(ThesisValidationMap, TagsLineJoinsEveryTextEvenAnEmptyOne)
{
    struct Case {
        char const* tags;
        std::vector<std::string> lines;
    };
    // Empty strings are joined like any other text, and non-strings are skipped. An empty array,
    // or a tags value that is not an array, leaves out the Tags line.
    std::vector<Case> const cases {
        { R"j(["", "X"])j", { "  Tags: , X", "" } },
        { R"j(["X", "", 3, ""])j", { "  Tags: X, , ", "" } },
        { R"j([""])j", { "  Tags: ", "" } },
        { R"j([])j", { "" } },
        { R"j("NARROW")j", { "" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tags);
        std::vector<std::string> lines;
        auto const breadth = json((std::string(R"j({"breadth_warning_tags": )j") + c.tags + "}").c_str());
        append_thesis_validation_map(lines, {}, Json::object(), breadth);
        // Index 7 is just past the breadth line, and dropping the last two lines removes the
        // closing rule and blank. The slice therefore holds only the Tags line and the blank after
        // it. The size check keeps begin() + 7 in range.
        ASSERT_GE(lines.size(), 7u);
        expect_lines({ lines.begin() + 7, lines.end() - 2 }, c.lines);
    }
}

TEST(ThesisValidationMap, LaterRowOfATickerKeepsItsThesis)
{
    std::vector<Json> const rows { json(
                                       R"j({"ticker": "AMD", "bias": "BULLISH", "pm_price": 10, "pdh": 9})j"),
        json(R"j({"ticker": "AMD", "bias": "BEARISH", "pm_price": 8, "pdl": 9})j"),
        json(R"j({"bias": "NEUTRAL"})j") };
    auto const breadth = json(R"j({})j");
    // Theses are keyed by ticker: the second AMD row replaces the first, and the row without a
    // ticker is stored under the empty key, giving two entries.
    auto const theses = build_thesis_map(rows, breadth);
    ASSERT_EQ(theses.size(), 2u);
    EXPECT_EQ(theses["AMD"], premarket_thesis(rows[1], breadth));
    EXPECT_EQ(theses[""], premarket_thesis(rows[2], breadth));
}

// Builds a run state with one row per PREMARKET_WATCHLIST ticker, each built from failed prior-day
// levels and empty premarket levels. This gives the save step a full set of rows without any
// fetching.
PremarketRunState saving_state(std::filesystem::path const& out_dir)
{
    PremarketRunState state;
    state.out_dir = out_dir;
    state.trade_date = date::year { 2026 } / 6 / 15;
    for (auto ticker : PREMARKET_WATCHLIST)
        state.watchlist_rows.push_back(
            build_premarket_row(ticker, state.trade_date, failed_prior_levels(), PremarketLevels {}));
    return state;
}

TEST(PremarketCsvSave, WritesThirteenRowsAndSaysWhere)
{
    testkit::TempDir dir;
    auto state = saving_state(dir.path());
    save_premarket_csv(state);
    // The file name carries the trade date as digits with no separators. The 13 expected rows are
    // one per row from saving_state, and the 77-column header matches the count in the report
    // line.
    auto const path = dir.path() / "premarket_prep_20260615.csv";
    expect_lines(state.report_lines, { "  ✅ Saved: " + path.string() + "  (77 columns)" });
    EXPECT_EQ(state.premarket_csv_path, path);
    auto const table = read_csv(path);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows.size(), 13u);
    EXPECT_EQ(table->header.size(), 77u);
}

TEST(PremarketCsvSave, ATargetThatIsADirectoryGivesTheWarningAndNoPath)
{
    testkit::TempDir dir;
    // A directory already at the target name makes the write fail. The warning carries the system
    // error text, and premarket_csv_path stays unset.
    std::filesystem::create_directory(dir.path() / "premarket_prep_20260615.csv");
    auto state = saving_state(dir.path());
    save_premarket_csv(state);
    expect_lines(state.report_lines, { "  ⚠  Premarket CSV save failed: Is a directory" });
    EXPECT_FALSE(state.premarket_csv_path);
}

}
}
