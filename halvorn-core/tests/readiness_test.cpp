/*
 * Tests readiness scoring. Named price levels are grouped into zones, each zone is scored by
 * importance, nearness and confluence, and the best zone sets a LONG or SHORT bias. Confirmation
 * factors (VWAP, relative strength, volume, ORB, sector) are then weighted against that bias.
 * assess_readiness runs the whole chain from one JSON row, and readiness_rows flattens assessments
 * into rows of text fields. Across the fixtures the expected readiness fits 0.6 × location + 0.4 ×
 * confirmation, e.g. 0.6 × 90 + 0.4 × 79 = 85.6, shown as 86.
 */
#include <halvorn/core/json.h>
#include <halvorn/core/readiness.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace halvorn;

// Returns the member names in stored order, which the tests expect to run from nearest to
// farthest.
std::vector<std::string> member_names(const LevelZone& zone)
{
    std::vector<std::string> out;
    for (const ZoneLevel& z : zone.levels)
        out.push_back(z.name);
    return out;
}

// Joins each mark and text with one space, so a whole line, mark included, is compared as one
// string.
std::vector<std::string> line_texts(const ReadinessAssessment& a)
{
    std::vector<std::string> out;
    for (const ReadinessLine& l : a.lines)
        out.push_back(l.mark + " " + l.text);
    return out;
}

using Names = std::vector<std::string>;

// Lookup is case-sensitive and unknown names score 0, as "pdh" shows.
TEST(ReadinessZones, ImportanceTable)
{
    EXPECT_EQ(level_importance("PDH"), 100);
    EXPECT_EQ(level_importance("PML"), 95);
    EXPECT_EQ(level_importance("ORL15"), 90);
    EXPECT_EQ(level_importance("ORH5"), 85);
    EXPECT_EQ(level_importance("VWAP"), 80);
    EXPECT_EQ(level_importance("PDC"), 75);
    EXPECT_EQ(level_importance("RN"), 55);
    EXPECT_EQ(level_importance("pdh"), 0);
    EXPECT_EQ(level_importance("XYZ"), 0);
}

TEST(ReadinessZones, GroupsChainsByTheGap)
{
    // current 500: the gap is exactly 0.75.
    auto zones = build_level_zones(std::vector<PriceLevel>{{"PDH", 500.75}, {"PMH", 500.0}}, 500.0);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(member_names(zones[0]), (Names{"PMH", "PDH"}));
    // PMH sits at the price, so it is listed first with distance 0.
    EXPECT_EQ(zones[0].levels[0].dist_pct, 0.0);
    EXPECT_EQ(zones[0].side, "above"); // a level at the price is above

    // The cases fit a chaining gap of 0.15% of the current price: 0.75 on 500 joins the two
    // levels, but 0.7505 splits them.
    zones = build_level_zones(std::vector<PriceLevel>{{"PMH", 500.0}, {"PDH", 500.7505}}, 500.0);
    EXPECT_EQ(zones.size(), 2u);

    // 0.00 %, 0.10 %, 0.20 %, 0.30 % above: one chained zone of four distinct names.
    zones = build_level_zones(
        std::vector<PriceLevel>{{"VWAP", 100.3}, {"ORH15", 100.2}, {"PMH", 100.1}, {"PDH", 100.0}}, 100.0);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(member_names(zones[0]), (Names{"PDH", "PMH", "ORH15", "VWAP"}));
    // PDH, with importance 100, is primary. 116 is that importance, with PDH at the price, plus
    // the confluence bonus 16, and location_score caps it at 100.
    EXPECT_EQ(zones[0].primary, "PDH");
    EXPECT_EQ(zones[0].confluence_bonus, 16);
    EXPECT_EQ(zones[0].distinct_levels, 4u);
    EXPECT_DOUBLE_EQ(zones[0].score, 116.0);
    EXPECT_EQ(location_score(zones[0]), 100);

    // No levels give no zones.
    EXPECT_TRUE(build_level_zones({}, 100.0).empty());
}

