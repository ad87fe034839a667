// The sector funds' progress lines and the rotation map: selection, order and the regime notes.

#include "premarket_report_support.h"

#include <halvorn/pipeline/premarket/analysis/sector_rotation.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/premarket/fetch/sector_funds.h>
#include <halvorn/pipeline/premarket/report/rotation_map.h>
#include <halvorn/pipeline/premarket/report/sections.h>

#include <gtest/gtest.h>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Heavy rules frame the rotation map; the light rule is passed to the candidate tables.
std::string const HEAVY = repeated("═", 90);
std::string const LIGHT = repeated("─", 90);
Date const TRADE_DATE { date::year { 2026 }, date::June, date::day { 10 } };

// Notes are "note " plus the ticker, so each candidate's notes line differs; vs_pdh defaults to 0.
Json fund(char const* ticker, char const* bias, double price, double gap, double vs_pdh = 0)
{
    return Json { { "ticker", ticker }, { "bias", bias }, { "pm_price", price }, { "gap_pct", gap },
        { "vs_pdh", vs_pdh }, { "notes", std::string("note ") + ticker } };
}

// Caution is fixed at "Medium", so only the regime changes between cases.
Json breadth(char const* regime)
{
    return Json { { "market_health_regime", regime }, { "breadth_caution_level", "Medium" } };
}

// The seven lines every rotation map opens with: blank, heavy rule, title, regime and caution,
// disclaimer, heavy rule, blank.
std::vector<std::string> map_head(std::string const& regime, std::string const& caution)
{
    return { "", HEAVY, "  SECTOR ROTATION OPPORTUNITY MAP",
        "  Regime: " + regime + "  |  Breadth Caution: " + caution,
        "  Structure context only. Confirm on chart after open. Not a signal.", HEAVY, "" };
}

// None of these four watchlist symbols is a fund, so all twelve remain, from XLK first to SMH
// last.
TEST(SectorFunds, TheTwelveFundsLessTheWatchlist)
{
    std::string_view const watchlist[] { "QQQ", "SPY", "NVDA", "SOXX" };
    auto const funds = sector_fund_symbols(watchlist);
    ASSERT_EQ(funds.size(), 12u);
    EXPECT_EQ(funds.front(), "XLK");
    EXPECT_EQ(funds.back(), "SMH");
    std::string_view const with_smh[] { "SMH", "XLE" };
    // SMH and XLE are both funds, so each is removed: 12 − 2 = 10.
    EXPECT_EQ(sector_fund_symbols(with_smh).size(), 10u);
}

TEST(SectorFunds, ProgressLines)
{
    struct Case {
        char const* row;
        char const* symbol;
        char const* line;
    };
    // The symbol is padded to six characters. A missing gap_pct drops the gap part, price 0 still
    // prints 0.00, -1.257 rounds to -1.26, and a missing bias leaves empty brackets. A null price,
    // a string price and a non-object row all read "no data".
    Case const cases[] {
        { R"({"pm_price": 231.45, "gap_pct": 0.52, "bias": "BULLISH"})", "XLK",
            "  XLK   ...  231.45  gap +0.52%  [BULLISH]" },
        { R"({"pm_price": 39.8, "bias": "NEUTRAL"})", "XLRE", "  XLRE  ...  39.80  [NEUTRAL]" },
        { R"({"pm_price": 0, "gap_pct": -1.257})", "XLU", "  XLU   ...  0.00  gap -1.26%  []" },
        { R"({"pm_price": null, "bias": "BULLISH", "fetch_ok": false})", "XLB", "  XLB   ...  no data" },
        { R"({"pm_price": "12"})", "XLE", "  XLE   ...  no data" },
        { "[1]", "SMH", "  SMH   ...  no data" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sector_progress_line(json(c.row), c.symbol), c.line);
}

TEST(SectorFunds, WithoutAClientEveryFundReadsNoDataAndTheMapHasNoTable)
{
    ReportLines lines;
    auto const funds = sector_fund_symbols({});
    // The empty last argument leaves no client, so no fund is fetched; each still gets a progress
    // line and a row.
    auto const rows = fetch_sector_rows(lines, funds, TRADE_DATE, {});
    // A null breadth context gives the regime "Unknown" and the caution "Low" in the head.
    append_rotation_map(lines, rows, json("null"));

    // The header counts all twelve funds, and each progress line pads the symbol to six
    // characters, e.g. "XLK" plus three spaces.
    std::vector<std::string> expected { "", "  Fetching sector ETF data (12 tickers)...", "" };
    for (auto const& fund : SECTOR_ETFS)
        expected.push_back(
            "  " + std::string(fund.symbol) + std::string(6 - fund.symbol.size(), ' ') + "...  no data");
    expected.emplace_back();
    for (auto const& line : map_head("Unknown", "Low"))
        expected.push_back(line);
    // With no candidate table, the map closes right after its head: blank, heavy rule, blank.
    expected.emplace_back();
    expected.push_back(HEAVY);
    expected.emplace_back();
    expect_lines(lines, expected);
    ASSERT_EQ(rows.size(), 12u);
    // The last row is SMH, so the returned rows keep the fund table's order.
    EXPECT_EQ(rows[11]["ticker"], "SMH");
}

TEST(RotationMap, RegimeNotes)
{
    struct Case {
        char const* regime;
        std::vector<std::string> note;
    };
    std::vector<std::string> const defensive { "  ⚑  Defensive Rotation detected.",
        "     XLP / XLU / XLV sector longs — watch for clean ORB continuation.",
        "     Tech/semi longs require extra confirmation on this tape." };
    std::vector<std::string> const narrow { "  ⚑  Narrow tech/semi leadership.",
        "     SMH/XLK setups get regime tailwind. Other sectors need strong RS." };
    // Matching is exact: both defensive spellings share one note, both narrow spellings share
    // another, and "Cyclical Rotation" and the lower-case "broad risk-on" get no note.
    Case const cases[] {
        { "Defensive Rotation", defensive },
        { "Broad Risk-Off / Defensive", defensive },
        { "Broad Risk-Off",
            { "  ⚑  Broad Risk-Off tape.", "     Defensive sector longs require strong confirmation.",
                "     Growth/cyclical longs are lower priority unless showing clear RS." } },
        { "Narrow Tech/Semi Leadership", narrow },
        { "Narrow Tech Leadership", narrow },
        { "Broad Risk-On", { "  ✓  Broad Risk-On tape — cyclical and growth sectors have tailwind." } },
        { "Cyclical Rotation", {} },
        { "broad risk-on", {} },
    };
    // A single row with only a ticker has no price or bias, so no candidate table appears between
    // the note and the closing lines.
    std::vector<Json> const rows { json(R"({"ticker": "XLK"})") };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.regime);
        ReportLines lines;
        append_rotation_map(lines, rows, breadth(c.regime));
        std::vector<std::string> expected = map_head(c.regime, "Medium");
        expected.insert(expected.end(), c.note.begin(), c.note.end());
        // Every map ends with blank, heavy rule, blank.
        expected.insert(expected.end(), { "", HEAVY, "" });
        expect_lines(lines, expected);
    }
}

