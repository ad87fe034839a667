/*
 * Checks the fixed sector tables: the wind that a regime gives each fund, the candidate score
 * built from a row, fund names, ticker groups and the bias of an index row. Every lookup matches
 * text exactly and case-sensitively. A miss falls back to a neutral answer: Neutral wind, an empty
 * name, "Other" or "N/A".
 */
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>

#include <gtest/gtest.h>

namespace halvorn {
namespace {

// A wind is a pair of labels; head is tail with the two labels swapped, and calm is what any
// symbol and regime outside the table yields.
constexpr RegimeWind tail { "Tailwind", "Headwind" };
constexpr RegimeWind head { "Headwind", "Tailwind" };
constexpr RegimeWind calm { "Neutral", "Neutral" };

TEST(SectorRegimeWind, TableMatchesSymbolAndLabelExactly)
{
    struct Case {
        const char* symbol;
        const char* regime;
        RegimeWind wind;
    };
    const Case cases[] = {
        { "XLK", "Broad Risk-Off", head },
        { "SOXX", "Broad Risk-Off", head },
        { "XLRE", "Broad Risk-Off", tail },
        { "XLF", "Broad Risk-Off", calm },
        { "XLP", "Defensive Rotation", tail },
        { "SMH", "Defensive Rotation", head },
        { "XLK", "Narrow Tech Leadership", calm },
        { "SOXX", "Narrow Tech/Semi Leadership", tail },
        { "SMH", "Broad Risk-On", tail },
        { "XLE", "Broad Risk-On", tail },
        { "XLP", "Broad Risk-On", calm },
        { "XLB", "Cyclical Rotation", tail },
        { "XLK", "Cyclical Rotation", calm },
        { "XLK", "Mixed / Choppy", calm },
        { "XLP", "Unknown", calm },
        { "XLP", "Neutral", calm },
        { "xlp", "Broad Risk-Off", calm }, // case counts
        { "XLP ", "Broad Risk-Off", calm },
        { "XLP", "broad risk-off", calm },
        { "", "Broad Risk-Off", calm },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sector_regime_wind(c.symbol, c.regime), c.wind) << c.symbol << " / " << c.regime;
}

// Worked sum for the first case: BULLISH +30, gap 0.8 above 0.3 +15, positive vs_pdh and vs_pdc
// +15, PMH 41.2 over PDH 41.0 +8, and XLF's tailwind under Cyclical Rotation +15, giving 83. For
// the second, BEARISH adds nothing, the -1.2 gap gives -20 and XLK's headwind -15, giving -35.
// NEUTRAL adds 10, and only JSON numbers and text count.
TEST(SectorCandidateScore, SumsBiasGapLevelsAndLongWind)
{
    struct Case {
        const char* row;
        const char* regime;
        double score;
    };
    const Case cases[] = {
        { R"({"ticker": "XLF", "bias": "BULLISH", "gap_pct": 0.8, "vs_pdh": 0.2, "vs_pdc": 0.8, "pmh": 41.2, "pdh": 41.0})", "Cyclical Rotation", 83 },
        { R"({"ticker": "XLK", "bias": "BEARISH", "gap_pct": -1.2, "vs_pdh": -2.0, "vs_pdc": -1.2, "pmh": 200, "pdh": 210})", "Broad Risk-Off", -35 },
        { R"({"ticker": "XLK", "bias": "NEUTRAL"})", "Unknown", 10 },
        { R"({"ticker": "XLK", "bias": "bullish"})", "Unknown", 0 }, // case-sensitive bias
        { R"({"ticker": "XLK", "bias": ["BULLISH"]})", "Unknown", 0 },
        { R"({"gap_pct": 0.3})", "Unknown", 0 },   // both bounds belong to the middle
        { R"({"gap_pct": -0.3})", "Unknown", 0 },
        { R"({"gap_pct": 0.31})", "Unknown", 15 },
        { R"({"gap_pct": -0.31})", "Unknown", -20 },
        { R"({"gap_pct": "-2"})", "Unknown", 0 }, // a numeral as text is no number
        { R"({"gap_pct": null})", "Unknown", 0 },
        { R"({"vs_pdh": 0, "vs_pdc": 0})", "Unknown", 0 },
        { R"({"vs_pdh": 1, "vs_pdc": 2})", "Unknown", 15 },
        { R"({"vs_pdh": true, "vs_pdc": "2"})", "Unknown", 0 },
        { R"({"pmh": 5, "pdh": 0})", "Unknown", 0 },   // a zero prior high never earns the +8
        { R"({"pmh": 5})", "Unknown", 0 },
        { R"({"pmh": 0, "pdh": -1})", "Unknown", 0 },
        { R"({"pmh": 5, "pdh": 4})", "Unknown", 8 },
        { R"({"pmh": 5, "pdh": 5})", "Unknown", 0 },
        { R"({"ticker": "XLP"})", "Broad Risk-Off", 15 },
        { R"({"ticker": "XLK"})", "Broad Risk-Off", -15 },
        { R"({"ticker": "XLK"})", "Unknown", 0 },
        { R"({"ticker": 5, "bias": "BULLISH"})", "Broad Risk-Off", 30 }, // a non-text ticker has no wind
        { R"(["XLP", "BULLISH"])", "Broad Risk-Off", 0 },                 // not an object
        { R"(null)", "Broad Risk-Off", 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sector_candidate_score(Json::parse(c.row), c.regime), c.score) << c.row << " / " << c.regime;
}

}
}

namespace halvorn {
namespace {

// SECTOR_ETFS holds 12 funds in a fixed order. SOXX has a wind entry above but no fund name here,
// and XLK belongs to none of the 14 ticker groups, so it reads as Other.
TEST(SectorTables, FundNamesGroupsAndTheirOrder)
{
    ASSERT_EQ(std::size(SECTOR_ETFS), 12u);
    EXPECT_EQ(SECTOR_ETFS[0].symbol, "XLK");
    EXPECT_EQ(SECTOR_ETFS[10].symbol, "XLRE");
    EXPECT_EQ(SECTOR_ETFS[11].symbol, "SMH");
    EXPECT_EQ(sector_etf_name("XLRE"), "Real Estate / Defensive");
    EXPECT_EQ(sector_etf_name("XLP"), "Consumer Staples / Defensive");
    EXPECT_EQ(sector_etf_name("SMH"), "Semiconductors");
    EXPECT_EQ(sector_etf_name("SOXX"), "");
    EXPECT_EQ(sector_etf_name("QQQ"), "");
    EXPECT_EQ(sector_etf_name("xlk"), "");
    EXPECT_EQ(sector_etf_name("XL"), "");

    ASSERT_EQ(std::size(TICKER_GROUPS), 14u);
    EXPECT_EQ(ticker_group("AMD"), "Semiconductors");
    EXPECT_EQ(ticker_group("QQQ"), "Tech");
    EXPECT_EQ(ticker_group("SPY"), "Broad Market");
    EXPECT_EQ(ticker_group("IWM"), "Small Cap");
    EXPECT_EQ(ticker_group("TSLA"), "EV/Discretionary");
    EXPECT_EQ(ticker_group("AGQ"), "Commodities");
    EXPECT_EQ(ticker_group("XLK"), "Other");
    EXPECT_EQ(ticker_group("TSLA "), "Other");
    EXPECT_EQ(ticker_group(""), "Other");
}

// Only the first row whose ticker matches exactly is consulted. A null bias there gives N/A even
// though a later QQQ row is BULLISH, and an empty bias comes back empty. Non-object rows and "QQQ
// " are passed over.
TEST(SectorTables, IndexBiasOfTheFirstMatchingRow)
{
    // Turns JSON array text into the vector of rows that index_bias takes.
    auto rows = [](const char* text) { return parse_json(text)->get<std::vector<Json>>(); };
    auto const two = rows(R"([{"ticker": "SPY", "bias": "BEARISH"}, {"ticker": "QQQ", "bias": "BULLISH"}])");
    EXPECT_EQ(index_bias(two, "QQQ"), "BULLISH");
    EXPECT_EQ(index_bias(two, "SPY"), "BEARISH");
    EXPECT_EQ(index_bias(two, "IWM"), "N/A");
    EXPECT_EQ(index_bias(rows(R"([5, {"ticker": "QQQ", "bias": null}, {"ticker": "QQQ", "bias": "BULLISH"}])"), "QQQ"), "N/A");
    EXPECT_EQ(index_bias(rows(R"([{"ticker": "QQQ ", "bias": "X"}, {"ticker": "QQQ", "bias": ""}])"), "QQQ"), "");
}

}
}
