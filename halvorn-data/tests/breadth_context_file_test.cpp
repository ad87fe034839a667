/*
 * Checks the breadth context file writer: the dated file name, the exact bytes of an unavailable
 * snapshot and of a full one, the cell and JSON text rules, and the atomic replace.
 * full_proxy_snapshot is the shared fixture. Thirty-three proxy moves feed build_breadth_layer for
 * the three ETF layers, classify_breadth_regime reads those layers, and a hand-set tally stands
 * for constituent breadth. assess_breadth then joins them into one snapshot. The last two tests
 * fill a small disk and race a reader against a writer to check that a failed write keeps the old
 * file and that a reader never sees a torn one.
 */
#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/breadth/proxy.h>
#include <halvorn/data/breadth/regime.h>

#include <halvorn/data/atomic_file.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using namespace halvorn;
using namespace date::literals;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// The file name comes from this date: breadth_context_20250304.csv.
Date const CONTEXT_DAY = 2025_y / 3 / 4;

// A binary read keeps the CRLF endings and leading bytes for byte-exact comparison.
std::string read_context_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole proxy run over all 33 symbols with true breadth from Polygon.
BreadthSnapshot full_proxy_snapshot()
{
    // Every move starts at 100, so its third field equals the listed change. In the written row
    // these give 19 advancers and 11 decliners, and the ratio 0.633 is 19 / (19 + 11).
    std::vector<NamedValue> const changes { { "SPY", 0.42 }, { "QQQ", 0.85 }, { "IWM", -0.31 }, { "DIA", 0.12 },
        { "RSP", -0.05 }, { "QQQE", 0.6 }, { "XLK", 1.2 }, { "XLC", 0.4 }, { "XLY", -0.3 }, { "XLP", -0.6 },
        { "XLF", 0.2 }, { "XLV", -0.1 }, { "XLI", 0.05 }, { "XLE", -1.1 }, { "XLU", -0.4 }, { "XLRE", 0.3 },
        { "XLB", 0.7 }, { "SOXX", 1.9 }, { "SMH", 2.1 }, { "NVDA", 2.5 }, { "AMD", 1.8 }, { "TSLA", -2.2 },
        { "META", 0.9 }, { "GOOG", 0.3 }, { "AMZN", -0.4 }, { "AAPL", 0.1 }, { "MSFT", 0.04 }, { "JPM", -0.7 },
        { "LLY", 1.0 }, { "CAT", -0.2 }, { "XOM", -1.5 }, { "WMT", 0.6 }, { "COST", 0.2 } };
    ProxyMoveMap moves;
    for (auto const& [symbol, change] : changes)
        moves[symbol] = ProxyMove { 100.0, 100.0 + change, change, CONTEXT_DAY };

    ProxyMarketHealth proxy;
    proxy.index_layer = build_breadth_layer(INDEX_PROXY_MEMBERS, moves);
    proxy.sector_layer = build_breadth_layer(SECTOR_PROXY_MEMBERS, moves);
    proxy.watchlist_layer = build_breadth_layer(WATCHLIST_PROXY_MEMBERS, moves);
    // The classifier dereferences all three layers, so each must be built first.
    BreadthRegime regime = classify_breadth_regime(*proxy.index_layer, *proxy.sector_layer, *proxy.watchlist_layer);
    proxy.regime = regime.regime;
    proxy.regime_note = regime.regime_note;
    proxy.caution_level = regime.caution_level;
    proxy.warning_tags = regime.warning_tags;
    proxy.latest_bar_date = CONTEXT_DAY;
    proxy.available = true;

    ConstituentBreadth constituents;
    UniverseTally tally;
    // 301 + 180 + 16 = 497, the covered count that shows as 497/516 in the source label. 301 /
    // (301 + 180) rounds to the 0.626 advancing share.
    tally.advancing = 301;
    tally.declining = 180;
    tally.unchanged = 16;
    tally.advancing_share = 0.626;
    tally.spx_advancing_share = 0.61;
    tally.ndx_advancing_share = 0.7;
    tally.above_open_share = 0.52;
    tally.above_prior_close_share = 0.64;
    tally.up_volume_share = 0.675;
    tally.down_volume_share = 0.325;
    tally.sector_breadth = { { "Information Technology", { 5, 11, 0.455 } }, { "Utilities", { 3, 3, 1.0 } } };
    constituents.tally = tally;
    constituents.source = "polygon-grouped-daily";
    constituents.coverage_pct = 96.3;
    constituents.covered = 497;
    constituents.expected = 516;
    constituents.available = true;
    // This label heads breadth_source_label, which the writer quotes because it holds a comma.
    return assess_breadth(CONTEXT_DAY, proxy, constituents, "POLYGON (SPX+NDX, consolidated tape)", {});
}

}