TEST(ReadinessZones, ScoresNearnessImportanceAndConfluence)
{
    // A lone PDH 0.6% above scores 50, half its importance 100. A single level earns no
    // confluence, and an above zone means LONG.
    auto pdh = score_level_zone("above", std::vector<PriceLevel>{{"PDH", 100.6}}, 100.0);
    ASSERT_TRUE(pdh);
    EXPECT_NEAR(pdh->score, 50.0, 1e-9);
    EXPECT_EQ(pdh->confluence_bonus, 0);
    EXPECT_EQ(location_score(*pdh), 50);
    EXPECT_EQ(zone_bias(*pdh), "LONG");

    // VWAP at 0.10% below lists first as the nearer level, but ORH15 is primary for its higher
    // importance 90. The pair adds confluence 8, so 90 + 8 = 98, with a ✓ mark and SHORT bias.
    auto below = build_level_zones(std::vector<PriceLevel>{{"ORH15", 99.88}, {"VWAP", 99.9}}, 100.0);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(member_names(below[0]), (Names{"VWAP", "ORH15"}));
    EXPECT_EQ(below[0].primary, "ORH15");
    EXPECT_EQ(below[0].confluence_bonus, 8);
    EXPECT_DOUBLE_EQ(below[0].score, 98.0);
    EXPECT_EQ(zone_bias(below[0]), "SHORT");
    ReadinessLine line = location_line(below[0]);
    EXPECT_EQ(line.mark, "✓");
    EXPECT_EQ(line.text, "VWAP+ORH15 zone 0.10% below — importance 90, confluence +8 → Location 98");

    // At 1.00% away the score drops to 0 and the two names earn no bonus. The line then leaves out
    // the confluence part and takes the ○ mark.
    auto far = score_level_zone("above", std::vector<PriceLevel>{{"PDH", 101.0}, {"PMH", 101.1}}, 100.0);
    EXPECT_EQ(far->score, 0.0);
    EXPECT_EQ(far->confluence_bonus, 0);
    EXPECT_EQ(location_line(*far).text, "PDH+PMH zone 1.00% above — importance 100 → Location 0");
    EXPECT_EQ(location_line(*far).mark, "○");

    // Unknown names at the price still score 0, so confluence is not added on its own. An empty
    // level list gives no zone.
    auto unknown = score_level_zone("above", std::vector<PriceLevel>{{"XX", 100.0}, {"YY", 100.0}}, 100.0);
    EXPECT_EQ(unknown->score, 0.0);
    EXPECT_FALSE(score_level_zone("above", {}, 100.0));
}

TEST(ReadinessZones, EqualScoresKeepAboveFirst)
{
    // PDL and PDH are both 0.5% away with importance 100, so the scores tie and the above zone
    // stays first.
    auto zones = build_level_zones(std::vector<PriceLevel>{{"PDL", 99.5}, {"PDH", 100.5}}, 100.0);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].side, "above");
    EXPECT_EQ(zones[0].primary, "PDH");
    EXPECT_EQ(zone_bias(zones[0]), "LONG");
}

TEST(ReadinessZones, BestZoneWinsOnScore)
{
    // A nearer RN loses to a slightly farther PDL.
    auto zones = build_level_zones(std::vector<PriceLevel>{{"RN", 100.05}, {"PDL", 99.85}}, 100.0);
    // RN is 0.05% above with importance 55 and PDL is 0.15% below with importance 100, so PDL
    // ranks first.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].primary, "PDL");
    EXPECT_EQ(zones[1].primary, "RN");
}

