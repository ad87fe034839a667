/*
 * Checks write_premarket_csv, which joins each premarket record with that ticker's entries in the
 * alignment, score and thesis records, the run's audit and the composite risk record. Each record
 * becomes one 77-cell row, and the rows go under HEADER_LINE into premarket_prep_<stamp>.csv in
 * the given folder. premarket_csv_line builds a single row, and csv_cell_text renders one cell.
 * cached_prior_levels reads an earlier day's file back for one ticker, and date_stamp removes
 * dashes from a date text. joined, cells and blanks build the expected lines so whole files
 * compare byte for byte.
 */
#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>

#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using namespace date::literals;

// parse_json is dereferenced without a check, so every text passed in must be valid JSON.
Json parsed_csv_row(const char* text)
{
    return *parse_json(text);
}

std::string csv_file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Joins cells with commas and ends with \r\n without quoting anything, so expected cells carry
// their own quotes.
std::string joined(std::vector<std::string> const& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? "," : "") + cells[i];
    return line + "\r\n";
}

std::vector<std::string> blanks(std::size_t n)
{
    return std::vector<std::string>(n, "");
}

// Flattens strings and vectors of strings into one list in argument order, so blanks(n) can splice
// in runs of empty cells.
template<class... Parts>
std::vector<std::string> cells(Parts const&... parts)
{
    std::vector<std::string> out;
    auto add = [&](auto const& part) {
        if constexpr (std::is_same_v<std::decay_t<decltype(part)>, std::vector<std::string>>)
            out.insert(out.end(), part.begin(), part.end());
        else
            out.emplace_back(part);
    };
    (add(parts), ...);
    return out;
}

std::string const HEADER_LINE = "Date,Ticker,PDH,PDL,PDC,PM Price,PMH,PML,Overnight H,Overnight L,Gap %,vs PDC %,"
    "vs PDH %,vs PDL %,Up Level,Up Label,Up Dist %,Dn Level,Dn Label,Dn Dist %,PM Swing H,PM Swing L,Bias,Notes,"
    "Liq Notes,Level Map,Ticker Score,Ticker Structure Bias,Sector,Sector Bias,Alignment,Alignment Int,"
    "Market Align,Sector Align,Ticker Align,Thesis Type,Long Valid If,Long Fails If,Short Flip If,Short Valid If,"
    "Key Bullish Level,Key Bearish Level,Upside Target 1,Upside Target 2,Downside Target 1,Downside Target 2,"
    "Long Invalidation,Short Invalidation,Fade Risk,Fakeout Risk,Scenario Note,Price Source,Price Status,"
    "Prior-Day Levels Status,Premarket Levels Status,Macro Source,Macro Status,Futures Status,VIX Status,"
    "Breadth Status,Earnings Status,Report Confidence,Data Warnings,Gap Bucket,Gap Exhaustion Penalty,"
    "Watch Status,Extension vs PDH %,Extension Warning,Premarket Fade Flag,ORH Fakeout Flag,Final Setup Label,"
    "Prior Level Source,Prior Level Status,Composite Risk Score,Composite Risk Level,Composite Risk Status,"
    "Composite Unavailable\r\n";

std::string const MARK = "\xEF\xBB\xBF";

struct Fixture {
    // The first row mixes readable values with a null pdc, numbers at extreme scales and an extra
    // _all_levels key. The second row has a numeric ticker, no date, and text where a number is
    // expected.
    std::vector<Json> rows { parsed_csv_row(R"j({"date": "2026-03-09", "ticker": "NVDA", "pdh": 412, "pdl": 405.5,
        "pdc": null, "pm_price": 443.2, "pmh": 444.0, "pml": 430.25, "overnight_h": 1e16, "overnight_l": 0.0000015,
        "gap_pct": 7.5, "vs_pdc": 7.5, "vs_pdh": 8.2, "vs_pdl": 9.3, "up_level": 450, "up_label": "$450(50-lvl)",
        "up_dist_pct": 1.53, "dn_level": 430.25, "dn_label": "PML", "dn_dist_pct": -2.92, "pm_swing_h": null,
        "bias": "BULLISH", "notes": "Gap up", "liq_notes": "PDH, PMH confluence", "level_map": "$450 | PRICE",
        "prior_level_source": "daily", "prior_level_status": "OK", "fetch_ok": true, "_all_levels": [1]})j"),
        parsed_csv_row(R"j({"ticker": 123, "bias": null, "pdh": "412", "notes": true, "gap_pct": -0.2})j") };
    Json alignments = parsed_csv_row(R"j({"NVDA": {"sector_bias": "BULLISH", "alignment_str": "3/3", "alignment": 3,
        "market_align": 1, "sector_align": -1, "ticker_align": 7.0}, "": {"alignment_str": "not for a number"}})j");
    Json scores = parsed_csv_row(R"j({"NVDA": {"ticker_score": 7, "ticker_bias": "BULLISH"}})j");
    Json theses = parsed_csv_row(R"j({"NVDA": {"thesis_type": "Bullish", "long_valid_if": "Holds, then \"breaks\""}})j");
    Json audit = parsed_csv_row(R"j({"data_price_source": "yfinance", "report_confidence": "HIGH", "data_warnings": "A | B"})j");
    Json composite = parsed_csv_row(R"j({"composite": null, "unavailable": []})j");
};

