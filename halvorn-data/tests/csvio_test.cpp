/*
 * Checks CSV input and output: finding the output folder, picking the newest dated file, parsing
 * text into a header and rows, turning cells into text, and writing or appending whole files.
 * read_csv_text and spit work on raw bytes. That lets tests plant files the library would alter or
 * refuse, and compare the exact bytes written, including the leading UTF-8 byte-order mark and
 * CRLF endings. Failure tests rely on odd files and a small mounted file system from the test kit.
 */
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

std::string read_csv_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(fs::path const& path, std::string const& bytes)
{
    // The temporary stream is flushed and closed when the statement ends, before any read-back.
    std::ofstream(path, std::ios::binary) << bytes;
}

using Rows = std::vector<std::vector<std::string>>;

}

TEST(OutputDir, RegisteredRootIsSetOnceAndWins)
{
    TempDir dir;
    spit(dir.path() / "SPEC.md", "x");
    DataRoot root;
    EXPECT_FALSE(root.get());
    // Only the first set succeeds; the second returns false and keeps the first root.
    EXPECT_TRUE(root.set(dir.path() / "app"));
    EXPECT_FALSE(root.set(dir.path() / "other"));
    EXPECT_EQ(root.get(), dir.path() / "app");
    // The registered root wins even though SPEC.md sits in the working directory.
    EXPECT_EQ(output_dir_from(root.get(), dir.path()), dir.path() / "app" / "output");
}

TEST(OutputDir, SearchesTheWorkingDirectoryAndThreeAncestorsForSpecFile)
{
    TempDir dir;
    fs::path const deep = dir.path() / "a" / "b" / "c" / "d";
    fs::create_directories(deep);

    // Nothing found: the working directory itself.
    EXPECT_EQ(output_dir_from(std::nullopt, deep), deep / "output");
    // Unreadable working directory.
    EXPECT_EQ(output_dir_from(std::nullopt, std::nullopt), fs::path(".") / "output");

    // A directory named SPEC.md does not count.
    fs::create_directories(dir.path() / "a" / "b" / "SPEC.md");
    EXPECT_EQ(output_dir_from(std::nullopt, deep), deep / "output");

    // Only in the fourth ancestor: not found.
    spit(dir.path() / "SPEC.md", "x");
    EXPECT_EQ(output_dir_from(std::nullopt, deep), deep / "output");

    // In the grandparent: the grandparent; the nearest one wins.
    spit(dir.path() / "a" / "SPEC.md", "x");
    // dir/a is the third ancestor of deep (d → c → b → a), the farthest one searched.
    EXPECT_EQ(output_dir_from(std::nullopt, deep), dir.path() / "a" / "output");
    spit(deep / "SPEC.md", "x");
    EXPECT_EQ(output_dir_from(std::nullopt, deep), deep / "output");
}

TEST(OutputDir, DataRootIsTheParentOfTheOutputFolder)
{
    EXPECT_EQ(data_root_of(fs::path("/srv/app") / "output"), fs::path("/srv/app"));
    EXPECT_EQ(data_root_of(fs::path(".") / "output"), fs::path("."));
    // A bare output folder has an empty parent, reported as the current directory.
    EXPECT_EQ(data_root_of(fs::path("output")), fs::path("."));
    EXPECT_EQ(data_dir(), data_root() / "data");
}

TEST(LatestDatedCsv, PicksTheNewestWellFormedName)
{
    TempDir dir;
    // Only the prefix, an underscore, exactly eight digits and a lowercase .csv qualify. That
    // leaves 01 and 05, of which 05 is newest.
    for (auto name : { "premarket_prep_20260601.csv", "premarket_prep_20260605.csv", "premarket_prep_20260610.CSV",
             "premarket_prep_2026061.csv", "premarket_prep_2026-06-11.csv", "premarket_prep_latest.csv",
             "premarket_prep_x20260612.csv", "key_levels_extra_20260620.csv", "premarket_prep_20260613.csv.bak" })
        spit(dir.path() / name, "");

    auto latest = latest_dated_csv(dir.path(), "premarket_prep");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->date, "20260605");
    EXPECT_EQ(latest->path, dir.path() / "premarket_prep_20260605.csv");

    // The digits must follow the prefix directly, so premarket does not match premarket_prep_
    // names.
    EXPECT_FALSE(latest_dated_csv(dir.path(), "premarket"));
    EXPECT_FALSE(latest_dated_csv(dir.path(), "key_levels"));
    EXPECT_FALSE(latest_dated_csv(dir.path() / "missing", "premarket_prep"));

    // A folder with such a name counts too; the digits are not checked as a date.
    fs::create_directories(dir.path() / "premarket_prep_99991399.csv");
    EXPECT_EQ(latest_dated_csv(dir.path(), "premarket_prep")->date, "99991399");
}

