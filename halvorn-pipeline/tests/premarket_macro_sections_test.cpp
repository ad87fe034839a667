// The weekly macro summary: one line per weekday by the first rule that fits, and the events under it.

#include "premarket_report_support.h"

#include <halvorn/data/macros/context.h>
#include <halvorn/pipeline/premarket/report/macro_sections.h>

#include <gtest/gtest.h>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// Rule of 110 '=' characters that frames the summary heading above and below, as the expected
// lines show.
std::string const MACRO_RULE(110, '=');
// Closing note that every summary here ends with, with an empty line before and after it.
std::string const NOTE
    = "  Note: UNKNOWN days are unverified, not confirmed-clean. [GENERATED]/[PLACEHOLDER] entries "
      "are recurring estimates — verify major releases manually.";

// Builds a date in one fixed June, so the tests can name weekdays by day number; the day is not
// range-checked here.
Date june(unsigned day)
{
    return Date { date::year { 2026 }, date::June, date::day { day } };
}

// Pairs each date of the trading week around trade_date with the context text at the same index.
// contexts therefore needs at least as many entries as trading_week_dates returns, five here,
// Monday to Friday. Each text is parsed, so "null" and "[]" become JSON values rather than missing
// entries.
std::vector<WeekdayMacro> week_of(Date trade_date, std::vector<char const*> const& contexts)
{
    std::vector<WeekdayMacro> week;
    auto const dates = trading_week_dates(trade_date);
    for (std::size_t i = 0; i < dates.size(); ++i)
        week.emplace_back(dates[i], json(contexts[i]));
    return week;
}

// Each weekday's context is built to hit a different rule, and the expected text shows which rule
// wins when several fields fit.
TEST(WeeklyMacroSummary, EachDayRuleOnAWeekday)
{
    // Monday shows confirmed clean even though is_unverified is also set, and its claims warning
    // is dropped. Tuesday's is_unverified beats its FAILED status and its events. Thursday is
    // generated but has no generated events. The trade date is the Wednesday, so only Wednesday's
    // events are listed: Tuesday's CPI never appears.
    auto const week = week_of(june(10),
        {
            // Confirmed clean wins, and its claims warning is not shown.
            R"({"confirmed_clean": true, "is_unverified": true, "thursday_claims_warning": "check claims"})",
            R"({"is_unverified": true, "has_events": true, "events": [{"name": "CPI"}], "macro_source_status": "FAILED"})",
            R"({"macro_source_status": "LOCAL_ONLY", "has_events": true, "day_risk_level": "HIGH_RISK_DAY",
            "max_risk_score": 8, "thursday_claims_warning": "Thursday macro sanity check: Initial Jobless Claims missing — verify calendar source.",
            "events": [
              {"name": "CPI", "time_et": "08:30", "impact": "HIGH", "risk_score": 8},
              {"name": "Auction", "time_et": "TBD", "impact": "LOW", "risk_score": 10, "source": "generated"},
              {"name": "Speech", "impact": null, "confidence": "PLACEHOLDER"},
              {"name": "Late", "time_et": "13:05", "impact": 3, "risk_score": 2.5}]})",
            R"({"is_generated": true, "has_generated_events": false, "has_events": true})",
            R"({"is_generated": true, "has_generated_events": true, "has_events": true, "day_risk_level": "LOW_RISK_DAY",
            "macro_source_status": "GENERATED_PLACEHOLDER", "events": "none"})",
        });
    ReportLines lines;
    // The trade date is passed on its own, apart from the week, so the matching weekday row gets
    // the ► mark.
    append_weekly_macro_summary(lines, june(10), week);
    // Under the marked day, "08:30" prints as 8:30 AM and "13:05" as 1:05 PM, and a missing time
    // prints "-". A null impact and a missing risk print None. A generated source and a
    // PLACEHOLDER confidence both add [PLACEHOLDER]. The claims warning follows the events, marked
    // with ⚠.
    expect_lines(lines,
        { "", MACRO_RULE, "  WEEKLY MACRO SUMMARY  —  current trading week (Mon–Fri, ET)", MACRO_RULE, "",
            "    Monday     2026-06-08   CONFIRMED CLEAN — no tracked events (all official sources checked)",
            "    Tuesday    2026-06-09   UNKNOWN — source unverified (risk None/10)",
            "  ► Wednesday  2026-06-10   HIGH_RISK_DAY  (max 8/10)  [LOCAL_ONLY]",
            "         8:30 AM  HIGH       r8   CPI",
            "             TBD  LOW        r10  Auction  [PLACEHOLDER]",
            "             -    None       rNone  Speech  [PLACEHOLDER]",
            "         1:05 PM  3          r2.5  Late",
            "        ⚠  Thursday macro sanity check: Initial Jobless Claims missing — verify calendar "
            "source.",
            "    Thursday   2026-06-11   No generated placeholder events  [GENERATED]",
            "    Friday     2026-06-12   LOW_RISK_DAY  (max None/10)  [GENERATED]", "", NOTE, "" });
}

// A weekend trade date shows the Monday-to-Friday week that follows it, and no row is marked.
TEST(WeeklyMacroSummary, AWeekendShowsTheComingWeekUnmarked)
{
    // Saturday and Sunday must both give the same following week.
    for (Date const trade_date : { june(13), june(14) }) {
        // null, an array, an empty object, has_events false, and has_events "yes" with a numeric
        // status all fall to the confirmed no-events line. Only a string status shows inside the
        // brackets, so the numeric 7 prints as [].
        auto const week = week_of(trade_date,
            { "null", R"({"has_events": false, "macro_source_status": "LIVE_OK"})",
                R"({"has_events": "yes", "macro_source_status": 7})", "[]", "{}" });
        ReportLines lines;
        append_weekly_macro_summary(lines, trade_date, week);
        expect_lines(lines,
            { "", MACRO_RULE, "  WEEKLY MACRO SUMMARY  —  current trading week (Mon–Fri, ET)", MACRO_RULE, "",
                "    Monday     2026-06-15   No scheduled events (confirmed)  []",
                "    Tuesday    2026-06-16   No scheduled events (confirmed)  [LIVE_OK]",
                "    Wednesday  2026-06-17   No scheduled events (confirmed)  []",
                "    Thursday   2026-06-18   No scheduled events (confirmed)  []",
                "    Friday     2026-06-19   No scheduled events (confirmed)  []", "", NOTE, "" });
    }
}

}
}