// The folder "out" does not exist beforehand; the writer creates it and names the file from the
// date. Missing numbers become empty cells. The unavailable snapshot still carries its fixed
// category, caution level, warning tag and trading note.
TEST(WriteBreadthCsv, UnavailableSnapshotBytes)
{
    TempDir dir;
    auto path = write_breadth_csv(unavailable_breadth_snapshot(CONTEXT_DAY, "Breadth data unavailable"), dir.path() / "out");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.path() / "out" / "breadth_context_20250304.csv");
    EXPECT_EQ(read_context_file(*path),
        "\xEF\xBB\xBF"
        "date,advancers,decliners,unchanged,total,breadth_ratio,category,risk_score,true_breadth_available,"
        "index_advancing_pct,sector_advancing_pct,watchlist_advancing_pct,composite_health_score,"
        "market_health_regime,breadth_source_label,breadth_warning,strongest_groups,weakest_groups,trading_note,"
        "breadth_caution_level,breadth_warning_tags,breadth_source,breadth_confidence,constituent_coverage_pct,"
        "constituent_source,true_advancing,true_declining,true_unchanged,true_advancing_pct,spx_advancing_pct,"
        "ndx_advancing_pct,pct_above_open,pct_above_prior_close,up_volume_pct,down_volume_pct,nyse_advancing_pct,"
        "nasdaq_advancing_pct,sector_breadth\r\n"
        "2025-03-04,,,,,,UNAVAILABLE,,False,,,,,Unknown,PROXY (ETF layers),Breadth data unavailable,,,"
        "Breadth data unavailable. Use caution.,High,PREMARKET_FADE_RISK_ELEVATED,unavailable,Low,0.0,,,,,,,,,,,,,,"
        "{}\r\n");
}

// The header has 71 columns: 38 fixed, then one per proxy symbol in sector, index and watchlist
// order, not the order in which the moves were listed. Cells with commas are quoted, and the
// sector JSON has its quotes doubled.
TEST(WriteBreadthCsv, FullProxySnapshotBytes)
{
    TempDir dir;
    BreadthSnapshot const snapshot = full_proxy_snapshot();
    EXPECT_EQ(breadth_csv_header(snapshot).size(), 71u);
    auto path = write_breadth_csv(snapshot, dir.path());
    ASSERT_TRUE(path);
    EXPECT_EQ(read_context_file(*path),
        "\xEF\xBB\xBF"
        "date,advancers,decliners,unchanged,total,breadth_ratio,category,risk_score,true_breadth_available,"
        "index_advancing_pct,sector_advancing_pct,watchlist_advancing_pct,composite_health_score,market_health_regime,"
        "breadth_source_label,breadth_warning,strongest_groups,weakest_groups,trading_note,breadth_caution_level,breadth_warning_tags,"
        "breadth_source,breadth_confidence,constituent_coverage_pct,constituent_source,true_advancing,true_declining,"
        "true_unchanged,true_advancing_pct,spx_advancing_pct,ndx_advancing_pct,pct_above_open,pct_above_prior_close,up_volume_pct,"
        "down_volume_pct,nyse_advancing_pct,nasdaq_advancing_pct,sector_breadth,XLK,XLC,XLY,XLP,XLF,XLV,XLI,XLE,XLU,XLRE,"
        "XLB,SOXX,SMH,SPY,QQQ,IWM,DIA,RSP,QQQE,NVDA,AMD,TSLA,META,GOOG,AMZN,AAPL,MSFT,JPM,LLY,CAT,XOM,WMT,COST\r\n2025-03-04,"
        "19,11,3,33,0.633,POSITIVE BREADTH,3,True,0.8,0.583,0.615,0.667,Mixed / Choppy,\"POLYGON (SPX+NDX, consolidated "
        "tape), 497/516 names + proxy layers\",,\"SMH, SOXX, XLK\",\"XLE, XLP, XLU\",Moderate broad participation but "
        "no clear leadership theme. Confirm individual ticker RS/RW before acting on setups.,Medium,\"NARROW_LEADERSHIP,"
        " FAKEOUT_RISK_ELEVATED\",constituent+proxy,High,96.3,polygon-grouped-daily,301,180,16,0.626,0.61,0.7,0.52,0.64,"
        "0.675,0.325,,,\"{\"\"Information Technology\"\": {\"\"advancing\"\": 5, \"\"total\"\": 11, \"\"pct\"\": 0.455},"
        " \"\"Utilities\"\": {\"\"advancing\"\": 3, \"\"total\"\": 3, \"\"pct\"\": 1.0}}\",1.2,0.4,-0.3,-0.6,0.2,-0.1,"
        "0.05,-1.1,-0.4,0.3,0.7,1.9,2.1,0.42,0.85,-0.31,0.12,-0.05,0.6,2.5,1.8,-2.2,0.9,0.3,-0.4,0.1,0.04,-0.7,1.0,-0.2,"
        "-1.5,0.6,0.2\r\n");
}

