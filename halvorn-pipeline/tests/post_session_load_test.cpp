/*
 * Tests the post-session loaders: the dated premarket and manual-trade CSVs found in a folder, the
 * undated trade log filtered to one day, and the step that turns a header and text cells into JSON
 * objects with one value kind per column. Loaders return rows together with the status lines they
 * print, so odd files such as folders, FIFOs, endless devices and bad UTF-8 are checked for both.
 * Manual rows also become taken trades with a 2R target, an R result and a won flag. Helpers for
 * text fallbacks, float encoding and fill-if-unset are tested last.
 */
#include <halvorn/pipeline/post_session/load.h>

#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using namespace date::literals;
namespace fs = std::filesystem;

// Matches the 20261216 stamp in the fixture's file names.
constexpr Date DAY = 2026_y / 12 / 16;

// Binary mode writes CRLF and raw bytes unchanged; the temporary stream closes at the end of the
// statement, so the file is complete before a loader reads it.
void write_bytes(fs::path const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Dumping to strings makes key order and number format ("100.0" versus "100") part of every
// comparison.
std::vector<std::string> dumped(std::vector<Json> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.dump());
    return out;
}

// dir is declared first, so it exists before the path members built from dir.path() are
// initialised.
struct LoadFixture : ::testing::Test {
    testkit::TempDir dir;
    fs::path premarket = dir.path() / "premarket_prep_20261216.csv";
    fs::path manual = dir.path() / "manual_trades_20261216.csv";
    fs::path trade_log = dir.path() / "trade_log.csv";
};

