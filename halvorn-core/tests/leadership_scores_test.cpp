/*
 * Tests the per-ticker leadership row. leadership_scores turns a ticker's bars, a QQQ series and
 * six optional levels into a JSON row; the levels go in the order orh, orl, pmh, pml, pdh, pdl.
 * Most checks compare the dump_json text of that row, or of one of its parts, against an expected
 * string. A three-hour five-minute fixture day pins every field at once, and later tests change
 * one input at a time, using changed_paths to show which leaves move. Table cases push each
 * leadership component to its bounds, and further tests cover the ten o'clock reading, the
 * five-bar floor for tradeability and score_confidence.
 */
#include <halvorn/core/leadership/scores.h>

#include <halvorn/core/json.h>

#include "leadership_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace leadership_fixture;

// Five-minute bars from 09:30, each opening at the previous close with a 0.10 wick beyond both.
std::vector<Bar> five_minute_day(double first_open, const std::vector<double>& closes, const std::vector<double>& volumes)
{
    std::vector<Bar> bars;
    double open = first_open;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        // Bar i starts 5·i minutes after 09:30, so i = 6 gives minute 60, stamped 10:00, and the
        // 37-close fixture ends at i = 36, 12:30.
        int minute = 30 + 5 * static_cast<int>(i);
        double close = closes[i];
        // volumes is read at the same index as closes, so it must be at least as long.
        bars.push_back(bar_at(at(9 + minute / 60, minute % 60),
            ohlc(open, std::max(open, close) + 0.1, std::min(open, close) - 0.1, close), volumes[i]));
        open = close;
    }
    return bars;
}

// A trend day 09:30-12:30: a dip below VWAP at 09:40, a clean break at 09:45, a fall back under
// the range high at 10:30 and a close near the high; one pre-market bar at 09:00.
struct FixtureDay {
    std::vector<Bar> amd;
    std::vector<Bar> qqq;
};

FixtureDay fixture_day()
{
    // The AMD and QQQ close lists line up by index; at i = 5 (09:55) AMD closes at 151.2, 0.8 %
    // above its 150 open, and QQQ at 500.4, 0.08 % above 500, which gives the expected rs_at_1000
    // of 0.72.
    const std::vector<double> amd_closes {
        150.4, 150.9, 149.95, 151.6, 151.9, 151.2, 151.05, 151.8, 152.4, 152.1, 152.9, 151.3, 150.9, 151.6,
        154.1, 153.7, 153.2, 153.9, 154.5, 154.8, 154.2, 154.6, 155.1, 155.4, 155.0, 155.6, 156.0, 155.7,
        156.3, 156.6, 156.2, 156.8, 157.1, 156.9, 157.4, 157.2, 157.5
    };
    const std::vector<double> qqq_closes {
        500.2, 500.5, 500.1, 500.6, 500.9, 500.4, 500.3, 500.8, 501.0, 500.7, 501.2, 501.5, 501.1, 501.4,
        501.8, 501.6, 501.3, 501.7, 502.0, 502.2, 501.9, 502.1, 502.4, 502.6, 502.3, 502.5, 502.8, 502.6,
        502.9, 503.1, 502.8, 503.0, 503.3, 503.1, 503.4, 503.2, 503.5
    };
    // Both symbols share one volume list.
    const std::vector<double> volumes {
        42000, 30500, 28000, 51000, 33000, 24000, 26500, 31000, 29500, 22000, 27000, 25500, 21000, 23500,
        26000, 20500, 19000, 22500, 24000, 21500, 18000, 19500, 23000, 22000, 17500, 20000, 21000, 18500,
        19000, 20500, 16000, 17000, 19500, 18000, 21000, 19000, 24000
    };
    FixtureDay day { five_minute_day(150.0, amd_closes, volumes), five_minute_day(500.0, qqq_closes, volumes) };
    // The pre-market bar goes in front so the bars stay in time order. The expected
    // close_pct_of_range of 98.7 only holds if its 149.3 low is ignored: the session low is 149.85
    // at 09:40, the high is 157.6 on the last bar and the close is 157.5, so 7.65 / 7.75 = 98.7 %.
    day.amd.insert(day.amd.begin(), bar_at(at(9, 0), ohlc(149.5, 149.8, 149.3, 149.6), 5000.0));
    return day;
}

