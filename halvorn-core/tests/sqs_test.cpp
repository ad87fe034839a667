/*
 * Checks setup-quality scoring for scan rows. score_setup_quality rates a row in seven components,
 * each with a score, max and detail, that sum to a 0-100 score. It also returns a grade,
 * direction, strength and caution texts, an invalidation, a next level and a summary.
 * build_sqs_card adds structure points for card ordering, and every expected card number fits
 * score = round(100 × (context_score + structure_pts + 20) / 278). Benchmark rows carry only a
 * ticker and a VWAP status and supply market and sector-fund context.
 */
#include <halvorn/core/sqs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace halvorn;
using Texts = std::vector<std::string>;

// Local New York time on one fixed day; the optional returned by ny_from_local is dereferenced, so
// every hour and minute passed here must resolve.
NyDateTime at_time(int hour, int minute)
{
    return *ny_from_local(Date{date::year{2025}, date::month{3}, date::day{12}}, hour, minute);
}

// A reference row as the market and sector context reads it: only the ticker and VWAP status are
// set.
ScanRow benchmark(std::string ticker, std::string vwap_status)
{
    ScanRow r;
    r.ticker = std::move(ticker);
    r.vwap_status = std::move(vwap_status);
    return r;
}

Texts texts(const Json& array)
{
    Texts out;
    for (const Json& t : array)
        out.push_back(t.get<std::string>());
    return out;
}

// Pulls one component's integer score out of a result by its display name.
std::int64_t component_score(const Json& sqs, const char* name)
{
    return sqs["components"][name]["score"].get<std::int64_t>();
}

// A long ORB breakout: price 131 is above ORH 130 and VWAP 129.5, RS is positive against QQQ, SPY
// and the sector, and volume is 1.8× average.
ScanRow long_row()
{
    ScanRow r;
    r.ticker = "NVDA";
    r.label = "ORB Long Confirming";
    r.group = "Semiconductor";
    r.focus_status = "Focus Worthy";
    r.current = 131.0;
    r.vwap = 129.5;
    r.orh = 130.0;
    r.orl = 128.0;
    r.vwap_status = "Above";
    r.orb_status = "Above ORH";
    r.broke_orh = true;
    r.rs_vs_qqq = 0.8;
    r.rs_vs_spy = 0.6;
    r.rs_vs_sector = 0.3;
    r.pct_open = 1.2;
    r.vol_ratio = 1.8;
    return r;
}

// A short retest below ORL 195.5 and VWAP 196.5 with negative RS and no vol_ratio or rs_vs_sector,
// which exercises the partial-credit paths.
ScanRow short_row()
{
    ScanRow r;
    r.ticker = "JPM";
    r.label = "ORB Short Retest Holding";
    r.group = "Financials";
    r.focus_status = "Watch Only";
    r.current = 195.0;
    r.vwap = 196.5;
    r.orh = 198.0;
    r.orl = 195.5;
    r.vwap_status = "Below";
    r.orb_status = "Below ORL";
    r.broke_orl = true;
    r.rs_vs_qqq = -0.3;
    r.rs_vs_spy = -0.1;
    r.pct_open = -0.4;
    return r;
}

// QQQ, SPY and SOXX sit above VWAP and IWM below; with these rows the long row's market/sector
// component scores 13 of 15.
const std::vector<ScanRow> kRiskOnRows = {benchmark("QQQ", "Above"), benchmark("SPY", "Above"),
                                          benchmark("IWM", "Below"), benchmark("SOXX", "Above")};

