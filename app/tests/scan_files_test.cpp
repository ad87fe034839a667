/*
 * Tests the scan output files: the scanner "latest" file that each pass replaces, the dated daily
 * file that passes append to, the radar CSV, the key-level file and the readiness file. Rows go
 * through scan_row_display, and the expected text is built with header_line and joined. Every file
 * is expected to start with BOM, use comma-separated cells and end each line with CRLF. One test
 * forks a writer and kills it at random moments to check that the latest file is always one whole
 * version.
 */
#include <halvorn/app/scan/files.h>
#include <halvorn/app/scan/views.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace halvorn;
using namespace date::literals;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

// The daily file name comes from this day, so the tests read scanner_state_20250310.csv.
constexpr Date SCAN_DAY = 2025_y / date::March / 10;
const std::string BOM = "\xEF\xBB\xBF";

// Reads in binary mode so the BOM and the CRLF line ends reach the comparison byte for byte.
std::string read_scan_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins the header names with no quoting, so this expected header is only right while no header
// name contains a comma.
std::string header_line()
{
    std::string line;
    for (std::string_view name : SCANNER_STATE_HEADER)
        line += (line.empty() ? "" : ",") + std::string(name);
    return line + "\r\n";
}

// Cells are joined exactly as given, so a cell that the file quotes must be written here with its
// quotes already in place.
std::string joined(std::vector<std::string> const& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? "," : "") + cells[i];
    return line + "\r\n";
}

// The baseline context: read successfully, no major macro event and low breadth caution, so single
// tests change only the field they exercise.
PremarketContext quiet_context()
{
    PremarketContext c;
    c.read_ok = true;
    c.macro_status = "NO_MAJOR_EVENT";
    c.breadth_caution_level = "LOW";
    c.breadth_warning_tags = "";
    return c;
}

ScanRow priced_row(std::string ticker, double current)
{
    return ScanRow { .ticker = std::move(ticker), .current = current, .label = "ORB Long Confirming" };
}

// Follows one row into the latest file and checks each cell's exact text: doubles as "1.0",
// booleans as True and False, and a cell with a comma in double quotes.
TEST(ScannerFiles, CellForms)
{
    ScanRow row { .ticker = "QQQ", .current = 1.5, .orh = 1.0, .orb_status = "Above ORH", .broke_orh = true,
        .label = "ORB Long Confirming" };
    row.five_m.five_min_vwap_confirm = true;
    PremarketContext context = quiet_context();
    // With an empty status the expected cells show the macro column as UNAVAILABLE and the row as
    // CAUTION.
    context.macro_status = ""; // its note holds a comma
    TempDir dir;
    write_scanner_files(dir.path(), SCAN_DAY, scan_row_display({ row }, context, "2025-03-10 09:50:00"));

    std::vector<std::string> cells { "2025-03-10 09:50:00", "QQQ", "Index", "ORB Long Confirming", "READY LONG", "", "",
        "Above ORH", "1.0", "", "", "1.5", "", "", "", "", "CAUTION",
        "\"Macro status UNAVAILABLE — event risk unverified, not clear\"", "UNAVAILABLE", "False", "False", "", "", "", "",
        "", "", "", "", "", "5M_FORMING", "True", "", "0", "" };
    // Checks the column count first, so a new header column fails here and not in the long text
    // comparison.
    ASSERT_EQ(cells.size(), SCANNER_STATE_HEADER.size());
    EXPECT_EQ(read_scan_file(dir.path() / "scanner_state_latest.csv"), BOM + header_line() + joined(cells));
}