TEST(RotationMap, SixBestLongsAndFourBestShortsInScoreOrder)
{
    // Mixed tape: every fund's wind is neutral, so bias and gap decide.
    std::vector<Json> const rows {
        fund("XLK", "BULLISH", 231.45, 0.52), // 45
        fund("XLC", "BULLISH", 90, 0.1), // 30
        fund("XLY", "BULLISH", 200, 0.1), // 30
        fund("XLP", "BULLISH", 80, 0.4), // 45
        fund("XLV", "BULLISH", 140, 0), // 30
        fund("XLF", "BULLISH", 45, 0.1), // 30
        fund("XLE", "BULLISH", 95, 0.1), // 30
        fund("XLI", "BEARISH", 120, -0.5), // -20
        fund("XLB", "BEARISH", 88, 0, 1), // 10
        fund("XLU", "BEARISH", 70, 0), // 0
        fund("XLRE", "BEARISH", 39.8, 0.5), // 15
        fund("SMH", "BEARISH", 250, -1), // -20, left out
    };
    ReportLines lines;
    // "Mixed / Choppy" has no regime note, so the tables follow the head after a single blank.
    append_rotation_map(lines, rows, breadth("Mixed / Choppy"));

    // XLE ties XLC, XLY, XLV and XLF and comes last of them in the fund table: the seventh, left out.
    std::vector<Json> const longs { rows[0], rows[3], rows[1], rows[2], rows[4], rows[5] };
    // Shorts by falling score: XLRE 15, XLB 10, XLU 0, XLI -20. SMH also scores -20 but comes
    // after XLI in the table, so it would be a fifth and is dropped.
    std::vector<Json> const shorts { rows[10], rows[8], rows[9], rows[7] };
    ReportLines expected = map_head("Mixed / Choppy", "Medium");
    expected.emplace_back();
    // The expected tables come from the same candidate helper, writing into expected through its
    // context with the light rule and the regime. This checks that the map delegates to the helper
    // with these arguments.
    SectorCandidateContext const context { expected, LIGHT, "Mixed / Choppy" };
    premarket_sector_candidates(
        context, longs, "SECTOR LONG CANDIDATES  (regime-aligned, best structure first)", true);
    premarket_sector_candidates(context, shorts, "SECTOR SHORT / AVOID  (bearish bias)", false);
    expected.insert(expected.end(), { HEAVY, "" });
    expect_lines(lines, expected);
    // Index 9 pins the long table's title position directly, so the check does not rest only on
    // the helper that also built expected.
    EXPECT_EQ(lines[9], "  SECTOR LONG CANDIDATES  (regime-aligned, best structure first)");

    // The map never reorders the rows it was given.
    EXPECT_EQ(rows[0]["ticker"], "XLK");
}

TEST(RotationMap, UnpricedAndBiaslessRowsAreNoCandidates)
{
    // XLK is bullish but priced at 0, and XLC has a price but no bias; neither is a candidate. The
    // neutral XLY still appears as a long under Broad Risk-On.
    std::vector<Json> const rows { fund("XLK", "BULLISH", 0, 1), json(R"({"ticker": "XLC", "pm_price": 50})"),
        fund("XLY", "NEUTRAL", 200, 0) };
    ReportLines lines;
    append_rotation_map(lines, rows, breadth("Broad Risk-On"));
    ReportLines expected = map_head("Broad Risk-On", "Medium");
    expected.emplace_back("  ✓  Broad Risk-On tape — cyclical and growth sectors have tailwind.");
    expected.emplace_back();
    SectorCandidateContext const context { expected, LIGHT, "Broad Risk-On" };
    // No row is bearish, so the expected map has no short table at all.
    premarket_sector_candidates(context, std::vector<Json> { rows[2] },
        "SECTOR LONG CANDIDATES  (regime-aligned, best structure first)", true);
    expected.insert(expected.end(), { HEAVY, "" });
    expect_lines(lines, expected);
}

}
}