TEST(SetupQuality, LongSetupInFull)
{
    Json sqs = score_setup_quality("NVDA", long_row(), kRiskOnRows, at_time(9, 50));
    // The dump lists components in key order; their scores 9+13+17+15+5+13+8 add up to the total
    // of 80. The 0.77% extension is (131 − 130) / 130.
    EXPECT_EQ(dump_json(sqs["components"]),
              R"j({"Location/Risk-Reward":{"detail":"Ext from trigger: 0.77%","max":15,"score":9},)j"
              R"j("Market/Sector Context":{"detail":"Market supportive · Sector confirms","max":15,"score":13},)j"
              R"j("ORB Structure":{"detail":"Above ORH","max":20,"score":17},)j"
              R"j("Relative Strength/Weakness":{"detail":"RS vs QQQ +0.80% · RS vs SPY +0.60%","max":20,"score":15},)j"
              R"j("Time/Event Risk":{"detail":"Prime ORB window (9:45–10:15)","max":5,"score":5},)j"
              R"j("VWAP Control":{"detail":"VWAP status: Above","max":15,"score":13},)j"
              R"j("Volume/Participation":{"detail":"Recent vol 1.8× session avg","max":10,"score":8}})j");
    EXPECT_EQ(sqs["score"], 80);
    EXPECT_EQ(sqs["grade"], "A");
    EXPECT_EQ(sqs["direction"], "Long");
    EXPECT_EQ(texts(sqs["strengths"]), (Texts{
                                           "Broad market supportive — QQQ and SPY above VWAP",
                                           "Sector ETF (SOXX) above VWAP — sector confirms",
                                           "RS vs QQQ +0.80% — strong relative strength",
                                           "Leading sector peers — RS vs SOXX positive",
                                           "Above ORH 130.00 — ORB structure confirms long direction",
                                           "Above VWAP 129.50 — tape control confirmed",
                                           "Above-average participation — 1.8× session average",
                                           "Prime ORB window — highest quality setup timing",
                                       }));
    EXPECT_EQ(texts(sqs["cautions"]), (Texts{"Somewhat extended from trigger — potential chase risk"}));
    EXPECT_EQ(sqs["invalidation"],
              "Long structure weakens if price loses VWAP 129.50 / fails back below ORH 130.00 / higher low breaks "
              "or failed retest forms.");
    EXPECT_EQ(sqs["next_level"], "Price is 0.77% above ORH 130.00 — next intraday resistance unavailable from "
                                 "scanner data. Confirm on chart.");
    EXPECT_EQ(sqs["summary"], "Market/sector context is supportive for long structure. Relative strength vs QQQ is "
                              "strong. ORB/VWAP structure is clean. Current location is moderate. Risk is defined — "
                              "invalidation levels are clear. Structure only. Not a signal. Confirm on chart.");

    // The card total is (80 + 148 + 20) / 278, or 89.2%, rounded to 89; the structure component
    // therefore shows 168 of 178.
    Json card = build_sqs_card("NVDA", long_row(), kRiskOnRows, at_time(9, 50), "long");
    EXPECT_EQ(card["context_score"], 80);
    EXPECT_EQ(card["structure_pts"], 148.0);
    EXPECT_EQ(card["score"], 89);
    EXPECT_EQ(card["grade"], "A");
    EXPECT_EQ(dump_json(card["components"]["Structure (card ordering)"]),
              R"j({"detail":"focus + setup label + VWAP/ORB confirmation + RS + volume − extension penalty",)j"
              R"j("max":178,"score":168.0})j");
    // Thirteen keys: the eleven setup-quality fields plus context_score and structure_pts.
    EXPECT_EQ(card.size(), 13u);
    EXPECT_TRUE(card["score"].is_number_integer());
    EXPECT_TRUE(card["context_score"].is_number_integer());
}

