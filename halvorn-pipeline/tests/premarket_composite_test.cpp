/*
 * Checks compute_composite_risk, which averages the macro, earnings, futures, VIX and breadth risk
 * scores over the components that report and labels the day. It also checks
 * append_composite_block, which renders that record as report lines. Macro and earnings contexts
 * carry max_risk_score and the other three carry risk_score. A missing or unreadable score, a
 * fallback context or a failed macro status makes a component unavailable, and it is left out of
 * the mean. The block checks compare whole lines against BLOCK_HEAD followed by the expected rows.
 */
#include <halvorn/pipeline/premarket/audit/composite_risk.h>
#include <halvorn/pipeline/premarket/report/composite_block.h>
#include <halvorn/pipeline/premarket/run/contexts.h>

#include "premarket_report_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// One context per component, in the argument order compute_composite_risk takes.
struct CompositeContexts {
    Json macro, earnings, futures, vix, breadth;
};

Json composite_of(CompositeContexts const& c)
{
    return compute_composite_risk(c.macro, c.earnings, c.futures, c.vix, c.breadth);
}

// Builds five contexts with the given scores next to status fields that still count as reporting.
// An empty or null error and an earnings level of EARNINGS_DATA_UNAVAILABLE all leave the
// component OK in the all-five case.
CompositeContexts reporting(Json macro, Json earnings, Json futures, Json vix, Json breadth)
{
    return { { { "max_risk_score", macro }, { "macro_source_status", "LIVE_OK" } },
        { { "max_risk_score", earnings }, { "day_earnings_level", "EARNINGS_DATA_UNAVAILABLE" } },
        { { "risk_score", futures }, { "risk_label", "CALM" }, { "error", "" } },
        { { "risk_score", vix }, { "category", "NORMAL" }, { "error", nullptr } },
        { { "risk_score", breadth }, { "category", "HEALTHY" } } };
}

Date const COMPOSITE_DAY = date::year { 2026 } / 3 / 9;

TEST(CompositeRisk, RecordsForAllSomeAndNoComponents)
{
    // Macro carries a score of 3 but its status is the padded text " failed ", and the other four
    // are fallback contexts. Every component ends up unavailable, and composite is null.
    auto const failed = CompositeContexts { json(R"j({"max_risk_score": 3, "macro_source_status": " failed "})j"),
        earnings_fallback_context(COMPOSITE_DAY), futures_fallback_context(COMPOSITE_DAY), vix_fallback_context(COMPOSITE_DAY),
        breadth_fallback_context(COMPOSITE_DAY) };
    struct Case {
        char const* name;
        CompositeContexts contexts;
        char const* expected;
    };
    // Scores are read leniently: text holding a number, even padded, counts as that number, and
    // true counts as 1. "n/a", "nan", null and an array are unavailable. In the third case the
    // mean is (2+2+3+1)/4 = 2.0. Readable scores are stored as numbers, and unavailable lists
    // components in macro-to-breadth order. With fewer than five components, "(PARTIAL — k/5
    // components)" follows the level.
    std::vector<Case> const cases {
        { "all five", reporting(1, 2, 3, 2, 2),
            R"j({"composite":2.0,"level":"LOW RISK DAY","n_available":5,"scores":{"breadth":2,"earnings":2,"futures":3,"macro":1,"vix":2},"status":"OK","statuses":{"breadth":"OK","earnings":"OK","futures":"OK","macro":"OK","vix":"OK"},"unavailable":[]})j" },
        // 0.35 is stored just below itself: formatting gives 0.3 where scaling by ten would give 0.4.
        { "mean rounded by formatting", reporting(0, "0.7", "n/a", nullptr, Json::array({ 1 })),
            R"j({"composite":0.3,"level":"LOW RISK DAY (PARTIAL — 2/5 components)","n_available":2,"scores":{"breadth":"UNAVAILABLE","earnings":0.7,"futures":"UNAVAILABLE","macro":0,"vix":"UNAVAILABLE"},"status":"PARTIAL","statuses":{"breadth":"UNAVAILABLE","earnings":"OK","futures":"UNAVAILABLE","macro":"OK","vix":"UNAVAILABLE"},"unavailable":["futures","vix","breadth"]})j" },
        { "texts and flags read leniently", reporting(2, 2, " 3 ", true, "nan"),
            R"j({"composite":2.0,"level":"LOW RISK DAY (PARTIAL — 4/5 components)","n_available":4,"scores":{"breadth":"UNAVAILABLE","earnings":2,"futures":3,"macro":2,"vix":1},"status":"PARTIAL","statuses":{"breadth":"UNAVAILABLE","earnings":"OK","futures":"OK","macro":"OK","vix":"OK"},"unavailable":["breadth"]})j" },
        { "fallbacks and a failed status", failed,
            R"j({"composite":null,"level":"RISK UNAVAILABLE — NO CONTEXT DATA","n_available":0,"scores":{"breadth":"UNAVAILABLE","earnings":"UNAVAILABLE","futures":"UNAVAILABLE","macro":"UNAVAILABLE","vix":"UNAVAILABLE"},"status":"UNAVAILABLE","statuses":{"breadth":"UNAVAILABLE","earnings":"UNAVAILABLE","futures":"UNAVAILABLE","macro":"UNAVAILABLE","vix":"UNAVAILABLE"},"unavailable":["macro","earnings","futures","vix","breadth"]})j" },
    };
    // The expected texts list keys alphabetically, so the comparison also fixes the key order
    // dump_json writes.
    for (auto const& c : cases)
        EXPECT_EQ(dump_json(composite_of(c.contexts)), c.expected) << c.name;
}

