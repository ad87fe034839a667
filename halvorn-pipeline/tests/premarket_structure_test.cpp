/*
 * Pins the premarket structure analysis: per-ticker bias scores, the market read from index rows
 * and futures, sector grouping of scores, the three-way alignment map, and the tables that render
 * market and sector results. Each stage takes loosely typed Json and returns Json. The tests
 * compare the compact dump with exact text, which fixes key order, number formatting and the
 * fallbacks for missing or wrongly typed fields. Scores feed sectors, and scores, market and
 * sectors together feed alignment, the order the combined test calls them in.
 */
#include <halvorn/pipeline/premarket/analysis/alignment.h>
#include <halvorn/pipeline/premarket/analysis/bias_score.h>
#include <halvorn/pipeline/premarket/report/structure_tables.h>

#include "premarket_report_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// Worked case three: 106 is above PDH 105 and PDC 104.9, and PMH 106.5 is above PDH, giving +6.
// The 1.00% gap adds +1. 106 sits above the PM midpoint of 105.25 for +1, and 0.60% upside room
// adds +1, so the score is 9 and the bias BULLISH.
TEST(TickerBiasScore, Records)
{
    struct Case {
        char const* row;
        char const* score;
    };
    // Each level rule is worth 2, and each gap, range-half or distance rule is worth 1. The gap
    // rule fires at ±0.50% but not at ±0.49%, and near-downside fires for 0.3 as well as -0.3.
    // Bullish reasons are listed before bearish ones, each group in a fixed order. A null price or
    // a non-object row gives N/A with score 0. The string level "9" is ignored.
    std::vector<Case> const cases {
        { R"j({"pm_price": null, "pdh": 1, "pdl": 0.5, "pdc": 0.8})j",
            R"j({"reasons":[],"ticker_bias":"N/A","ticker_score":0})j" },
        { R"j([1])j", R"j({"reasons":[],"ticker_bias":"N/A","ticker_score":0})j" },
        { R"j({"pm_price": 106, "pdh": 105, "pdl": 100, "pdc": 104.9, "pmh": 106.5, "pml": 104, "gap_pct": 1.0, "up_dist_pct": 0.6})j",
            R"j({"reasons":[["+2","Price above PDH"],["+2","PMH above PDH"],["+2","Price above PDC"],["+1","Gap up +1.00%"],["+1","Upper half of PM range"],["+1","Room to upside (0.60%)"]],"ticker_bias":"BULLISH","ticker_score":9})j" },
        // The price at the prior close fires neither level rule but both distance rules.
        { R"j({"pm_price": 100, "pdc": 100, "up_dist_pct": 0.5, "dn_dist_pct": -0.3, "gap_pct": -0.5})j",
            R"j({"reasons":[["+1","Room to upside (0.50%)"],["-1","Gap down -0.50%"],["-1","Near downside level (-0.30%)"]],"ticker_bias":"NEUTRAL","ticker_score":-1})j" },
        // Midpoint counts as the upper half; a flat range fires neither half.
        { R"j({"pm_price": 10, "pmh": 11, "pml": 9, "gap_pct": 0.49})j",
            R"j({"reasons":[["+1","Upper half of PM range"]],"ticker_bias":"NEUTRAL","ticker_score":1})j" },
        { R"j({"pm_price": 10, "pmh": 10, "pml": 10, "gap_pct": -0.49, "pdc": "9"})j",
            R"j({"reasons":[],"ticker_bias":"NEUTRAL","ticker_score":0})j" },
        { R"j({"pm_price": 95, "pdh": 105, "pdl": 96, "pdc": 100, "pmh": 97, "pml": 94, "gap_pct": -5.0, "dn_dist_pct": 0.3})j",
            R"j({"reasons":[["-2","Price below PDL"],["-2","PML below PDL"],["-2","Price below PDC"],["-1","Gap down -5.00%"],["-1","Lower half of PM range"],["-1","Near downside level (0.30%)"]],"ticker_bias":"BEARISH","ticker_score":-9})j" },
        // Thresholds: 4 and -3 stay neutral, 5 and -4 do not.
        { R"j({"pm_price": 10, "pdh": 9, "pmh": 11})j",
            R"j({"reasons":[["+2","Price above PDH"],["+2","PMH above PDH"]],"ticker_bias":"NEUTRAL","ticker_score":4})j" },
        { R"j({"pm_price": 10, "pdh": 9, "pmh": 11, "gap_pct": 0.5})j",
            R"j({"reasons":[["+2","Price above PDH"],["+2","PMH above PDH"],["+1","Gap up +0.50%"]],"ticker_bias":"BULLISH","ticker_score":5})j" },
        { R"j({"pm_price": 10, "pdl": 11, "gap_pct": -1.27})j",
            R"j({"reasons":[["-2","Price below PDL"],["-1","Gap down -1.27%"]],"ticker_bias":"NEUTRAL","ticker_score":-3})j" },
        { R"j({"pm_price": 10, "pdl": 11, "pml": 9, "pmh": 9})j",
            R"j({"reasons":[["-2","Price below PDL"],["-2","PML below PDL"]],"ticker_bias":"BEARISH","ticker_score":-4})j" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(dump_json(score_ticker_bias(json(c.row))), c.score) << c.row;
}

// The second AMD row (price 10 over PDC 9, for +2) replaces the first row's N/A result. The row
// with no ticker lands under the empty key.
TEST(TickerBiasScore, LaterRowOfATickerWinsAndNoTickerIsTheEmptyKey)
{
    auto const rows = std::vector<Json> { json(R"j({"ticker": "AMD", "pm_price": null})j"),
        json(R"j({"ticker": "AMD", "pm_price": 10, "pdc": 9})j"), json(R"j({"pm_price": null})j") };
    EXPECT_EQ(dump_json(score_watchlist(rows)),
        R"j({"":{"reasons":[],"ticker_bias":"N/A","ticker_score":0},"AMD":{"reasons":[["+2","Price above PDC"]],"ticker_bias":"NEUTRAL","ticker_score":2}})j");
}

// A null bias leaves that index row out. Only QQQ carries vs_pdh, so a positive value can be set
// for it alone.
std::vector<Json> index_rows(char const* qqq, char const* spy, char const* iwm, double qqq_vs_pdh = 0.0)
{
    std::vector<Json> rows;
    if (qqq)
        rows.push_back({ { "ticker", "QQQ" }, { "bias", qqq }, { "vs_pdh", qqq_vs_pdh } });
    if (spy)
        rows.push_back({ { "ticker", "SPY" }, { "bias", spy } });
    if (iwm)
        rows.push_back({ { "ticker", "IWM" }, { "bias", iwm } });
    return rows;
}

TEST(MarketStructure, Records)
{
    struct Case {
        std::vector<Json> rows;
        char const* futures;
        char const* market;
    };
    // QQQ reports above PDH only when vs_pdh is positive, and above PDC otherwise. Missing QQQ or
    // SPY rows read as below PDC, while a missing IWM adds no signal. NQ at -0.30% is flat but
    // -0.50% is negative. ES at +0.20% adds nothing, while +0.21% and -0.25% do. A non-object ES
    // entry and an error key are ignored. A score of -1 is already BEARISH, while 1 and 3 stay
    // NEUTRAL.
    std::vector<Case> const cases {
        { index_rows("BULLISH", "BULLISH", "BULLISH", 0.01),
            R"j({"futures": {"NQ": {"change_pct": 0.31}, "ES": {"change_pct": 0.21}}})j",
            R"j({"market_bias":"BULLISH","market_score":6,"signals":["QQQ above PDH","SPY holding above PDC","NQ futures +0.31% (growth positive)","ES futures +0.21%","IWM (small-caps) confirming broad strength"]})j" },
        { index_rows("BULLISH", "NEUTRAL", "BEARISH"),
            R"j({"futures": {"NQ": {"change_pct": -0.3}, "ES": {"change_pct": 0.2}}})j",
            R"j({"market_bias":"NEUTRAL","market_score":3,"signals":["QQQ above PDC","SPY neutral","NQ futures flat (-0.30%)","IWM (small-caps) lagging — divergence risk"]})j" },
        { index_rows("NEUTRAL", "NEUTRAL", "NEUTRAL"), R"j({"futures": {}, "error": "module failed"})j",
            R"j({"market_bias":"NEUTRAL","market_score":1,"signals":["QQQ neutral — inside prior range","SPY neutral"]})j" },
        { index_rows("BEARISH", "BULLISH", nullptr), R"j({"futures": {"ES": {"change_pct": -0.25}}})j",
            R"j({"market_bias":"BEARISH","market_score":-1,"signals":["QQQ below PDC — bearish","SPY holding above PDC","ES futures -0.25%"]})j" },
        { {}, R"j({"futures": {"NQ": {"change_pct": -0.5}, "ES": "none"}})j",
            R"j({"market_bias":"BEARISH","market_score":-3,"signals":["QQQ below PDC — bearish","SPY below PDC — soft","NQ futures -0.50% (growth negative)"]})j" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(dump_json(build_market_structure(c.rows, json(c.futures))), c.market) << c.futures;
}

TEST(SectorStructureAndAlignment, Records)
{
    std::vector<Json> rows;
    for (char const* ticker : { "NVDA", "AMD", "SOXX", "TSLA", "SPY", "IWM", "XYZ" })
        rows.push_back({ { "ticker", ticker } });
    // The numeric ticker 5 counts as the empty ticker, which lands in Other with no score.
    rows.push_back(json(R"j({"ticker": 5})j"));
    // SOXX and XYZ lack ticker_bias. SPY's score is the floating 2.0, which the expected output
    // counts as 0.
    auto const scores = json(R"j({"NVDA": {"ticker_score": 5, "ticker_bias": "BULLISH"},
        "AMD": {"ticker_score": 2, "ticker_bias": "NEUTRAL"}, "SOXX": {"ticker_score": 2},
        "TSLA": {"ticker_score": -2, "ticker_bias": "NEUTRAL"}, "SPY": {"ticker_score": 2.0, "ticker_bias": "N/A"},
        "IWM": {"ticker_score": -3, "ticker_bias": "BEARISH"}, "XYZ": {"ticker_score": -1}})j");
    // Averages include zero scores: Other is (-1 + 0) / 2 = -0.5, and Semiconductors is (5 + 2 +
    // 2) / 3 = 3.0, which is LEADING. Every ticker, including the empty one, gets its sector and
    // that sector's bias.
    auto const sectors = build_sector_structure(rows, scores);
    EXPECT_EQ(dump_json(sectors),
        R"j({"sector_bias":{"Broad Market":{"avg_score":0.0,"bias":"NEUTRAL","tickers":[["SPY",0]]},"EV/Discretionary":{"avg_score":-2.0,"bias":"LAGGING","tickers":[["TSLA",-2]]},"Other":{"avg_score":-0.5,"bias":"NEUTRAL","tickers":[["XYZ",-1],["",0]]},"Semiconductors":{"avg_score":3.0,"bias":"LEADING","tickers":[["NVDA",5],["AMD",2],["SOXX",2]]},"Small Cap":{"avg_score":-3.0,"bias":"LAGGING","tickers":[["IWM",-3]]}},"ticker_sector_bias":{"":{"sector":"Other","sector_bias":"NEUTRAL"},"AMD":{"sector":"Semiconductors","sector_bias":"LEADING"},"IWM":{"sector":"Small Cap","sector_bias":"LAGGING"},"NVDA":{"sector":"Semiconductors","sector_bias":"LEADING"},"SOXX":{"sector":"Semiconductors","sector_bias":"LEADING"},"SPY":{"sector":"Broad Market","sector_bias":"NEUTRAL"},"TSLA":{"sector":"EV/Discretionary","sector_bias":"LAGGING"},"XYZ":{"sector":"Other","sector_bias":"NEUTRAL"}}})j");

    auto const market = json(R"j({"market_bias": "BULLISH"})j");
    // NVDA's BULLISH, LEADING and BULLISH make 3/3. SOXX's missing bias reads as NEUTRAL and
    // scores 0, so it gets 2/3. SPY's N/A bias and NEUTRAL sector both score 0, leaving 1/3. There
    // is one entry per distinct ticker, the empty one included, for eight in all.
    auto const alignments = build_alignment_map(rows, scores, market, sectors);
    EXPECT_EQ(dump_json(alignments["NVDA"]),
        R"j({"alignment":3,"alignment_str":"3/3","market_align":1,"market_bias":"BULLISH","sector_align":1,"sector_bias":"LEADING","sector_name":"Semiconductors","ticker":"NVDA","ticker_align":1,"ticker_bias":"BULLISH"})j");
    EXPECT_EQ(dump_json(alignments["SOXX"]),
        R"j({"alignment":2,"alignment_str":"2/3","market_align":1,"market_bias":"BULLISH","sector_align":1,"sector_bias":"LEADING","sector_name":"Semiconductors","ticker":"SOXX","ticker_align":0,"ticker_bias":"NEUTRAL"})j");
    EXPECT_EQ(dump_json(alignments["SPY"]),
        R"j({"alignment":1,"alignment_str":"1/3","market_align":1,"market_bias":"BULLISH","sector_align":0,"sector_bias":"NEUTRAL","sector_name":"Broad Market","ticker":"SPY","ticker_align":0,"ticker_bias":"N/A"})j");
    EXPECT_EQ(alignments.size(), 8u);

    // With no scores, a non-object market and null sectors, every bias falls back to NEUTRAL. The
    // sector name becomes Unknown rather than Other.
    auto const bare = build_alignment_map(rows, Json::object(), Json::array(), Json());
    EXPECT_EQ(dump_json(bare[""]),
        R"j({"alignment":0,"alignment_str":"0/3","market_align":0,"market_bias":"NEUTRAL","sector_align":0,"sector_bias":"NEUTRAL","sector_name":"Unknown","ticker":"","ticker_align":0,"ticker_bias":"NEUTRAL"})j");
}

TEST(SectorStructure, GroupMeansAgainstTheThresholds)
{
    struct Case {
        std::vector<int> scores;
        char const* group;
    };
    // Means are rounded to one decimal, so 8 / 3 prints as 2.7. A mean of 3.0 is LEADING while 2.7
    // is not, and -2.0 is LAGGING while -1.5 is not.
    std::vector<Case> const cases {
        { { 3, 3, 3 },
            R"j({"avg_score":3.0,"bias":"LEADING","tickers":[["NVDA",3],["AMD",3],["SOXX",3]]})j" },
        { { 2, 3, 3 },
            R"j({"avg_score":2.7,"bias":"NEUTRAL","tickers":[["NVDA",2],["AMD",3],["SOXX",3]]})j" },
        { { -2, -2 }, R"j({"avg_score":-2.0,"bias":"LAGGING","tickers":[["NVDA",-2],["AMD",-2]]})j" },
        { { -1, -2 }, R"j({"avg_score":-1.5,"bias":"NEUTRAL","tickers":[["NVDA",-1],["AMD",-2]]})j" },
    };
    char const* const tickers[] { "NVDA", "AMD", "SOXX" };
    for (auto const& c : cases) {
        std::vector<Json> rows;
        Json scores = Json::object();
        // Only as many tickers as the case has scores get a row, so a case holds at most three
        // scores.
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            rows.push_back({ { "ticker", tickers[i] } });
            scores[tickers[i]] = { { "ticker_score", c.scores[i] } };
        }
        EXPECT_EQ(dump_json(build_sector_structure(rows, scores)["sector_bias"]["Semiconductors"]), c.group);
    }
}

std::vector<std::string> tables_of(Json const& market, Json const& sectors)
{
    std::vector<std::string> lines;
    append_structure_tables(lines, market, sectors);
    return lines;
}

// The block rule is 95 '=' characters; the table rule is two spaces then 70 '-'.
std::string const BLOCK_RULE(95, '=');
std::string const TABLE_RULE = "  " + std::string(70, '-');

TEST(StructureTables, MarketBlockAndSectorTable)
{
    auto const market
        = json(R"j({"market_bias": "BULLISH", "market_score": 5, "signals": ["QQQ above PDH", 7, null]})j");
    // Signals that are not strings still print, 7 as 7 and null as None. QQQ's floating 2.0 and
    // AGQ's missing score both show +0. Other has no bias or avg_score, and Unlisted has no
    // tickers entry.
    auto const sectors = json(R"j({"sector_bias": {
        "Semiconductors": {"bias": "LEADING", "avg_score": 3.3, "tickers": [["SOXX", 2], ["NVDA", 5], ["AMD", 3]]},
        "Tech": {"bias": "NEUTRAL", "avg_score": -0.5, "tickers": [["AMD", 2], ["SOXX", 2], ["NVDA", 5], ["QQQ", 2.0]]},
        "Other": {"tickers": []},
        "Commodities": {"bias": "A VERY LONG BIAS", "avg_score": 0, "tickers": [["AGQ"]]},
        "Unlisted": {"bias": "LEADING"}}})j");
    // Tickers are ordered by score, highest first, with ties in input order (AMD before SOXX at
    // +2). Rows come as LEADING, then NEUTRAL, then sectors with other or no bias, and Unlisted
    // gets no row. A longer bias is not cut and pushes the score right.
    expect_lines(tables_of(market, sectors),
        {
            "",
            BLOCK_RULE,
            "  MARKET STRUCTURE  —  Market → Sector → Ticker",
            "  Structural bias from deterministic rules. Context only.",
            BLOCK_RULE,
            "",
            "  Market Bias:  BULLISH  (score +5)",
            "",
            "    QQQ above PDH",
            "    7",
            "    None",
            "",
            "  SECTOR STRUCTURE",
            TABLE_RULE,
            "  Sector                  Bias        Avg Score  Tickers",
            TABLE_RULE,
            "  Semiconductors          LEADING          +3.3  NVDA(+5)  AMD(+3)  SOXX(+2)",
            "  Tech                    NEUTRAL          -0.5  NVDA(+5)  AMD(+2)  SOXX(+2)  QQQ(+0)",
            "  Commodities             A VERY LONG BIAS       +0.0  AGQ(+0)",
            "  Other                                    +0.0  ",
            TABLE_RULE,
            "",
        });
}

