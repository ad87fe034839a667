/*
 * Tests two output-folder operations against fixed bytes and messages. read_dashboard_csv picks a
 * dated file for a known prefix and labels it missing, ok or stale. record_manual_trade checks a
 * trade request field by field and appends one CSV row to the file named for its entry date. Every
 * test runs in the OutputFolder fixture, which points the process-wide data root at one shared
 * temporary folder, empties the output folder, and holds a clock fixed at 2026-03-10 10:15 New
 * York. The expected strings fix the byte order mark, CRLF endings, quoting and price rounding.
 */
#include <halvorn/app/store/files.h>
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace halvorn;
namespace fs = std::filesystem;

namespace {

// The data root can be set once per process: every test here shares one, and starts with an
// empty output folder.
fs::path shared_root()
{
    // The static TempDir lives for the whole process, so every call passes the same path to
    // OUTPUT_ROOT.
    static testkit::TempDir dir;
    OUTPUT_ROOT.set(dir.path());
    return *OUTPUT_ROOT.get();
}

struct OutputFolder : ::testing::Test {
    // Files left by an earlier test would change which dated file is newest, so each test starts
    // from an empty, freshly created output folder.
    void SetUp() override
    {
        shared_root();
        fs::remove_all(output_dir());
        fs::create_directories(output_dir());
    }

    // Binary mode writes the bytes unchanged, so CRLF endings and the byte order mark reach the
    // file as given.
    static void write(std::string const& name, std::string const& bytes)
    {
        std::ofstream(output_dir() / name, std::ios::binary) << bytes;
    }

    static std::string read(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // 2026-03-10 10:15 in New York.
    ManualClock clock { *ny_from_local(Date { date::year { 2026 }, date::month { 3 }, date::day { 10 } }, 10, 15) };
};

using DashboardCsvTest = OutputFolder;
using ManualTradeTest = OutputFolder;

}

TEST_F(DashboardCsvTest, UnknownPrefixesAreRefused)
{
    // The refused names are near misses of real prefixes: a longer scanner name, a shorter form of
    // premarket_prep, the empty string, an upper-case form, and the manual trades prefix. Each
    // real prefix reads as "missing" in the empty folder.
    for (std::string const prefix : { "scanner_state_latest", "premarket", "", "KEY_LEVELS", "manual_trades" })
        EXPECT_EQ(read_dashboard_csv(prefix, clock).error(), "unknown dashboard csv prefix: " + prefix);
    for (auto const prefix : DASHBOARD_CSV_PREFIXES)
        EXPECT_EQ(read_dashboard_csv(prefix, clock).value().status, "missing") << prefix;
}

TEST_F(DashboardCsvTest, MissingOkAndStale)
{
    auto missing = read_dashboard_csv("premarket_prep", clock).value();
    // A missing result still serialises every field, with a null date and empty header and rows,
    // in a fixed key order.
    EXPECT_EQ(OrderedJson(missing).dump(), R"({"status":"missing","date":null,"header":[],"rows":[]})");

    // The byte order mark is stripped from the first header cell, and the short NVDA row keeps its
    // single cell without padding. The only file is dated 20260309, the day before the clock, so
    // it is stale.
    write("premarket_prep_20260309.csv", "\xEF\xBB\xBFticker,bias\r\nAMD,long\r\nNVDA\r\n");
    auto stale = read_dashboard_csv("premarket_prep", clock).value();
    EXPECT_EQ(OrderedJson(stale).dump(),
        R"({"status":"stale","date":"20260309","header":["ticker","bias"],"rows":[["AMD","long"],["NVDA"]]})");

    // Once a file for the clock's day exists, it is chosen over the older one and reported as ok.
    write("premarket_prep_20260310.csv", "ticker\r\nSPY\r\n");
    auto today = read_dashboard_csv("premarket_prep", clock).value();
    EXPECT_EQ(today.status, "ok");
    EXPECT_EQ(today.date, "20260310");
    EXPECT_EQ(today.rows, (std::vector<std::vector<std::string>> { { "SPY" } }));

    // A file dated 20260311, after the clock's day, is chosen over today's file but reported as
    // stale, so any date other than today is stale.
    write("premarket_prep_20260311.csv", "ticker\r\n");
    auto tomorrow = read_dashboard_csv("premarket_prep", clock).value();
    EXPECT_EQ(tomorrow.status, "stale");
    EXPECT_EQ(tomorrow.date, "20260311");
}

TEST_F(DashboardCsvTest, TheLatestScannerFileNeverCountsAndUnreadableIsAnError)
{
    // The undated latest file is not a candidate, so with no dated file the status stays missing.
    write("scanner_state_latest.csv", "ticker\r\nSPY\r\n");
    EXPECT_EQ(read_dashboard_csv("scanner_state", clock).value().status, "missing");

    write("key_levels_20260301.csv", "ticker\r\nSPY\r\n");
    // The newest file, 20260305, cannot be read. The call returns an error instead of falling back
    // to the readable 20260301 file.
    write("key_levels_20260305.csv", "ticker\r\n\xff\xfe\r\n");
    EXPECT_EQ(read_dashboard_csv("key_levels", clock).error(), "No data");
}

namespace {

// The ticker is lower case and padded to test normalisation, and the entry price has five decimals
// to test rounding to four.
IntakeApproveReq valid_trade()
{
    IntakeApproveReq request;
    request.ticker = " amd ";
    request.direction = "long";
    request.entry_date = "2026-03-09";
    request.entry_time = "09:45";
    request.entry_price = 101.23456;
    request.stop_price = 99.5;
    request.exit_time = "10:02";
    request.exit_price = 104.0;
    request.notes = "ORB long";
    request.source = "MANUAL";
    return request;
}

// Nine columns; notes are at zero-based index 7, which the durability test also relies on.
std::string const HEADER = "ticker,direction,entry_time,entry_price,stop_price,exit_time,exit_price,notes,entry_source\r\n";

}

TEST_F(ManualTradeTest, FirstApprovalCreatesTheFileAndLaterOnesAppend)
{
    // The file is named for the entry date 20260309, not for the clock's date 20260310.
    auto path = record_manual_trade(valid_trade(), clock);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, (output_dir() / "manual_trades_20260309.csv").string());