TEST(SetupQuality, ShortSetupWithMissingFundAndVolume)
{
    // QQQ below and SPY above make the tape mixed for a short. No XLF row is given, so the
    // Financials fund counts as below VWAP and confirms the short.
    const std::vector<ScanRow> rows = {benchmark("QQQ", "Below"), benchmark("SPY", "Above"), benchmark("IWM", "Below")};
    Json sqs = score_setup_quality("JPM", short_row(), rows, at_time(10, 30));
    EXPECT_EQ(component_score(sqs, "Market/Sector Context"), 13);
    EXPECT_EQ(component_score(sqs, "Relative Strength/Weakness"), 9);
    EXPECT_EQ(component_score(sqs, "ORB Structure"), 20);
    EXPECT_EQ(component_score(sqs, "VWAP Control"), 15);
    // For a short, extension is measured from ORL: (195.5 − 195) / 195.5 is 0.26%. A missing
    // vol_ratio draws 5 of 10 as partial credit.
    EXPECT_EQ(component_score(sqs, "Location/Risk-Reward"), 14);
    EXPECT_EQ(component_score(sqs, "Volume/Participation"), 5);
    EXPECT_EQ(component_score(sqs, "Time/Event Risk"), 4);
    EXPECT_EQ(sqs["components"]["Relative Strength/Weakness"]["detail"], "RS vs QQQ -0.30% · RS vs SPY -0.10%");
    EXPECT_EQ(sqs["components"]["Location/Risk-Reward"]["detail"], "Ext from trigger: 0.26%");
    EXPECT_EQ(sqs["components"]["Volume/Participation"]["detail"], "Volume data unavailable — partial credit applied");
    EXPECT_EQ(sqs["components"]["Time/Event Risk"]["detail"], "Acceptable timing (10:15–11:30)");
    // Components 13+9+20+15+14+5+4 also total 80.
    EXPECT_EQ(sqs["score"], 80);
    EXPECT_EQ(sqs["direction"], "Short");
    EXPECT_EQ(texts(sqs["strengths"]), (Texts{
                                           "Sector ETF (XLF) below VWAP — confirms short-side",
                                           "Breadth weak — broad market confirming short-side bias",
                                           "Below ORL 195.50 — ORB structure confirms short direction",
                                           "ORH/ORL retest holding — clean structure for continuation",
                                           "Below VWAP 196.50 — tape control confirmed for short",
                                       }));
    EXPECT_EQ(texts(sqs["cautions"]), (Texts{"Market context mixed — short setup partially against tape",
                                             "Volume data unavailable — confirm participation on chart"}));
    EXPECT_EQ(sqs["invalidation"], "Short structure weakens if price reclaims VWAP 196.50 / closes back above ORL "
                                   "195.50 / lower high pattern breaks or reclaim holds.");
    EXPECT_EQ(sqs["next_level"],
              "ORL 195.50 is trigger — extension below opens toward next intraday level. Confirm on chart.");
    EXPECT_EQ(sqs["summary"], "Market/sector context is supportive for short structure. Relative weakness vs QQQ is "
                              "moderate. ORB/VWAP structure is clean. Current location is favorable. Risk is defined — "
                              "invalidation levels are clear. Structure only. Not a signal. Confirm on chart.");

    // (80 + 115 + 20) / 278 is 77.3%, giving 77 and grade B.
    Json card = build_sqs_card("JPM", short_row(), rows, at_time(10, 30), "short");
    EXPECT_EQ(card["structure_pts"], 115.0);
    EXPECT_EQ(card["score"], 77);
    EXPECT_EQ(card["grade"], "B");
}

TEST(SetupQuality, UnratedSetupsKeepTheirTexts)
{
    ScanRow row;
    row.ticker = "AMD";
    // A row with no label and no benchmarks gives a fixed empty result: no components, a null
    // direction, score 0 and dashes for the grade and texts.
    Json sqs = score_setup_quality("AMD", row, {}, at_time(10, 0));
    EXPECT_EQ(dump_json(sqs), R"j({"cautions":[],"components":{},"direction":null,"grade":"—","invalidation":"—",)j"
                              R"j("label":"No Clean Setup","next_level":"—","score":0,"strengths":[],)j"
                              R"j("summary":"No rated setup — structure is unresolved.","ticker":"AMD"})j");
    // Chop, watch, fakeout and forming labels are unrated as well: the label is echoed but the
    // direction stays null.
    for (const char* label : {"Inside ORB / Chop", "VWAP Reclaim Watch", "Fakeout Watch Short", "ORB Forming"}) {
        row.label = label;
        EXPECT_EQ(score_setup_quality("AMD", row, {}, at_time(10, 0))["label"], label);
        EXPECT_EQ(score_setup_quality("AMD", row, {}, at_time(10, 0))["direction"], nullptr);
    }
}