TEST(ScannerFiles, FirstPassCreatesTheDailyFileLaterPassesAppendLines)
{
    TempDir dir;
    fs::path const folder = dir.path() / "output";
    // Two passes a minute apart: one row, then two rows.
    auto first = scan_row_display({ priced_row("QQQ", 500.0) }, quiet_context(), "2025-03-10 09:50:00");
    auto second = scan_row_display({ priced_row("SPY", 600.0), priced_row("IWM", 200.0) }, quiet_context(),
        "2025-03-10 09:51:00");
    write_scanner_files(folder, SCAN_DAY, first);
    write_scanner_files(folder, SCAN_DAY, second);

    std::string const daily = read_scan_file(folder / "scanner_state_20250310.csv");
    ASSERT_TRUE(daily.starts_with(BOM + header_line()));
    std::string const body = daily.substr(BOM.size() + header_line().size());
    // One line from the first pass plus two from the second gives three line ends after the single
    // header.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
    EXPECT_TRUE(body.starts_with("2025-03-10 09:50:00,QQQ,"));
    // Appending must not write the header again.
    EXPECT_EQ(body.find(header_line()), std::string::npos);

    std::string const latest = read_scan_file(folder / "scanner_state_latest.csv");
    // The latest file holds only the second pass: one header line plus two rows, so three line
    // ends.
    EXPECT_TRUE(latest.starts_with(BOM + header_line() + "2025-03-10 09:51:00,SPY,"));
    EXPECT_EQ(std::count(latest.begin(), latest.end(), '\n'), 3);

    // A pass where no row has a price and no error touches neither file.
    auto none = scan_row_display({ ScanRow { .ticker = "QQQ", .error = "HTTP 500" }, ScanRow { .ticker = "SPY" } },
        quiet_context(), "2025-03-10 09:52:00");
    // An error row and a row with no price both give no display line, so the pass has nothing to
    // write.
    EXPECT_TRUE(none.empty());
    write_scanner_files(folder, SCAN_DAY, none);
    EXPECT_EQ(read_scan_file(folder / "scanner_state_latest.csv"), latest);
    EXPECT_EQ(read_scan_file(folder / "scanner_state_20250310.csv"), daily);
}

// With no lines, nothing is created, not even a file with only a header.
TEST(ScannerFiles, NoLinesNoFiles)
{
    TempDir dir;
    write_scanner_files(dir.path(), SCAN_DAY, {});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ScannerFiles, LatestFailureStillAppendsTheDailyFile)
{
    TempDir dir;
    // A directory at the latest file's path makes its write fail with EISDIR.
    fs::create_directory(dir.path() / "scanner_state_latest.csv");
    testing::internal::CaptureStderr();
    write_scanner_files(dir.path(), SCAN_DAY, scan_row_display({ priced_row("QQQ", 500.0) }, quiet_context(), "t"));
    // The failure is only reported on stderr, and the daily append still happens, so one file's
    // failure does not stop the other.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "persist: latest write failed: " + std::generic_category().message(EISDIR) + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "scanner_state_20250310.csv"));
}