TEST(ReadCsv, QuotingAndLineRules)
{
    struct Case {
        char const* name;
        std::string text;
        std::vector<std::string> header;
        Rows rows;
    };
    // A quote opens quoting only at a cell's start; text after a closing quote is appended, and a
    // CR outside quotes is removed. The leading mark is stripped once, so a second one stays in
    // the header. Lines that are blank or hold only "" are dropped, but a row of commas keeps its
    // empty cells.
    Case const cases[] = {
        { "quoted comma and doubled quote", "h1,h2\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n", { "h1", "h2" },
            { { "a,b", "say \"hi\"" } } },
        { "CR inside quotes stays, outside goes", "h\r\n\"x\ry\"\r\nz\r\n", { "h" }, { { "x\ry" }, { "z" } } },
        { "quoted part then unquoted", "h\n\"ab\"cd,e\"f\n", { "h" }, { { "abcd", "e\"f" } } },
        { "mark dropped once", "\xEF\xBB\xBF\xEF\xBB\xBFh\n", { "\xEF\xBB\xBFh" }, {} },
        { "unclosed quote runs to the end", "h\n\"a,b\nc", { "h" }, { { "a,b\nc" } } },
        { "blank and empty-quote lines skipped", "h,i\n1,2\n\n\"\"\n3\n\n", { "h", "i" }, { { "1", "2" }, { "3" } } },
        { "last line without LF", "h\nlast,row", { "h" }, { { "last", "row" } } },
        { "empty cells kept", "h\n,\n,x,\n", { "h" }, { { "", "" }, { "", "x", "" } } },
        { "empty file", "", {}, {} },
        { "only blank lines", "\r\n\n\r\n", {}, {} },
        { "header only", "a,b\r\n", { "a", "b" }, {} },
        { "quote at the very end", "h\n\"a\"", { "h" }, { { "a" } } },
    };
    for (auto const& c : cases) {
        auto table = parse_csv(c.text);
        EXPECT_EQ(table.header, c.header) << c.name;
        EXPECT_EQ(table.rows, c.rows) << c.name;
    }
}

TEST(ReadCsv, FileFailuresAreNoData)
{
    TempDir dir;
    // A missing file, undecodable bytes and a directory all come back as no data, not as distinct
    // errors.
    EXPECT_EQ(read_csv(dir.path() / "missing.csv").error(), DataError::no_data());
    spit(dir.path() / "bad.csv", "h\n\xFF\xFE\n");
    EXPECT_EQ(read_csv(dir.path() / "bad.csv").error(), DataError::no_data());
    EXPECT_EQ(describe_data_error(read_csv(dir.path()).error()), "No data");
    // A FIFO is refused at once, not read until some writer comes.
    testkit::place_odd_file(dir.path() / "fifo.csv", testkit::OddFile::Fifo);
    EXPECT_EQ(read_csv(dir.path() / "fifo.csv").error(), DataError::no_data());
    spit(dir.path() / "empty.csv", "");
    // An empty file is a valid empty table, not an error.
    auto empty = read_csv(dir.path() / "empty.csv");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->header.empty());
    EXPECT_TRUE(empty->rows.empty());
    // The mark is stripped while the multi-byte character in the header is kept intact.
    spit(dir.path() / "ok.csv", "\xEF\xBB\xBFtick\xC3\xA9r\r\nSPY\r\n");
    auto table = read_csv(dir.path() / "ok.csv");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, std::vector<std::string>({ "tick\xC3\xA9r" }));
    EXPECT_EQ(table->rows, Rows({ { "SPY" } }));
}