TEST(SetupQualityCard, UnratedWatchCardScoresFromStructure)
{
    ScanRow row;
    row.ticker = "TSLA";
    row.label = "VWAP Reclaim Watch";
    row.focus_status = "Watch Only";
    row.vwap_status = "Above";
    row.orb_status = "Above ORH";
    // Context is 0 for an unrated label, so the card scores from structure alone: (0 + 80 + 20) /
    // 278 is 36.0%, grade D.
    Json card = build_sqs_card("TSLA", row, {}, at_time(10, 0), "watch");
    EXPECT_EQ(dump_json(card),
              R"j({"cautions":[],"components":{"Structure (card ordering)":{"detail":"focus + setup label + )j"
              R"j(VWAP/ORB confirmation + RS + volume − extension penalty","max":178,"score":100.0}},)j"
              R"j("context_score":0,"direction":null,"grade":"D","invalidation":"—","label":"VWAP Reclaim Watch",)j"
              R"j("next_level":"—","score":36,"strengths":[],"structure_pts":80.0,)j"
              R"j("summary":"No rated setup — structure is unresolved.","ticker":"TSLA"})j");
}

TEST(SetupQualityCard, ChopCardsScoreTheirRelativeStrength)
{
    ScanRow row;
    row.ticker = "XLE";
    row.label = "Inside ORB / Chop";
    row.focus_status = "Focus Worthy"; // ignored for chop
    row.rs_vs_qqq = -1.3;
    Json card = build_sqs_card("XLE", row, {}, at_time(10, 0), "chop");
    // For chop, the structure points are the size of RS vs QQQ, so −1.3 gives 1.3, and the focus
    // status adds nothing; (0 + 1.3 + 20) / 278 rounds to 8.
    EXPECT_EQ(card["structure_pts"], 1.3);
    EXPECT_EQ(card["components"]["Structure (card ordering)"]["score"], 21.3);
    EXPECT_EQ(card["score"], 8);
    // Without RS the chop card has 0 points and still scores 20 / 278, rounded to 7.
    row.rs_vs_qqq.reset();
    card = build_sqs_card("XLE", row, {}, at_time(10, 0), "chop");
    EXPECT_EQ(card["structure_pts"], 0.0);
    EXPECT_EQ(card["components"]["Structure (card ordering)"]["score"], 20.0);
    EXPECT_EQ(card["score"], 7);
    EXPECT_EQ(card["grade"], "D");
}

TEST(SetupQualityCard, ExtensionAndVwapPenalties)
{
    ScanRow row;
    row.ticker = "AAPL";
    row.label = "ORB Long Confirming";
    row.current = 102.5;
    row.orh = 100.0;
    row.vwap = 100.0;
    // long: 60 label, -20 for 2.5 % past the range high.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "long")["structure_pts"], 40.0);
    row.label = "Fakeout Watch Long"; // 10 label points, long direction
    // With the same 2.5% past ORH, a watch card for Fakeout Watch Long gets 10 − 20, so structure
    // points can go negative.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "watch")["structure_pts"], -10.0);
    row.orh.reset(); // no trigger: 2.5 % from VWAP costs 10
    // Once there is no range high, VWAP distance applies instead: 10 − 10.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "watch")["structure_pts"], 0.0);
    row.current = 97.8; // 2.2 % below VWAP
    // Distance is absolute, so 2.2% below VWAP costs the same 10 and the total stays 0.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "watch")["structure_pts"], 0.0);
    row.label = "VWAP Rejection / Breakdown Watch"; // short watch: 20 label points
    row.orl = 100.0;
    row.current = 97.8; // 2.2 % below the range low: -20, VWAP not added
    // With ORL set, the short watch measures from the range low, and its 20 label points less 20
    // leave 0.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "watch")["structure_pts"], 0.0);
    row.label = "ORB Short Confirming"; // on a long card the short label counts 10
    row.orh = 100.0;
    row.current = 100.0;
    // Price equals ORH, so no extension penalty applies and only the 10 label points remain.
    EXPECT_EQ(build_sqs_card("AAPL", row, {}, at_time(10, 0), "long")["structure_pts"], 10.0);
}

