// The VIX section: available, unavailable and stale contexts, and the mistyped fields' stand-ins.

#include "premarket_report_support.h"

#include <halvorn/pipeline/premarket/report/context_sections.h>
#include <halvorn/pipeline/premarket/run/contexts.h>

#include <gtest/gtest.h>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

std::string const VIX_RULE(90, '=');
std::string const REFERENCE
    = "  VIX Reference: <15 = calm | 15-20 = normal | 20-25 = elevated | 25-30 = high | 30+ = extreme";

ReportLines vix_lines(Json const& vix)
{
    ReportLines lines;
    append_vix_block(lines, vix);
    return lines;
}

TEST(VixBlock, AvailableWithAWrappedNote)
{
    Json const vix
        = json(R"({"trade_date": "2026-06-08", "data_date": "2026-06-08", "stale": false, "vix": 17.456,
        "prior_close": 17.1, "change": 0.35, "change_pct": 2.047, "vix_5d_avg": 16.9, "trend": "rising",
        "risk_score": 4, "category": "NORMAL", "error": "partial history",
        "orb_note": "Normal volatility: standard ORB rules apply. Size normally, respect the opening range and wait for the 9:45 confirmation before adding."})");
    expect_lines(vix_lines(vix),
        { "", VIX_RULE, "  VIX CONTEXT", "  Monday, June 08 2026  |  Risk: 4/10", VIX_RULE, "",
            "  VIX:           17.46", "  Change:        +0.35  (+2.0%)",
            "  5-Day Average: 16.90  (VIX is rising)   [prior 5 sessions, excludes current]", "",
            "  Category:      NORMAL", "  Risk Score:    [====      ] 4/10", "",
            "  ORB Note: Normal volatility: standard ORB rules apply. Size normally, respect the ",
            "             opening range and wait for the 9:45 confirmation before adding. ", "", REFERENCE,
            "" });
}

TEST(VixBlock, UnavailableContexts)
{
    // The run's fallback record keeps its score of 5; the builder's record for a day without data has none.
    expect_lines(vix_lines(vix_fallback_context(Date { date::year { 2026 }, date::June, date::day { 9 } })),
        { "", VIX_RULE, "  VIX CONTEXT", "  Tuesday, June 09 2026  |  Risk: 5/10", VIX_RULE, "",
            "  VIX data unavailable. module failed",
            "  Volatility risk UNKNOWN — do NOT read this as normal conditions.", "" });
    expect_lines(vix_lines(json(R"({"trade_date": "2026-06-09", "category": "UNAVAILABLE", "risk_score": null,
        "error": "no VIX closes"})")),
        { "", VIX_RULE, "  VIX CONTEXT", "  Tuesday, June 09 2026  |  Risk: UNKNOWN", VIX_RULE, "",
            "  VIX data unavailable. no VIX closes",
            "  Volatility risk UNKNOWN — do NOT read this as normal conditions.", "" });
}

TEST(VixBlock, StaleSessionAndStandIns)
{
    // Stale from another session; change down, no percent, no average or trend; a float score.
    expect_lines(vix_lines(json(R"({"trade_date": "2026-06-08", "data_date": "2026-06-05", "stale": true,
        "vix": 18, "change": -0.5, "risk_score": 4.0, "category": "NORMAL"})")),
        { "", VIX_RULE, "  VIX CONTEXT", "  Monday, June 08 2026  |  Risk: UNKNOWN", VIX_RULE, "",
            "  VIX:           18.00", "  Data Session:  2026-06-05  (STALE — requested 2026-06-08)",
            "  Change:        -0.50  (pct unknown)",
            "  5-Day Average: UNAVAILABLE  (VIX is unknown)   [prior 5 sessions, excludes current]", "",
            "  Category:      NORMAL", "  Risk Score:    [          ] 4.0/10", "", "  ORB Note: ", "",
            REFERENCE, "" });

    // "true" as text is not stale, nor is true with an empty data date; a missing close is NaN; a
    // score of 1 has no bar; an unreadable trade date is shown as stored.
    for (char const* context :
        { R"({"trade_date": "06/08/2026", "stale": "true", "data_date": "2026-06-05", "risk_score": 1, "error": null})",
            R"({"trade_date": "06/08/2026", "stale": true, "data_date": "", "risk_score": 1})" }) {
        SCOPED_TRACE(context);
        expect_lines(vix_lines(json(context)),
            { "", VIX_RULE, "  VIX CONTEXT", "  06/08/2026  |  Risk: 1/10", VIX_RULE, "", "  VIX:           NaN",
                "  Change:        UNKNOWN  (pct unknown)",
                "  5-Day Average: UNAVAILABLE  (VIX is unknown)   [prior 5 sessions, excludes current]", "",
                "  Category:      ", "  Risk Score:    [          ] 1/10", "", "  ORB Note: ", "", REFERENCE,
                "" });
    }
    // No trade date at all: the header date is empty.
    EXPECT_EQ(vix_lines(json(R"({"error": "x"})"))[3], "    |  Risk: UNKNOWN");
}

TEST(VixBlock, RiskBars)
{
    EXPECT_EQ(vix_risk_bar(2), "[==        ]");
    EXPECT_EQ(vix_risk_bar(7), "[=======   ]");
    EXPECT_EQ(vix_risk_bar(10), "[==========]");
    for (std::int64_t score : { -1, 0, 1, 11 })
        EXPECT_EQ(vix_risk_bar(score), "[          ]") << score;
}

}
}
