/*
 * Drives breakout_card through a table of scan rows and checks the state, headline, detail text,
 * colour and distance it reports. Each case sets only the price, the two range levels, the two
 * broke flags and, optionally, a label on an otherwise empty row. The cases name themselves in
 * test listings through PrintTo. Together they cover no price, labels meaning the session or range
 * is not ready, missing or non-positive levels, live breaks and retests, failed breaks, coiling
 * near an edge, and sitting inside the range.
 */
#include <halvorn/core/breakout.h>
#include <halvorn/core/five_m.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace halvorn;

// One table row. The fields up to label are row inputs, and an empty label leaves the row's label
// unset. The rest is the expected card, where an absent distance means the card reports none.
struct CardCase {
    const char* name;
    std::optional<double> current, orh, orl;
    bool broke_orh, broke_orl;
    const char* label;
    BreakoutState state;
    const char* headline;
    const char* detail;
    const char* color;
    std::optional<double> distance;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const CardCase& c, std::ostream* os)
{
    *os << c.name;
}

class BreakoutCards : public testing::TestWithParam<CardCase> { };

// Copies the case inputs onto an empty row and compares every part of the card. The distance
// comparison also checks that the distance is unset wherever the case expects none.
TEST_P(BreakoutCards, StateTextsColourDistance)
{
    const CardCase& c = GetParam();
    ScanRow row = empty_scan_row("AMD");
    row.current = c.current;
    row.orh = c.orh;
    row.orl = c.orl;
    row.broke_orh = c.broke_orh;
    row.broke_orl = c.broke_orl;
    // Empty label text stands for no label, so the row's optional label stays empty rather than
    // holding an empty string.
    if (*c.label)
        row.label = c.label;
    // Distance is a percentage of the level it is measured against, rounded to two places. For
    // example, 97 under a low of 98 gives 1/98 = 1.0204 %, reported as 1.02, while 101 over a high
    // of 100 gives exactly 1.0.
    BreakoutCard card = breakout_card(row);
    EXPECT_EQ(card.state, c.state);
    EXPECT_EQ(card.headline, c.headline);
    EXPECT_EQ(card.detail, c.detail);
    EXPECT_EQ(card.color, c.color);
    EXPECT_EQ(card.distance_pct, c.distance);
}

// A short name for an unset optional, used for the missing prices, levels and distances in the
// table.
constexpr auto absent = std::nullopt;

