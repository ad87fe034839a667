/*
 * Checks the structural watchlist, which turns scan rows into four lists (upside, downside,
 * orb_long, closest), and the field_text and gap_class helpers it uses. Each list entry is a
 * ticker, a score or distance, and a reason text, and the tests compare these as dumped JSON. Most
 * rows pass through the row helper so they carry a price, then through structural_watchlist and
 * to_json. The first entry shows how gap bands, bias, level comparisons and caps shape scores and
 * reasons, and the later tests pin down which rows take part, how ties are ordered and how long
 * each list is.
 */
#include <halvorn/core/json.h>
#include <halvorn/core/liquidity/watchlist.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace halvorn;

// Adds a pm_price of 100.0 only when the fields lack the key, so a case that sets its own price
// keeps it. The NOPX row below, with a null price, bypasses this helper and is left out of every
// list.
Json row(Json fields)
{
    if (!fields.contains("pm_price"))
        fields["pm_price"] = 100.0;
    return fields;
}

// One bullish row with a +1.94% gap and PMH 106 over PDH 104 scores 9 on both the upside and
// orb_long lists. The downside entry still appears, with score 0 and an empty reason. Because the
// row has no up_label, the closest text begins with an empty label.
TEST(StructuralWatchlist, WorkedExampleScoresNineLongAndNineOrb)
{
    std::vector<Json> rows = { row({ { "ticker", "AAA" }, { "gap_pct", 1.94 }, { "pm_price", 105.0 }, { "pdh", 104.0 },
        { "pmh", 106.0 }, { "pdc", 103.0 }, { "vs_pdh", 0.96 }, { "bias", "BULLISH" }, { "up_dist_pct", 2.1 } }) };
    // Every row becomes a candidate for all four lists, which is why a single row shows up in each
    // of them.
    auto list = structural_watchlist(rows);
    // The dumped object lists its keys in alphabetical order, so the expected string follows that
    // order rather than the order of the code.
    EXPECT_EQ(dump_json(list.to_json()),
        R"j({"closest":[["AAA",2.1," above (2.10%)"]],"downside":[["AAA",0,""]],)j"
        R"j("orb_long":[["AAA",9,"+1.94% gap, above PDC, PMH>PDH"]],)j"
        R"j("upside":[["AAA",9,"gap +1.94%, bullish bias, PMH>PDH"]]})j");
}

// Gaps in the exhaustion band (|gap| of 7 or more) cost 4 points and gaps in the extreme band cost
// 2, on both the upside and orb_long scores. On the downside they add the text "exhaustion risk".
// After every other step, orb_long is capped at 5 for an exhaustion gap, with a stated reason, and
// at 7 for an extreme gap, with no reason. In the +9% case the score 6 becomes 5.
TEST(StructuralWatchlist, ExhaustionPenaltiesAndTheCapBeforeTheCut)
{
    // The input fields of one row and the dumped first entry expected in each list. The ticker
    // dumps as null because no case sets one.
    struct Case {
        Json fields;
        std::string upside, downside, orb_long;
    };
    std::vector<Case> const cases = {
        { { { "gap_pct", -8.0 } }, R"j([null,-4,"exhaustion -4"])j", R"j([null,1,"gap -8.00%, exhaustion risk"])j",
            R"j([null,-4,"exhaustion -4, capped (exhaustion gap)"])j" },
        { { { "gap_pct", 5.0 }, { "pdh", 99.0 }, { "vs_pdh", 4.5 } },
            R"j([null,1,"gap +5.00%, exhaustion -2, above PDH"])j", R"j([null,-2,"exhaustion risk"])j",
            R"j([null,1,"+5.00% gap, exhaustion -2"])j" },
        // The cap at 5 comes after every other step; its reason is cut when three precede it.
        { { { "gap_pct", 9.0 }, { "bias", "BULLISH" }, { "pdc", 90.0 }, { "pmh", 102.0 }, { "pdh", 99.0 },
              { "up_dist_pct", 3.0 } },
            R"j([null,6,"gap +9.00%, exhaustion -4, bullish bias"])j", R"j([null,-2,"exhaustion risk"])j",
            R"j([null,5,"+9.00% gap, exhaustion -4, above PDC"])j" },
        // Extreme caps at 7 silently.
        { { { "gap_pct", 4.5 }, { "pdc", 90.0 }, { "pmh", 102.0 }, { "pdh", 99.0 }, { "up_dist_pct", 3.0 },
              { "bias", "BULLISH" } },
            R"j([null,8,"gap +4.50%, exhaustion -2, bullish bias"])j", R"j([null,-2,"exhaustion risk"])j",
            R"j([null,7,"+4.50% gap, exhaustion -2, above PDC"])j" },
        // Zero counts as absent; PMH equal to PDH is "≈"; bias compared exactly.
        { { { "pm_price", 98.0 }, { "pmh", 0.0 }, { "pdh", 99.0 }, { "bias", "bullish" } }, R"j([null,0,""])j", R"j([null,0,""])j",
            R"j([null,0,""])j" },
        { { { "pm_price", 98.5 }, { "pdc", 98.0 }, { "pmh", 99.0 }, { "pdh", 99.0 }, { "pml", 98.0 }, { "pdl", 98.0 },
              { "up_dist_pct", 1.0 }, { "dn_dist_pct", 1.5 } },
            R"j([null,2,"PMH≈PDH"])j", R"j([null,3,"PML≈PDL, 1.5% to support"])j",
            R"j([null,3,"above PDC, 1.0% clear above"])j" },
    };
    for (auto const& c : cases) {
        std::vector<Json> rows = { row(c.fields) };
        auto json = structural_watchlist(rows).to_json();
        // On a failed check, this prints the case's input fields, so it is clear which case
        // failed.
        SCOPED_TRACE(dump_json(c.fields));
        // With a single input row, index 0 is that row's entry in each list.
        EXPECT_EQ(dump_json(json["upside"][0]), c.upside);
        EXPECT_EQ(dump_json(json["downside"][0]), c.downside);
        EXPECT_EQ(dump_json(json["orb_long"][0]), c.orb_long);
    }
}

