/*
 * Golden-file test for the whole premarket report text. whole_report feeds fixed fixture rows
 * through every section builder into one ReportLines and joins the lines, each followed by a
 * newline. The test compares that text byte for byte with a committed file under
 * HALVORN_TEST_DATA. Setting HALVORN_WRITE_GOLDEN rewrites the file from the current output and
 * skips the comparison. A second call then checks that the same inputs produce the same bytes.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "premarket_report_fixtures.h"

#include <halvorn/core/text.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace halvorn;
using namespace report_test;

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Every section in the run's order over one day; the run's own blocks (lockouts, structure, the
// weekly macro summary, VIX, composite risk) stand between them and are not part of this text.
std::string whole_report()
{
    std::vector<Json> const rows = day_rows();
    ReportLines lines;
    // Eight sources with mixed status spellings, including lower-case "ok" and a failure message,
    // so the golden text pins how each form renders.
    for (auto [label, status] : { std::pair { "Price data:", "OK" }, { "Prior-day levels:", "PARTIAL" },
             { "Premarket levels:", "ok" }, { "Macro calendar:", "EVENTS_FOUND" }, { "Futures:", "STALE_CACHE" },
             { "VIX:", "FAILED: HTTP 500" }, { "Breadth:", "OK" }, { "Earnings:", "OK" } })
        audit_status_line(lines, label, status);
    premarket_section_alignment(lines, rows, day_bias_scores(), day_alignments());
    premarket_section_key_levels(lines, rows, *ny_from_local(Date { date::year { 2026 }, date::month { 12 }, date::day { 14 } }, 8, 15, 42));
    premarket_section_liquidity(lines, rows);

    Json const watchlist = day_watchlist();
    std::string const watch_rule = repeated("─", 52);
    WatchListContext const watch { watch_rule, rows };
    // Only the closest-liquidity list passes true for the third argument; each list reads its own
    // key from the one watchlist fixture.
    for (auto [title, key, closest] : { std::tuple { "▲ Premarket Structural Watch (Long)", "upside", false },
             { "▼ Premarket Structural Watch (Short)", "downside", false }, { "⊕ Closest Major Liquidity", "closest", true },
             { "★ Potential ORB Long — Pending Live Confirmation", "orb_long", false } }) {
        ReportLines const list = premarket_watch_list(watch, title, json_member(watchlist, key), closest);
        lines.insert(lines.end(), list.begin(), list.end());
    }

    std::vector<Json> const sectors = day_sector_rows();
    std::string const sector_rule = repeated("─", 90);
    SectorCandidateContext const context { lines, sector_rule, "Broad Risk-On" };
    premarket_sector_candidates(context, sectors, "LONG CANDIDATES — sector funds with the wind", true);
    // An empty short list is passed so the golden text also records how a side with no candidates
    // renders.
    premarket_sector_candidates(context, {}, "SHORT CANDIDATES", false);

    premarket_section_macro(lines, day_macro());
    premarket_section_earnings(lines, day_earnings());
    premarket_section_futures(lines, day_futures());
    premarket_section_market_health(lines, day_breadth());

    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

TEST(WholePremarketReport, SectionsInRunOrderGiveTheCommittedText)
{
    std::string const path = std::string(HALVORN_TEST_DATA) + "/premarket_report_sections.txt";
    std::string const text = whole_report();
    if (std::getenv("HALVORN_WRITE_GOLDEN")) {
        // Binary mode keeps the newlines exactly as written on every platform, and GTEST_SKIP
        // returns, so a freshly written file is never compared against itself.
        std::ofstream(path, std::ios::binary) << text;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    // A missing golden file stops the test here; running once with HALVORN_WRITE_GOLDEN creates
    // it.
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str());
    // A second build must match the first, so nothing in the output may depend on time or run
    // state.
    EXPECT_EQ(whole_report(), text) << "the same inputs give the same bytes";
}

}