TEST(ReadinessGrade, Thresholds)
{
    // Grades step at 90, 80, 70 and 60, and anything under 60 gets a dash.
    EXPECT_EQ(readiness_grade(100), "A+");
    EXPECT_EQ(readiness_grade(90), "A+");
    EXPECT_EQ(readiness_grade(89), "A");
    EXPECT_EQ(readiness_grade(80), "A");
    EXPECT_EQ(readiness_grade(79), "B");
    EXPECT_EQ(readiness_grade(70), "B");
    EXPECT_EQ(readiness_grade(69), "C");
    EXPECT_EQ(readiness_grade(60), "C");
    EXPECT_EQ(readiness_grade(59), "—");
}

// LONG fixture with every confirmation input: price above the opening range and VWAP, positive
// relative strength, volume pace 1.5, an ORH break, and PDH and PMH just above.
const Json kLongRow = {
    {"ticker", "NVDA"},       {"current", 131.5},   {"orh", 130.0},      {"orl", 128.0},
    {"vwap", 129.8},          {"vwap_status", "Above"}, {"rs_vs_qqq", 0.4}, {"rs_vs_spy", 0.6},
    {"vol_ratio", 1.5},       {"broke_orh", true},  {"broke_orl", false}, {"rs_vs_sector", 0.2},
    {"pdh", 132.0},           {"pmh", 131.7},
};

// SHORT fixture: price just above ORL and below VWAP, negative relative strength, volume pace 0.9,
// an ORL break, no PD/PM levels and a null sector value.
const Json kShortRow = {
    {"ticker", "XOM"},   {"current", 108.6},       {"orh", 110.0},        {"orl", 108.5},
    {"vwap", 109.0},     {"vwap_status", "Below"}, {"rs_vs_qqq", -0.5},   {"rs_vs_spy", -0.1},
    {"vol_ratio", 0.9},  {"broke_orh", false},     {"broke_orl", true},   {"rs_vs_sector", nullptr},
};

// Price sits inside the opening range with VWAP Near and all PD/PM levels, but there are no
// relative strength, volume or sector inputs.
const Json kInsideRow = {
    {"ticker", "SPY"}, {"current", 500.0}, {"orh", 501.0}, {"orl", 499.0}, {"vwap", 500.2},
    {"vwap_status", "Near"}, {"pdh", 505.0}, {"pdl", 495.0}, {"pdc", 498.0}, {"pmh", 502.0}, {"pml", 499.5},
};

TEST(ReadinessAssessment, LongSetupWithEveryInput)
{
    auto a = assess_readiness(kLongRow);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ticker, "NVDA");
    // PMH 131.7 is 0.152% above 131.5 and, alone in its zone, scores its importance 95. PDH 132 is
    // 0.38% away and does not join it.
    EXPECT_EQ(a->location_score, 95);
    EXPECT_EQ(a->confirmation_score, 100);
    EXPECT_EQ(a->readiness, 97);
    EXPECT_EQ(a->grade, "A+");
    EXPECT_EQ(a->bias, "LONG");
    // Six levels (ORH15 130, ORL15 128, VWAP 129.8, PDH 132, PMH 131.7, RN 130) make five zones,
    // because only ORH15 and RN at 130 coincide.
    EXPECT_EQ(a->zones.size(), 5u);
    // With all inputs present the factor weights are 30, 25, 25, 10 and 10, and each factor scores
    // in full.
    EXPECT_EQ(line_texts(*a), (Names{
                                  "✓ PMH zone 0.15% above — importance 95 → Location 95",
                                  "✓ VWAP alignment: 30/30",
                                  "✓ Relative strength vs QQQ/SPY: 25/25",
                                  "✓ Volume pace (5-bar vs session): 25/25",
                                  "✓ ORB direction alignment: 10/10",
                                  "✓ Sector relative strength: 10/10",
                              }));
    EXPECT_TRUE(a->notes.empty());

    auto rows = readiness_rows(std::vector{*a});
    ASSERT_EQ(rows.size(), 1u);
    // Keys come out in alphabetical order. Objectives list name, price and signed distance,
    // nearest first. zone_dist_pct is 0.2 / 131.5 as a percent rounded to three places. why joins
    // the lines with " | ".
    EXPECT_EQ(dump_json(rows[0]),
              R"({"best_zone":"PMH","bias":"LONG","completeness_notes":"","confirmation_score":100,"current":131.5,)"
              R"("downside_objectives":"ORH15 130 -1.50 | RN 130 -1.50 | VWAP 129.8 -1.70 | ORL15 128 -3.50",)"
              R"("grade":"A+","location_score":95,"readiness":97,"ticker":"NVDA",)"
              R"("upside_objectives":"PMH 131.7 +0.20 | PDH 132 +0.50",)"
              R"("why":"✓ PMH zone 0.15% above — importance 95 → Location 95 | ✓ VWAP alignment: 30/30 | )"
              R"(✓ Relative strength vs QQQ/SPY: 25/25 | ✓ Volume pace (5-bar vs session): 25/25 | )"
              R"(✓ ORB direction alignment: 10/10 | ✓ Sector relative strength: 10/10",)"
              R"("zone_confluence_bonus":0,"zone_dist_pct":0.152,"zone_side":"above"})");
}

