/*
 * Pins the post-session review's rules with hand-built rows and bars for a single trading day.
 * premarket_bias_accuracy is checked at its score edges and with rows that lack intraday data, and
 * join_trades_with_scores for rank and score lookup. analyze_session_outcomes is run end to end,
 * first with a scorer that returns fixed scores and records its calls, then with the default
 * scorer feeding post_session_csv_row. The helpers build New York minute bars and pre-market rows,
 * so each case spells out only the values it tests.
 */
#include <halvorn/pipeline/post_session/accuracy.h>
#include <halvorn/pipeline/post_session/csvout.h>

#include <halvorn/core/grader.h>
#include <halvorn/core/numbers.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvorn;
using namespace date::literals;

namespace {

// Every bar is stamped on this one day, so session windows such as the 09:30-09:44 range and the
// 10:15 cut-off fall on it.
const Date ACCURACY_DAY = 2025_y / date::March / 10;

// Volume defaults to 1000, so every bar weighs the same and a VWAP reduces to a plain average of
// prices; the seconds argument allows bars inside a minute, such as 10:15:01.
Bar bar(int hour, int minute, double close, double high, double low, double volume = 1000, int second = 0)
{
    return { *ny_from_local(ACCURACY_DAY, hour, minute, second), close, high, low, close, volume };
}

// Minute bars from 09:30 on, each closing at its price with a 0.1 wick.
std::vector<Bar> minutes_from(int hour, int minute, std::vector<double> closes)
{
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        // Minutes past the start roll over into hours: minutes_from(9, 59, {a, b}) gives bars at
        // 09:59 and at 10:00.
        int m = minute + static_cast<int>(i);
        // Because of the 0.1 wick, a range high is the highest close plus 0.1: closes 200 to 204
        // give 204.1.
        bars.push_back(bar(hour + m / 60, m % 60, closes[i], closes[i] + 0.1, closes[i] - 0.1));
    }
    return bars;
}

// Collects each entry's ticker in list order, so one comparison checks both membership and order.
std::vector<std::string> tickers_of(const Json& list)
{
    std::vector<std::string> out;
    for (const Json& e : list)
        out.push_back(e["ticker"].get<std::string>());
    return out;
}

// The scoring stand-in: each ticker's row carries the score given for it, in the order given,
// and every call is recorded.
struct StubScorer final : LeadershipScorer {
    // Score put in each ticker's row; a ticker not in the map gets 0.
    std::map<std::string, double> scores_by_ticker;
    // Ticker names of each rows() call, one vector per call; mutable so the const overrides can
    // record them.
    mutable std::vector<std::vector<std::string>> rows_calls;
    // The level map each rows() call received, copied so it can be checked after the call.
    mutable std::vector<TickerLevelsMap> rows_levels;
    // The bar count shows which bars the 10:15 rescoring handed over.
    mutable std::vector<std::pair<std::string, std::size_t>> score_calls; // ticker, bar count

    // Ignores the bars, so a ticker scores the same with or without data.
    std::vector<LeadershipRow> rows(std::span<const TickerBars> tickers, std::span<const Bar>,
        const TickerLevelsMap& levels) const override
    {
        std::vector<std::string> names;
        std::vector<LeadershipRow> rows;
        for (auto const& t : tickers) {
            names.push_back(t.ticker);
            auto found = scores_by_ticker.find(t.ticker);
            rows.push_back({ { "ticker", t.ticker }, { "leadership_score", found != scores_by_ticker.end() ? found->second : 0 } });
        }
        rows_calls.push_back(names);
        rows_levels.push_back(levels);
        return rows;
    }

    // Answers every single-ticker rescoring with 50 and echoes the orh of the levels it is given,
    // so a snapshot shows which range was passed (100.1 for NVDA).
    LeadershipRow scores(std::string_view ticker, std::span<const Bar> bars, std::span<const Bar>,
        const TickerLevels& levels) const override
    {
        score_calls.emplace_back(std::string(ticker), bars.size());
        return { { "leadership_score", 50 }, { "orh", json_number<Json>(levels.orh) } };
    }
};

