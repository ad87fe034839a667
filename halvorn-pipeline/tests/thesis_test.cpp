/*
 * Checks premarket_thesis, which turns one pre-market row and a breadth object into a JSON object
 * of 16 text fields, along with the helpers level_text, is_high_caution and has_tag. The bias
 * picks the shape: exact BULLISH, exact NEUTRAL, No Data for N/A, a missing or non-text bias or a
 * non-object row, and Bearish for any other text. Row levels print with two decimals; absent ones
 * show as "?" inside conditions or as fixed phrases in level fields. The breadth caution level and
 * warning tags set the two risks and the scenario note.
 */
#include <halvorn/pipeline/premarket/analysis/thesis.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace halvorn {
namespace {

Json parsed_row(const char* text)
{
    return *parse_json(text);
}

// Field names, in the order in which expect_thesis compares them with its 16 expected texts.
constexpr std::array<const char*, 16> KEYS { "thesis_type", "long_valid_if", "long_fails_if", "short_flip_if",
    "short_valid_if", "key_bullish_level", "key_bearish_level", "upside_target_1", "upside_target_2",
    "downside_target_1", "downside_target_2", "long_invalidation", "short_invalidation", "fade_risk",
    "fakeout_risk", "scenario_note" };

// The size check stops the test before the field comparisons when a field is missing or extra;
// at() then reads each field by name.
void expect_thesis(Json const& thesis, std::array<const char*, 16> const& texts)
{
    ASSERT_EQ(thesis.size(), 16u);
    for (std::size_t i = 0; i < KEYS.size(); ++i)
        EXPECT_EQ(thesis.at(KEYS[i]), texts[i]) << KEYS[i];
}

// PDH 412.5 is non-zero and vs_pdh 0.8 is a positive number, so the long condition reads "Holds
// above" and PDH becomes the key bullish level. up_level with up_label gives "R420 420.00" as the
// first upside target, and dn_level with dn_label gives the first downside target. A 1.2 gap under
// High caution puts both risks at Medium.
TEST(Thesis, BullishAbovePdh)
{
    Json const row = parsed_row(R"({"bias": "BULLISH", "pdh": 412.5, "pdl": 405, "pdc": 410, "pmh": 416, "pml": 411,
        "pm_price": 415.8, "gap_pct": 1.2, "vs_pdh": 0.8, "up_level": 420, "up_label": "R420", "dn_level": 412.5,
        "dn_label": "PDH"})");
    expect_thesis(premarket_thesis(row, parsed_row(R"({"breadth_caution_level": "High", "breadth_warning_tags": []})")),
        { "Bullish",
            "Holds above PDH 412.50 after open. ORH break after 9:45 confirms continuation. VWAP must hold.",
            "Below VWAP after open. ORH never breaks. Loses PDH 412.50 / PDC 410.00. Sector ETF fails VWAP.",
            "Bullish thesis fails + ORL break + failed retest from below. Failed bull ≠ clean short. Confirm retest "
            "rejection before flip.",
            "ORL breaks AND rejects retest AND sector confirms downside AND room exists to PDC 410.00 / PDL 405.00.",
            "PDH 412.50", "ORL / PDC 410.00", "R420 420.00", "Next round# or prior swing high above", "PDH 412.50",
            "PDL 405.00", "Loses VWAP or falls back below PDH 412.50 / PDC 410.00. ORL break confirms failure.",
            "Reclaims PDH 412.50 or ORH holds / VWAP reclaimed.", "Medium", "Medium",
            "Bullish premarket, but breadth caution is High. Require ORH break + VWAP hold. Do not chase PM levels." });
}