TEST(PremarketCsv, WholeFileByteForByte)
{
    testkit::TempDir dir;
    Fixture f;
    auto path = write_premarket_csv(dir.path() / "out", f.rows, 2026_y / 3 / 9, f.alignments, f.scores, f.theses,
        f.audit, f.composite);
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(*path, dir.path() / "out" / "premarket_prep_20260309.csv");

    // Derived cells: a 7.5 gap falls in the exhaustion bucket with a penalty of -4 and AVOID
    // CHASE, while -0.2 gives none, 0 and WATCH ONLY. 1e16 and 0.0000015 print without an exponent
    // and 412 as 412.0, while the float 7.0 for ticker_align leaves its cell empty. NVDA's sector
    // is Semiconductors, and the unknown ticker gets Other. A null composite gives the UNAVAILABLE
    // cells, and an empty unavailable list gives none.
    std::string const first = joined(cells("2026-03-09", "NVDA", "412.0", "405.5", "", "443.2", "444.0", "430.25",
        "10000000000000000", "0.0000015", "7.5", "7.5", "8.2", "9.3", "450.0", "$450(50-lvl)", "1.53", "430.25",
        "PML", "-2.92", "", "", "BULLISH", "Gap up", "\"PDH, PMH confluence\"", "$450 | PRICE", "7", "BULLISH",
        "Semiconductors", "BULLISH", "3/3", "3", "1", "-1", "", "Bullish", "\"Holds, then \"\"breaks\"\"\"",
        blanks(14), "yfinance", blanks(9), "HIGH", "A | B", "exhaustion", "-4", "AVOID CHASE", "8.2", "True", "True",
        "False", "AVOID CHASE", "daily", "OK", "UNAVAILABLE", "RISK UNAVAILABLE — NOT COMPUTED", "UNAVAILABLE",
        "none"));
    // A ticker that is no text looks up the empty key.
    std::string const second = joined(cells("", "123", blanks(8), "-0.2", blanks(11), "", "True", "", "", "", "",
        "Other", "", "not for a number", blanks(4), blanks(16), "yfinance", blanks(9), "HIGH", "A | B", "none", "0", "WATCH ONLY", "", "False",
        "False", "False", "WATCH ONLY", "", "", "UNAVAILABLE", "RISK UNAVAILABLE — NOT COMPUTED", "UNAVAILABLE",
        "none"));
    EXPECT_EQ(csv_file_text(*path), MARK + HEADER_LINE + first + second);
    // One header name for each of the 77 cells in a row.
    EXPECT_EQ(PREMARKET_CSV_HEADER.size(), 77u);
}

TEST(PremarketCsv, EmptyListAndTheWritersErrorUnchanged)
{
    testkit::TempDir dir;
    Fixture f;
    auto path = write_premarket_csv(dir.path(), {}, 2026_y / 12 / 1, f.alignments, f.scores, f.theses, f.audit,
        f.composite);
    // Even with no rows the file is written, holding the header alone.
    ASSERT_TRUE(path);
    EXPECT_EQ(csv_file_text(*path), MARK + HEADER_LINE);

    // A file where the folder should be: the writer's own error comes back.
    std::ofstream(dir.path() / "blocked") << "x";
    auto const failed = write_premarket_csv(dir.path() / "blocked", f.rows, 2026_y / 3 / 9, f.alignments, f.scores,
        f.theses, f.audit, f.composite);
    ASSERT_FALSE(failed);
    // write_csv on the same blocked path gives the reference error, which write_premarket_csv must
    // hand back with its kind and text unchanged.
    auto const direct = write_csv(dir.path() / "blocked" / "premarket_prep_20260309.csv", { "a" }, {});
    ASSERT_FALSE(direct);
    EXPECT_EQ(failed.error().kind, direct.error().kind);
    EXPECT_EQ(failed.error().text, direct.error().text);
    EXPECT_FALSE(failed.error().text.empty());
}