TEST(SetupQualityCard, PerfectStructureAndClamp)
{
    ScanRow row;
    row.ticker = "NVDA";
    row.label = "ORB Long Retest Holding";
    row.focus_status = "Focus Worthy";
    row.vwap_status = "Above";
    row.orb_status = "Above ORH";
    row.rs_vs_qqq = 1.5;
    row.rs_vs_spy = 1.0;
    row.rs_vs_sector = 0.8;
    row.vol_ratio = 2.5;
    row.current = 100.1;
    row.orh = 100.0;
    row.vwap = 99.5;
    row.pct_open = 0.4;
    row.broke_orh = true;
    row.group = "Semiconductor";
    const std::vector<ScanRow> rows = {benchmark("QQQ", "Above"), benchmark("SPY", "Above"), benchmark("IWM", "Above"),
                                       benchmark("SOXX", "Above")};
    // Every benchmark above VWAP and a 0.1% extension give the highest context of 98; (98 + 148 +
    // 20) / 278 is 95.7, rounded to 96.
    Json card = build_sqs_card("NVDA", row, rows, at_time(9, 50), "long");
    EXPECT_EQ(card["context_score"], 98); // the highest setup-quality total
    EXPECT_EQ(card["structure_pts"], 148.0); // label 50 for a retest
    EXPECT_EQ(card["score"], 96);            // 266 of 278
    row.label = "ORB Long Confirming";
    // The confirming label raises structure to 158 but lowers context to 92; (92 + 158 + 20) / 278
    // is 97.1, graded A+.
    card = build_sqs_card("NVDA", row, rows, at_time(9, 50), "long");
    EXPECT_EQ(card["structure_pts"], 158.0); // the highest structure total
    EXPECT_EQ(card["context_score"], 92);
    EXPECT_EQ(card["score"], 97);
    EXPECT_EQ(card["grade"], "A+");
}

// Every component but the one under test is fixed by a plain long row at 10:30.
ScanRow plain_long()
{
    ScanRow r;
    r.ticker = "MSFT";
    r.label = "Relative Strength Long";
    r.group = "Mega-cap Tech";
    return r;
}