TEST(CompositeRisk, BandsOnTheRoundedMeanWithTheirUpperBoundsIncluded)
{
    struct Case {
        std::vector<double> scores;
        char const* level;
    };
    // Each case sits on or just past a band edge: 4.0, 6.0 and 8.0 stay in the lower band, while
    // 8.1 is EXTREME. The mean is rounded to one place first, so {2.0, 2.04} averages 2.02, rounds
    // to 2.0 and stays LOW RISK DAY.
    std::vector<Case> const cases {
        { { 2.0, 2.04 }, "LOW RISK DAY" }, // 2.02 rounds to 2.0
        { { 4.0 }, "LOW-MODERATE RISK" },
        { { 2.0, 2.0, 3.0 }, "LOW-MODERATE RISK" },
        { { 6.0 }, "MODERATE RISK" },
        { { 8.0 }, "HIGH RISK" },
        { { 8.1 }, "EXTREME RISK" },
    };
    for (auto const& c : cases) {
        Json macro = { { "max_risk_score", c.scores[0] } };
        // Components beyond the given scores are null, and VIX and breadth are null in every case,
        // so each level carries a PARTIAL suffix.
        Json earnings = c.scores.size() > 1 ? Json { { "max_risk_score", c.scores[1] } } : Json();
        Json futures = c.scores.size() > 2 ? Json { { "risk_score", c.scores[2] } } : Json();
        auto const level
            = get_str(compute_composite_risk(macro, earnings, futures, nullptr, nullptr), "level");
        // Only the band prefix is compared, since the PARTIAL suffix follows it. value_or guards
        // this check, while the next line dereferences level directly.
        EXPECT_EQ(level.value_or("").substr(0, std::string(c.level).size()), c.level) << c.scores[0];
        EXPECT_NE(level->find("PARTIAL"), std::string::npos);
    }
}

// Starts from an empty vector, so the result holds only the block's own lines.
std::vector<std::string> block_of(Json const& risk)
{
    std::vector<std::string> lines;
    append_composite_block(lines, risk);
    return lines;
}

// The seven lines each block opens with, whatever the record holds.
std::vector<std::string> const BLOCK_HEAD {
    "",
    "==========================================================================================",
    "  DAILY COMPOSITE RISK SCORE",
    "==========================================================================================",
    "",
    "  Component       Score",
    "  ────────────────────────",
};