// AMD is rebuilt on every call, but QQQ comes from the caller so a test can replace it or drop it;
// the levels are orh 151.0, orl 149.9, pmh 151.5, pml 149.0, pdh 152.0 and pdl 148.0.
LeadershipRow score_fixture(std::span<const Bar> qqq, bool with_levels = true)
{
    FixtureDay day = fixture_day();
    if (!with_levels)
        return leadership_scores("AMD", day.amd, qqq, {}, {}, {}, {}, {}, {});
    return leadership_scores("AMD", day.amd, qqq, 151.0, 149.9, 151.5, 149.0, 152.0, 148.0);
}

// Every leaf of a JSON object under its dotted path.
void flatten(const Json& value, const std::string& path, std::map<std::string, Json>& out)
{
    // Only non-empty objects recurse; empty objects, arrays and scalars are stored whole, so an
    // empty {} still appears as a leaf.
    if (value.is_object() && !value.empty()) {
        for (const auto& [key, member] : value.items())
            flatten(member, path.empty() ? key : path + "." + key, out);
        return;
    }
    out[path] = value;
}

// Returns the paths whose dumped text differs, or that exist on only one side. std::map walks keys
// in order, so the paths from a come sorted and the paths found only in b follow them. Because the
// comparison is on text, 5 and 5.0 would count as changed.
std::vector<std::string> changed_paths(const Json& a, const Json& b)
{
    std::map<std::string, Json> fa, fb;
    flatten(a, "", fa);
    flatten(b, "", fb);
    std::vector<std::string> changed;
    for (const auto& [path, value] : fa)
        if (!fb.contains(path) || dump_json(fb[path]) != dump_json(value))
            changed.push_back(path);
    for (const auto& [path, value] : fb)
        if (!fa.contains(path))
            changed.push_back(path);
    return changed;
}

TEST(LeadershipScores, FixtureDayRowExactly)
{
    FixtureDay day = fixture_day();
    // The leadership components sum to 94. Every expected score in this file fits a linear map of
    // that sum from -55..95 onto 0..100 with the fraction dropped, so 94 gives 149 / 1.5 = 99.33,
    // which becomes 99. pdh 152.0 is broken, so pmh_break stays 0 even though pmh_broken is true.
    LeadershipRow row = score_fixture(day.qqq);
    EXPECT_EQ(dump_json(row),
        R"({"components":{"leadership":{"close_strength":9,"eod_move":20,"orh_break":15,"orh_held":5,"pdh_break":10,"pmh_break":0,"rs_sustained":25,"vwap_close":10},"orb":{"clean_break":25,"follow_through":20,"no_false_break":-20,"or_width_bonus":5,"retest":25,"vwap_hold":18},"tradeability":{"clean_pullbacks":20,"low_chop":16,"no_false_break":-15,"orh_retest":15,"trend_efficiency":7,"vwap_respect":22}},"confidence":"HIGH","data_available":true,"eod_pct":5.0,"leadership_score":99,"orb_quality_score":79,"rs_at_1000":0.72,"signals":{"above_vwap_at_1000":true,"above_vwap_at_1030":false,"above_vwap_at_945":false,"above_vwap_at_close":true,"close_pct_of_range":98.7,"eod_pct":5.0,"eod_pct_vs_open":5.0,"orb_break_quality":"clean","orb_follow_through_pct":4.37,"orb_had_false_break":true,"orb_or_width_pct":0.73,"orb_orh_broken":true,"orb_pct_above_vwap_post_or":94.1,"orb_retest_score":3,"orb_vwap_available":true,"orh_broken":true,"orl_broken":false,"pct_session_above_vwap":91.9,"pdh_broken":true,"pdl_broken":false,"pmh_broken":true,"pml_broken":false,"rs_at_1000_pct":0.72,"rs_avg_pct":2.29,"rs_vs_qqq_at_1000_pct":0.72,"rs_vs_qqq_session_avg_pct":2.29,"trade_clean_pullbacks":9,"trade_had_false_break":true,"trade_orh_retest_quality":3,"trade_pct_above_vwap":94.1,"trade_trend_efficiency_pct":38.0,"trade_vwap_available":true,"trade_vwap_crosses":2,"vwap_available":true},"ticker":"AMD","total_score":99,"tradeability_available":true,"tradeability_score":69})");
}