TEST(SetupQuality, ComponentEdges)
{
    const std::vector<ScanRow> none;
    // Each helper rescores the row from scratch at 10:30. Unless rows are passed every benchmark
    // is missing, and the tape reads as risk-off.
    auto score_of = [&](const ScanRow& r, const char* name, std::vector<ScanRow> rows = {}, NyDateTime now = at_time(10, 30)) {
        return component_score(score_setup_quality(r.ticker, r, rows, now), name);
    };
    auto cautions_of = [&](const ScanRow& r, std::vector<ScanRow> rows = {}) {
        return texts(score_setup_quality(r.ticker, r, rows, at_time(10, 30))["cautions"]);
    };
    auto strengths_of = [&](const ScanRow& r, std::vector<ScanRow> rows = {}) {
        return texts(score_setup_quality(r.ticker, r, rows, at_time(10, 30))["strengths"]);
    };

    // Defensive rotation in a risk-off tape.
    ScanRow r = plain_long();
    r.group = "Healthcare";
    r.rs_vs_qqq = 0.6;
    // A defensive sector with RS vs QQQ of 0.6 earns 5 market points on top of 1 and 1, while 0.5
    // earns none, so the defensive credit needs more than 0.5.
    EXPECT_EQ(score_of(r, "Market/Sector Context"), 5 + 1 + 1);
    EXPECT_EQ(strengths_of(r)[0], "Defensive RS in risk-off tape — sector rotation supportive");
    EXPECT_EQ(cautions_of(r)[0], "Broad market risk-off — defensive setup, not broad risk-on");
    // No XLV row is passed, so the Healthcare fund counts as below VWAP and conflicts with the
    // long.
    EXPECT_EQ(cautions_of(r)[1], "Sector ETF (XLV) below VWAP — sector conflicts");
    r.rs_vs_qqq = 0.5;
    EXPECT_EQ(score_of(r, "Market/Sector Context"), 0 + 1 + 1);
    EXPECT_EQ(cautions_of(r)[0], "Broad market risk-off — long setup against tape direction");

    // Index: no fund, "partial", sector lines name "sector".
    r = plain_long();
    r.group = "Index";
    r.rs_vs_sector = 0.4;
    // Index has no reference fund, so the sector part scores a partial 3 instead of confirming or
    // conflicting, and its texts say sector rather than naming a fund.
    Json sqs = score_setup_quality("SPY", r, {}, at_time(10, 30));
    EXPECT_EQ(sqs["components"]["Market/Sector Context"]["detail"], "Market conflicting · Sector partial");
    EXPECT_EQ(component_score(sqs, "Market/Sector Context"), 0 + 3 + 1);
    EXPECT_EQ(texts(sqs["strengths"]), (Texts{"Leading sector peers — RS vs sector positive"}));
    r.rs_vs_sector = -0.1;
    EXPECT_EQ(cautions_of(r)[2], "Lagging sector peers — RS vs sector negative");

    // Short Financials with the XLF row missing: the fund counts as below.
    r = plain_long();
    r.label = "Relative Weakness Short";
    r.group = "Financials";
    EXPECT_EQ(strengths_of(r)[1], "Sector ETF (XLF) below VWAP — confirms short-side");

    // RS average edges: exactly 0.25 gives 2 and no line; exactly 0 gives 0; absent shows +0.00.
    r = plain_long();
    r.rs_vs_qqq = 0.25;
    r.rs_vs_spy = 0.25;
    EXPECT_EQ(score_of(r, "Relative Strength/Weakness"), 2 + 4 + 0);
    EXPECT_TRUE(strengths_of(r).empty());
    r.rs_vs_qqq = 0.0;
    r.rs_vs_spy = 0.0;
    EXPECT_EQ(score_of(r, "Relative Strength/Weakness"), 0 + 4 + 0);
    r.rs_vs_qqq.reset();
    r.rs_vs_spy.reset();
    EXPECT_EQ(score_setup_quality("MSFT", r, {}, at_time(10, 30))["components"]["Relative Strength/Weakness"]["detail"],
              "RS vs QQQ +0.00% · RS vs SPY +0.00%");
    r.rs_vs_qqq = -0.4;
    // RS vs QQQ of −0.4 adds its caution at index 3, after the risk-off, sector and lagging-peer
    // lines.
    EXPECT_EQ(cautions_of(r)[3], "RS vs QQQ -0.40% — relative weakness working against setup");

    // Extension edges (risk 3 for a relative-strength label, open distance 5).
    struct Ext {
        double orh, current;
        std::int64_t points;
    };
    // Points by distance from ORH: 0.25% gives 5, 0.6% gives 4, 2% gives 1 and 2.5% gives 0. Being
    // 1% below gives 1 because the distance is absolute. An ORH of 0 scores 2, like a row with no
    // trigger.
    for (const Ext& e : {Ext{100.0, 100.25, 5}, Ext{125.0, 125.75, 4}, Ext{100.0, 102.0, 1}, Ext{100.0, 102.5, 0},
                         Ext{100.0, 99.0, 1}, Ext{0.0, 99.0, 2}}) {
        r = plain_long();
        r.orh = e.orh;
        r.current = e.current;
        EXPECT_EQ(score_of(r, "Location/Risk-Reward"), e.points + 5 + 3) << e.current;
    }
    r = plain_long();
    r.orh = 100.0;
    r.current = 100.25;
    EXPECT_EQ(strengths_of(r), (Texts{"Near ORH/ORL — favorable location for continuation"}));
    // Without a current price the extension part falls back to 2, and the open-distance part uses
    // |−0.5|, worth 4.
    r.current.reset();
    r.pct_open = -0.5; // absolute value: 4
    EXPECT_EQ(score_of(r, "Location/Risk-Reward"), 2 + 4 + 3);
    EXPECT_EQ(score_setup_quality("MSFT", r, {}, at_time(10, 30))["components"]["Location/Risk-Reward"]["detail"], "Ext: N/A");

    // Volume exactly 2.0.
    r = plain_long();
    r.vol_ratio = 2.0;
    // A ratio of exactly 2.0 scores 8 and counts as above average; 0.7 scores 2.
    EXPECT_EQ(score_of(r, "Volume/Participation"), 8);
    EXPECT_EQ(strengths_of(r), (Texts{"Above-average participation — 2.0× session average"}));
    r.vol_ratio = 0.7;
    EXPECT_EQ(score_of(r, "Volume/Participation"), 2);

    // Time windows.
    r = plain_long();
    // Each window start is inclusive: 9:29 gives 1, 9:30 gives 2, 9:45 gives 5, 10:15 gives 4,
    // 11:30 gives 2, 14:00 gives 3, 15:30 gives 1, and from 16:00 the after-hours 1.
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(9, 29)), 1);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(9, 30)), 2);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(9, 45)), 5);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(10, 15)), 4);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(11, 30)), 2);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(14, 0)), 3);
    EXPECT_EQ(score_of(r, "Time/Event Risk", {}, at_time(15, 30)), 1);
    sqs = score_setup_quality("MSFT", r, {}, at_time(16, 0));
    EXPECT_EQ(component_score(sqs, "Time/Event Risk"), 1);
    EXPECT_EQ(sqs["components"]["Time/Event Risk"]["detail"], "After hours — session closed, review mode");

    // VWAP control: long near VWAP, short above it.
    r = plain_long();
    // A long near VWAP gets 5 of 15 and two cautions; further down, a short above VWAP gets 3.
    r.vwap_status = "Near";
    r.vwap = 410.0;
    EXPECT_EQ(score_of(r, "VWAP Control"), 5);
    Texts cautions = cautions_of(r);
    EXPECT_NE(std::find(cautions.begin(), cautions.end(), "Near VWAP 410.00 — no clear control yet"), cautions.end());
    EXPECT_NE(std::find(cautions.begin(), cautions.end(),
                        "Chopping around VWAP — clear directional control not established"),
              cautions.end());
    r.label = "Relative Weakness Short";
    r.vwap_status = "Above";
    EXPECT_EQ(score_of(r, "VWAP Control"), 3);

    // Invalidation without VWAP or range high.
    r = plain_long();
    // With neither VWAP nor ORH set, the price clauses drop out of the invalidation text and no
    // next level is given.
    EXPECT_EQ(score_setup_quality("MSFT", r, {}, at_time(10, 30))["invalidation"],
              "Long structure weakens if price loses VWAP / higher low breaks or failed retest forms.");
    EXPECT_EQ(score_setup_quality("MSFT", r, {}, at_time(10, 30))["next_level"],
              "Next level unavailable from current intraday data. Confirm on chart.");
}