TEST(StructureTables, MarketLineFallbacks)
{
    struct Case {
        char const* market;
        char const* line;
    };
    // Mixed-case Bullish is not recognized and shows NEUTRAL, and its floating 4.0 score shows +0.
    // An integer score keeps its sign. A missing bias or a non-object market falls back to NEUTRAL
    // and +0.
    std::vector<Case> const cases {
        { R"j({"market_bias": "Bullish", "market_score": 4.0})j", "  Market Bias:  NEUTRAL  (score +0)" },
        { R"j({"market_bias": "BEARISH", "market_score": -1})j", "  Market Bias:  BEARISH  (score -1)" },
        { R"j({"market_score": 0})j", "  Market Bias:  NEUTRAL  (score +0)" },
        { R"j([])j", "  Market Bias:  NEUTRAL  (score +0)" },
    };
    for (auto const& c : cases) {
        auto const lines = tables_of(json(c.market), Json::object());
        // Index 6 is the market line, after the opening blank, the framed title block and the
        // blank that follows it.
        EXPECT_EQ(lines.at(6), c.line);
        // No signals: two empty lines before the table title; an empty table keeps its frame.
        expect_lines({ lines.begin() + 7, lines.end() },
            { "", "", "  SECTOR STRUCTURE", TABLE_RULE,
                "  Sector                  Bias        Avg Score  Tickers", TABLE_RULE, TABLE_RULE, "" });
    }
}

}
}