TEST(LeadershipScores, WithoutQqqOnlyTheRelativeStrengthReadingsChange)
{
    FixtureDay day = fixture_day();
    LeadershipRow with_qqq = score_fixture(day.qqq);
    // Without QQQ, rs_sustained falls from 25 to 0 and the sum from 94 to 69, so the score becomes
    // 124 / 1.5 = 82.67, which is cut to 82.
    LeadershipRow without = score_fixture({});
    EXPECT_EQ(dump_json(without),
        R"({"components":{"leadership":{"close_strength":9,"eod_move":20,"orh_break":15,"orh_held":5,"pdh_break":10,"pmh_break":0,"rs_sustained":0,"vwap_close":10},"orb":{"clean_break":25,"follow_through":20,"no_false_break":-20,"or_width_bonus":5,"retest":25,"vwap_hold":18},"tradeability":{"clean_pullbacks":20,"low_chop":16,"no_false_break":-15,"orh_retest":15,"trend_efficiency":7,"vwap_respect":22}},"confidence":"HIGH","data_available":true,"eod_pct":5.0,"leadership_score":82,"orb_quality_score":79,"rs_at_1000":null,"signals":{"above_vwap_at_1000":true,"above_vwap_at_1030":false,"above_vwap_at_945":false,"above_vwap_at_close":true,"close_pct_of_range":98.7,"eod_pct":5.0,"eod_pct_vs_open":5.0,"orb_break_quality":"clean","orb_follow_through_pct":4.37,"orb_had_false_break":true,"orb_or_width_pct":0.73,"orb_orh_broken":true,"orb_pct_above_vwap_post_or":94.1,"orb_retest_score":3,"orb_vwap_available":true,"orh_broken":true,"orl_broken":false,"pct_session_above_vwap":91.9,"pdh_broken":true,"pdl_broken":false,"pmh_broken":true,"pml_broken":false,"rs_at_1000_pct":null,"rs_avg_pct":0.0,"rs_vs_qqq_at_1000_pct":null,"rs_vs_qqq_session_avg_pct":0.0,"trade_clean_pullbacks":9,"trade_had_false_break":true,"trade_orh_retest_quality":3,"trade_pct_above_vwap":94.1,"trade_trend_efficiency_pct":38.0,"trade_vwap_available":true,"trade_vwap_crosses":2,"vwap_available":true},"ticker":"AMD","total_score":82,"tradeability_available":true,"tradeability_score":69})");
    // The expected list is alphabetical because changed_paths walks std::map keys; total_score
    // moves together with leadership_score.
    EXPECT_EQ(changed_paths(with_qqq, without),
        (std::vector<std::string> { "components.leadership.rs_sustained", "leadership_score", "rs_at_1000",
            "signals.rs_at_1000_pct", "signals.rs_avg_pct", "signals.rs_vs_qqq_at_1000_pct",
            "signals.rs_vs_qqq_session_avg_pct", "total_score" }));

    // QQQ bars outside the session, or opening at 0, give no series either.
    std::vector<Bar> pre_market { bar_at(at(9, 0), c(500.0)) };
    // A single QQQ bar at 09:00 leaves no session QQQ bars, so the row is the same as with no QQQ
    // at all.
    EXPECT_EQ(dump_json(score_fixture(pre_market)), dump_json(without));
    std::vector<Bar> zero_open = day.qqq;
    // A copy of the fixture QQQ whose first open is 0 also yields the no-QQQ row.
    zero_open.front().open = 0.0;
    EXPECT_EQ(dump_json(score_fixture(zero_open)), dump_json(without));
}