// The extra keys are merged in with update, so a key in extra replaces the base one.
Json pm_row(const char* ticker, const char* bias, Json extra = Json::object())
{
    Json row = { { "Date", "2025-03-10" }, { "Ticker", ticker }, { "Bias", bias } };
    row.update(extra);
    return row;
}

}

TEST(BiasAccuracy, CallsAtTheEdgesExactly)
{
    // Edges traced: BULLISH A at 60 delivers, B at 40 fails and C at 40.5 is indeterminate;
    // BEARISH D at 40 is confirmed, E at 60 recovered and N at 59.9 indeterminate; NEUTRAL F at 25
    // and H at 75 are surprises, G at 74.9 is not. Lowercase "bullish" (I), a missing or empty
    // Bias (K, L) and a ticker with no row (NOROW) land in no list.
    std::vector<Json> pm = {
        pm_row("A", "BULLISH", { { "Gap %", " 1.25 " } }), pm_row("B", "BULLISH"), pm_row("C", "BULLISH"),
        pm_row("D", "BEARISH"), pm_row("E", "BEARISH"), pm_row("F", "NEUTRAL"), pm_row("G", "NEUTRAL"),
        pm_row("H", "NEUTRAL"), pm_row("I", "bullish"), pm_row("J", "bullish"), pm_row("NOROW", "BULLISH"),
        { { "Ticker", "K" } }, pm_row("L", ""), pm_row("M", "BULLISH"), pm_row("N", "BEARISH"),
    };
    // L2 and the non-object entry match no pre-market row and are skipped; J has no
    // leadership_score, so it counts as unscored even with its lowercase bias.
    std::vector<Json> rows = {
        { { "ticker", "A" }, { "leadership_score", 60 }, { "eod_pct", 1.5 }, { "tradeability_score", 70 },
            { "orb_quality_score", 80 }, { "signals", { { "orh_broken", true }, { "above_vwap_at_1000", false } } } },
        { { "ticker", "B" }, { "leadership_score", 40 } },
        { { "ticker", "C" }, { "leadership_score", 40.5 } },
        { { "ticker", "D" }, { "leadership_score", 40 } },
        { { "ticker", "E" }, { "leadership_score", 60 } },
        { { "ticker", "F" }, { "leadership_score", 25 } },
        { { "ticker", "G" }, { "leadership_score", 74.9 } },
        { { "ticker", "H" }, { "leadership_score", 75 } },
        { { "ticker", "I" }, { "leadership_score", 90 } },
        { { "ticker", "J" } },
        { { "ticker", "K" }, { "leadership_score", 10 } },
        { { "ticker", "L" }, { "leadership_score", 10 } },
        { { "ticker", "M" }, { "leadership_score", 10 } },
        { { "ticker", "M" }, { "leadership_score", " 72.5 " } }, // the later row of a ticker counts
        { { "ticker", "N" }, { "leadership_score", 59.9 } },
        { { "ticker", "L2" } },
        Json("not a row"),
    };
    BiasAccuracy const acc = premarket_bias_accuracy(pm, rows);
    EXPECT_EQ(tickers_of(acc["winners_delivered"]), (std::vector<std::string> { "A", "M" }));
    EXPECT_EQ(tickers_of(acc["winners_failed"]), (std::vector<std::string> { "B" }));
    EXPECT_EQ(tickers_of(acc["losers_confirmed"]), (std::vector<std::string> { "D" }));
    EXPECT_EQ(tickers_of(acc["losers_recovered"]), (std::vector<std::string> { "E" }));
    EXPECT_EQ(tickers_of(acc["bias_indeterminate"]), (std::vector<std::string> { "C", "N" }));
    EXPECT_EQ(tickers_of(acc["neutral_surprises"]), (std::vector<std::string> { "F", "H" }));
    EXPECT_EQ(tickers_of(acc["bias_unscored"]), (std::vector<std::string> { "J" }));
    // Only delivered, failed, confirmed and recovered calls are evaluated: A, M and D are right
    // out of A, M, B, D and E, so 3 of 5 gives 60.0.
    EXPECT_EQ(acc["n_correct"], 3);
    EXPECT_EQ(acc["n_evaluated"], 5);
    EXPECT_EQ(dump_json(acc["bias_accuracy"]), "60.0");
    // gap_pct is parsed from the padded text " 1.25 ", but intra_score keeps M's raw " 72.5 "
    // though it was compared as 72.5; absent orb and trade scores become 0, a missing orh_broken
    // becomes false, and missing eod_pct and vwap_at_1000 become null.
    EXPECT_EQ(dump_json(acc["winners_delivered"]), dump_json(Json::parse(R"([
      {"eod_pct":1.5,"gap_pct":1.25,"intra_score":60,"orb_score":80,"orh_broken":true,"pm_bias":"BULLISH",
       "ticker":"A","trade_score":70,"vwap_at_1000":false},
      {"eod_pct":null,"gap_pct":null,"intra_score":" 72.5 ","orb_score":0,"orh_broken":false,"pm_bias":"BULLISH",
       "ticker":"M","trade_score":0,"vwap_at_1000":null}])")));
    EXPECT_EQ(acc["bias_unscored"][0]["intra_score"], "UNSCORED");

    // A delivers, B fails at 40 and D, now called BULLISH at 40, fails too: 1 of 3, rounded to one
    // decimal as 33.3.
    std::vector<Json> one_of_three = { pm_row("A", "BULLISH"), pm_row("B", "BULLISH"), pm_row("D", "BULLISH") };
    EXPECT_EQ(dump_json(premarket_bias_accuracy(one_of_three, rows)["bias_accuracy"]), "33.3");
    // With no rows nothing is classified, not even as unscored, and the percentage is null instead
    // of a division by zero.
    BiasAccuracy const none = premarket_bias_accuracy(pm, {});
    EXPECT_EQ(dump_json(none), R"({"bias_accuracy":null,"bias_indeterminate":[],"bias_unscored":[],)"
                               R"("losers_confirmed":[],"losers_recovered":[],"n_correct":0,"n_evaluated":0,)"
                               R"("neutral_surprises":[],"winners_delivered":[],"winners_failed":[]})");
}

TEST(BiasAccuracy, ATickerWithoutIntradayDataDecidesNothing)
{
    // The rows the scoring makes for a ticker without bars: scores 0, data_available false.
    auto no_data = [](char const* ticker, Json available = false) {
        return Json { { "ticker", ticker }, { "leadership_score", 0 }, { "tradeability_score", 0 },
            { "orb_quality_score", 0 }, { "data_available", available }, { "eod_pct", nullptr } };
    };
    // data_available false, null and 0 all mean no data: A, B, C (NEUTRAL too), E and F go to
    // bias_unscored, while D's explicit true lets its 70 deliver.
    std::vector<Json> const pm = { pm_row("A", "BULLISH"), pm_row("B", "BEARISH"), pm_row("C", "NEUTRAL"),
        pm_row("D", "BULLISH"), pm_row("E", "BULLISH"), pm_row("F", "BEARISH") };
    std::vector<Json> const rows
        = { { { "ticker", "D" }, { "leadership_score", 70 }, { "data_available", true } }, no_data("A"),
              no_data("B"), no_data("C"), no_data("E", nullptr), no_data("F", 0) };
    BiasAccuracy const acc = premarket_bias_accuracy(pm, rows);
    EXPECT_EQ(tickers_of(acc["bias_unscored"]), (std::vector<std::string> { "A", "B", "C", "E", "F" }));
    for (auto const& entry : acc["bias_unscored"])
        EXPECT_EQ(entry["intra_score"], "UNSCORED");
    EXPECT_EQ(tickers_of(acc["winners_delivered"]), (std::vector<std::string> { "D" }));
    for (char const* list : { "winners_failed", "losers_confirmed", "losers_recovered", "neutral_surprises",
             "bias_indeterminate" })
        EXPECT_TRUE(acc[list].empty()) << list;
    // Unscored tickers are not evaluated, so D alone makes 1 of 1, 100.0.
    EXPECT_EQ(acc["n_evaluated"], 1);
    EXPECT_EQ(dump_json(acc["bias_accuracy"]), "100.0");

    // A dead chart service: nothing is decided and there is no percentage.
    BiasAccuracy const dead = premarket_bias_accuracy(
        pm, std::vector<Json> { no_data("A"), no_data("B"), no_data("C"), no_data("D") });
    EXPECT_EQ(dead["n_evaluated"], 0);
    EXPECT_TRUE(dead["bias_accuracy"].is_null());
    // E and F have no row in this list, so they are neither unscored nor evaluated.
    EXPECT_EQ(tickers_of(dead["bias_unscored"]), (std::vector<std::string> { "A", "B", "C", "D" }));
}

TEST(TradesAgainstRankings, PositionAndScoresOfTheLastRowOfTheTicker)
{
    // NVDA appears twice and its later row (10, 20, 30) is the one joined; TSLA's row has
    // data_available false.
    std::vector<Json> rows = {
        { { "ticker", "NVDA" }, { "leadership_score", 90 }, { "tradeability_score", 80 }, { "orb_quality_score", 70 } },
        { { "ticker", "AMD" }, { "leadership_score", 60 }, { "tradeability_score", 50 } },
        { { "ticker", "NVDA" }, { "leadership_score", 10 }, { "tradeability_score", 20 },
            { "orb_quality_score", 30 } },
        { { "ticker", "TSLA" }, { "leadership_score", 0 }, { "tradeability_score", 0 },
            { "orb_quality_score", 0 }, { "data_available", false } },
    };
    std::vector<Json> trades = {
        { { "ticker", "AMD" }, { "direction", "long" }, { "result_r", "1.5" }, { "won", true } },
        { { "ticker", "NVDA" }, { "direction", "short" }, { "result_r", -1 } },
        { { "ticker", "amd" } },
        Json(7),
        { { "ticker", "TSLA" }, { "direction", "long" } },
    };
    auto entries = join_trades_with_scores(trades, rows);
    ASSERT_EQ(entries.size(), 5u);
    // intra_rank is the 1-based position of the ticker's last row: AMD sits at index 1 for rank 2,
    // and NVDA's last row at index 2 for rank 3. Trade fields pass through unchanged (result_r
    // stays the text "1.5"), and absent ones, such as AMD's orb score or a trade's won flag,
    // become null.
    EXPECT_EQ(dump_json(entries[0]),
        R"({"direction":"long","intra_rank":2,"lead_score":60,"orb_score":null,)"
        R"("result_r":"1.5","ticker":"AMD","trade_score":50,"won":true})");
    EXPECT_EQ(dump_json(entries[1]),
        R"({"direction":"short","intra_rank":3,"lead_score":10,"orb_score":30,)"
        R"("result_r":-1,"ticker":"NVDA","trade_score":20,"won":null})");
    // Ticker matching is case-sensitive, so "amd" joins nothing and every other field is null.
    EXPECT_EQ(dump_json(entries[2]),
        R"({"direction":null,"intra_rank":null,"lead_score":null,"orb_score":null,)"
        R"("result_r":null,"ticker":"amd","trade_score":null,"won":null})");
    // A trade that is not an object still yields an entry, with an empty ticker.
    EXPECT_EQ(entries[3]["ticker"], "");
    // A ticker without intraday data has no rank and no scores.
    EXPECT_EQ(dump_json(entries[4]),
        R"({"direction":"long","intra_rank":null,"lead_score":null,"orb_score":null,)"
        R"("result_r":null,"ticker":"TSLA","trade_score":null,"won":null})");
    EXPECT_TRUE(join_trades_with_scores({}, rows).empty());
}

namespace {

// A review day: NVDA and META called BULLISH, AMD BEARISH, with the pre-market file's header names.
ReviewInputs review_day()
{
    ReviewInputs in;
    // Levels come both as text and as JSON numbers, so the review has to parse either; AMD's PDH
    // "n/a" does not parse.
    in.premarket_rows = {
        pm_row("NVDA", "BULLISH", { { "PMH", "121.5" }, { "PML", 119 }, { "PDH", "122" }, { "PDL", "118" }, { "PDC", "119.5" }, { "Gap %", "0.11" } }),
        pm_row("AMD", "BEARISH", { { "Gap %", -0.5 }, { "PDH", "n/a" } }),
        pm_row("META", "BULLISH", { { "Gap %", "0.1" } }),
        pm_row("TSLA", "bullish"),
        pm_row("XLK", "BULLISH"),
        pm_row("XLK", "NEUTRAL"), // the later row replaces the first and takes no rank
    };
    // NVDA: range 100.1 .. 99.9 in 09:30-09:44, then a climb; a bar at 10:15:00 and one just after.
    std::vector<Bar> nvda = minutes_from(9, 29, std::vector<double>(17, 100.0));
    nvda[0] = bar(9, 29, 50, 300, 10); // pre-open bar: not in the range
    // Fourteen bars at 101, from 09:46 to 09:59, sit above the range.
    for (int m = 46; m <= 59; ++m)
        nvda.push_back(bar(9, m, 101, 101.1, 100.9));
    // Two bars in the 10:15 minute, one second apart, show whether the cut-off at 10:15:00 is
    // inclusive.
    nvda.push_back(bar(10, 15, 102, 102.1, 101.9));
    nvda.push_back(bar(10, 15, 103, 103.1, 102.9, 1000, 1));
    // std::nullopt gives META no bars at all, unlike TSLA's two bars closing at 0.
    in.ticker_bars = {
        { "NVDA", nvda },
        { "AMD", minutes_from(9, 45, { 80, 81, 82, 83 }) }, // no opening range, four bars to 10:15
        { "META", std::nullopt },
        { "TSLA", minutes_from(9, 30, { 0, 0 }) },
        { "SMH", minutes_from(9, 30, { 200, 201, 202, 203, 204 }) },
    };
    // XLK is a sector here as well as a pre-market ticker; XLF has no bars.
    in.sector_bars = { { "XLK", minutes_from(9, 30, { 10, 11, 12, 13, 14 }) }, { "XLF", std::nullopt } };
    // Its orh of 5 matches no computed range, so an unchanged row shows that log rows are not
    // filled in.
    in.trade_log_rows = { { { "ticker", "AMD" }, { "orh", 5 }, { "vwap_at_entry", 1 }, { "entry_time", "2025-03-10 10:00:00" } } };
    // Manual trades arrive with context fields set to null or to a value (orh 1.0) that the review
    // must overwrite; entry_time is left out when given null.
    auto manual = [](const char* ticker, Json entry_time) {
        Json t = { { "ticker", ticker }, { "direction", "long" }, { "entry_price", 101 }, { "orh", 1.0 }, { "orl", nullptr },
            { "gap_pct", nullptr }, { "gap_direction", nullptr }, { "vwap_at_entry", nullptr }, { "or_width", nullptr } };
        if (!entry_time.is_null())
            t["entry_time"] = entry_time;
        return t;
    };
    // Entry times cover a parsable minute, text that does not parse, a ticker without bars, a time
    // before the first bar and no time at all, plus an entry that is not an object.
    in.manual_trades = { manual("NVDA", "09:47:00"), manual("AMD", "word"), manual("META", "10:00:00"),
        manual("TSLA", "09:29:00"), manual("CAT", nullptr), Json("not a trade") };
    return in;
}

}

TEST(SessionAnalysis, LevelsRanksTradesSectorsSnapshotAndLeadershipChangeWithAStub)
{
    ReviewInputs const in = review_day();
    StubScorer stub;
    // SMH scores 70 though it has no pre-market row; tickers not listed score 0.
    stub.scores_by_ticker = { { "NVDA", 90 }, { "AMD", 65 }, { "SMH", 70 } };
    SessionAnalysis const a = analyze_session_outcomes(in, stub);

    // The level map: ranks among the BULLISH rows in file order, the later XLK row replacing the first.
    auto const& nvda = a.levels.at("NVDA");
    EXPECT_EQ(nvda.pm_rank, 1);
    EXPECT_EQ(a.levels.at("META").pm_rank, 2);
    EXPECT_EQ(a.levels.at("TSLA").pm_rank, std::nullopt);
    EXPECT_EQ(a.levels.at("XLK").pm_rank, std::nullopt);
    EXPECT_EQ(a.levels.at("XLK").pm_bias, "NEUTRAL");
    // Only bars from 09:30 to 09:44 make the range, so the 09:29 bar's high of 300 and low of 10
    // are ignored.
    EXPECT_EQ(nvda.orh, 100.1);
    EXPECT_EQ(nvda.orl, 99.9);
    // PMH "121.5" is parsed from text, while PML 119 arrives as a number.
    EXPECT_EQ(nvda.pmh, 121.5);
    EXPECT_EQ(nvda.pml, 119);
    // AMD's first bar is at 09:45, so it has no range, and PDH "n/a" gives no value.
    EXPECT_EQ(a.levels.at("AMD").orh, std::nullopt);
    EXPECT_EQ(a.levels.at("AMD").pdh, std::nullopt);
    // A ticker only a trade names.
    EXPECT_EQ(a.levels.at("CAT").pm_bias, "N/A");
    EXPECT_FALSE(a.levels.contains("SMH")); // in the minute bars only: scored, but no level entry of the review

    // Calls: the minute bars, then the sector list (XLK, XLF, then SMH from the minute bars).
    ASSERT_EQ(stub.rows_calls.size(), 2u);
    // The first call takes the minute-bar tickers in input order, META included though it has no
    // bars.
    EXPECT_EQ(stub.rows_calls[0], (std::vector<std::string> { "NVDA", "AMD", "META", "TSLA", "SMH" }));
    EXPECT_EQ(stub.rows_calls[1], (std::vector<std::string> { "XLK", "XLF", "SMH" }));
    // The sector call's level map holds SMH's computed range, 204 + 0.1, and no entry for XLF,
    // which has no bars.
    EXPECT_EQ(stub.rows_levels[1].at("SMH").orh, 204.1);
    EXPECT_FALSE(stub.rows_levels[1].contains("XLF"));
    EXPECT_EQ(a.sector_outcomes.size(), 3u);

    // 10:15: NVDA's bars up to 10:15:00 inclusive; AMD has four and SMH five.
    ASSERT_EQ(stub.score_calls.size(), 2u);
    // NVDA's count traced: 17 bars from 09:29 to 09:45 (the pre-open bar included), 14 from 09:46
    // to 09:59 and the 10:15:00 bar make 32, leaving out 10:15:01. AMD, scored 65, is not
    // rescored.
    EXPECT_EQ(stub.score_calls[0], (std::pair<std::string, std::size_t> { "NVDA", 32 }));
    EXPECT_EQ(stub.score_calls[1], (std::pair<std::string, std::size_t> { "SMH", 5 }));
    ASSERT_EQ(a.snapshots_1015.size(), 2u);
    // The fixed 50 and the echoed orh show the snapshot was given NVDA's opening range.
    EXPECT_EQ(dump_json(a.snapshots_1015[0].second), R"({"leadership_score":50,"orh":100.1})");

    // Trades: the log row untouched, then the manual ones with their session context.
    ASSERT_EQ(a.taken_trades.size(), 7u);
    EXPECT_EQ(a.taken_trades[0], in.trade_log_rows[0]);
    const Json& t_nvda = a.taken_trades[1];
    // Session values replace the loaded ones: orh 1.0 becomes 100.1, or_width is orh minus orl,
    // 0.2, and the text PDH "122" becomes 122.0.
    EXPECT_EQ(t_nvda["orh"], 100.1);
    EXPECT_EQ(t_nvda["orl"], 99.9);
    EXPECT_EQ(t_nvda["or_width"], 0.2);
    EXPECT_EQ(t_nvda["pdh"], 122.0);
    EXPECT_EQ(t_nvda["pdc"], 119.5);
    EXPECT_EQ(t_nvda["gap_pct"], 0.11);
    // A gap of 0.11 is above 0.1, so the direction is up.
    EXPECT_EQ(t_nvda["gap_direction"], "up");
    // 09:47:00 takes the VWAP after the 09:46 bar: the 09:29 bar is outside the session, sixteen
    // bars at 100 and one at 101.
    EXPECT_EQ(t_nvda["vwap_at_entry"], round_to((16 * 100.0 + 101) / 17, 4));
    const Json& t_amd = a.taken_trades[2];
    // With no range, AMD's orh goes from 1.0 to null.
    EXPECT_TRUE(t_amd["orh"].is_null());
    EXPECT_TRUE(t_amd["or_width"].is_null()); // left as the loader wrote it
    EXPECT_TRUE(t_amd["pdh"].is_null());
    EXPECT_EQ(t_amd["gap_pct"], -0.5);
    // A gap of -0.5 gives down.
    EXPECT_EQ(t_amd["gap_direction"], "down");
    EXPECT_TRUE(t_amd["vwap_at_entry"].is_null()); // "word" does not parse: not written, stays null
    const Json& t_meta = a.taken_trades[3];
    EXPECT_EQ(t_meta["gap_direction"], "flat"); // 0.1 exactly
    EXPECT_TRUE(t_meta["orh"].is_null());
    const Json& t_tsla = a.taken_trades[4];
    // TSLA's two bars closing at 0 give a range from 0.1 down to -0.1.
    EXPECT_EQ(t_tsla["orl"], -0.1);
    EXPECT_EQ(t_tsla["or_width"], 0.2);
    EXPECT_TRUE(t_tsla["vwap_at_entry"].is_null()); // before the first bar
    const Json& t_cat = a.taken_trades[5];
    EXPECT_TRUE(t_cat["pdh"].is_null());
    // CAT has no pre-market row and so no gap, which also reads as flat.
    EXPECT_EQ(t_cat["gap_direction"], "flat");
    // An entry that is not an object is kept as it was.
    EXPECT_EQ(a.taken_trades[6], "not a trade");

    // Grades: one per trade; the bias by the trimmed "Ticker".
    ASSERT_EQ(a.graded_trades.size(), 7u);
    // Checklist item 3 holds the bias note: NVDA long against a BULLISH call is aligned.
    EXPECT_EQ(a.graded_trades[1]["checklist"][3]["note"], "Direction: long. Premarket bias: BULLISH. Aligned.");
    EXPECT_EQ(a.graded_trades[5]["checklist"][3]["note"], "Premarket bias was N/A \u2014 no alignment check");
    ASSERT_EQ(a.trade_rows.size(), 7u);
    // NVDA comes first in the scoring rows, so its rank is 1.
    EXPECT_EQ(a.trade_rows[1]["intra_rank"], 1);

    // NVDA was the first favourite and leads: confirmed.
    EXPECT_EQ(a.leadership_analysis, "  Leadership CONFIRMED: NVDA was PM leader and intraday leader.");
    EXPECT_EQ(a.accuracy["n_evaluated"], 3); // NVDA delivered, AMD recovered, META (no bars, 0) failed
}

TEST(SessionAnalysis, LeadershipShiftedLinesAndEmptyCases)
{
    ReviewInputs in = review_day();
    // The two BULLISH rows, META then NVDA, are the pre-market favourites.
    in.premarket_rows = { pm_row("META", "BULLISH"), pm_row("NVDA", "BULLISH"), pm_row("AMD", "BEARISH") };
    StubScorer stub;
    // Leaders need a score of 60 or more: AMD at 70 and META at 60 qualify, NVDA at 59.9 does not,
    // and AMD, called BEARISH, is named as the leader the pre-market list missed.
    stub.scores_by_ticker = { { "AMD", 70 }, { "META", 60 }, { "NVDA", 59.9 } };
    in.ticker_bars = { { "AMD", std::nullopt }, { "META", std::nullopt }, { "NVDA", std::nullopt } };
    EXPECT_EQ(analyze_session_outcomes(in, stub).leadership_analysis,
        "  Leadership SHIFTED:\n    Premarket favored: META, NVDA\n    Intraday leaders:  AMD, META\n"
        "    --> AMD was NOT in premarket top 3 but led intraday");

    // With no ticker at 60 or more there are no leaders and no analysis text.
    stub.scores_by_ticker = { { "AMD", 59 } };
    EXPECT_EQ(analyze_session_outcomes(in, stub).leadership_analysis, "");

    // No pre-market rows: trades graded without a bias, levels only for the reviewed tickers.
    in.premarket_rows.clear();
    // Even with AMD at 90, having no pre-market favourites leaves the leadership text empty.
    stub.scores_by_ticker = { { "AMD", 90 } };
    SessionAnalysis const a = analyze_session_outcomes(in, stub);
    EXPECT_EQ(a.leadership_analysis, "");
    EXPECT_EQ(a.graded_trades[1]["checklist"][3]["note"], "Premarket bias was N/A \u2014 no alignment check");
    // levels is walked in sorted key order; its keys come from the trade log, the manual trades
    // and the minute-bar tickers.
    std::vector<std::string> keys;
    for (auto const& [ticker, levels] : a.levels)
        keys.push_back(ticker);
    // The trade that is no object names no ticker.
    EXPECT_EQ(keys, (std::vector<std::string> { "AMD", "CAT", "META", "NVDA", "TSLA" }));
}

TEST(SessionAnalysis, RealScorerAFalseBreakOfTheRangeIsAnOrhFakeout)
{
    ReviewInputs in;
    in.premarket_rows = { pm_row("NVDA", "BULLISH", { { "Gap %", "3.0" } }) };
    std::vector<double> closes(15, 100.0);              // 09:30 .. 09:44, range high 100.1
    for (double c : { 101.0, 101.5, 101.2, 99.0, 99.5 }) // a close above the range, then back below
        closes.push_back(c);
    // Sixty more minutes below the range carry the session well past 10:15.
    for (int i = 0; i < 60; ++i)
        closes.push_back(99.8);
    in.ticker_bars = { { "NVDA", minutes_from(9, 30, closes) } };
    // Flat bars of the same length give the default scorer its second series.
    in.qqq_bars = minutes_from(9, 30, std::vector<double>(closes.size(), 400.0));

    // Without a scorer argument, analyze_session_outcomes uses its default one.
    SessionAnalysis const a = analyze_session_outcomes(in);
    ASSERT_EQ(a.outcomes.size(), 1u);
    // Closes of 101 and more over the 100.1 range high, followed by 99.0, count as a false break.
    EXPECT_EQ(a.outcomes[0]["signals"]["orb_had_false_break"], true);
    EXPECT_EQ(a.outcomes[0]["pm_rank"], 1);
    ASSERT_EQ(a.snapshots_1015.size(), 1u);
    // The 10:15 snapshot row carries no pm_bias field.
    EXPECT_FALSE(a.snapshots_1015[0].second.contains("pm_bias"));

    // A single CSV row comes back for the one pre-market row and its outcome.
    auto rows = post_session_csv_row(in.premarket_rows, a.outcomes, "2025-03-10", {}, a.snapshots_1015);
    ASSERT_EQ(rows.size(), 1u);
    // Columns 44, 45 and 47 are checked by index, so a column added earlier in the CSV shifts them
    // and breaks these checks.
    EXPECT_EQ(rows[0][44], "ORH FAKEOUT");
    EXPECT_EQ(rows[0][45], "extended");
    EXPECT_EQ(rows[0][47], true);
}