TEST(ReadinessAssessment, TypedRecordRowsReadAlike)
{
    // Each fixture is read once as OrderedJson and once as Json, and both must give the same row
    // and the same number of key levels.
    for (const Json& row : {kLongRow, kShortRow, kInsideRow}) {
        const OrderedJson ordered = row;
        auto a = assess_readiness(ordered);
        auto b = assess_readiness(row);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(dump_json(readiness_rows(std::vector{*a})[0]), dump_json(readiness_rows(std::vector{*b})[0]));
        EXPECT_EQ(collect_key_levels(ordered)->size(), collect_key_levels(row)->size());
    }
}

TEST(ReadinessAssessment, ShortSetupWithoutSectorOrPremarketLevels)
{
    auto a = assess_readiness(kShortRow);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bias, "SHORT");
    // ORL15 108.5 is 0.092% below 108.6 and scores its importance 90, which sets the SHORT bias.
    EXPECT_EQ(a->location_score, 90);
    // Without the sector input, the remaining weights 30, 25, 25 and 10 are scaled to 100, giving
    // 33, 28, 28 and 11. Volume 0.9 earns a quarter of 27.8, about 7, and 33.3 + 27.8 + 6.9 + 11.1
    // rounds to 79.
    EXPECT_EQ(a->confirmation_score, 79);
    EXPECT_EQ(a->readiness, 86);
    EXPECT_EQ(a->grade, "A");
    EXPECT_EQ(line_texts(*a), (Names{
                                  "✓ ORL15 zone 0.09% below — importance 90 → Location 90",
                                  "✓ VWAP alignment: 33/33",
                                  "✓ Relative strength vs QQQ/SPY: 28/28",
                                  "✗ Volume pace (5-bar vs session): 7/28",
                                  "✓ ORB direction alignment: 11/11",
                                  "— Sector relative strength: n/a (weight redistributed)",
                              }));
    EXPECT_EQ(a->notes, (Names{"PD/PM levels missing — intraday levels only",
                               "missing factors renormalized: Sector relative strength"}));
    auto row = readiness_rows(std::vector{*a})[0];
    // Distances are signed price differences with two decimals, and RN 110 ties ORH15 and follows
    // it.
    EXPECT_EQ(row["upside_objectives"], "VWAP 109 +0.40 | ORH15 110 +1.40 | RN 110 +1.40");
    EXPECT_EQ(row["downside_objectives"], "ORL15 108.5 -0.10");
    EXPECT_EQ(row["completeness_notes"],
              "PD/PM levels missing — intraday levels only | missing factors renormalized: Sector relative strength");
    // 0.1 / 108.6 is 0.0921%, kept to three places.
    EXPECT_EQ(row["zone_dist_pct"], 0.092);
}