TEST(ScannerFiles, AKillAtAnyMomentNeverLeavesTheLatestFileEmptyOrCut)
{
    TempDir dir;
    fs::path const latest = dir.path() / SCANNER_LATEST_FILE_NAME;
    fs::path const daily = dir.path() / scanner_daily_file_name(SCAN_DAY);
    auto const small = scan_row_display({ priced_row("QQQ", 500.0) }, quiet_context(), "2025-03-10 09:50:00");
    std::vector<ScanRow> rows;
    // Sixty rows make the large text far longer than the small one, so a write cut short cannot
    // match either version.
    for (int i = 0; i < 60; ++i)
        rows.push_back(priced_row("QQQ", 500.0 + i));
    auto const large = scan_row_display(rows, quiet_context(), "2025-03-10 09:51:00");

    write_scanner_files(dir.path(), SCAN_DAY, large);
    std::string const large_text = read_scan_file(latest);
    write_scanner_files(dir.path(), SCAN_DAY, small);
    // Both exact texts are recorded before the kill rounds, so each round can compare against
    // them.
    std::string const small_text = read_scan_file(latest);
    auto const daily_before = fs::file_size(daily);

    // A writer process rewriting the files as fast as it can, killed at a random moment once it
    // is well into its writing (it reports each pass through a pipe).
    std::mt19937 random(15);
    for (int round = 0; round < 40; ++round) {
        int passes[2];
        ASSERT_EQ(::pipe(passes), 0);
        pid_t const writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child alternates the large and small passes forever and writes one byte to the pipe
        // after each finished pass.
        if (writer == 0) {
            ::close(passes[0]);
            for (int i = 0;; ++i) {
                write_scanner_files(dir.path(), SCAN_DAY, i % 2 ? small : large);
                // The child leaves through _exit, so it runs no atexit handlers or test teardown
                // from the forked copy.
                if (::write(passes[1], "x", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(passes[1]);
        char seen_pass = 0;
        bool writing = true;
        for (unsigned n = 1 + random() % 3; n > 0 && writing; --n)
            writing = ::read(passes[0], &seen_pass, 1) == 1;
        // A delay of 0 to 2999 microseconds spreads the kill across different points of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(writer, SIGKILL);
        ::close(passes[0]);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(writing);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string const seen = read_scan_file(latest);
        // Whenever the kill lands, a reader must find one complete version, never an empty or
        // partial file.
        EXPECT_TRUE(seen == small_text || seen == large_text) << "round " << round << ": " << seen.size() << " bytes";
    }
    // The writers did write (the day's file only ever grows).
    EXPECT_GT(fs::file_size(daily), daily_before);
}

TEST(RadarCsv, ColumnsAreTheFirstObjectsKeys)
{
    TempDir dir;
    fs::path const path = dir.path() / "trade_readiness_20250310.csv";
    // The columns come from the first object's keys (a, b). The third object's key c is dropped,
    // and the non-object Json(5) gives no line.
    persist_radar_csv(path, { Json::parse(R"({"b":1,"a":"x,y"})"), Json(5), Json::parse(R"({"a":"z","b":2.0,"c":true})"),
                                Json::parse(R"({"a":null,"b":[1]})") });
    // The comma cell is quoted, 2.0 stays as written, and null and an array both give empty cells.
    EXPECT_EQ(read_scan_file(path), BOM + "a,b\r\n\"x,y\",1\r\nz,2.0\r\n,\r\n");

    fs::path const skipped = dir.path() / "skipped.csv";
    persist_radar_csv(skipped, {});
    // Nothing is written when the list is empty or when its first element is not an object, even
    // if a later element is an object.
    persist_radar_csv(skipped, { Json(5), Json::parse(R"({"a":1})") });
    EXPECT_FALSE(fs::exists(skipped));
}

TEST(RadarCsv, KeyLevelFileFromTheRecords)
{
    TempDir dir;
    auto records = build_key_levels({ RowObject { "NVDA", Json::parse(R"({"current":50.4,"orh":50.5,"vol_ratio":1.0})") } });
    persist_key_levels_file(dir.path(), SCAN_DAY, key_level_rows(records));
    // The columns are in alphabetical order. distance_abs is 50.5 − 50.4 = 0.1, and distance_pct
    // is 0.1 / 50.4 × 100 ≈ 0.1984, shown as 0.198.
    EXPECT_EQ(read_scan_file(dir.path() / "key_levels_20250310.csv"),
        BOM
            + "action_note,bias,current,distance_abs,distance_pct,level_above_price,nearest_level_price,"
              "nearest_level_type,quality_score,rs_state,ticker,volume_confirmation,vwap_alignment\r\n"
              "Approaching: watch ORH15 50.5 break/retest,LONG breakout watch,50.4,0.1,0.198,True,50.5,ORH15,77,n/a,NVDA,"
              "neutral,n/a\r\n");

    testing::internal::CaptureStderr();
    // A regular file sits where a folder is expected, so the readiness write fails; the failure
    // shows only as a stderr line, not a throw.
    std::ofstream(dir.path() / "blocker") << "x";
    persist_readiness_file(dir.path() / "blocker", SCAN_DAY, { Json::parse(R"({"a":1})") });
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("persist: radar csv write failed: "));
}

}