TEST_F(LoadFixture, MissingUnreadableEmptyAndPresentFilesGiveTheirRowsAndLines)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> arrange;
        std::vector<std::string> premarket_lines;
        std::vector<std::string> manual_lines;
        std::vector<std::string> rows;
    };
    // The notice for a premarket file that is absent or not a regular file, with a blank line
    // before and after; manual trades print nothing in that case.
    auto const missing_block = [&](fs::path const& path) {
        return std::vector<std::string> { "", "  [!] Premarket CSV not found: " + path.string(),
            "      Run Generate Premarket Data before the session to generate it.",
            "      Proceeding without premarket levels — PM Bias will be N/A.", "" };
    };
    // The FIFO and the /dev/zero link must give the "No data" line rather than hang. An empty file
    // loads zero rows, and in "two rows" the BOM is stripped from the first header name and the
    // all-blank line still counts, its text cells reading "nan".
    std::vector<Case> const cases = {
        { "missing", [](fs::path const&) {}, missing_block(premarket), {}, {} },
        { "a folder at the path", [](fs::path const& path) { fs::create_directory(path); }, missing_block(premarket),
            {}, {} },
        // Read without blocking, and named: a FIFO would wait for a writer, /dev/zero never ends.
        { "a FIFO", [](fs::path const& path) { testkit::place_odd_file(path, testkit::OddFile::Fifo); },
            { "  [!] Could not parse premarket CSV: No data" }, { "  [!] Could not read manual trades: No data" },
            {} },
        { "a symlink to /dev/zero", [](fs::path const& path) { fs::create_symlink("/dev/zero", path); },
            { "  [!] Could not parse premarket CSV: No data" }, { "  [!] Could not read manual trades: No data" },
            {} },
        { "a dangling symlink", [&](fs::path const& path) { fs::create_symlink(dir.path() / "gone", path); },
            missing_block(premarket), {}, {} },
        { "not UTF-8", [](fs::path const& path) { write_bytes(path, "Ticker\r\n\xff\xfe\r\n"); },
            { "  [!] Could not parse premarket CSV: No data" }, { "  [!] Could not read manual trades: No data" },
            {} },
        { "empty", [](fs::path const& path) { write_bytes(path, ""); },
            { "  [ok] Premarket CSV loaded: " + premarket.string() + " (0 tickers)" },
            { "  [ok] Manual trades loaded: " + manual.string() + " (0 trades)" }, {} },
        { "two rows", [](fs::path const& path) { write_bytes(path, "\xef\xbb\xbfticker,Bias\r\nNVDA,BULLISH\r\n,\r\n"); },
            { "  [ok] Premarket CSV loaded: " + premarket.string() + " (2 tickers)" },
            { "  [ok] Manual trades loaded: " + manual.string() + " (2 trades)" },
            { R"({"Bias":"BULLISH","ticker":"NVDA"})", R"({"Bias":"nan","ticker":"nan"})" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears a folder left by the previous case; on a symlink it removes only the
        // link, so /dev/zero is untouched.
        fs::remove_all(premarket);
        fs::remove_all(manual);
        // The same arrangement goes on both files, so each case covers both loaders.
        c.arrange(premarket);
        c.arrange(manual);
        auto const pm = load_premarket_csv(dir.path(), DAY);
        EXPECT_EQ(pm.lines, c.premarket_lines);
        EXPECT_EQ(dumped(pm.rows), c.rows);
        auto const trades = load_manual_trades(dir.path(), DAY);
        EXPECT_EQ(trades.lines, c.manual_lines);
        // Trade rows are reshaped into trades, so only their count is compared.
        EXPECT_EQ(trades.rows.size(), c.rows.size());
    }
}

TEST(ReadCsvObjects, EachColumnTakesOneKindOverAllItsCells)
{
    std::vector<std::string> const header { "n", "flag", "note", "price", "mixed", "dup", "word", "dup", "big" };
    std::vector<std::vector<std::string>> const rows {
        { "+4", "True", "", "100", "1", "a", " x ", "first", "99999999999999999999" },
        { " -7 ", "", " ", "", "2.5", "b", "y", "second", "1" },
        { "12", "False", "", "101", "inf" },
    };
    // n trims and reads "+4" and " -7 " as integers. price has a blank, so its integers become
    // floats with null; mixed reads "inf" as null; big's 20 digits overflow to the float 1e+20.
    // flag and note hold blanks, so they stay text and the blanks, space-only included, read
    // "nan"; text keeps " x " untrimmed. The later "dup" column wins, and cells missing from a
    // short row are "nan" in text columns and null in numeric ones.
    std::vector<std::string> const expected {
        R"({"big":1e+20,"dup":"first","flag":"True","mixed":1.0,"n":4,"note":"nan","price":100.0,"word":" x "})",
        R"({"big":1.0,"dup":"second","flag":"nan","mixed":2.5,"n":-7,"note":"nan","price":null,"word":"y"})",
        R"({"big":null,"dup":"nan","flag":"False","mixed":null,"n":12,"note":"nan","price":101.0,"word":"nan"})",
    };
    EXPECT_EQ(dumped(read_csv_objects(header, rows)), expected);

    // Without an empty cell the flags stay booleans; an all-integer column stays integers.
    std::vector<std::string> const flags { "flag", "n" };
    // The second row's third cell has no header and is dropped.
    std::vector<std::vector<std::string>> const flag_rows { { "True", "1" }, { "False", "2", "extra" } };
    EXPECT_EQ(dumped(read_csv_objects(flags, flag_rows)),
        (std::vector<std::string> { R"({"flag":true,"n":1})", R"({"flag":false,"n":2})" }));
}

TEST_F(LoadFixture, ManualTradesBecomeTakenTrades)
{
    // Tickers come out trimmed and upper-cased, directions trimmed and lower-cased, and the extra
    // column is not carried into the trade.
    write_bytes(manual,
        "ticker,direction,entry_time,entry_price,stop_price,exit_time,exit_price,notes,extra\r\n"
        " aapl  , Long,10:05,100,99,11:00,102,,1\r\n"
        "msft,SHORT,10:10,100,99,11:10,102,,2\r\n"
        "tsla,,10:15,250.5,248,,,,3\r\n"
        "amd,long,10:20,100,100,10:40,101,,4\r\n");
    auto const loaded = load_manual_trades(dir.path(), DAY);
    ASSERT_EQ(loaded.rows.size(), 4u);
    // Every trade has the same keys, with the premarket levels null, exit_reason "manual" and
    // trade_date from DAY. Here risk is 100-99 = 1, so result_r = (102-100)/1 = 2.0 and target_2r
    // = 100+2·1 = 102.
    EXPECT_EQ(loaded.rows[0].dump(),
        R"({"direction":"long","entry_price":100.0,"entry_time":"10:05","exit_price":102.0,"exit_reason":"manual",)"
        R"("exit_time":"11:00","gap_direction":null,"gap_pct":null,"notes":"nan","or_width":null,"orh":null,)"
        R"("orl":null,"pdc":null,"pdh":null,"pdl":null,"pmh":null,"pml":null,"result_r":2.0,"stop_price":99.0,)"
        R"("target_2r":102.0,"ticker":"AAPL","trade_date":"2026-12-16","vwap_at_entry":null,"won":true})");

    struct Expect {
        char const* ticker;
        char const* direction;
        Json result_r;
        Json target_2r;
        Json exit_price;
        char const* exit_time;
        bool won;
    };
    // Short: R = (100-102)/1 = -2.0 and target 100-2 = 98. Third row: risk 250.5-248 = 2.5 and
    // target 250.5-5 = 245.5. Fourth: a stop at the entry gives zero risk, result_r 0.0 and won
    // false although the exit is above the entry.
    std::vector<Expect> const expected {
        { "AAPL", "long", 2.0, 102.0, 102.0, "11:00", true },
        { "MSFT", "short", -2.0, 98.0, 102.0, "11:10", false },
        // An empty direction cell in a text column reads "nan": a short trade; no exit is NaN.
        { "TSLA", "nan", "NaN", 245.5, "NaN", "nan", false },
        { "AMD", "long", 0.0, 100.0, 101.0, "10:40", false },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].ticker);
        auto const& trade = loaded.rows[i];
        EXPECT_EQ(trade["ticker"], expected[i].ticker);
        EXPECT_EQ(trade["direction"], expected[i].direction);
        EXPECT_EQ(trade["result_r"], expected[i].result_r);
        EXPECT_EQ(trade["target_2r"], expected[i].target_2r);
        EXPECT_EQ(trade["exit_price"], expected[i].exit_price);
        EXPECT_EQ(trade["exit_time"], expected[i].exit_time);
        EXPECT_EQ(trade["won"], expected[i].won);
    }
}