TEST(ReadinessAssessment, InsideTheRangeWithPremarketLevels)
{
    auto a = assess_readiness(kInsideRow);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bias, "SHORT");
    // PML at 0.10% below and ORL15 at 0.20% below chain. PML is primary for its importance 95, and
    // 95 + 8 = 103 caps to a location score of 100.
    EXPECT_EQ(member_names(a->best_zone), (Names{"PML", "ORL15"}));
    EXPECT_DOUBLE_EQ(a->best_zone.score, 103.0);
    EXPECT_EQ(a->location_score, 100);
    // VWAP Near and price inside the range each score half, so confirmation is 50 whatever the
    // weights.
    EXPECT_EQ(a->confirmation_score, 50);
    EXPECT_EQ(a->readiness, 80);
    EXPECT_EQ(a->grade, "A");
    // 37.5 and 12.5 points: ties go to the even digit.
    EXPECT_EQ(line_texts(*a), (Names{
                                  "✓ PML+ORL15 zone 0.10% below — importance 95, confluence +8 → Location 100",
                                  "○ VWAP alignment: 38/75",
                                  "○ ORB direction alignment: 12/25",
                                  "— Relative strength vs QQQ/SPY: n/a (weight redistributed)",
                                  "— Volume pace (5-bar vs session): n/a (weight redistributed)",
                                  "— Sector relative strength: n/a (weight redistributed)",
                              }));
    EXPECT_EQ(a->notes, (Names{"missing factors renormalized: Relative strength vs QQQ/SPY, "
                               "Volume pace (5-bar vs session), Sector relative strength"}));
    auto row = readiness_rows(std::vector{*a})[0];
    // RN sits at the price (diff 0) and joins neither side.
    EXPECT_EQ(row["upside_objectives"], "VWAP 500.2 +0.20 | ORH15 501 +1.00 | PMH 502 +2.00 | PDH 505 +5.00");
    EXPECT_EQ(row["downside_objectives"], "PML 499.5 -0.50 | ORL15 499 -1.00 | PDC 498 -2.00 | PDL 495 -5.00");
    EXPECT_EQ(row["best_zone"], "PML+ORL15");
    EXPECT_EQ(row["zone_confluence_bonus"], 8);
}

TEST(ReadinessAssessment, WeightsRedistributeOverPresentFactors)
{
    // LONG bias from VWAP/RN above; VWAP below, volume neutral, nothing else.
    Json row = {{"ticker", "AMD"}, {"current", 99.9}, {"vwap", 100.0}, {"vwap_status", "Below"}, {"vol_ratio", 1.0}};
    // At 99.9, VWAP and RN at 100 form a VWAP+RN zone 0.10% above, scoring 80 + 8 = 88, hence
    // LONG.
    auto a = assess_readiness(row);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bias, "LONG");
    // Only VWAP and volume are present, weighted 30 and 25 and scaled to 55 and 45. VWAP Below
    // scores 0 against LONG, and volume ratio 1.0 scores half of 45.45, which is 22.7, shown as
    // 23.
    EXPECT_EQ(a->confirmation_score, 23);
    EXPECT_EQ(line_texts(*a), (Names{
                                  "✓ VWAP+RN zone 0.10% above — importance 80, confluence +8 → Location 88",
                                  "✗ VWAP alignment: 0/55",
                                  "○ Volume pace (5-bar vs session): 23/45",
                                  "— Relative strength vs QQQ/SPY: n/a (weight redistributed)",
                                  "— ORB direction alignment: n/a (weight redistributed)",
                                  "— Sector relative strength: n/a (weight redistributed)",
                              }));
    // 0.6 × 88 + 0.4 × 23 = 62, which grades C.
    EXPECT_EQ(a->readiness, 62);
    EXPECT_EQ(a->grade, "C");
    // notes[0] is the missing PD/PM note.
    EXPECT_EQ(a->notes[1], "missing factors renormalized: Relative strength vs QQQ/SPY, ORB direction alignment, "
                           "Sector relative strength");
    // Both levels lie above the price, so there are two upside objectives and no downside.
    EXPECT_EQ(a->upside.size(), 2u);
    EXPECT_TRUE(a->downside.empty());
    auto out = readiness_rows(std::vector{*a})[0];
    EXPECT_EQ(out["downside_objectives"], "");
    EXPECT_EQ(out["upside_objectives"], "VWAP 100 +0.10 | RN 100 +0.10");
}

