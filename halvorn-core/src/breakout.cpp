/*
 * Turns one scan row into a breakout card that places the current price against the opening range.
 * breakout_card walks a fixed order of cases, and the first match wins: no data, pre-open, range
 * still forming, unusable range, above the high, below the low, an earlier break now back inside,
 * close to an edge, and otherwise inside the range. Each card carries a state, two texts and a
 * colour, and, once the range is usable, the distance to the nearest edge in percent.
 */
#include <halvorn/core/breakout.h>

#include <halvorn/core/numbers.h>

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace halvorn {

namespace {

// DIM marks the no-data and pre-open cards, GREY the forming and quiet ones.
constexpr std::string_view GREEN = "#00FF88";
constexpr std::string_view RED = "#FF5A5A";
constexpr std::string_view AMBER = "#FFD166";
constexpr std::string_view ORANGE = "#F0883E";
constexpr std::string_view GREY = "#8B98A8";
constexpr std::string_view DIM = "#5a6474";

// Inside the range this close to an edge, a break is imminent.
constexpr double COIL_PCT = 0.3;

BreakoutCard card(BreakoutState state, std::string headline, std::string detail, std::string_view color,
    std::optional<double> distance = std::nullopt)
{
    return { .state = state,
        .headline = std::move(headline),
        .detail = std::move(detail),
        .color = std::string(color),
        .distance_pct = distance };
}

std::string f2(double x)
{
    return fixed_text(x, 2);
}

// Matches the "ORB Long Retest Holding" and "ORB Short Retest Holding" labels; a row without a
// label never matches.
bool ends_with_retest_holding(const ScanRow& row)
{
    return row.label && row.label->ends_with("Retest Holding");
}

}

BreakoutCard breakout_card(const ScanRow& row)
{
    if (row.error || !row.current)
        return card(BreakoutState::Unknown, "No data", "This ticker returned no usable prices.", DIM);
    // Comparing the optional label with text is false when the label is absent, so a row without a
    // label falls through to the range checks.
    if (row.label == "Pre-Market")
        return card(BreakoutState::PreOpen, "Market not open yet", "The regular session has not started.", DIM);
    if (!row.orh || !row.orl || row.label == "ORB Data Unavailable" || row.label == "ORB Forming")
        return card(BreakoutState::Forming, "Range still forming",
            "The 9:30-9:45 opening range has not closed yet — there is no level to break.", GREY);

    double c = *row.current, h = *row.orh, l = *row.orl;
    if (h <= 0 || l <= 0)
        return card(BreakoutState::Unknown, "No usable range",
            "Range levels are invalid (non-positive) — cannot compute a breakout state.", DIM);

    // Distances are percent of each level: c 101, h 100 and l 98 give 1.00 from the high and about
    // 3.06 from the low. A tie counts as the high, and the rounded d2 drives the coil test and the
    // card's distance.
    double d_high = std::abs(c - h) / h * 100.0;
    double d_low = std::abs(c - l) / l * 100.0;
    bool nearest_low = d_low < d_high;
    double d = nearest_low ? d_low : d_high;
    double d2 = round_to(d, 2);

    // A price beyond an edge is checked before the break flags, so a break that still holds is
    // never reported as failed.
    if (c > h) {
        if (ends_with_retest_holding(row))
            return card(BreakoutState::BreakingOut, "BROKE, PULLED BACK, HOLDING",
                fmt::format("Broke {}, came back to test it, and held. Usually the better entry of the two.", f2(h)),
                GREEN, d2);
        return card(BreakoutState::BreakingOut, "BREAKING OUT — above the range high",
            fmt::format("Trading {}, above the opening-range high {}. The break is live.", f2(c), f2(h)), GREEN, d2);
    }
    if (c < l) {
        if (ends_with_retest_holding(row))
            return card(BreakoutState::BreakingDown, "BROKE DOWN, BOUNCED, HOLDING",
                fmt::format("Broke {}, bounced back to test it, and held below. Usually the better entry.", f2(l)),
                RED, d2);
        return card(BreakoutState::BreakingDown, "BREAKING DOWN — below the range low",
            fmt::format("Trading {}, below the opening-range low {}. The break is live.", f2(c), f2(l)), RED, d2);
    }
    if (row.broke_orh || row.broke_orl) {
        // With both flags set the high is reported; the re-break note measures from the broken
        // edge, while distance_pct stays the nearest edge.
        bool high = row.broke_orh;
        double edge = high ? h : l;
        std::string detail = fmt::format("Broke the range {} at {} but could not hold it. A failed break often "
                                         "runs the other way; wait for a re-break before trusting it.",
            high ? "high" : "low", f2(edge));
        double from_edge = round_to(std::abs(c - edge) / edge * 100.0, 2);
        if (from_edge <= COIL_PCT)
            detail += fmt::format(" Now {}% from that level again — watch for the re-break.", f2(from_edge));
        return card(BreakoutState::FailedBreak, "BROKE THEN FAILED — back inside the range", std::move(detail),
            ORANGE, d2);
    }
    // Example: h 100, l 98 and c 99.72 is 0.28% below the high, so it is coiling upward; a price
    // exactly at an edge that never broke gives 0 and also lands here.
    if (d2 <= COIL_PCT)
        return card(BreakoutState::Coiling,
            fmt::format("ABOUT TO BREAK — {}% from the range {}", f2(d), nearest_low ? "low" : "high"),
            fmt::format("Trading {} against {} and has not broken it yet. This is the watch-now state: if "
                        "it goes, it goes {}. Entry is still available here; after the break it usually is not.",
                f2(c), f2(nearest_low ? l : h), nearest_low ? "down" : "up"),
            AMBER, d2);
    return card(BreakoutState::NoBreakout, "No breakout — sitting inside the range",
        fmt::format("Trading {}, inside {}-{} and {}% from the nearest edge. Nothing to act on.", f2(c),
            f2(l), f2(h), f2(d)),
        GREY, d2);
}

}