    auto open = valid_trade();
    open.ticker = "brk.b";
    open.direction = "short";
    // 49999.99999 is under the 50000 limit, so it passes, yet it is written as 50000.0 after
    // rounding to four decimals.
    open.entry_price = 49999.99999;
    // An exit time of 25:00 with no exit price is kept as an open position: both exit cells are
    // left empty.
    open.exit_time = "25:00";
    open.exit_price = std::nullopt;
    // The expected row shows the notes handling: leading spaces and the trailing CRLF are dropped,
    // the inner newline becomes a space, and the lone CR stays. The comma and CR make the cell
    // quoted.
    open.notes = "  first line\nsecond, with\rcomma\r\n";
    open.source = "SCREENSHOT_PARSED";
    ASSERT_EQ(record_manual_trade(open, clock).value(), *path);

    auto empty_exit = valid_trade();
    // A blank exit time and a non-positive exit price both count as absent, so this trade is also
    // recorded as open. Its quotes are doubled inside a quoted cell.
    empty_exit.exit_time = "   ";
    empty_exit.exit_price = -3.0;
    empty_exit.notes = "say \"hi\"";
    ASSERT_TRUE(record_manual_trade(empty_exit, clock));

    // The byte order mark and header appear once, at file creation. Prices show at least one
    // decimal (104.0, 99.5) and at most four (101.2346).
    EXPECT_EQ(read(*path), "\xEF\xBB\xBF" + HEADER
            + "AMD,long,2026-03-09 09:45:00,101.2346,99.5,2026-03-09 10:02:00,104.0,ORB long,MANUAL\r\n"
              "BRK.B,short,2026-03-09 09:45:00,50000.0,99.5,,,\"first line second, with\rcomma\",SCREENSHOT_PARSED\r\n"
              "AMD,long,2026-03-09 09:45:00,101.2346,99.5,,,\"say \"\"hi\"\"\",MANUAL\r\n");
}

