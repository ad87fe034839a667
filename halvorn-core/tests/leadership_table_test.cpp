/*
 * Tests leadership_rows, which scores each (ticker, optional bars) entry against one QQQ series
 * and a level map keyed by ticker, adds pm_bias and pm_rank, and orders the rows with
 * compare_leadership_rows. The comparator and the insertion and stable sorts built on it are
 * tested too. Rows come from hour-long drifting series against a flat QQQ. The expected order
 * comes either from insertion_sort_reference, a plain insertion sort, or from exact JSON and score
 * lists.
 */
#include <halvorn/core/leadership/table.h>

#include <halvorn/core/json.h>

#include "leadership_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace leadership_fixture;

// An hour of one-minute bars from 09:30 drifting by `step` a bar.
std::vector<Bar> drifting(double step)
{
    std::vector<Ohlc> prices;
    double close = 100.0;
    for (int i = 0; i < 60; ++i) {
        double open = close;
        close += step;
        // Each bar opens at the previous close, moves by step and has a 0.02 wick; sixty bars
        // cover 09:30 to 10:29.
        prices.push_back(ohlc(open, std::max(open, close) + 0.02, std::min(open, close) - 0.02, close));
    }
    return minute_bars(9, 30, prices);
}

std::vector<Bar> flat_qqq()
{
    return minute_bars(9, 30, std::vector<Ohlc>(60, ohlc(500, 500, 500, 500)));
}

std::vector<std::string> tickers_of(const std::vector<LeadershipRow>& rows)
{
    std::vector<std::string> out;
    for (const LeadershipRow& row : rows)
        out.push_back(row["ticker"].get<std::string>() + ":" + std::to_string(row["leadership_score"].get<std::int64_t>()));
    return out;
}

// The reference order: each row moves ahead only of rows it orders strictly before.
void insertion_sort_reference(std::vector<LeadershipRow>& rows)
{
    // A row is swapped only while the comparator puts it strictly before its neighbour, so equal
    // rows never pass each other and their input order is kept.
    for (std::size_t i = 1; i < rows.size(); ++i)
        for (std::size_t j = i; j > 0 && compare_leadership_rows(rows[j], rows[j - 1]); --j)
            std::swap(rows[j], rows[j - 1]);
}

TEST(LeadershipRows, HighestScoreFirstTiesInInputOrderRowsWithoutBarsLast)
{
    const std::vector<TickerBars> tickers {
        { "NONE", std::nullopt },
        { "WEAK", drifting(-0.2) },
        { "EMPTY", std::vector<Bar> {} },
        { "UP1", drifting(0.1) },
        { "PRE", minute_bars(8, 0, { c(100), c(101) }) },
        { "UP2", drifting(0.1) },
        { "UP1", drifting(0.1) },
    };
    auto rows = leadership_rows(tickers, flat_qqq(), {});
    // Both UP1 entries are kept. The 79-point rows keep their input order. WEAK has data at 0, so
    // it still precedes the rows without data, which also keep input order.
    EXPECT_EQ(tickers_of(rows),
        (std::vector<std::string> { "UP1:79", "UP2:79", "UP1:79", "WEAK:0", "NONE:0", "EMPTY:0", "PRE:0" }));
    // Bars given as nullopt give "no intraday data", while bars only at 08:00 give "no
    // regular-session data".
    EXPECT_EQ(rows[4]["signals"]["error"], "no intraday data");
    EXPECT_EQ(rows[6]["signals"]["error"], "no regular-session data");
    EXPECT_TRUE(leadership_rows({}, flat_qqq(), {}).empty());
}