// With the flag false the output is the data line alone, with no header or leading bytes. A whole
// double is written 1.0, an infinite detail value as inf and a NaN one as an empty cell.
TEST(WriteBreadthCsv, CellRules)
{
    BreadthSnapshot s = unavailable_breadth_snapshot(CONTEXT_DAY, "r");
    s.breadth_ratio = 0.5;
    s.risk_score = 6;
    s.composite_health_score = 1.0;
    s.strongest_groups = { "XLK" };
    s.breadth_source_label = "A, B";
    s.sector_detail = { { "XLK", std::numeric_limits<double>::infinity() }, { "XLE", std::nan("") } };
    std::string const line = render_csv(breadth_csv_header(s), { breadth_csv_row(s) }, false);
    EXPECT_EQ(line,
        "2025-03-04,,,,,0.5,UNAVAILABLE,6,False,,,,1.0,Unknown,\"A, B\",r,XLK,,Breadth data unavailable. Use "
        "caution.,High,PREMARKET_FADE_RISK_ELEVATED,unavailable,Low,0.0,,,,,,,,,,,,,,{},inf,\r\n");
}

// The map text uses ": " and ", " as separators. A missing pct becomes null, a NaN pct is written
// NaN, and backslashes and quotes inside names are escaped.
TEST(SectorBreadthText, JsonWithSpacedSeparators)
{
    EXPECT_EQ(sector_breadth_text({}), "{}");
    SectorBreadthMap const energy { { "Energy", { 0, 0, std::nullopt } } };
    EXPECT_EQ(sector_breadth_text(energy), R"({"Energy": {"advancing": 0, "total": 0, "pct": null}})");
    // Quoted in its cell, its inner quotes doubled.
    EXPECT_EQ(csv_cell_text(CsvCell::of_text(sector_breadth_text(energy))),
        R"("{""Energy"": {""advancing"": 0, ""total"": 0, ""pct"": null}}")");
    SectorBreadthMap const odd { { "A\\B \"C\"", { 1, 2, std::nan("") } }, { "Z", { 0, 4, 0.0 } } };
    EXPECT_EQ(sector_breadth_text(odd),
        R"({"A\\B \"C\"": {"advancing": 1, "total": 2, "pct": NaN}, "Z": {"advancing": 0, "total": 4, "pct": 0.0}})");
}

TEST(WriteBreadthCsv, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    testkit::SmallFileSystem disk(dir.path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // The first write fits on the 64 KiB disk. Once the disk is full, the next write fails with
    // kind Other and a describable error, the earlier file keeps its bytes, and no temporary file
    // remains.
    auto first = write_breadth_csv(full_proxy_snapshot(), dir.path());
    ASSERT_TRUE(first);
    std::string const before = read_context_file(*first);

    // A full disk: nothing can be written, the day's good file stays.
    disk.fill_to_the_brim();
    auto blocked = write_breadth_csv(unavailable_breadth_snapshot(CONTEXT_DAY, "Breadth data unavailable"), dir.path());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, DataError::Kind::Other);
    EXPECT_FALSE(describe_data_error(blocked.error()).empty());
    EXPECT_EQ(read_context_file(*first), before);
    EXPECT_TRUE(temp_files_of(default_temp_path(*first)).empty());
}

TEST(WriteBreadthCsv, APollingReaderAlwaysFindsTheDataLine)
{
    TempDir dir;
    BreadthSnapshot const full = full_proxy_snapshot();
    BreadthSnapshot const unavailable = unavailable_breadth_snapshot(CONTEXT_DAY, "Breadth data unavailable");
    auto path = write_breadth_csv(unavailable, dir.path());
    ASSERT_TRUE(path);

    std::atomic<bool> done { false };
    // The writer alternates 400 times between the full snapshot (71 columns) and the unavailable
    // one (38). Both have a non-empty caution level in column 19.
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i)
            (void)write_breadth_csv(i % 2 ? unavailable : full, dir.path());
        done = true;
    });
    int reads = 0;
    int bad = 0;
    // A read counts as bad if it fails, finds other than one data row, has a row whose width
    // differs from the header's, or has an empty caution cell, so a torn or half-replaced file
    // would show. The reader polls until the writer finishes.
    while (!done) {
        auto table = read_csv(*path);
        ++reads;
        if (!table || table->rows.size() != 1 || table->rows.front().size() != table->header.size()
            || table->header[19] != "breadth_caution_level" || table->rows.front()[19].empty())
            ++bad;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad, 0);
}
