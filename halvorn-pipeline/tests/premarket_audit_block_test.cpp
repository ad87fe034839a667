/*
 * Checks append_data_audit_lines, which renders an audit Json as the data-source audit and
 * report-confidence block, and also checks placeholder_week_flag. The block has a fixed head:
 * heading, eight status lines, a blank, the confidence line at index 14 and another blank,
 * followed by optional notes. audit_lines collects the whole block and tail_of keeps only the
 * notes. Table tests feed loosely typed audits, such as strings for booleans, floats for counts
 * and non-object JSON, to pin which notes print. The week-flag test records every date passed to
 * the services hook to show when that hook is consulted.
 */
#include <halvorn/pipeline/premarket/report/audit_block.h>
#include <halvorn/pipeline/premarket/run/stages.h>

#include "premarket_report_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvorn {
namespace {

using report_test::expect_lines;
using report_test::json;

// Starts from an empty vector, so every index used below counts from the block's first line.
std::vector<std::string> audit_lines(Json const& audit)
{
    std::vector<std::string> lines;
    append_data_audit_lines(lines, audit);
    return lines;
}

// The lines after the heading, the eight status lines, the empty line and the confidence line.
std::vector<std::string> tail_of(Json const& audit)
{
    // Index 14 is the confidence line and 15 is the blank after it, so the notes begin at 16.
    auto lines = audit_lines(audit);
    return { lines.begin() + 16, lines.end() };
}

// The box-drawing character is several bytes long, and std::string(n, ch) can only repeat a single
// char, so the 90-wide rule is built by concatenation.
std::string const RULE = [] {
    std::string rule;
    for (int i = 0; i < 90; ++i)
        rule += "═";
    return rule;
}();

TEST(DataAuditBlock, WholeBlock)
{
    auto const audit = json(
        R"j({"data_price_status": "OK", "prior_day_levels_status": "OK (via fallback for 2 tickers: AMD, IWM)",
        "premarket_levels_status": "PARTIAL — 1/13 tickers missing", "macro_source": "LOCAL_CALENDAR",
        "macro_status": "EVENTS_FOUND", "futures_status": "UNAVAILABLE", "vix_status": "OK", "breadth_status": "FAILED",
        "earnings_status": "ok", "report_confidence": "MEDIUM", "suppress_rankings": false,
        "prior_day_fallback_count": 2, "prior_day_fallback_tickers": ["AMD", "IWM"],
        "data_warnings": "Futures data unavailable |  | VIX data unavailable"})j");
    // The warnings text splits on '|' into trimmed pieces and empty pieces are dropped. The three
    // pieces here therefore give two warning lines and a closing blank. A fallback count of 2
    // gives the plural "tickers".
    expect_lines(audit_lines(audit),
        {
            "",
            RULE,
            "  DATA SOURCE AUDIT / REPORT CONFIDENCE",
            RULE,
            "",
            "  Price data:                    ⚠  yfinance — OK",
            "  Prior-day levels:              ⚠  OK (via fallback for 2 tickers: AMD, IWM)",
            "  Premarket levels:              ⚠  PARTIAL — 1/13 tickers missing",
            "  Macro calendar:                ⚠  LOCAL_CALENDAR — EVENTS_FOUND",
            "  Futures:                       ❌ UNAVAILABLE",
            "  VIX:                           ✅ OK",
            "  Breadth:                       ❌ FAILED",
            "  Earnings:                      ✅ ok",
            "",
            "  Overall confidence:            ████   MEDIUM",
            "",
            "  ℹ  Prior-day levels reconstructed via fallback for 2 tickers: AMD, IWM",
            "     (intraday RTH or cache — rankings NOT suppressed.)",
            "",
            "  ⚠  Futures data unavailable",
            "  ⚠  VIX data unavailable",
            "",
        });
}

// Bars grow with confidence: 1 for INVALID, 2 for LOW, 4 for MEDIUM and 6 for HIGH, padded so the
// word always starts in the same column. Only the exact uppercase names get bars, so "low" and "
// HIGH" print bare, and a missing key leaves nothing after the label.
TEST(DataAuditBlock, ConfidenceBars)
{
    struct Case {
        Json confidence;
        char const* line;
    };
    std::vector<Case> const cases {
        { "INVALID", "  Overall confidence:            █      INVALID" },
        { "LOW", "  Overall confidence:            ██     LOW" },
        { "HIGH", "  Overall confidence:            ██████ HIGH" },
        { "low", "  Overall confidence:            low" },
        { " HIGH", "  Overall confidence:             HIGH" },
        { nullptr, "  Overall confidence:            " },
    };
    for (auto const& c : cases) {
        Json audit = Json::object();
        // A null case means the key is left out, not set to null.
        if (!c.confidence.is_null())
            audit["report_confidence"] = c.confidence;
        EXPECT_EQ(audit_lines(audit).at(14), c.line) << c.confidence;
    }
}