TEST(Thesis, BullishBelowPdhWithMissingLevels)
{
    // The absent pdh and pdc print as "?", while pdl 0 is present and prints as 0.00. vs_pdh is
    // text, so the row is not above PDH and the wording turns to "Reclaims". pmh 0 leaves only the
    // generic upside target, the empty dn_label keeps its place, hence " 405.20", and null breadth
    // leaves both risks Low.
    Json const row = parsed_row(R"({"bias": "BULLISH", "pdl": 0, "pmh": 0, "pm_price": 10, "gap_pct": -0.3,
        "vs_pdh": "0.8", "dn_level": 405.2, "dn_label": ""})");
    expect_thesis(premarket_thesis(row, parsed_row("null")),
        { "Bullish", "Reclaims PDH ? after open. ORH break after 9:45 required. VWAP hold required.",
            "Below VWAP after open. ORH never breaks. Loses PDH ? / PDC ?. Sector ETF fails VWAP.",
            "Bullish thesis fails + ORL break + failed retest from below. Failed bull ≠ clean short. Confirm retest "
            "rejection before flip.",
            "ORL breaks AND rejects retest AND sector confirms downside AND room exists to PDC ? / PDL 0.00.",
            "PDH/PMH after open", "ORL / VWAP after open", "Nearest resistance above",
            "Next round# or prior swing high above", " 405.20", "PDL / prior support",
            "Loses VWAP or falls back below PDH ? / PDC ?. ORL break confirms failure.",
            "Reclaims PDH ? or ORH holds / VWAP reclaimed.", "Low", "Low",
            "Bullish structure. Confirm ORH break and VWAP hold after open before acting." });

    // A PDH of 0 is written inside the conditions but is not "above PDH" and not a key level.
    Json const zero = premarket_thesis(parsed_row(R"({"bias": "BULLISH", "pdh": 0, "vs_pdh": 0.8, "pmh": 5})"), Json());
    EXPECT_EQ(zero["long_valid_if"], "Reclaims PDH 0.00 after open. ORH break after 9:45 required. VWAP hold required.");
    EXPECT_EQ(zero["key_bullish_level"], "PDH/PMH after open");
    // With no up_level, a positive pmh supplies the first upside target.
    EXPECT_EQ(zero["upside_target_1"], "PMH 5.00");
}