TEST(PremarketCsv, CompositeCellsAndRecordsThatAreNoObjects)
{
    struct Case {
        const char* composite;
        const char* cells;
    };
    // The last four cells are score, level, status and unavailable. An integer score prints 3.0,
    // while the text "3" counts as no score. An empty level stays empty, but a null level or a
    // non-text status falls back to the unavailable texts. The list joins with ';', with null as
    // None: [""] joins to empty and becomes none, while ["", ""] keeps its separator.
    const Case cases[] = {
        { R"j({"composite": 3, "level": "", "status": "OK", "unavailable": ["VIX", 5, null]})j", "3.0||OK|VIX;5;None" },
        { R"j({"composite": 3.5, "level": "ELEVATED", "status": 1, "unavailable": ["A", "B"]})j",
            "3.5|ELEVATED|UNAVAILABLE|A;B" },
        { R"j({"composite": "3", "level": null, "unavailable": [""]})j",
            "UNAVAILABLE|RISK UNAVAILABLE — NOT COMPUTED|UNAVAILABLE|none" },
        { R"j({"unavailable": ["", ""]})j", "UNAVAILABLE|RISK UNAVAILABLE — NOT COMPUTED|UNAVAILABLE|;" },
        { "[]", "UNAVAILABLE|RISK UNAVAILABLE — NOT COMPUTED|UNAVAILABLE|none" },
    };
    Fixture f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.composite);
        CsvRow const line = premarket_csv_line(f.rows[0], f.alignments, f.scores, f.theses, f.audit, parsed_csv_row(c.composite));
        ASSERT_EQ(line.size(), 77u);
        std::string text;
        for (std::size_t i = 73; i < 77; ++i)
            text += (i > 73 ? "|" : "") + csv_cell_text(line[i]);
        EXPECT_EQ(text, c.cells);
    }

    // Keyed records and the audit that are no objects give empty cells; the row's own stay.
    CsvRow const bare = premarket_csv_line(f.rows[0], parsed_csv_row("[]"), parsed_csv_row("5"), parsed_csv_row("null"), parsed_csv_row("\"x\""),
        parsed_csv_row("{}"));
    // Columns 26 to 62 come from the keyed records and the audit, so they are empty when those are
    // not objects. Column 28, the sector, comes from the ticker itself and stays, as does the
    // row's own pdh in column 2.
    for (std::size_t i = 26; i < 63; ++i) {
        if (i != 28) {
            EXPECT_EQ(csv_cell_text(bare[i]), "") << PREMARKET_CSV_HEADER[i];
        }
    }
    EXPECT_EQ(csv_cell_text(bare[28]), "Semiconductors");
    EXPECT_EQ(csv_cell_text(bare[2]), "412.0");
}

TEST(PremarketCsv, TheNextDayTakesThisDaysLevelsFromTheFile)
{
    testkit::TempDir dir;
    Fixture f;
    std::vector<Json> rows { parsed_csv_row(R"j({"date": "2026-03-09", "ticker": "AMD", "pdh": 115.456, "pdl": 110,
        "pdc": 112.5, "prior_level_source": "daily", "prior_level_status": "OK"})j") };
    ASSERT_TRUE(write_premarket_csv(dir.path(), rows, 2026_y / 3 / 9, f.alignments, f.scores, f.theses, f.audit,
        f.composite));
    // Asking for the next day finds this day's file, and 115.456 comes back rounded to two places
    // as 115.46. A ticker absent from the file gives no value.
    auto const cached = cached_prior_levels(dir.path(), "AMD", 2026_y / 3 / 10);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->cache_date, 2026_y / 3 / 9);
    EXPECT_DOUBLE_EQ(cached->prices.pdh, 115.46);
    EXPECT_DOUBLE_EQ(cached->prices.pdl, 110.0);
    EXPECT_DOUBLE_EQ(cached->prices.pdc, 112.5);
    EXPECT_FALSE(cached_prior_levels(dir.path(), "NVDA", 2026_y / 3 / 10));
}

TEST(PremarketCsv, DateStampDropsEveryDash)
{
    Json const record = parsed_csv_row(R"j({"date": "2026-03-09", "trade_date": 20260309, "odd": "1-2-3-4"})j");
    // Only a text value counts, and all its dashes are removed, so 1-2-3-4 gives 1234. A number, a
    // missing key or a record that is not an object gives an empty stamp.
    EXPECT_EQ(date_stamp(record, "date"), "20260309");
    EXPECT_EQ(date_stamp(record, "trade_date"), "");
    EXPECT_EQ(date_stamp(record, "missing"), "");
    EXPECT_EQ(date_stamp(record, "odd"), "1234");
    EXPECT_EQ(date_stamp(parsed_csv_row(R"j(["2026-03-09"])j"), "date"), "");
}

}
}