TEST(DataAuditBlock, SuppressedFallbackAndWarningNotes)
{
    struct Case {
        char const* audit;
        std::vector<std::string> tail;
    };
    // Outcomes from the table: suppression with no fail count prints None. A fallback count of 1
    // is singular, and 12 fallback tickers list only the first 8. The string "true" does not
    // suppress. A count of 2.0 or 0 prints no fallback note, while tickers that are not an array
    // print an empty list. A warnings text of only separators leaves a lone blank, but an empty
    // one prints nothing. Non-object and empty audits have no notes.
    std::vector<Case> const cases {
        { R"j({"suppress_rankings": true, "prior_day_fallback_count": 1, "prior_day_fallback_tickers": ["AMD"]})j",
            { "  ⚠  Ranking suppressed — prior-day levels unavailable for None tickers.", "",
                "  ℹ  Prior-day levels reconstructed via fallback for 1 ticker: AMD",
                "     (intraday RTH or cache — rankings NOT suppressed.)", "" } },
        { R"j({"suppress_rankings": true, "prior_day_fail_count": 13})j",
            { "  ⚠  Ranking suppressed — prior-day levels unavailable for 13 tickers.", "" } },
        { R"j({"suppress_rankings": "true", "prior_day_fallback_count": 12,
              "prior_day_fallback_tickers": ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"]})j",
            { "  ℹ  Prior-day levels reconstructed via fallback for 12 tickers: A, B, C, D, E, F, G, H",
                "     (intraday RTH or cache — rankings NOT suppressed.)", "" } },
        { R"j({"prior_day_fallback_count": 2.0, "prior_day_fallback_tickers": ["AMD"]})j", {} },
        { R"j({"prior_day_fallback_count": 0, "prior_day_fallback_tickers": ["AMD"]})j", {} },
        { R"j({"prior_day_fallback_count": 3, "prior_day_fallback_tickers": "AMD"})j",
            { "  ℹ  Prior-day levels reconstructed via fallback for 3 tickers: ",
                "     (intraday RTH or cache — rankings NOT suppressed.)", "" } },
        // An empty ticker keeps its separator.
        { R"j({"prior_day_fallback_count": 2, "prior_day_fallback_tickers": ["", "AMD"]})j",
            { "  ℹ  Prior-day levels reconstructed via fallback for 2 tickers: , AMD",
                "     (intraday RTH or cache — rankings NOT suppressed.)", "" } },
        { R"j({"data_warnings": " | "})j", { "" } },
        { R"j({"data_warnings": ""})j", {} },
        { R"j([])j", {} },
        { R"j({})j", {} },
    };
    for (auto const& c : cases)
        expect_lines(tail_of(json(c.audit)), c.tail);
}

// placeholder_week_flag calls week_has_major_release only when macro_source_status is exactly
// GENERATED_PLACEHOLDER and the date is a string, and then returns the hook's answer. A numeric
// date, a lowercase status or a trailing space gives std::nullopt without any call.
TEST(DataAuditBlock, WeekFlagOnlyForAnExactPlaceholderSource)
{
    // Records each date the hook receives; the final check proves that only the first case reached
    // it.
    std::vector<std::string> asked;
    PremarketServices services;
    // Both hooks are stubs: the paths are empty and the answer is false, so a false flag can only
    // come from the hook.
    services.macro_calendar_paths = [] { return MacroCalendarPaths {}; };
    services.week_has_major_release
        = [&asked](MacroCalendarPaths const&, std::string_view date, CalendarClock const&) {
              asked.emplace_back(date);
              return false;
          };
    CalendarClock const clock {};
    struct Case {
        char const* macro;
        std::optional<bool> flag;
    };
    std::vector<Case> const cases {
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": "2026-03-09"})j", false },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": 20260309})j", std::nullopt },
        { R"j({"macro_source_status": "generated_placeholder", "date": "2026-03-10"})j", std::nullopt },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER ", "date": "2026-03-11"})j", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(placeholder_week_flag(json(c.macro), clock, services), c.flag) << c.macro;
    expect_lines(asked, { "2026-03-09" });
}

}
}