TEST(LeadershipScores, WithoutLevelsTheOrbStepIsItsErrorObject)
{
    FixtureDay day = fixture_day();
    // Without levels, the leadership components that depend on a level drop to 0 and the orb_
    // signals disappear. Tradeability still scores 69 because no_false_break (-15) and orh_retest
    // (15) both fall to 0 and cancel out. Confidence drops to MEDIUM: the scores now disagree (orb
    // is 0) over 180 minutes, which the confidence cases below rate as MEDIUM.
    LeadershipRow row = score_fixture(day.qqq, false);
    EXPECT_EQ(dump_json(row["components"]["orb"]), R"({"error":"no OR data"})");
    EXPECT_EQ(row["orb_quality_score"], 0);
    EXPECT_EQ(dump_json(row),
        R"({"components":{"leadership":{"close_strength":9,"eod_move":20,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":25,"vwap_close":10},"orb":{"error":"no OR data"},"tradeability":{"clean_pullbacks":20,"low_chop":16,"no_false_break":0,"orh_retest":0,"trend_efficiency":7,"vwap_respect":22}},"confidence":"MEDIUM","data_available":true,"eod_pct":5.0,"leadership_score":79,"orb_quality_score":0,"rs_at_1000":0.72,"signals":{"above_vwap_at_1000":true,"above_vwap_at_1030":false,"above_vwap_at_945":false,"above_vwap_at_close":true,"close_pct_of_range":98.7,"eod_pct":5.0,"eod_pct_vs_open":5.0,"orh_broken":false,"orl_broken":false,"pct_session_above_vwap":91.9,"pdh_broken":false,"pdl_broken":false,"pmh_broken":false,"pml_broken":false,"rs_at_1000_pct":0.72,"rs_avg_pct":2.29,"rs_vs_qqq_at_1000_pct":0.72,"rs_vs_qqq_session_avg_pct":2.29,"trade_clean_pullbacks":9,"trade_had_false_break":false,"trade_orh_retest_quality":0,"trade_pct_above_vwap":94.1,"trade_trend_efficiency_pct":38.0,"trade_vwap_available":true,"trade_vwap_crosses":2,"vwap_available":true},"ticker":"AMD","total_score":79,"tradeability_available":true,"tradeability_score":69})");
}

TEST(LeadershipScores, NoRegularSessionBarsGiveTheNoDataRow)
{
    // The same fixed row is returned whenever no regular-session bar remains.
    const char* no_data = R"({"components":{},"confidence":"UNAVAIL","data_available":false,"eod_pct":null,"leadership_score":0,"orb_quality_score":0,"rs_at_1000":null,"signals":{"error":"no regular-session data","status":"UNAVAILABLE"},"ticker":"AMD","total_score":0,"tradeability_available":false,"tradeability_score":0})";
    auto pre_market = minute_bars(9, 20, { c(100), c(101), c(102) });
    // The levels passed here change nothing once there are no session bars.
    EXPECT_EQ(dump_json(leadership_scores("AMD", pre_market, {}, 101.0, 99.0, {}, {}, {}, {})), no_data);
    EXPECT_EQ(dump_json(leadership_scores("AMD", {}, {}, {}, {}, {}, {}, {}, {})), no_data);
    // at takes nanoseconds as its fourth argument (900'000'000 is 0.9 s further down), so this bar
    // is stamped 16:00:00.001 and falls outside the session.
    auto after_close = std::vector<Bar> { bar_at(at(16, 0, 0, 1'000'000), c(100)) };
    EXPECT_EQ(dump_json(leadership_scores("AMD", after_close, {}, {}, {}, {}, {}, {}, {})), no_data);
}

struct LevelSet {
    // The fields follow the leadership_scores argument order; an empty optional means no level.
    std::optional<double> orh, orl, pmh, pml, pdh, pdl;
};