// A pre-market or forming label decides the card even when levels are present. Without a label, a
// missing high still reads as forming, and a zero low reads as an unusable range. A failed break
// adds the re-break sentence at 0.20 % from its level but not at 0.50 %, and when both broke flags
// are set the high is named. Coiling gives way to no breakout somewhere between 0.29 % and 0.31 %
// from the nearest edge.
INSTANTIATE_TEST_SUITE_P(Breakout, BreakoutCards,
    testing::Values(
        CardCase { "NoPrice", absent, 100.0, 98.0, false, false, "ORB Long Confirming", BreakoutState::Unknown,
            "No data", "This ticker returned no usable prices.", "#5a6474", absent },
        CardCase { "PreMarketLabel", 99.0, absent, absent, false, false, "Pre-Market", BreakoutState::PreOpen,
            "Market not open yet", "The regular session has not started.", "#5a6474", absent },
        CardCase { "FormingLabelWithLevels", 99.0, 100.0, 98.0, false, false, "ORB Forming",
            BreakoutState::Forming, "Range still forming",
            "The 9:30-9:45 opening range has not closed yet — there is no level to break.", "#8B98A8", absent },
        CardCase { "RangeDataUnavailable", 99.0, 100.0, 98.0, false, false, "ORB Data Unavailable",
            BreakoutState::Forming, "Range still forming",
            "The 9:30-9:45 opening range has not closed yet — there is no level to break.", "#8B98A8", absent },
        CardCase { "NoHigh", 99.0, absent, 98.0, false, false, "", BreakoutState::Forming, "Range still forming",
            "The 9:30-9:45 opening range has not closed yet — there is no level to break.", "#8B98A8", absent },
        CardCase { "ZeroLow", 99.0, 100.0, 0.0, false, false, "", BreakoutState::Unknown, "No usable range",
            "Range levels are invalid (non-positive) — cannot compute a breakout state.", "#5a6474", absent },
        CardCase { "BreakingOut", 101.0, 100.0, 98.0, false, false, "ORB Long Confirming",
            BreakoutState::BreakingOut, "BREAKING OUT — above the range high",
            "Trading 101.00, above the opening-range high 100.00. The break is live.", "#00FF88", 1.0 },
        CardCase { "RetestHoldingLong", 100.1, 100.0, 98.0, true, false, "ORB Long Retest Holding",
            BreakoutState::BreakingOut, "BROKE, PULLED BACK, HOLDING",
            "Broke 100.00, came back to test it, and held. Usually the better entry of the two.", "#00FF88", 0.1 },
        CardCase { "BreakingDown", 97.0, 100.0, 98.0, false, false, "ORB Short Confirming",
            BreakoutState::BreakingDown, "BREAKING DOWN — below the range low",
            "Trading 97.00, below the opening-range low 98.00. The break is live.", "#FF5A5A", 1.02 },
        CardCase { "RetestHoldingShort", 97.0, 100.0, 98.0, false, true, "ORB Short Retest Holding",
            BreakoutState::BreakingDown, "BROKE DOWN, BOUNCED, HOLDING",
            "Broke 98.00, bounced back to test it, and held below. Usually the better entry.", "#FF5A5A", 1.02 },
        CardCase { "FailedNearHigh", 99.8, 100.0, 98.0, true, false, "Fakeout Watch Long",
            BreakoutState::FailedBreak, "BROKE THEN FAILED — back inside the range",
            "Broke the range high at 100.00 but could not hold it. A failed break often runs the other way; wait "
            "for a re-break before trusting it. Now 0.20% from that level again — watch for the re-break.",
            "#F0883E", 0.2 },
        CardCase { "FailedAwayFromHigh", 99.5, 100.0, 98.0, true, false, "", BreakoutState::FailedBreak,
            "BROKE THEN FAILED — back inside the range",
            "Broke the range high at 100.00 but could not hold it. A failed break often runs the other way; wait "
            "for a re-break before trusting it.",
            "#F0883E", 0.5 },
        CardCase { "FailedBothNamesHigh", 99.0, 100.0, 98.0, true, true, "", BreakoutState::FailedBreak,
            "BROKE THEN FAILED — back inside the range",
            "Broke the range high at 100.00 but could not hold it. A failed break often runs the other way; wait "
            "for a re-break before trusting it.",
            "#F0883E", 1.0 },
        CardCase { "FailedNearLow", 98.2, 100.0, 98.0, false, true, "", BreakoutState::FailedBreak,
            "BROKE THEN FAILED — back inside the range",
            "Broke the range low at 98.00 but could not hold it. A failed break often runs the other way; wait "
            "for a re-break before trusting it. Now 0.20% from that level again — watch for the re-break.",
            "#F0883E", 0.2 },
        // At the high without a break is not a breakout: the test is strict.
        CardCase { "AtTheHigh", 100.0, 100.0, 98.0, false, false, "", BreakoutState::Coiling,
            "ABOUT TO BREAK — 0.00% from the range high",
            "Trading 100.00 against 100.00 and has not broken it yet. This is the watch-now state: if it goes, it "
            "goes up. Entry is still available here; after the break it usually is not.",
            "#FFD166", 0.0 },
        CardCase { "CoilingLow", 98.2, 100.0, 98.0, false, false, "", BreakoutState::Coiling,
            "ABOUT TO BREAK — 0.20% from the range low",
            "Trading 98.20 against 98.00 and has not broken it yet. This is the watch-now state: if it goes, it "
            "goes down. Entry is still available here; after the break it usually is not.",
            "#FFD166", 0.2 },
        // Exactly as far from both edges (0.1953125 % each): the high is the nearest.
        CardCase { "TieGoesToHigh", 2047.9921875, 2052.0, 2044.0, false, false, "", BreakoutState::Coiling,
            "ABOUT TO BREAK — 0.20% from the range high",
            "Trading 2047.99 against 2052.00 and has not broken it yet. This is the watch-now state: if it goes, "
            "it goes up. Entry is still available here; after the break it usually is not.",
            "#FFD166", 0.2 },
        CardCase { "CoilingAt029", 99.71, 100.0, 90.0, false, false, "", BreakoutState::Coiling,
            "ABOUT TO BREAK — 0.29% from the range high",
            "Trading 99.71 against 100.00 and has not broken it yet. This is the watch-now state: if it goes, it "
            "goes up. Entry is still available here; after the break it usually is not.",
            "#FFD166", 0.29 },
        CardCase { "NoBreakoutAt031", 99.69, 100.0, 90.0, false, false, "VWAP Reclaim Watch",
            BreakoutState::NoBreakout, "No breakout — sitting inside the range",
            "Trading 99.69, inside 90.00-100.00 and 0.31% from the nearest edge. Nothing to act on.", "#8B98A8",
            0.31 }),
    [](const testing::TestParamInfo<CardCase>& p) { return p.param.name; });

// An error row is Unknown even with a pre-market label and a price, so the error decides before
// either is read.
TEST(Breakout, ErrorRowIsUnknownWhateverItsLabel)
{
    ScanRow row = error_scan_row("AMD", "Pre-Market");
    row.label = "Pre-Market";
    row.current = 10.0;
    BreakoutCard card = breakout_card(row);
    EXPECT_EQ(card.state, BreakoutState::Unknown);
    EXPECT_EQ(card.headline, "No data");
    EXPECT_EQ(card.detail, "This ticker returned no usable prices.");
    EXPECT_EQ(card.color, "#5a6474");
    EXPECT_FALSE(card.distance_pct);
}

}