TEST(SetupQuality, PricesInTextsAreTwoDecimalsOrADash)
{
    ScanRow r = long_row();
    // A NaN VWAP and an absent ORH both render as a dash where the price would go.
    r.vwap = std::nan("");
    r.orh = std::nullopt;
    Json sqs = score_setup_quality("NVDA", r, kRiskOnRows, at_time(9, 50));
    Texts strengths = texts(sqs["strengths"]);
    for (const char* text : { "Above ORH — — ORB structure confirms long direction",
                              "Above VWAP — — tape control confirmed" })
        EXPECT_NE(std::find(strengths.begin(), strengths.end(), text), strengths.end()) << text;
    EXPECT_EQ(sqs["invalidation"], "Long structure weakens if price loses VWAP — / higher low breaks or failed retest forms.");

    r = short_row();
    // 195.125 is exactly representable, and the text is expected to show 195.12, so this exact tie
    // does not round up.
    r.orl = 195.125;
    sqs = score_setup_quality("JPM", r, {}, at_time(10, 30));
    EXPECT_NE(sqs["invalidation"].get<std::string>().find("closes back above ORL 195.12 /"), std::string::npos)
        << sqs["invalidation"];
}

TEST(SetupQuality, SideForLabel)
{
    EXPECT_EQ(sqs_side_for_label(std::string("ORB Long Retest Holding")), "long");
    EXPECT_EQ(sqs_side_for_label(std::string("Relative Weakness Short")), "short");
    EXPECT_EQ(sqs_side_for_label(std::string("Fakeout Watch Short")), "watch");
    EXPECT_EQ(sqs_side_for_label(std::string("VWAP Reclaim Watch")), "watch");
    EXPECT_EQ(sqs_side_for_label(std::string("Inside ORB / Chop")), "chop");
    // A missing label maps to chop.
    EXPECT_EQ(sqs_side_for_label(std::nullopt), "chop");
    EXPECT_EQ(sector_reference_fund("Defensive"), "XLP");
    // Index and unknown groups have no reference fund.
    EXPECT_EQ(sector_reference_fund("Index"), std::nullopt);
    EXPECT_EQ(sector_reference_fund("Crypto"), std::nullopt);
}

}
