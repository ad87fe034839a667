/*
 * Checks the report's line helpers against exact expected text: word wrapping of a labeled note,
 * the 12-hour clock, audit status lines with an icon, and whether an event carries an intraday
 * caution window. Each case appends to a fresh ReportLines, so trailing spaces and padding are
 * part of what is checked.
 */
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include "premarket_report_support.h"

#include <chrono>

namespace {

using namespace halvorn;
using report_test::expect_lines;
using report_test::json;

ReportLines wrapped(std::string_view text, std::string_view label, std::string_view indent, std::size_t width)
{
    ReportLines lines;
    wrap_labeled_text(lines, text, label, indent, width);
    return lines;
}

TEST(WrapLabeledText, WordsFillLinesWithinTheWidth)
{
    // Worked widths: the 8-character label plus "alpha " and "beta " makes 19, and "gamma " would
    // bring it to 25, so gamma opens the next line after the 9-space indent. Every word keeps one
    // trailing space.
    expect_lines(wrapped("alpha beta gamma delta", "  Note: ", "         ", 20),
        { "  Note: alpha beta ", "         gamma ", "         delta " });
    // A word too long for any line stands alone after the indent; the label goes out first.
    expect_lines(wrapped("abcdefghijkl", "  L: ", "    ", 10), { "  L: ", "    abcdefghijkl " });
    // Empty text still writes the label line, but text made only of whitespace writes nothing at
    // all.
    expect_lines(wrapped("", "  Note: ", "  ", 88), { "  Note: " });
    expect_lines(wrapped(" \t ", "   ", "  ", 88), {});
    expect_lines(wrapped("a \t\n  b\u2003c", "X ", "  ", 88), { "X a b c " });
    // A width of zero puts the label alone, then each word on its own indented line.
    expect_lines(wrapped("a b", "L ", "  ", 0), { "L ", "  a ", "  b " });
    // Characters, not bytes: "  ▲ ééé " is 8 characters, so "ab" would make 11.
    expect_lines(wrapped("ééé ab", "  ▲ ", "    ", 10), { "  ▲ ééé ", "    ab " });
}

// Builds a 60-word note and checks rules rather than exact text: no line over 88 characters, each
// line ending in a space, and each continuation line going from the 9-space indent straight into a
// word.
TEST(WrapLabeledText, CompositeNoteStaysWithin88)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i % 7) + " ";
    ReportLines const lines = wrapped(text, "  Note: ", std::string(9, ' '), 88);
    ASSERT_GT(lines.size(), 3U);
    EXPECT_TRUE(lines[0].starts_with("  Note: word0 "));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(char_count(lines[i]), 88U);
        EXPECT_TRUE(lines[i].ends_with(" "));
        if (i > 0) {
            EXPECT_TRUE(lines[i].starts_with(std::string(9, ' ') + "word"));
        }
    }
}

// Hour 0 shows as 12 AM and hour 12 as 12 PM, and seconds are cut, not rounded: 9:05:59 gives 9:05
// AM.
TEST(FormatClock12h, NoLeadingZeroAndNoSeconds)
{
    using namespace std::chrono;
    struct Case {
        nanoseconds time;
        char const* text;
    };
    for (Case const& c : { Case { 0h, "12:00 AM" }, Case { 12h + 30min, "12:30 PM" }, Case { 13h + 5min, "1:05 PM" },
             Case { 9h, "9:00 AM" }, Case { 9h + 5min + 59s, "9:05 AM" }, Case { 10h + 30min, "10:30 AM" },
             Case { 15min, "12:15 AM" } })
        EXPECT_EQ(format_clock_12h(c.time), c.text);
}

// The icon is chosen from the upper-cased status, but the status is printed unchanged; an unknown
// or empty status, or "OK " with a trailing space, gets the warning icon. "Price data:" has 11
// characters, padded to 30 and followed by one space, hence the 20 spaces; a longer label is kept
// whole with one space after it.
TEST(AuditStatusLine, IconByUpperCasedStatusStatusPrintedAsGiven)
{
    struct Case {
        char const* status;
        char const* icon;
    };
    for (Case const& c : { Case { "OK", "✅" }, Case { "ok", "✅" }, Case { "High", "✅" }, Case { "events_found", "✅" },
             Case { "HIGH_RISK_DAY", "✅" }, Case { "FAILED", "❌" }, Case { "failed", "❌" },
             Case { "FAILED_FALLBACK", "❌" }, Case { "Invalid", "❌" }, Case { "unavailable", "❌" },
             Case { "PARTIAL", "⚠ " }, Case { "STALE_CACHE", "⚠ " }, Case { "", "⚠ " }, Case { "OK ", "⚠ " } }) {
        ReportLines lines;
        audit_status_line(lines, "Price data:", c.status);
        expect_lines(lines, { std::string { "  Price data:                    " } + c.icon + " " + c.status });
    }
    ReportLines lines;
    audit_status_line(lines, "A label longer than thirty characters:", "OK");
    expect_lines(lines, { "  A label longer than thirty characters: ✅ OK" });
}

// True only for an object whose is_premarket is not the boolean true and whose caution_start and
// caution_end are both non-empty text. Text "true" and 1 do not count as true, and a missing
// is_premarket counts as not pre-market.
TEST(HasIntradayCautionWindow, NotPremarketAndBothTextsSet)
{
    struct Case {
        char const* event;
        bool expected;
    };
    for (Case const& c : {
             Case { R"({"is_premarket":true,"caution_start":"09:55","caution_end":"10:15"})", false },
             Case { R"({"is_premarket":false,"caution_start":"09:55","caution_end":"10:15"})", true },
             Case { R"({"caution_start":"09:55","caution_end":"10:15"})", true },
             Case { R"({"is_premarket":"true","caution_start":"09:55","caution_end":"10:15"})", true },
             Case { R"({"is_premarket":1,"caution_start":"09:55","caution_end":"10:15"})", true },
             Case { R"({"is_premarket":false,"caution_start":"09:55","caution_end":""})", false },
             Case { R"({"is_premarket":false,"caution_start":"09:55","caution_end":1015})", false },
             Case { R"({"is_premarket":false,"caution_end":"10:15"})", false },
             Case { R"([1,2])", false },
             Case { R"(null)", false },
         })
        EXPECT_EQ(has_intraday_caution_window(json(c.event)), c.expected) << c.event;
}

}