TEST(LeadershipRows, LevelsByExactTickerWithDefaults)
{
    TickerLevelsMap levels;
    levels["UP"] = TickerLevels { .orh = 100.5, .orl = 99.5, .pm_rank = -3, .pm_bias = "BULLISH" };
    levels["NOBIAS"] = TickerLevels { .orh = 100.5, .orl = 99.5 };
    // Lookup is by exact ticker: the lowercase "up" entry never reaches UP.
    levels["up"] = TickerLevels { .pm_rank = 9, .pm_bias = "BEARISH" };
    const std::vector<TickerBars> tickers {
        { "UP", drifting(0.1) },
        { "NOBIAS", drifting(0.1) },
        { "ABSENT", drifting(0.1) },
        { "NOBARS", std::nullopt },
    };
    auto rows = leadership_rows(tickers, flat_qqq(), levels);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["ticker"], "UP");
    EXPECT_EQ(dump_json(rows[0]["pm_bias"]) + dump_json(rows[0]["pm_rank"]), R"("BULLISH"-3)");
    EXPECT_EQ(rows[0]["components"]["orb"]["clean_break"], 25);
    // An entry without pm fields gives "N/A" and null, the same as having no entry.
    EXPECT_EQ(dump_json(rows[1]["pm_bias"]) + dump_json(rows[1]["pm_rank"]), R"("N/A"null)");
    EXPECT_EQ(rows[2]["ticker"], "ABSENT");
    EXPECT_EQ(dump_json(rows[2]["pm_bias"]) + dump_json(rows[2]["pm_rank"]), R"("N/A"null)");
    // With no level entry, orh and orl are absent, so the orb component is its error object.
    EXPECT_EQ(dump_json(rows[2]["components"]["orb"]), R"({"error":"no OR data"})");
    EXPECT_FALSE(rows[2]["signals"].contains("orb_break_quality"));
    EXPECT_EQ(dump_json(rows[3]),
        R"({"components":{},"confidence":"UNAVAIL","data_available":false,"eod_pct":null,"leadership_score":0,"orb_quality_score":0,"pm_bias":"N/A","pm_rank":null,"rs_at_1000":null,"signals":{"error":"no intraday data","status":"UNAVAILABLE"},"ticker":"NOBARS","total_score":0,"tradeability_available":false,"tradeability_score":0})");

    // A row is leadership_scores of the ticker's bars and levels with the two pre-market keys.
    LeadershipRow direct = leadership_scores("UP", *tickers[0].bars, flat_qqq(), 100.5, 99.5, {}, {}, {}, {});
    // The two pre-market keys are added after scoring, as the table does.
    direct["pm_bias"] = "BULLISH";
    direct["pm_rank"] = -3;
    EXPECT_EQ(dump_json(rows[0]), dump_json(direct));
}

TEST(LeadershipRows, CompareReadsItsKeysWithDefaults)
{
    auto row = [](const char* text) { return *parse_json(text); };
    // data_available missing or not a boolean counts as true; false sorts after every data row.
    EXPECT_TRUE(compare_leadership_rows(row(R"({"leadership_score":1})"), row(R"({"data_available":false,"leadership_score":99})")));
    EXPECT_FALSE(compare_leadership_rows(row(R"({"data_available":false,"leadership_score":99})"), row(R"({"leadership_score":1})")));
    EXPECT_TRUE(compare_leadership_rows(row(R"({"data_available":"no","leadership_score":5})"), row(R"({"data_available":true,"leadership_score":4})")));
    // The score is a signed 64-bit integer: a float (even 72.0), a missing key, a text or an
    // integer beyond the range counts as 0.
    EXPECT_TRUE(compare_leadership_rows(row(R"({"leadership_score":1})"), row(R"({"leadership_score":72.0})")));
    EXPECT_FALSE(compare_leadership_rows(row(R"({"leadership_score":72.0})"), row(R"({})")));
    // 2^64 - 1 does not fit a signed 64-bit value, so it counts as 0 and does not precede 0.
    EXPECT_FALSE(compare_leadership_rows(row(R"({"leadership_score":18446744073709551615})"), row(R"({"leadership_score":0})")));
    EXPECT_TRUE(compare_leadership_rows(row(R"({"leadership_score":0})"), row(R"({"leadership_score":-1})")));
    EXPECT_FALSE(compare_leadership_rows(row(R"({"leadership_score":"90"})"), row(R"({"leadership_score":0})")));
    // The largest signed value is read as itself.
    EXPECT_TRUE(compare_leadership_rows(row(R"({"leadership_score":9223372036854775807})"), row(R"({"leadership_score":1})")));

    // t0 (72.0) and t1 (no score) both count as 0, so t2 with 3 comes first, and the zeros keep
    // their input order 0, 1, 3.
    std::vector<LeadershipRow> rows { row(R"({"t":0,"leadership_score":72.0})"), row(R"({"t":1})"),
        row(R"({"t":2,"leadership_score":3})"), row(R"({"t":3,"leadership_score":0})") };
    insertion_sort_leadership_rows(rows);
    std::string order;
    for (const auto& r : rows)
        order += std::to_string(r["t"].get<int>());
    EXPECT_EQ(order, "2013");
}