TEST(RenderCsv, CellRules)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        CsvCell cell;
        char const* text;
    };
    // Whole floats below 1e15 keep a trailing .0; larger ones print as plain digits, and tiny ones
    // avoid exponents too. NaN and a missing float give an empty cell; infinities print as inf.
    // Text is quoted for a comma, quote or LF, with quotes doubled, but a lone CR stays unquoted.
    Case const cases[] = {
        { CsvCell::of_float(3.0), "3.0" },
        { CsvCell::of_float(42.0), "42.0" },
        { CsvCell::of_float(-3.0), "-3.0" },
        { CsvCell::of_float(-0.0), "-0.0" },
        { CsvCell::of_float(0.1), "0.1" },
        { CsvCell::of_float(2.5e-7), "0.00000025" },
        { CsvCell::of_float(1e15), "1000000000000000" },
        { CsvCell::of_float(999999999999999.0), "999999999999999.0" },
        { CsvCell::of_float(1e16), "10000000000000000" },
        { CsvCell::of_float(4.420091051134939e16), "44200910511349390" },
        { CsvCell::of_float(1e23), "100000000000000000000000" },
        { CsvCell::of_float(123.456), "123.456" },
        { CsvCell::of_float(inf), "inf" },
        { CsvCell::of_float(-inf), "-inf" },
        { CsvCell::of_float(nan), "" },
        { CsvCell::of_float(std::nullopt), "" },
        { CsvCell::of_int(-7), "-7" },
        { CsvCell::of_int(0), "0" },
        { CsvCell::of_bool(true), "True" },
        { CsvCell::of_bool(false), "False" },
        { CsvCell::of_text("plain text"), "plain text" },
        { CsvCell::of_text("a,b"), "\"a,b\"" },
        { CsvCell::of_text("say \"hi\""), "\"say \"\"hi\"\"\"" },
        { CsvCell::of_text("two\nlines"), "\"two\nlines\"" },
        { CsvCell::of_text("cr\ronly"), "cr\ronly" },
        { CsvCell::of_text(""), "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(csv_cell_text(c.cell), c.text);

    // Header names are joined without quoting, so "a,b" becomes two columns; false leaves the
    // header out, and each line ends with CRLF.
    EXPECT_EQ(render_csv({ "a,b", "c" }, { { CsvCell::of_int(1), CsvCell::of_text("x") } }, true),
        "a,b,c\r\n1,x\r\n");
    EXPECT_EQ(render_csv({ "a" }, { { CsvCell::of_int(1) } }, false), "1\r\n");
}

TEST(WriteCsv, WholeFileBytes)
{
    TempDir dir;
    fs::path const path = dir.path() / "out" / "nested" / "t.csv";
    // Missing parent folders are created, and the mark and header are written even with no rows.
    ASSERT_TRUE(write_csv(path, { "ticker", "px" }, {}));
    EXPECT_EQ(read_csv_text(path), "\xEF\xBB\xBFticker,px\r\n");

    ASSERT_TRUE(write_csv(path, { "ticker", "px", "ok" },
        { { CsvCell::of_text("SPY"), CsvCell::of_float(500.0), CsvCell::of_bool(true) },
            { CsvCell::of_text("A, \"B\""), CsvCell::of_float(std::nullopt), CsvCell::of_bool(false) } }));
    EXPECT_EQ(read_csv_text(path), "\xEF\xBB\xBFticker,px,ok\r\nSPY,500.0,True\r\n\"A, \"\"B\"\"\",,False\r\n");

    // Reading back gives the same cells, with doubled quotes undone.
    auto table = read_csv(path);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, std::vector<std::string>({ "ticker", "px", "ok" }));
    EXPECT_EQ(table->rows, Rows({ { "SPY", "500.0", "True" }, { "A, \"B\"", "", "False" } }));
}

TEST(WriteCsv, AppendWritesMarkAndHeaderOnlyForANewFile)
{
    TempDir dir;
    fs::path const path = dir.path() / "missing" / "scanner_state_20260605.csv";
    // The first append creates the folder and file with mark and header; later ones add only rows,
    // and an empty row list adds nothing.
    ASSERT_TRUE(append_csv(path, { "t", "n" }, { { CsvCell::of_text("QQQ"), CsvCell::of_int(1) } }));
    ASSERT_TRUE(append_csv(path, { "t", "n" }, { { CsvCell::of_text("SPY"), CsvCell::of_int(2) } }));
    ASSERT_TRUE(append_csv(path, { "t", "n" }, {}));
    EXPECT_EQ(read_csv_text(path), "\xEF\xBB\xBFt,n\r\nQQQ,1\r\nSPY,2\r\n");

    // An existing file with content gets neither mark nor header, whatever its first line holds.
    fs::path const headless = dir.path() / "headless.csv";
    spit(headless, "x\r\n");
    ASSERT_TRUE(append_csv(headless, { "t" }, { { CsvCell::of_text("IWM") } }));
    EXPECT_EQ(read_csv_text(headless), "x\r\nIWM\r\n");
}