std::vector<std::string> with_head(std::vector<std::string> rest)
{
    auto lines = BLOCK_HEAD;
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

TEST(CompositeBlock, AllSomeAndNoComponentsReporting)
{
    // With nothing unavailable, neither the UNAVAILABLE list nor its explanation appears. The note
    // wraps onto a nine-space indented line, and each note line keeps a trailing space.
    expect_lines(block_of(composite_of(reporting(1, 2, 3, 2, 2))),
        with_head({
            "  Macro               1/10",
            "  Earnings            2/10",
            "  Futures             3/10",
            "  VIX                 2/10",
            "  Breadth             2/10",
            "  ────────────────────────",
            "  Composite         2.0/10",
            "",
            "  Category: LOW RISK DAY",
            "",
            "  Note: Clean environment. Standard trading conditions. ",
            "",
        }));
    // In this hand-built record, a number prints with one decimal. The exact text UNAVAILABLE, or
    // a missing key, prints UNAVAILABLE alone. Null prints None/10, and other text such as
    // lowercase unavailable gets /10 appended. The unavailable list is printed as the record gives
    // it, not derived from the scores.
    expect_lines(block_of(json(R"j({"composite": 4.5, "level": "MODERATE RISK (PARTIAL — 2/5 components)",
        "scores": {"macro": 4.5, "earnings": "UNAVAILABLE", "futures": null, "vix": "unavailable"},
        "unavailable": ["earnings", "breadth"]})j")),
        with_head({
            "  Macro             4.5/10",
            "  Earnings          UNAVAILABLE",
            "  Futures          None/10",
            "  VIX             unavailable/10",
            "  Breadth           UNAVAILABLE",
            "  ────────────────────────",
            "  Composite         4.5/10",
            "",
            "  Category: MODERATE RISK (PARTIAL — 2/5 components)",
            "  UNAVAILABLE components: earnings, breadth",
            "  Composite is computed over reporting components ONLY. A failed component never lowers it.",
            "",
            "  Note: Moderate risk. Review elevated components before the open. Be selective with ",
            "         ORB entries near event windows. ",
            "",
        }));
    // With all five contexts null, composite is null and prints UNAVAILABLE, and the note warns
    // that no reading is not a calm one.
    CompositeContexts const none { nullptr, nullptr, nullptr, nullptr, nullptr };
    expect_lines(block_of(composite_of(none)),
        with_head({
            "  Macro             UNAVAILABLE",
            "  Earnings          UNAVAILABLE",
            "  Futures           UNAVAILABLE",
            "  VIX               UNAVAILABLE",
            "  Breadth           UNAVAILABLE",
            "  ────────────────────────",
            "  Composite         UNAVAILABLE",
            "",
            "  Category: RISK UNAVAILABLE — NO CONTEXT DATA",
            "  UNAVAILABLE components: macro, earnings, futures, vix, breadth",
            "  Composite is computed over reporting components ONLY. A failed component never lowers it.",
            "",
            "  Note: Every context component failed. This is NOT a calm reading — it is NO reading. ",
            "         Do not treat the absence of risk signal as absence of risk. ",
            "",
        }));
}

// Entries join with ", " and empty ones are kept, so every separator shows. Null prints None and a
// number prints its digits.
TEST(CompositeBlock, TheUnavailableListKeepsEverySeparator)
{
    struct Case {
        char const* unavailable;
        std::string line;
    };
    std::vector<Case> const cases {
        { R"j(["", "AMD"])j", "  UNAVAILABLE components: , AMD" },
        { R"j(["vix", "", "breadth"])j", "  UNAVAILABLE components: vix, , breadth" },
        { R"j([null, 3, ""])j", "  UNAVAILABLE components: None, 3, " },
    };
    for (auto const& c : cases) {
        auto const lines = block_of({ { "unavailable", json(c.unavailable) } });
        auto const found = std::find_if(lines.begin(), lines.end(),
            [](std::string const& line) { return line.starts_with("  UNAVAILABLE components:"); });
        ASSERT_NE(found, lines.end()) << c.unavailable;
        EXPECT_EQ(*found, c.line);
    }
}

// The note is chosen from composite alone, with no level in the record. 2.1 gives the low-moderate
// note on one line, 8.0 the high note and 8.1 the extreme note, each wrapped onto two lines.
TEST(CompositeBlock, EachNoteBreaksWhereItShould)
{
    struct Case {
        Json composite;
        std::vector<std::string> note;
    };
    std::vector<Case> const cases {
        { 2.1, { "  Note: Low-moderate risk. Proceed normally. Note any elevated component. " } },
        { 8.0,
            { "  Note: High risk day. Multiple elevated components. Consider tighter size and higher ",
                "         confirmation threshold. " } },
        { 8.1,
            { "  Note: Extreme risk across multiple dimensions. Consider reduced size and extra ",
                "         confirmation for all ORB setups. " } },
    };
    for (auto const& c : cases) {
        auto const lines = block_of({ { "composite", c.composite } });
        // The note is the c.note.size() lines just before the block's closing empty line.
        std::vector<std::string> const note(
            lines.end() - 1 - static_cast<std::ptrdiff_t>(c.note.size()), lines.end() - 1);
        expect_lines(note, c.note);
    }
}

}
}