TEST(LeadershipRows, LongAndShortListsSortAsInsertionWould)
{
    // The fixed seed makes every run build the same rows.
    std::mt19937 rng(17);
    const char* data_values[] = { "true", "false", "null", "\"x\"" };
    // The sizes cover empty and single lists, each size from 19 to 22, and 40 and 64.
    for (std::size_t n : { 0, 1, 2, 5, 19, 20, 21, 22, 40, 64 }) {
        std::vector<LeadershipRow> rows;
        for (std::size_t i = 0; i < n; ++i) {
            std::string text = "{\"t\":" + std::to_string(i);
            // About four rows in five get a data_available value of true, false, null or a string.
            // Scores of 0 to 3 appear as integers, as floats or not at all, so ties are common and
            // stability decides the order.
            if (rng() % 5 != 0)
                text += std::string(",\"data_available\":") + data_values[rng() % 4];
            switch (rng() % 6) {
            case 0:
                break; // no score
            case 1:
                text += ",\"leadership_score\":" + std::to_string(rng() % 4) + ".0";
                break;
            default:
                text += ",\"leadership_score\":" + std::to_string(rng() % 4);
            }
            rows.push_back(*parse_json(text + "}"));
        }
        auto expected = rows;
        insertion_sort_reference(expected);
        stable_sort_leadership_rows(rows);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(rows[i]["t"], expected[i]["t"]) << n << " rows, at " << i;
    }

    // 21 tickers through the table: the order of an insertion sort of the rows as built.
    std::vector<TickerBars> tickers;
    std::vector<LeadershipRow> built;
    for (int i = 0; i < 21; ++i) {
        std::string ticker = "T" + std::to_string(i);
        auto bars = drifting(0.05 * static_cast<double>(i % 7 - 3));
        // Every fifth ticker has no bars; its expected row comes from leadership_rows itself, so
        // the no-data row includes the pm keys.
        if (i % 5 == 4) {
            tickers.push_back({ ticker, std::nullopt });
            built.push_back(leadership_rows(std::vector<TickerBars> { tickers.back() }, flat_qqq(), {}).front());
            continue;
        }
        // The row is scored before bars is moved into tickers at 531.
        LeadershipRow row = leadership_scores(ticker, bars, flat_qqq(), {}, {}, {}, {}, {}, {});
        // With no level entry, the table adds "N/A" and null, so the row built here matches it.
        row["pm_bias"] = "N/A";
        row["pm_rank"] = nullptr;
        built.push_back(row);
        tickers.push_back({ ticker, std::move(bars) });
    }
    insertion_sort_reference(built);
    auto rows = leadership_rows(tickers, flat_qqq(), {});
    EXPECT_EQ(tickers_of(rows), tickers_of(built));
    // Beyond the order, whole rows must match as JSON.
    EXPECT_EQ(dump_json(Json(rows)), dump_json(Json(built)));
}

}