TEST(ParseManualTradeRow, PricesReadByTheirValueKind)
{
    struct Case {
        char const* name;
        Json row;
        Json result_r;
        Json stop_price;
        Json target_2r;
        bool won = false;
    };
    // A missing stop is 0: risk 10, R = (12-10)/10 = 0.2, target 10+20 = 30. A null stop makes the
    // target NaN but result_r 0.0. (9.6667-10)/1 = -0.3333 is stored rounded to -0.333. Booleans
    // read 1 and 0, so R = (3-1)/1 = 2 and target 3. An exit of "inf" gives an infinite R stored
    // as null, with won still true; "NaN" is the string json_float writes.
    std::vector<Case> const cases {
        { "missing stop counts 0", { { "entry_price", 10 }, { "exit_price", 12 } }, 0.2, 0.0, 30.0, true },
        { "null stop is NaN", { { "entry_price", 10 }, { "stop_price", nullptr }, { "exit_price", 12 } }, 0.0,
            "NaN", "NaN" },
        { "texts trimmed and read", { { "entry_price", " 10 " }, { "stop_price", "9" }, { "exit_price", "9.6667" } },
            -0.333, 9.0, 12.0 },
        { "an unreadable text is NaN", { { "entry_price", 10 }, { "stop_price", 9 }, { "exit_price", "n/a" } }, "NaN",
            9.0, 12.0 },
        { "true reads 1", { { "entry_price", true }, { "stop_price", false }, { "exit_price", 3 } }, 2.0, 0.0, 3.0, true },
        { "no direction is long", { { "entry_price", 5 }, { "stop_price", 4 }, { "exit_price", 4 } }, -1.0, 4.0, 7.0 },
        { "an infinite R is null but won", { { "entry_price", 5 }, { "stop_price", 4 }, { "exit_price", "inf" } },
            nullptr, 4.0, 7.0, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Json const trade = parse_manual_trade_row(c.row, DAY);
        EXPECT_EQ(trade["result_r"], c.result_r);
        EXPECT_EQ(trade["stop_price"], c.stop_price);
        EXPECT_EQ(trade["target_2r"], c.target_2r);
        EXPECT_EQ(trade["won"], c.won);
    }
}

TEST_F(LoadFixture, TheTradeLogKeepsTheRowsWhoseDateStartsWithTheDay)
{
    // With no trade_log.csv the result is simply empty.
    EXPECT_TRUE(load_trade_log_for_date(dir.path(), DAY).empty());
    // Only trade_date texts beginning with 2026-12-16 are kept: 12/16/2026 is dropped and the
    // timestamped row kept, its values left as text.
    write_bytes(trade_log,
        "trade_date,ticker\r\n2026-12-16,NVDA\r\n12/16/2026,AMD\r\n2026-12-16 10:05:00,TSLA\r\n2026-12-15,SPY\r\n");
    EXPECT_EQ(dumped(load_trade_log_for_date(dir.path(), DAY)),
        (std::vector<std::string> { R"({"ticker":"NVDA","trade_date":"2026-12-16"})",
            R"({"ticker":"TSLA","trade_date":"2026-12-16 10:05:00"})" }));
    // A log without a trade_date column gives nothing, and so does one whose only cell is an
    // incomplete UTF-8 sequence.
    write_bytes(trade_log, "ticker\r\nNVDA\r\n");
    EXPECT_TRUE(load_trade_log_for_date(dir.path(), DAY).empty());
    write_bytes(trade_log, "trade_date\r\n\xc3\r\n");
    EXPECT_TRUE(load_trade_log_for_date(dir.path(), DAY).empty());
}

TEST(RowHelpers, ValueTextOrJsonFloatAndFillIfUnset)
{
    Json const null_value = nullptr;
    Json const number = 2.5;
    // A missing pointer gives the fallback, a pointer to null gives "nan", and any other value its
    // dump text.
    EXPECT_EQ(value_text_or(nullptr, "long"), "long");
    EXPECT_EQ(value_text_or(&null_value, "long"), "nan");
    EXPECT_EQ(value_text_or(&number, "long"), "2.5");

    // NaN becomes the string "NaN" and an infinity null, while a finite value keeps its decimal
    // point.
    EXPECT_EQ(json_float(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_TRUE(json_float(-std::numeric_limits<double>::infinity()).is_null());
    EXPECT_EQ(json_float(3.0).dump(), "3.0");

    struct Case {
        std::optional<Json> existing;
        bool has_number;
        double x;
        std::optional<Json> expected;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // Absent, 0, false, null and "" count as unset and get json_float(x) when has_number, so inf
    // gives null; a null with no number gives null. 101.25 and "x" are kept, which nullopt
    // signals.
    std::vector<Case> const cases {
        { std::nullopt, true, 5.5, Json(5.5) },
        { Json(0), true, 5.5, Json(5.5) },
        { Json(false), true, 5.5, Json(5.5) },
        { Json(nullptr), false, 5.5, Json(nullptr) },
        { Json(""), true, inf, Json(nullptr) },
        { Json(101.25), true, 5.5, std::nullopt },
        { Json("x"), false, 5.5, std::nullopt },
    };
    for (auto const& c : cases) {
        // Traces the existing value's JSON text, or "absent".
        SCOPED_TRACE(c.existing ? c.existing->dump() : "absent");
        EXPECT_EQ(fill_if_unset(c.existing ? &*c.existing : nullptr, c.has_number, c.x), c.expected);
    }
}

}
}