// An empty input still yields all four keys, each with an empty array. A row that is not an
// object, and a row with a null price, join no list. Each list stops at three entries even though
// more rows qualify, so E and D are cut from the upside list.
TEST(StructuralWatchlist, RowsTakingPartOrderAndLength)
{
    EXPECT_EQ(dump_json(structural_watchlist({}).to_json()), R"j({"closest":[],"downside":[],"orb_long":[],"upside":[]})j");

    std::vector<Json> rows = {
        Json::array(),
        Json { { "ticker", "NOPX" }, { "pm_price", nullptr }, { "gap_pct", 3.0 } },
        row({ { "ticker", "A" }, { "up_dist_pct", 0.9 }, { "dn_dist_pct", 0.9 }, { "up_label", nullptr },
            { "dn_label", "PDL" } }),
        row({ { "ticker", "B" }, { "dn_dist_pct", 0.4 }, { "dn_label", "PDC" } }),
        row({ { "ticker", "C" }, { "gap_pct", 1.0 }, { "up_dist_pct", 0.9 }, { "up_label", "PMH" } }),
        row({ { "ticker", "D" }, { "pm_price", 0.0 }, { "up_dist_pct", 0.0 }, { "up_label", 7 } }),
        row({ { "ticker", "E" } }),
    };
    auto list = structural_watchlist(rows).to_json();
    // Equal scores keep input order; the closest list keeps a zero distance and prints labels by field_text.
    EXPECT_EQ(dump_json(list["upside"]), R"j([["C",3,"gap +1.00%"],["A",1,""],["B",0,""]])j");
    // A, B and C all tie in the downside score, so they appear in input order.
    EXPECT_EQ(dump_json(list["downside"]), R"j([["A",1,""],["B",0,""],["C",0,""]])j");
    // The closest list sorts by ascending distance. D's 0.0 counts as a real distance, and A's 0.9
    // comes before C's equal 0.9 because A came first in the input. A null label prints as "None"
    // and a number label as its text.
    EXPECT_EQ(dump_json(list["closest"]),
        R"j([["D",0.0,"7 above (0.00%)"],["B",0.4,"PDC below (0.40%)"],["A",0.9,"None above (0.90%)"]])j");

    // A string is returned exactly as written, spaces included. A number comes back as text. A
    // missing key, or a value that is not an object, gives "".
    EXPECT_EQ(field_text(Json { { "k", "  x " } }, "k"), "  x ");
    EXPECT_EQ(field_text(Json { { "k", 1.5 } }, "k"), "1.5");
    EXPECT_EQ(field_text(Json { { "k", 1.5 } }, "missing"), "");
    EXPECT_EQ(field_text(Json::array(), "k"), "");
}

// A float is written in the shortest form that reads back to the same value: an exponent with no
// plus sign or padding, and ".0" kept on a whole number. Arrays use the same float form inside
// their JSON text.
TEST(StructuralWatchlist, FieldTextWritesFloatsInTheShortForm)
{
    struct Case {
        Json value;
        char const* text;
    };
    std::vector<Case> const cases {
        { 1e16, "1e16" },
        { 1e-7, "1e-7" },
        { 0.1, "0.1" },
        { 12.5, "12.5" },
        { 2.0, "2.0" },
        { -2.5e16, "-2.5e16" },
        { Json::array({ 1e16, "PDH" }), R"j([1e16,"PDH"])j" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(field_text(Json { { "k", c.value } }, "k"), c.text) << c.text;

    // The closest list's text carries the label as written there.
    std::vector<Json> const rows { { { "ticker", "A" }, { "pm_price", 10.0 }, { "up_dist_pct", 0.5 },
        { "up_label", 1e16 } } };
    auto const list = structural_watchlist(rows).to_json();
    // The 1e16 label reaches the reason text in its short form.
    EXPECT_EQ(list["closest"][0][2], "1e16 above (0.50%)");
}

// Classes are chosen by the absolute gap, with each lower bound included: below 0.5 is none, up to
// 2.5 is healthy, up to 4.0 is extended, up to 7.0 is extreme, and from 7.0 up is exhaustion. The
// sign never matters, so -3.99 is extended and -7.0 is exhaustion.
TEST(GapClass, BandsByAbsoluteGap)
{
    struct Case {
        double gap;
        std::string_view name;
    };
    for (auto [gap, name] : std::vector<Case> { { 0.49, "none" }, { -0.49, "none" }, { 0.5, "healthy" },
             { -0.5, "healthy" }, { 2.49, "healthy" }, { 2.5, "extended" }, { -3.99, "extended" }, { 4.0, "extreme" },
             { 6.99, "extreme" }, { -7.0, "exhaustion" }, { 20.0, "exhaustion" } })
        EXPECT_EQ(gap_class_name(gap_class(gap)), name) << gap;
}

}