// Any bias text other than BULLISH, NEUTRAL and N/A takes the bearish shape, including lower-case
// "bullish" and empty text. PDL 98 drives the repair and key levels, and PML 97.5 is the first
// downside target. The non-text tag 5 is ignored, while DEFENSIVE_ROTATION adds the rotation
// sentence. The -3 gap under High caution still leaves both risks Low.
TEST(Thesis, BearishForAnyOtherBias)
{
    Json const row = parsed_row(R"({"bias": "bullish", "pdl": 98, "pdc": 99.5, "pml": 97.5, "gap_pct": -3})");
    expect_thesis(premarket_thesis(row,
                      parsed_row(R"({"breadth_caution_level": "High", "breadth_warning_tags": ["DEFENSIVE_ROTATION", 5]})")),
        { "Bearish",
            "Reclaims VWAP AND PDL 98.00 AND breaks ORH after 9:45. Bullish repair requires full reclaim and hold.",
            "Stays below PDL 98.00 / VWAP. ORL breaks or retest fails.",
            "Price stays below VWAP. ORL break + failed retest from below. Sector confirms downside. Room to PDL 98.00.",
            "Stays below VWAP. Rejects repair level. ORL breaks and holds below PDC 99.50 / PDL 98.00.",
            "VWAP reclaim + PDL 98.00", "PDL 98.00", "PDL 98.00", "PDC 99.50 / VWAP", "PML 97.50",
            "Extension target / round# below",
            "Reclaims VWAP and holds above PDL 98.00. ORH break confirms structural repair.",
            "Reclaims PDL 98.00 / VWAP. Breaks ORH or holds above retest level.", "Low", "Low",
            "Bearish premarket with High breadth caution. Short-side structure has broad context support. Defensive "
            "rotation in play — bearish on growth names is structurally supported." });

    // With no levels the conditions print "?" and the level fields fall back to fixed phrases;
    // Medium caution gives the mixed-breadth note.
    expect_thesis(premarket_thesis(parsed_row(R"({"bias": ""})"), parsed_row(R"({"breadth_caution_level": "Medium"})")),
        { "Bearish",
            "Reclaims VWAP AND PDL ? AND breaks ORH after 9:45. Bullish repair requires full reclaim and hold.",
            "Stays below PDL ? / VWAP. ORL breaks or retest fails.",
            "Price stays below VWAP. ORL break + failed retest from below. Sector confirms downside. Room to PDL ?.",
            "Stays below VWAP. Rejects repair level. ORL breaks and holds below PDC ? / PDL ?.", "VWAP / PDC repair",
            "PDL / overnight low", "PDL (repair level)", "PDC / VWAP", "PML / overnight low",
            "Extension target / round# below",
            "Reclaims VWAP and holds above PDL ?. ORH break confirms structural repair.",
            "Reclaims PDL ? / VWAP. Breaks ORH or holds above retest level.", "Low", "Low",
            "Bearish premarket, mixed breadth. Confirm ORL break + VWAP rejection after open." });

    // dn_label and dn_level replace PML as the first downside target. The lower-case tag does not
    // match, so no rotation sentence is added, and Extreme caution, unlike High above, raises
    // fakeout to Medium.
    Json const extreme = premarket_thesis(parsed_row(R"({"bias": "BEARISH", "dn_level": 50, "dn_label": "$50"})"),
        parsed_row(R"({"breadth_caution_level": "Extreme", "breadth_warning_tags": ["defensive_rotation"]})"));
    EXPECT_EQ(extreme["downside_target_1"], "$50 50.00");
    EXPECT_EQ(extreme["fakeout_risk"], "Medium");
    EXPECT_EQ(extreme["scenario_note"],
        "Bearish premarket with Extreme breadth caution. Short-side structure has broad context support.");
    // Low caution gives the plain bearish structure note.
    EXPECT_EQ(premarket_thesis(parsed_row(R"({"bias": "BEARISH"})"), parsed_row(R"({"breadth_caution_level": "Low"})"))["scenario_note"],
        "Bearish structure. Confirm ORL break and VWAP rejection after open.");
}