TEST_F(ManualTradeTest, EachBadFieldIsRefusedInOrderAndNothingIsWritten)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    std::string const pair = "exit time and exit price must be provided together (or both left empty for an open position)";
    struct Case {
        std::string what;
        std::function<void(IntakeApproveReq&)> change;
        std::string error;
    };
    // Each case changes one valid trade. The two-field cases show the order of checks: ticker
    // before direction, and date before time. Direction is case sensitive and not trimmed. The
    // entry price must be finite, above zero and below 50000. An invalid exit time or a zero exit
    // price counts as absent, so pairing it with the other exit field gives the pair error.
    std::vector<Case> const cases {
        { "no ticker", [](auto& r) { r.ticker = "   "; }, "ticker is required (1-6 letters)" },
        { "long ticker", [](auto& r) { r.ticker = "ABCDEFG"; }, "ticker is required (1-6 letters)" },
        { "ticker before direction", [](auto& r) { r.ticker = "BRK-B"; r.direction = "up"; }, "ticker is required (1-6 letters)" },
        { "Long", [](auto& r) { r.direction = "Long"; }, "direction must be long or short" },
        { "padded direction", [](auto& r) { r.direction = " long"; }, "direction must be long or short" },
        { "empty date", [](auto& r) { r.entry_date = ""; }, "entry date must be a real past date (YYYY-MM-DD)" },
        { "no such day", [](auto& r) { r.entry_date = "2026-02-30"; }, "entry date must be a real past date (YYYY-MM-DD)" },
        { "later this year", [](auto& r) { r.entry_date = "2026-03-11"; }, "entry date must be a real past date (YYYY-MM-DD)" },
        { "date before time", [](auto& r) { r.entry_date = "03/09/2026"; r.entry_time = "x"; },
            "entry date must be a real past date (YYYY-MM-DD)" },
        { "bad time", [](auto& r) { r.entry_time = "9:45"; }, "entry time must be 24h HH:MM" },
        { "hour 24", [](auto& r) { r.entry_time = "24:00"; }, "entry time must be 24h HH:MM" },
        { "no entry price", [](auto& r) { r.entry_price = std::nullopt; }, "entry price must be a positive per-share price" },
        { "zero entry", [](auto& r) { r.entry_price = 0.0; }, "entry price must be a positive per-share price" },
        { "negative entry", [](auto& r) { r.entry_price = -1.0; }, "entry price must be a positive per-share price" },
        { "50000 entry", [](auto& r) { r.entry_price = 50000.0; }, "entry price must be a positive per-share price" },
        { "NaN entry", [=](auto& r) { r.entry_price = nan; }, "entry price must be a positive per-share price" },
        { "inf entry", [=](auto& r) { r.entry_price = inf; }, "entry price must be a positive per-share price" },
        { "no stop", [](auto& r) { r.stop_price = std::nullopt; }, "stop price must be a positive per-share price" },
        { "NaN stop", [=](auto& r) { r.stop_price = nan; }, "stop price must be a positive per-share price" },
        { "exit time without price", [](auto& r) { r.exit_price = std::nullopt; }, pair },
        { "exit price without time", [](auto& r) { r.exit_time = std::nullopt; }, pair },
        { "bad exit time with price", [](auto& r) { r.exit_time = "10:60"; }, pair },
        { "exit time with price out of range", [](auto& r) { r.exit_price = 0.0; }, pair },
    };
    for (auto const& c : cases) {
        // Starting every case from a fresh valid trade means the one change under test is the only
        // reason for the refusal.
        auto request = valid_trade();
        c.change(request);
        auto result = record_manual_trade(request, clock);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
    // No refused trade creates a file, not even one holding just the header.
    EXPECT_TRUE(fs::is_empty(output_dir()));
}

TEST_F(ManualTradeTest, AFutureDateOnlyByItsYearGoesToThisYearsFile)
{
    auto request = valid_trade();
    // 2027-02-01 is in the future only because of its year. It is recorded as 2026-02-01, which is
    // before the clock, and both the row's times and the file name use the rewritten date.
    request.entry_date = "2027-02-01";
    auto path = record_manual_trade(request, clock);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, (output_dir() / "manual_trades_20260201.csv").string());
    EXPECT_NE(read(*path).find("AMD,long,2026-02-01 09:45:00,101.2346,99.5,2026-02-01 10:02:00,"), std::string::npos);

    // The clock's own day is accepted, so "past" includes today, while 2026-03-11 in the cases
    // above is refused.
    request.entry_date = "2026-03-10";
    EXPECT_EQ(record_manual_trade(request, clock).value(), (output_dir() / "manual_trades_20260310.csv").string());
}

TEST_F(ManualTradeTest, OnAFullDiskAFailedTradeLeavesWholeRowsAndTheNextOneIsSaved)
{
    // A 64 KiB file system is mounted over the output folder. When mounting is not possible, the
    // test is skipped with the stated reason.
    testkit::SmallFileSystem disk(output_dir(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    auto const path = record_manual_trade(valid_trade(), clock);
    ASSERT_TRUE(path) << path.error();
    // The first trade already created the file with its header and one row; the filler then uses
    // up the remaining space.
    auto const filler = disk.fill_to_the_brim();

    // Longer than the room left in the file's last page: the disk takes part of the row.
    auto lost = valid_trade();
    lost.ticker = "NVDA";
    // 6000 characters of notes are more than the room left, so the append fails with the ENOSPC
    // system message.
    lost.notes = std::string(6000, 'n');
    auto const failed = record_manual_trade(lost, clock);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::generic_category().message(ENOSPC));

    // Freeing the filler's space lets the next trade append to the same file.
    fs::remove(filler);
    auto kept = valid_trade();
    kept.ticker = "TSLA";
    ASSERT_EQ(record_manual_trade(kept, clock).value(), *path);

    auto const table = read_csv(*path);
    ASSERT_TRUE(table);
    // After the failure the file holds only whole rows, AMD then TSLA, each with every column. No
    // byte of the NVDA row remains.
    ASSERT_EQ(table->rows.size(), 2u);
    for (auto const& row : table->rows)
        EXPECT_EQ(row.size(), MANUAL_TRADE_COLUMNS.size());
    EXPECT_EQ(table->rows[0][0], "AMD");
    EXPECT_EQ(table->rows[1][0], "TSLA");
    EXPECT_EQ(read(*path).find("NVDA"), std::string::npos);
}

TEST_F(ManualTradeTest, AFailedAppendGivesTheSystemText)
{
    // A directory at the trade file's path makes the append fail, and the error is the system's
    // text for that condition.
    fs::create_directories(output_dir() / "manual_trades_20260309.csv");
    auto result = record_manual_trade(valid_trade(), clock);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Is a directory");
}