TEST(ReadinessAssessment, NoConfirmationInputsIsNeutral)
{
    // vwap is null, vwap_status is N/A and pdh is null, so no factor is present and confirmation
    // falls back to a neutral 50.
    Json row = {{"ticker", "IWM"}, {"current", 200.0}, {"vwap", nullptr}, {"vwap_status", "N/A"}, {"pdh", nullptr}};
    auto a = assess_readiness(row);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->confirmation_score, 50);
    // Seven lines: the location line, five n/a factor lines, and the neutral fallback last.
    ASSERT_EQ(a->lines.size(), 7u);
    EXPECT_EQ(a->lines[6].mark, "—");
    EXPECT_EQ(a->lines[6].text, "no confirmation inputs — neutral 50: n/a (weight redistributed)");
    EXPECT_EQ(a->notes, (Names{"PD/PM levels missing — intraday levels only",
                               "missing factors renormalized: VWAP alignment, Relative strength vs QQQ/SPY, "
                               "Volume pace (5-bar vs session), ORB direction alignment, Sector relative strength, "
                               "no confirmation inputs — neutral 50"}));
}

// Confirmation of a single factor on a row whose only level is a PDH at the price (bias LONG), or
// a PDL just below it (bias SHORT).
std::int64_t confirmation_of(Json extra, bool short_bias = false)
{
    // For LONG, PDH at 100 joins RN 100 at the price. For SHORT, PDL 99.99 sits 0.01% below with
    // importance 100 and outranks the RN zone.
    Json row = {{"current", 100.0}};
    if (short_bias)
        row["pdl"] = 99.99;
    else
        row["pdh"] = 100.0;
    // Extra keys are copied in after the level, so ORH/ORL values in them also become levels.
    for (auto& [k, v] : extra.items())
        row[k] = v;
    auto a = assess_readiness(row);
    EXPECT_TRUE(a);
    // The bias check keeps each case testing the side it claims.
    EXPECT_EQ(a->bias, short_bias ? "SHORT" : "LONG");
    // -1 marks a row that produced no assessment.
    return a ? a->confirmation_score : -1;
}