TEST(Thesis, NeutralSupportClusterAfterThinning)
{
    // Around price 100, PDC 99.5 and PML 99.2 are joined into one support text, and PDH 101.0 is
    // the resistance. PDL 99.19 stays out of that support text but remains the second downside
    // target and the room target. Extreme caution inserts its own clause into the note and raises
    // fakeout to Medium.
    Json const row = parsed_row(R"({"bias": "NEUTRAL", "pm_price": 100.0, "pdh": 101.0, "pmh": 101.1, "pdc": 99.5,
        "pml": 99.2, "pdl": 99.19})");
    expect_thesis(premarket_thesis(row, parsed_row(R"({"breadth_caution_level": "Extreme"})")),
        { "Neutral", "Breaks/reclaims PDH 101.00 and holds above VWAP. ORH break after 9:45 confirms.",
            "Rejects PDH 101.00 area or loses PDC 99.50 / PML 99.20 after open. Below VWAP confirms failure.",
            "Loses PDC 99.50 / PML 99.20, breaks ORL after 9:45, then retests from below and rejects. Room to PDL "
            "99.19 required.",
            "Stays below PDC 99.50 / PML 99.20 / VWAP. ORL break and failed retest confirms bearish direction.",
            "PDH 101.00", "PDC 99.50 / PML 99.20", "PDH 101.00", "Next resistance above", "PDC 99.50 / PML 99.20",
            "PDL 99.19", "Loses VWAP or fails to hold above PDH 101.00 after break attempt.",
            "Reclaims PDH 101.00 or VWAP. ORH break confirms structural repair.", "Low", "Medium",
            "Neutral compression between PDC 99.50 / PML 99.20 support and PDH 101.00 resistance. Breadth caution "
            "Extreme — wait for live break/reclaim or failure. Do not anticipate direction." });

    // PDL far enough below stays as the third support; a labelless level above becomes "Res".
    Json wider = row;
    wider["pdl"] = 98.0;
    wider["up_level"] = 102.0;
    wider["up_label"] = "";
    // Lower-case "high" is not high caution, so fakeout stays Low and the note has no caution
    // clause; the level at 102 above PDH adds the "Stronger continuation" sentence.
    Json const thesis = premarket_thesis(wider, parsed_row(R"({"breadth_caution_level": "high"})"));
    EXPECT_EQ(thesis["downside_target_2"], "PDL 98.00");
    EXPECT_EQ(thesis["upside_target_2"], "Res 102.00");
    EXPECT_EQ(thesis["long_valid_if"],
        "Breaks/reclaims PDH 101.00 and holds above VWAP. Stronger continuation only above Res 102.00. ORH break "
        "after 9:45 confirms.");
    EXPECT_EQ(thesis["fakeout_risk"], "Low");
    EXPECT_EQ(thesis["scenario_note"],
        "Neutral compression between PDC 99.50 / PML 99.20 support and PDH 101.00 resistance. Wait for live "
        "break/reclaim or failure. Do not anticipate.");

    // Supports 0.5 % apart or more are no cluster; a labelless level below is "Sup".
    Json const apart = premarket_thesis(parsed_row(R"({"bias": "NEUTRAL", "pm_price": 100, "pdc": 99.5, "dn_level": 99,
        "dn_label": ""})"), Json());
    EXPECT_EQ(apart["key_bearish_level"], "PDC 99.50");
    EXPECT_EQ(apart["downside_target_2"], "Sup 99.00");
}

TEST(Thesis, NeutralFallbackLevels)
{
    // PMH inside the band around the price; without a usable PDH the fallback takes it anyway.
    Json const row = parsed_row(R"({"bias": "NEUTRAL", "pm_price": 100.0, "pmh": 100.005, "pdh": 0, "pdl": 99.5})");
    // PMH prints as 100.00 and serves as the resistance because PDH 0 is unusable; PDL 99.5 fills
    // every support slot and the room target.
    expect_thesis(premarket_thesis(row, parsed_row(R"({"breadth_caution_level": "Low"})")),
        { "Neutral", "Breaks/reclaims PMH 100.00 and holds above VWAP. ORH break after 9:45 confirms.",
            "Rejects PMH 100.00 area or loses PDL 99.50 after open. Below VWAP confirms failure.",
            "Loses PDL 99.50, breaks ORL after 9:45, then retests from below and rejects. Room to PDL 99.50 required.",
            "Stays below PDL 99.50 / VWAP. ORL break and failed retest confirms bearish direction.", "PMH 100.00",
            "PDL 99.50", "PMH 100.00", "Next resistance above", "PDL 99.50", "PDL 99.50",
            "Loses VWAP or fails to hold above PMH 100.00 after break attempt.",
            "Reclaims PMH 100.00 or VWAP. ORH break confirms structural repair.", "Low", "Low",
            "Neutral compression between PDL 99.50 support and PMH 100.00 resistance. Wait for live break/reclaim or "
            "failure. Do not anticipate." });

    Json with_pdh = row;
    with_pdh["pdh"] = 99.0; // below the price, yet the first fallback
    EXPECT_EQ(premarket_thesis(with_pdh, Json())["key_bullish_level"], "PDH 99.00");

    // Without a price nothing enters the lists: the fallbacks alone decide.
    Json const unpriced = premarket_thesis(parsed_row(R"({"bias": "NEUTRAL", "pdc": 99, "pdh": 101})"), Json());
    EXPECT_EQ(unpriced["key_bullish_level"], "PDH 101.00");
    EXPECT_EQ(unpriced["key_bearish_level"], "PDC 99.00");

    // With a price but no usable resistance the bullish side has no level, so level_text prints
    // "key level" and the long conditions and invalidations fall back to generic ORH and VWAP
    // phrases. The short flip still names PDC 99, with "Next support below" as its room. High
    // caution gives fakeout Medium and the generic neutral note.
    expect_thesis(premarket_thesis(parsed_row(R"({"bias": "NEUTRAL", "pm_price": 100, "pdc": 99})"),
                      parsed_row(R"({"breadth_caution_level": "High"})")),
        { "Neutral", "ORH break after 9:45 + hold above VWAP.", "Below VWAP or ORH never breaks.",
            "Loses PDC 99.00, breaks ORL after 9:45, then retests from below and rejects. Room to Next support below "
            "required.",
            "Stays below PDC 99.00 / VWAP. ORL break and failed retest confirms bearish direction.", "key level",
            "PDC 99.00", "key level", "Next resistance above", "PDC 99.00", "Next support below",
            "Below VWAP or ORL break.", "Reclaims PDH or ORH holds.", "Low", "Medium",
            "Neutral until ORB/VWAP confirms direction after 9:45. Do not anticipate." });

    // A NEUTRAL row with no levels at all uses generic text in every condition and level field.
    Json const bare = premarket_thesis(parsed_row(R"({"bias": "NEUTRAL"})"), Json());
    EXPECT_EQ(bare["long_fails_if"], "Below VWAP or ORH never breaks.");
    EXPECT_EQ(bare["short_flip_if"], "ORL break + VWAP rejection + room to downside.");
    EXPECT_EQ(bare["short_valid_if"], "ORL break + retest rejection from below.");
    EXPECT_EQ(bare["downside_target_1"], "key level");
    EXPECT_EQ(bare["downside_target_2"], "Next support below");
}