// One row of the component table. components is the exact dump of components.leadership, score is
// checked against both leadership_score and total_score, and signals covers only the keys picked
// at 249.
struct LeadershipCase {
    const char* name;
    std::vector<Ohlc> bars; // one-minute bars from 09:30
    std::vector<Ohlc> qqq; // empty: a flat QQQ at 500 beside every bar
    LevelSet levels;
    const char* components;
    std::int64_t score;
    const char* signals; // the leadership signals only
};

std::vector<Ohlc> runs(std::initializer_list<std::pair<int, Ohlc>> parts)
{
    // Expands (count, bar) pairs into repeated bars, so {{15, a}, {1, b}} gives fifteen copies of
    // a followed by b.
    std::vector<Ohlc> out;
    for (const auto& [count, price] : parts)
        out.insert(out.end(), static_cast<std::size_t>(count), price);
    return out;
}

TEST(LeadershipScores, ComponentsAtTheirBoundsAndScoreEnds)
{
    // The expected values fit the following rules. close_strength is close_pct_of_range / 10 with
    // the fraction dropped. eod_move is four points per eod percent with the fraction dropped,
    // capped at ±20 (4.99 gives 19, 6.0 gives 20). vwap_close is ±10 and rs_sustained is capped at
    // ±25. pmh_break scores 5 only when pdh is not broken. An orh of 0.0 counts as no level.
    const LeadershipCase cases[] = {
    { "closes at the session high above VWAP",
      { ohlc(100, 100.5, 99.5, 100), ohlc(100, 101, 99.8, 101), ohlc(101, 102, 100.9, 102) },
      { ohlc(500, 500, 500, 500) },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":10,"eod_move":8,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":20,"vwap_close":10})", 68,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":2.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":2.0,"rs_avg_pct":1.0})" },
    { "session high equal to low",
      runs({ { 3, ohlc(100, 100, 100, 100) } }),
      { ohlc(500, 500, 500, 500) },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":5,"eod_move":0,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":0,"vwap_close":-10})", 33,
      R"({"above_vwap_at_close":false,"close_pct_of_range":50.0,"eod_pct":0.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":0.0,"rs_avg_pct":0.0})" },
    { "rs 1.3 clamps to 25",
      { ohlc(100, 101.3, 100, 101.3) },
      { ohlc(500, 500, 500, 500) },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":10,"eod_move":5,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":25,"vwap_close":10})", 70,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":1.3,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":1.3,"rs_avg_pct":1.3})" },
    { "rs 2.0 clamps to 25",
      { ohlc(100, 102, 100, 102) },
      { ohlc(500, 500, 500, 500) },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":10,"eod_move":8,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":25,"vwap_close":10})", 72,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":2.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":2.0,"rs_avg_pct":2.0})" },
    { "rs -0.04 cuts to 0",
      { ohlc(100, 100, 99.96, 99.96) },
      { ohlc(500, 500, 500, 500) },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":0,"eod_move":0,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":0,"vwap_close":-10})", 30,
      R"({"above_vwap_at_close":false,"close_pct_of_range":0.0,"eod_pct":-0.04,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":-0.04,"rs_avg_pct":-0.04})" },
    { "eod 4.99",
      { ohlc(100, 104.99, 100, 104.99) },
      {  },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":10,"eod_move":19,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":25,"vwap_close":10})", 79,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":4.99,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":4.99,"rs_avg_pct":4.99})" },
    { "eod 6.0",
      { ohlc(100, 106, 100, 106) },
      {  },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":10,"eod_move":20,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":25,"vwap_close":10})", 80,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":6.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":6.0,"rs_avg_pct":6.0})" },
    { "pdh and pmh broken",
      runs({ { 15, ohlc(100, 100, 100, 100) }, { 1, ohlc(100, 101, 100, 101) } }),
      {  },
      { {}, {}, 100.2, {}, 100.5, {} },
      R"({"close_strength":10,"eod_move":4,"orh_break":0,"orh_held":0,"pdh_break":10,"pmh_break":0,"rs_sustained":1,"vwap_close":10})", 60,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":1.0,"orh_broken":false,"pdh_broken":true,"pmh_broken":true,"rs_at_1000_pct":1.0,"rs_avg_pct":0.06})" },
    { "only pmh broken",
      runs({ { 15, ohlc(100, 100, 100, 100) }, { 1, ohlc(100, 101, 100, 101) } }),
      {  },
      { {}, {}, 100.2, {}, 101.5, {} },
      R"({"close_strength":10,"eod_move":4,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":5,"rs_sustained":1,"vwap_close":10})", 56,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":1.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":true,"rs_at_1000_pct":1.0,"rs_avg_pct":0.06})" },
    { "orh 0 never breaks",
      runs({ { 16, ohlc(100, 100, 100, 100) } }),
      {  },
      { 0.0, 0.0, {}, {}, {}, {} },
      R"({"close_strength":5,"eod_move":0,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":0,"vwap_close":-10})", 33,
      R"({"above_vwap_at_close":false,"close_pct_of_range":50.0,"eod_pct":0.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":0.0,"rs_avg_pct":0.0})" },
    { "components at 95",
      runs({ { 1, ohlc(100, 100, 99, 99.5) }, { 15, ohlc(100, 106, 100, 106) }, { 1, ohlc(106, 107, 106, 107) } }),
      {  },
      { 101.0, 99.0, 103.0, {}, 104.0, {} },
      R"({"close_strength":10,"eod_move":20,"orh_break":15,"orh_held":5,"pdh_break":10,"pmh_break":0,"rs_sustained":25,"vwap_close":10})", 100,
      R"({"above_vwap_at_close":true,"close_pct_of_range":100.0,"eod_pct":7.0,"orh_broken":true,"pdh_broken":true,"pmh_broken":true,"rs_at_1000_pct":7.0,"rs_avg_pct":5.68})" },
    { "components at -55",
      runs({ { 1, ohlc(100, 101, 100, 100.5) }, { 15, ohlc(94, 94, 94, 94) }, { 1, ohlc(94, 94, 93, 93) } }),
      {  },
      { {}, {}, {}, {}, {}, {} },
      R"({"close_strength":0,"eod_move":-20,"orh_break":0,"orh_held":0,"pdh_break":0,"pmh_break":0,"rs_sustained":-25,"vwap_close":-10})", 0,
      R"({"above_vwap_at_close":false,"close_pct_of_range":0.0,"eod_pct":-7.0,"orh_broken":false,"pdh_broken":false,"pmh_broken":false,"rs_at_1000_pct":-7.0,"rs_avg_pct":-5.68})" },
    { "components at 20",
      runs({ { 16, ohlc(100, 100, 100, 100) } }),
      {  },
      { 99.5, 99.0, 99.0, {}, 100.5, {} },
      R"({"close_strength":5,"eod_move":0,"orh_break":15,"orh_held":5,"pdh_break":0,"pmh_break":5,"rs_sustained":0,"vwap_close":-10})", 50,
      R"({"above_vwap_at_close":false,"close_pct_of_range":50.0,"eod_pct":0.0,"orh_broken":true,"pdh_broken":false,"pmh_broken":true,"rs_at_1000_pct":0.0,"rs_avg_pct":0.0})" },

    };
    // These are the eight signals the leadership components read; the other signals are left out
    // of the comparison.
    const char* keys[] = { "rs_avg_pct", "rs_at_1000_pct", "eod_pct", "orh_broken", "pdh_broken", "pmh_broken",
        "close_pct_of_range", "above_vwap_at_close" };
    for (const LeadershipCase& k : cases) {
        auto bars = minute_bars(9, 30, k.bars);
        // With no QQQ given, each AMD bar gets a flat QQQ bar at 500, so QQQ moves 0 % and the rs
        // readings equal AMD's own move.
        auto qqq = minute_bars(9, 30, k.qqq.empty() ? std::vector<Ohlc>(k.bars.size(), ohlc(500, 500, 500, 500)) : k.qqq);
        const LevelSet& l = k.levels;
        LeadershipRow row = leadership_scores("T", bars, qqq, l.orh, l.orl, l.pmh, l.pml, l.pdh, l.pdl);
        Json picked = Json::object();
        for (const char* key : keys)
            picked[key] = row["signals"][key];
        EXPECT_EQ(dump_json(row["components"]["leadership"]), k.components) << k.name;
        EXPECT_EQ(row["leadership_score"], k.score) << k.name;
        EXPECT_EQ(row["total_score"], k.score) << k.name;
        EXPECT_EQ(dump_json(picked), k.signals) << k.name;
    }
}