TEST(ReadinessAssessment, FactorBoundaries)
{
    // Current 100 alone gives RN 100 too; the PDH/PDL decides the bias.
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", 0.15}}), 100);
    // Relative strength of ±0.15 scores full or zero and 0 scores half; against SHORT the sign
    // flips.
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", -0.15}}), 0);
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", 0.0}}), 50);
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", -0.15}}, true), 100);
    EXPECT_EQ(confirmation_of({{"rs_vs_spy", 0.3}}), 100); // RS from SPY alone
    // RS reads SPY alone when QQQ is missing, and +0.3 with -0.3 meets in the middle.
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", 0.3}, {"rs_vs_spy", -0.3}}), 50);
    EXPECT_EQ(confirmation_of({{"rs_vs_qqq", "0.3"}}), 50); // a text is no input
    // Volume ratio 1.2 scores full and 0.8 scores zero. The short fixture's 0.9 scoring a quarter
    // fits a straight line between them.
    EXPECT_EQ(confirmation_of({{"vol_ratio", 1.2}}), 100);
    EXPECT_EQ(confirmation_of({{"vol_ratio", 0.8}}), 0);
    EXPECT_EQ(confirmation_of({{"vwap_status", "Near"}}), 50);
    EXPECT_EQ(confirmation_of({{"vwap_status", "Below"}}, true), 100);
    EXPECT_EQ(confirmation_of({{"rs_vs_sector", -0.2}}, true), 100);
    // true reads as 1, as json_decimal_number reads booleans, and scores full.
    EXPECT_EQ(confirmation_of({{"rs_vs_sector", true}}), 100);
    // ORB: short above the range is 0, inside 0.5; a long inside with broke_orh is 1.
    EXPECT_EQ(confirmation_of({{"orh", 99.5}, {"orl", 98.0}, {"broke_orl", false}}, true), 0);
    EXPECT_EQ(confirmation_of({{"orh", 101.0}, {"orl", 99.0}}, true), 50);
    EXPECT_EQ(confirmation_of({{"orh", 101.0}, {"orl", 99.0}, {"broke_orh", true}}), 100);
    // broke_orh given as the text "yes" counts as a break, but the number 0 does not.
    EXPECT_EQ(confirmation_of({{"orh", 101.0}, {"orl", 99.0}, {"broke_orh", "yes"}}), 100);
    EXPECT_EQ(confirmation_of({{"orh", 101.0}, {"orl", 99.0}, {"broke_orh", 0}}), 50);
    // A LONG with price below the range (orl 100.5) scores 0.
    EXPECT_EQ(confirmation_of({{"orh", 101.0}, {"orl", 100.5}}), 0);
}

TEST(ReadinessAssessment, SectorFactor)
{
    // 0 scores half, +0.15 against SHORT scores 0 and -0.15 scores full. A null or absent value
    // gives no factor.
    EXPECT_EQ(sector_rs_factor(Json{{"rs_vs_sector", 0.0}}, "LONG"), 0.5);
    EXPECT_EQ(sector_rs_factor(Json{{"rs_vs_sector", 0.15}}, "SHORT"), 0.0);
    EXPECT_EQ(sector_rs_factor(Json{{"rs_vs_sector", -0.15}}, "SHORT"), 1.0);
    EXPECT_FALSE(sector_rs_factor(Json{{"rs_vs_sector", nullptr}}, "LONG"));
    EXPECT_FALSE(sector_rs_factor(Json::object(), "LONG"));
}

TEST(ReadinessAssessment, RowsWithoutARecord)
{
    // A missing, zero, negative, text or null current gives no assessment, even when a level is
    // present.
    EXPECT_FALSE(assess_readiness(Json{{"pdh", 100.0}}));
    EXPECT_FALSE(assess_readiness(Json{{"pdh", 100.0}, {"current", 0}}));
    EXPECT_FALSE(assess_readiness(Json{{"pdh", 100.0}, {"current", -3.0}}));
    EXPECT_FALSE(assess_readiness(Json{{"pdh", 100.0}, {"current", "101.5"}}));
    EXPECT_FALSE(assess_readiness(Json{{"pdh", 100.0}, {"current", nullptr}}));
    // orh in text: collect_key_levels reads it, but the ORB factor refuses the whole row.
    EXPECT_FALSE(assess_readiness(Json{{"current", 100.0}, {"orh", "101"}, {"orl", 99.0}}));
    // A null orl is only a missing value and does not refuse the row.
    EXPECT_TRUE(assess_readiness(Json{{"current", 100.0}, {"orh", 101.0}, {"orl", nullptr}}));

    // With only current, RN alone forms a zone, and a row without a ticker is named "?".
    auto a = assess_readiness(Json{{"current", 100.0}});
    ASSERT_TRUE(a); // RN alone
    EXPECT_EQ(a->ticker, "?");
}