TEST(Thesis, NoDataForNaMissingOrNonTextBias)
{
    // The no-data shape ignores breadth: even Extreme caution leaves both risks Low.
    for (const char* row : { R"({"bias": "N/A", "pdh": 5})", R"({"pdh": 5})", R"({"bias": 5})", "[]" }) {
        SCOPED_TRACE(row);
        expect_thesis(premarket_thesis(parsed_row(row), parsed_row(R"({"breadth_caution_level": "Extreme"})")),
            { "No Data", "No premarket data available.", "—", "—", "—", "—", "—", "—", "—", "—", "—", "—", "—",
                "Low", "Low", "No premarket data. No thesis available." });
    }
}

// A gap of 2.5 gives fade High under Extreme caution but Medium under Low, and a gap of 2.0 under
// High gives only Medium. Fakeout stays Low at a 1.0 gap but reaches Medium at 1.01 and at -1.2,
// and FAKEOUT_RISK_ELEVATED makes it High. PREMARKET_FADE_RISK_ELEVATED sets fade High. Lower-case
// "high" is read as not high caution.
TEST(Thesis, BullishRisksAndScenarioNotesByCautionAndTag)
{
    struct Case {
        double gap;
        const char* breadth;
        const char* fade;
        const char* fakeout;
        const char* note;
    };
    const Case cases[] = {
        { 2.5, R"({"breadth_caution_level": "Extreme"})", "High", "Medium",
            "Bullish premarket, but breadth caution is Extreme. Require ORH break + VWAP hold. Do not chase PM levels." },
        { 2.5, R"({"breadth_caution_level": "Low"})", "Medium", "Medium",
            "Bullish structure. Confirm ORH break and VWAP hold after open before acting." },
        { 2.0, R"({"breadth_caution_level": "High"})", "Medium", "Medium",
            "Bullish premarket, but breadth caution is High. Require ORH break + VWAP hold. Do not chase PM levels." },
        { -1.2, R"({"breadth_caution_level": "Medium"})", "Low", "Medium",
            "Bullish premarket, mixed breadth context. Confirm ORH break + VWAP hold after open." },
        { 1.0, R"({})", "Low", "Low", "Bullish structure. Confirm ORH break and VWAP hold after open before acting." },
        { 1.01, R"({"breadth_caution_level": "high"})", "Low", "Medium",
            "Bullish structure. Confirm ORH break and VWAP hold after open before acting." },
        { 0.5, R"({"breadth_caution_level": "High", "breadth_warning_tags": ["NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED"]})",
            "Low", "High",
            "Bullish premarket, but breadth caution is High. Narrow leadership — require ORH break + VWAP hold. "
            "Fakeout risk elevated." },
        { 0.5, R"({"breadth_caution_level": "High", "breadth_warning_tags": ["PREMARKET_FADE_RISK_ELEVATED", "FAKEOUT_RISK_ELEVATED"]})",
            "High", "High",
            "Bullish premarket, but breadth caution is High. Fakeout risk elevated — require live ORH break "
            "confirmation before acting." },
        { 0.0, R"({"breadth_caution_level": "Extreme", "breadth_warning_tags": ["PREMARKET_FADE_RISK_ELEVATED"]})",
            "High", "Medium",
            "Bullish premarket, but breadth caution is Extreme. Fade risk elevated — do not treat PM strength as "
            "trade-ready." },
        { 0.0, R"({"breadth_caution_level": "Medium", "breadth_warning_tags": ["SECTOR_DIVERGENCE", "WATCHLIST_WEAKNESS"]})",
            "Low", "Low",
            "Bullish premarket but watchlist breadth is weak. Require live ORH break validation before acting." },
        { 0.0, R"({"breadth_caution_level": "Medium", "breadth_warning_tags": ["SECTOR_DIVERGENCE"]})", "Low", "Low",
            "Bullish premarket but sector breadth diverges. Confirm sector ETF above VWAP before acting on long side." },
        { 0.0, R"({"breadth_caution_level": "Low", "breadth_warning_tags": "NARROW_LEADERSHIP"})", "Low", "Low",
            "Bullish structure. Confirm ORH break and VWAP hold after open before acting." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.breadth) + " gap " + std::to_string(c.gap));
        // Each row carries only bias and gap_pct, so the risks and the note depend on the gap and
        // the breadth object alone.
        Json const thesis = premarket_thesis(Json { { "bias", "BULLISH" }, { "gap_pct", c.gap } }, parsed_row(c.breadth));
        EXPECT_EQ(thesis["fade_risk"], c.fade);
        EXPECT_EQ(thesis["fakeout_risk"], c.fakeout);
        EXPECT_EQ(thesis["scenario_note"], c.note);
    }
}

// level_text writes the label, a space and two decimals, and keeps the sign of a value that rounds
// to zero (-0.004 gives -0.00); an empty level reads "key level". is_high_caution accepts exactly
// High or Extreme, and has_tag compares whole tags case-sensitively.
TEST(Thesis, LevelTextsAndCautionTests)
{
    EXPECT_EQ(level_text(ThesisLevel { 412.5, "PDH" }), "PDH 412.50");
    EXPECT_EQ(level_text(ThesisLevel { -0.004, "X" }), "X -0.00");
    EXPECT_EQ(level_text(std::nullopt), "key level");
    EXPECT_TRUE(is_high_caution("High"));
    EXPECT_TRUE(is_high_caution("Extreme"));
    EXPECT_FALSE(is_high_caution("high"));
    EXPECT_FALSE(is_high_caution("High "));
    std::vector<std::string> const tags { "NARROW_LEADERSHIP", "SECTOR_DIVERGENCE" };
    EXPECT_TRUE(has_tag("SECTOR_DIVERGENCE", tags));
    EXPECT_FALSE(has_tag("SECTOR", tags));
    EXPECT_FALSE(has_tag("narrow_leadership", tags));
}

}
}