TEST(WriteCsv, AppendToAnEmptyFileWritesMarkAndHeader)
{
    // A run that stopped between creating the daily file and writing it leaves it empty.
    TempDir dir;
    fs::path const empty = dir.path() / "scanner_state_20260605.csv";
    spit(empty, "");
    ASSERT_TRUE(append_csv(empty, { "t" }, { { CsvCell::of_text("IWM") } }));
    ASSERT_TRUE(append_csv(empty, { "t" }, { { CsvCell::of_text("SPY") } }));
    EXPECT_EQ(read_csv_text(empty), "\xEF\xBB\xBFt\r\nIWM\r\nSPY\r\n");
}

TEST(WriteCsv, AnAppendThatFailsPartWayLeavesWholeRowsOnly)
{
    TempDir dir;
    // A 64 KiB file system that can be filled; the test is skipped where it cannot be mounted.
    testkit::SmallFileSystem disk(dir.path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    fs::path const path = dir.path() / "manual_trades_20260309.csv";
    ASSERT_TRUE(append_csv(path, { "ticker", "notes" }, { { CsvCell::of_text("AMD"), CsvCell::of_text("first") } }));
    std::string const before = read_csv_text(path);
    fs::path const filler = disk.fill_to_the_brim();

    // Longer than the room left in the file's last page: part of it is written before the disk
    // refuses the rest.
    CsvRow const long_row { CsvCell::of_text("NVDA"), CsvCell::of_text(std::string(6000, 'n')) };
    // The 6000-character row runs out of space mid-write; the append reports the ENOSPC text and
    // the file keeps its earlier bytes exactly.
    auto const failed = append_csv(path, { "ticker", "notes" }, { long_row });
    ASSERT_FALSE(failed);
    EXPECT_EQ(describe_data_error(failed.error()), std::generic_category().message(ENOSPC));
    EXPECT_EQ(read_csv_text(path), before);

    // A file the failed append created is gone again.
    fs::path const fresh = dir.path() / "scanner_state_20260309.csv";
    EXPECT_FALSE(append_csv(fresh, { "ticker" }, { { CsvCell::of_text("SPY") } }));
    EXPECT_FALSE(fs::exists(fresh));

    fs::remove(filler);
    // Once space is freed appends work again, and the failed NVDA row left no trace.
    ASSERT_TRUE(append_csv(path, { "ticker", "notes" }, { { CsvCell::of_text("SPY"), CsvCell::of_text("second") } }));
    auto const table = read_csv(path);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows, Rows({ { "AMD", "first" }, { "SPY", "second" } }));
}

TEST(WriteCsv, FailuresCarryTheSystemText)
{
    TempDir dir;
    spit(dir.path() / "file", "x");
    // A regular file where a parent folder should be makes the write fail with kind Other and
    // non-empty system text.
    auto blocked = write_csv(dir.path() / "file" / "t.csv", { "a" }, {});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, DataError::Kind::Other);
    EXPECT_FALSE(blocked.error().text.empty());

    // Appending to a directory reports the EISDIR message.
    auto is_dir = append_csv(dir.path(), { "a" }, {});
    ASSERT_FALSE(is_dir);
    EXPECT_EQ(describe_data_error(is_dir.error()), std::generic_category().message(EISDIR));

    // Opening a FIFO for writing would wait for a reader; with one, rows would vanish into it.
    fs::path const fifo = dir.path() / "fifo.csv";
    testkit::place_odd_file(fifo, testkit::OddFile::Fifo);
    auto no_reader = append_csv(fifo, { "a" }, { { CsvCell::of_text("x") } });
    ASSERT_FALSE(no_reader);
    EXPECT_EQ(describe_data_error(no_reader.error()), "not a regular file");
    // Opened nonblocking so this open does not wait for a writer.
    int const reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto with_reader = append_csv(fifo, { "a" }, { { CsvCell::of_text("x") } });
    ::close(reader);
    ASSERT_FALSE(with_reader);
    EXPECT_EQ(describe_data_error(with_reader.error()), "not a regular file");
    // The refusal leaves the FIFO in place as a FIFO.
    EXPECT_TRUE(fs::is_fifo(fifo));
}