TEST(ReadinessAssessment, ObjectivesKeepTheNearestFour)
{
    Json row = {{"ticker", "X"},  {"current", 100.0}, {"pdh", 101.0}, {"pdl", 100.004}, {"pdc", 103.0},
                {"pmh", 104.0},   {"pml", 102.0},     {"orh", 105.0}};
    auto a = assess_readiness(row);
    ASSERT_TRUE(a);
    Names up;
    for (const PriceObjective& o : a->upside)
        up.push_back(o.name);
    // PDL (100.0 after rounding) and RN are at the price; ORH15 105 is the fifth.
    EXPECT_EQ(up, (Names{"PDH", "PML", "PDC", "PMH"}));
    EXPECT_TRUE(a->downside.empty());
    // dist_pct is a percent of current, so PDH 1.0 above 100 gives 1.0.
    EXPECT_EQ(a->upside[0].dist_pct, 1.0);
}

TEST(ReadinessAssessment, NotANumberStaysContained)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A "nan" text level lands below the price with a NaN score; the RN zone stays best.
    auto a = assess_readiness(Json{{"current", 100.0}, {"pdh", "nan"}, {"rs_vs_qqq", nan}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->best_zone.primary, "RN");
    EXPECT_EQ(a->zones.size(), 2u);
    // The NaN-scored zone sorts after the RN zone instead of displacing it.
    EXPECT_TRUE(std::isnan(a->zones[1].score));
    // A NaN relative strength scores 0 rather than counting as missing.
    EXPECT_EQ(a->confirmation_score, 0);
    EXPECT_TRUE(a->upside.empty());
    EXPECT_TRUE(a->downside.empty());
    // The row's readiness equals the assessment's integer value.
    EXPECT_EQ(readiness_rows(std::vector{*a})[0]["readiness"], a->readiness);
}

TEST(ReadinessRows, FormatsAndLabels)
{
    // The hand-built assessment checks formatting only, so its scores need not agree with each
    // other.
    ReadinessAssessment r;
    r.ticker = "QQQ";
    r.current = 450.0;
    r.readiness = 72;
    r.grade = "B";
    r.location_score = 80;
    r.confirmation_score = 60;
    r.bias = "LONG";
    r.best_zone.side = "above";
    r.best_zone.nearest_pct = 0.05;
    r.best_zone.confluence_bonus = 16;
    r.best_zone.levels = {{"PDH", 0, 0}, {"PMH", 0, 0}, {"ORH15", 0, 0}, {"VWAP", 0, 0}, {"RN", 0, 0}};
    r.upside = {{"PDH", 452.3, 1.25, 0.278}, {"PMH", 1234.56, 784.56, 1}, {"ORH5", 12345.67, 11895.67, 1}};
    r.downside = {{"RN", 448.0, -2.15, 0.478}, {"PDL", 20.0, -430.0, 95.556}};
    r.lines = {{"✓", "VWAP alignment: 30/30"}};
    auto rows = readiness_rows(std::vector{r});
    ASSERT_EQ(rows.size(), 1u);
    const Json& row = rows[0];
    // 15 keys, the same set as in the NVDA dump.
    EXPECT_EQ(row.size(), 15u);
    // best_zone joins at most four member names, so RN, the fifth, is dropped.
    EXPECT_EQ(row["best_zone"], "PDH+PMH+ORH15+VWAP");
    // Prices print with six significant digits, so 12345.67 becomes 12345.7, while distances
    // always keep two decimals and a sign.
    EXPECT_EQ(row["upside_objectives"], "PDH 452.3 +1.25 | PMH 1234.56 +784.56 | ORH5 12345.7 +11895.67");
    EXPECT_EQ(row["downside_objectives"], "RN 448 -2.15 | PDL 20 -430.00");
    EXPECT_EQ(row["why"], "✓ VWAP alignment: 30/30");
    EXPECT_EQ(row["completeness_notes"], "");
    EXPECT_TRUE(row["readiness"].is_number_integer());
    EXPECT_TRUE(row["zone_confluence_bonus"].is_number_integer());
    // No assessments give no rows.
    EXPECT_TRUE(readiness_rows({}).empty());
}

}