// The 100000-volume 09:30 bar at about 100 holds VWAP near 100, so the 09:59 close of 99 sits
// below it, and AMD and QQQ are both down 1 %, giving rs 0.0. Reading the 10:00:00 bar at 110
// would flip both values.
TEST(LeadershipScores, ABarStampedAtTenIsNotTheTenOClockReading)
{
    // 09:59 sits below VWAP and level with QQQ; the 10:00:00 bar jumps.
    auto bars = minute_bars(9, 58, { c(100.0), c(99.0), c(110.0) });
    bars.insert(bars.begin(), bar_at(at(9, 30), ohlc(100, 100.1, 99.9, 100), 100000.0));
    auto qqq = minute_bars(9, 58, { c(500.0), c(495.0), c(500.0) });
    qqq.insert(qqq.begin(), bar_at(at(9, 30), ohlc(500, 500, 500, 500)));
    LeadershipRow row = leadership_scores("T", bars, qqq, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(row["signals"]["above_vwap_at_1000"], false);
    EXPECT_EQ(row["signals"]["rs_at_1000_pct"], 0.0);
    EXPECT_EQ(row["rs_at_1000"], 0.0);
    EXPECT_EQ(row["signals"]["above_vwap_at_close"], true);

    auto vwap = session_vwap_series(bars);
    // above_vwap_before only reads bars stamped strictly before the cutoff: at 10:00:00 the 10:00
    // bar is excluded, and one second later it is included.
    EXPECT_EQ(above_vwap_before(bars, vwap, clock_seconds(10, 0)), false);
    EXPECT_EQ(above_vwap_before(bars, vwap, clock_seconds(10, 0, 1)), true);
    // With nothing before 09:30, or with an empty VWAP series, there is no reading.
    EXPECT_EQ(above_vwap_before(bars, vwap, clock_seconds(9, 30)), std::nullopt);
    EXPECT_EQ(above_vwap_before(bars, {}, clock_seconds(10, 30)), std::nullopt);
}

TEST(LeadershipScores, FourBarsFrom945LeaveTradeabilityUnavailable)
{
    // Nineteen bars from 09:30 end at 09:48, which leaves four bars at or after 09:45; twenty bars
    // add 09:49 and make five.
    auto four = minute_bars(9, 30, std::vector<Ohlc>(19, c(100.0)));
    auto five = minute_bars(9, 30, std::vector<Ohlc>(20, c(100.0)));
    LeadershipRow short_row = leadership_scores("T", four, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(short_row["tradeability_available"], false);
    EXPECT_EQ(short_row["tradeability_score"], 0);
    EXPECT_EQ(short_row["confidence"], "LOW");
    // Below five bars, trade_status is present and trade_vwap_available is null; at five,
    // trade_status is absent.
    EXPECT_EQ(short_row["signals"]["trade_status"], "UNAVAILABLE");
    EXPECT_EQ(short_row["signals"]["trade_vwap_available"], nullptr);
    EXPECT_EQ(dump_json(short_row["components"]["tradeability"]), R"({"error":"insufficient bars"})");
    LeadershipRow full_row = leadership_scores("T", five, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(full_row["tradeability_available"], true);
    EXPECT_FALSE(full_row["signals"].contains("trade_status"));
}

// score_confidence takes the session bars and the three scores directly, so each case can set the
// scores freely.
struct ConfidenceCase {
    const char* name;
    std::vector<int> minutes; // session bars, minutes after 09:30
    bool tradeability_available;
    std::int64_t leadership, tradeability, orb;
    const char* expected;
};

std::vector<int> every_minute(int last)
{
    std::vector<int> minutes;
    // Gives 0 through last inclusive, which is last + 1 entries.
    for (int m = 0; m <= last; ++m)
        minutes.push_back(m);
    return minutes;
}

// Every minute through `last` but those strictly between `from` and `to`.
std::vector<int> with_hole(int last, int from, int to)
{
    std::vector<int> minutes;
    for (int m = 0; m <= last; ++m)
        if (m <= from || m >= to)
            minutes.push_back(m);
    return minutes;
}

TEST(LeadershipScores, ConfidenceByCoverageHolesAndAgreement)
{
    // The cases pin these thresholds. Less than 30 minutes from the first bar to the last gives
    // LOW, as does any gap over 30 minutes or unavailable tradeability. When all three scores are
    // at least 60, or all at most 40, HIGH needs 180 minutes, and 179 or 120 minutes give MEDIUM.
    // When the scores disagree, 90 minutes gives MEDIUM and 89 gives LOW.
    const ConfidenceCase cases[] = {
        { "29 minutes", every_minute(29), true, 70, 65, 80, "LOW" },
        { "30 minutes", every_minute(30), true, 70, 65, 80, "MEDIUM" },
        { "a 31-minute hole", with_hole(200, 100, 131), true, 70, 65, 80, "LOW" },
        { "a 30-minute hole", with_hole(200, 100, 130), true, 70, 65, 80, "HIGH" },
        { "all high, 200 minutes", every_minute(200), true, 70, 65, 80, "HIGH" },
        { "all high, 180 minutes", { 0, 30, 60, 90, 120, 150, 180 }, true, 60, 60, 60, "HIGH" },
        { "all high, 179 minutes", { 0, 30, 60, 90, 120, 150, 179 }, true, 60, 60, 60, "MEDIUM" },
        { "all high, 120 minutes", every_minute(120), true, 70, 65, 80, "MEDIUM" },
        { "all low, 200 minutes", every_minute(200), true, 20, 30, 10, "HIGH" },
        { "all low at 40", every_minute(200), true, 40, 40, 40, "HIGH" },
        { "mixed, 100 minutes", every_minute(100), true, 70, 30, 50, "MEDIUM" },
        { "mixed, 90 minutes", { 0, 30, 60, 90 }, true, 61, 41, 60, "MEDIUM" },
        { "mixed, 89 minutes", { 0, 30, 60, 89 }, true, 70, 30, 50, "LOW" },
        { "mixed, 60 minutes", every_minute(60), true, 70, 30, 50, "LOW" },
        { "tradeability unavailable", every_minute(200), false, 70, 65, 80, "LOW" },
        { "one bar", { 0 }, true, 70, 65, 80, "LOW" },
    };
    for (const ConfidenceCase& k : cases) {
        std::vector<Bar> session;
        for (int m : k.minutes)
            session.push_back(bar_at(at(9 + (30 + m) / 60, (30 + m) % 60), c(100.0)));
        ScoreConfidence got = score_confidence(session, k.tradeability_available, k.leadership, k.tradeability, k.orb);
        EXPECT_EQ(std::string(score_confidence_text(got)), k.expected) << k.name;
    }
    // Coverage counts whole seconds: 29:59.9 is below 30 minutes.
    std::vector<Bar> almost { bar_at(at(9, 30), c(100.0)), bar_at(at(9, 59, 59, 900'000'000), c(100.0)) };
    // The scores agree low and there is no gap, yet the result is LOW because 1799.9 s counts as
    // 1799.
    EXPECT_EQ(score_confidence(almost, true, 20, 20, 20), ScoreConfidence::Low);
}

}
