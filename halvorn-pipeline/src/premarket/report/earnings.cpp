/*
 * Renders the earnings section of the premarket report from one earnings JSON object. It writes a
 * banner, any error and warnings, then sorts the core watch symbols found in watchlist_results
 * into at-risk, clear and unverified groups by their risk_score. It prints an at-risk table, the
 * other two groups as ticker lists, and any sector alerts. risk_bar gives bar text for even scores
 * from 0 to 10 and is shared by the table rows and the sector alerts. A closing CLEAN line depends
 * on max_risk_score and the error field.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "report_text.h"

#include <halvorn/core/date_text.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <optional>

namespace halvorn {

namespace {

constexpr std::size_t EARNINGS_RULE_WIDTH = 90;
// Fixed watch list; its order sets the row order before sorting and the order of the clear and
// unverified ticker lists.
constexpr std::array<std::string_view, 12> CORE_WATCH_SYMBOLS { "QQQ", "SPY", "IWM", "NVDA", "AMD", "TSLA", "META",
    "AAPL", "AMZN", "MSFT", "SOXX", "SMH" };

std::optional<std::string_view> risk_bar(std::optional<std::int64_t> score)
{
    if (!score)
        return std::nullopt;
    // Only even scores 0 to 10 have a bar; any other value yields nothing so callers fall back to
    // plain number text.
    switch (*score) {
    case 0:
        return "[          ]  0/10";
    case 2:
        return "[##        ]  2/10";
    case 4:
        return "[####      ]  4/10";
    case 6:
        return "[######    ]  6/10";
    case 8:
        return "[########  ]  8/10";
    case 10:
        return "[##########] 10/10";
    default:
        return std::nullopt;
    }
}

std::string row_risk_text(Json const& row)
{
    // A missing score reads as 0 here; a score risk_bar lacks, e.g. 5, prints as "  5/10".
    std::int64_t const score = get_i64(row, "risk_score").value_or(0);
    if (auto const bar = risk_bar(score))
        return std::string { *bar };
    return fmt::format("  {}/10", score);
}

std::string next_date_text(Json const& row)
{
    if (auto const text = row_opt_str(row, "next_date"))
        if (auto const day = parse_iso_date(*text))
            return month_day_text(*day);
    return "unknown";
}

std::string tickers_of(std::span<TickerRowRef const> rows)
{
    std::vector<std::string_view> tickers;
    for (TickerRow const& row : rows)
        tickers.push_back(row.first);
    return fmt::format("{}", fmt::join(tickers, ", "));
}

// Takes its vector by value, so sorting reorders only this copy; up to 20 rows use insertion sort,
// larger sets driftsort.
void at_risk_table(ReportLines& lines, std::vector<TickerRowRef> at_risk, std::string const& light_rule)
{
    lines.push_back("  WATCHLIST — NEAR EARNINGS");
    lines.push_back(light_rule);
    lines.push_back(fmt::format("  {}  {}  {}  {}  TIMING", pad_right("TICKER", 7), pad_left("RISK", 6),
        pad_right("STATUS", 28), pad_right("NEXT DATE", 12)));
    lines.push_back(light_rule);
    if (at_risk.size() <= 20)
        insertion_sort_alerts_by_risk_score(at_risk);
    else
        driftsort_alerts_by_risk_score(at_risk);
    for (TickerRow const& entry : at_risk) {
        Json const& row = entry.second;
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}", pad_right(entry.first, 7), row_risk_text(row),
            pad_right(row_str(row, "status", ""), 28), pad_right(next_date_text(row), 12),
            row_str(row, "next_timing", "")));
    }
    lines.emplace_back();
}

void sector_alert_lines(ReportLines& lines, Json const& alert)
{
    lines.push_back(fmt::format("  {} ({})  —  {}", row_str(alert, "name", ""), row_str(alert, "symbol", ""),
        row_str(alert, "status", "")));
    Json const& score = member_or_null(alert, "risk_score");
    auto const bar = risk_bar(json_i64(score));
    // A score risk_bar cannot draw falls back to the raw cell text of risk_score.
    lines.push_back("    Risk: " + (bar ? std::string { *bar } : cell_text(score)));
    Json const& affects = member_or_null(alert, "affects");
    // Default text when affects is absent, not an array or empty.
    std::string affected = "none in watchlist";
    if (affects.is_array() && !affects.empty()) {
        std::vector<std::string> names;
        for (Json const& name : affects)
            names.push_back(cell_text(name));
        affected = fmt::format("{}", fmt::join(names, ", "));
    }
    lines.push_back("    Affects: " + affected);
    lines.push_back("    Why: " + row_str(alert, "reason", ""));
    lines.emplace_back();
}

}

bool risk_score_nonzero(Json const& row)
{
    auto const score = get_f64(row, "risk_score");
    return score && *score != 0.0;
}

bool risk_score_is_zero(Json const& row)
{
    return get_i64(row, "risk_score") == std::int64_t { 0 };
}

bool risk_score_missing(Json const& row)
{
    return member_or_null(row, "risk_score").is_null();
}

void premarket_section_earnings(ReportLines& lines, Json const& earnings)
{
    std::string const heavy_rule(EARNINGS_RULE_WIDTH, '=');
    std::string const light_rule = "  " + std::string(50, '-');

    lines.emplace_back();
    lines.push_back(heavy_rule);
    lines.push_back("  EARNINGS CONTEXT");
    lines.push_back(fmt::format("  {}  |  Max Risk: {}  |  {}", report_date_text(earnings, "trade_date"),
        risk_out_of_ten(earnings, "max_risk_score"), row_str(earnings, "day_earnings_level", "")));
    lines.push_back(heavy_rule);
    lines.emplace_back();

    Json const& error = member_or_null(earnings, "error");
    if (!error.is_null()) {
        lines.push_back("  ⚠ " + cell_text(error));
        lines.push_back("  Do NOT read this section as 'no earnings risk'.");
        lines.emplace_back();
    }
    // Warnings print only when the member exists and is a non-empty array.
    if (Json const* warnings = json_member(earnings, "warnings"); warnings && warnings->is_array() && !warnings->empty()) {
        for (Json const& warning : *warnings)
            lines.push_back("  ⚠ " + cell_text(warning));
        lines.emplace_back();
    }

    std::vector<TickerRow> watch_rows;
    Json const& results = member_or_null(earnings, "watchlist_results");
    // Only symbols present in watchlist_results become rows; absent ones appear in no group.
    for (std::string_view symbol : CORE_WATCH_SYMBOLS)
        if (Json const* row = json_member(results, symbol))
            watch_rows.emplace_back(std::string { symbol }, *row);
    std::vector<TickerRowRef> at_risk, clear, unverified;
    // Tests run in order: a non-zero score wins first, then an exact integer zero, then a null or
    // absent score; a row matching none of the three goes into no group.
    for (TickerRow const& row : watch_rows) {
        if (risk_score_nonzero(row.second))
            at_risk.emplace_back(row);
        else if (risk_score_is_zero(row.second))
            clear.emplace_back(row);
        else if (risk_score_missing(row.second))
            unverified.emplace_back(row);
    }
    Json const& alerts = member_or_null(earnings, "sector_alerts");
    bool const has_alerts = alerts.is_array() && !alerts.empty();

    if (!at_risk.empty())
        at_risk_table(lines, at_risk, light_rule);

    // The all-clear line needs no at-risk rows, no sector alerts and no unverified rows; in that
    // case the clear list is not printed either.
    if (at_risk.empty() && !has_alerts && unverified.empty()) {
        lines.push_back("  No earnings risk for any tracked ticker this week.");
        lines.emplace_back();
    } else {
        if (!unverified.empty()) {
            lines.push_back("  WATCHLIST — DATA UNAVAILABLE (earnings status UNKNOWN):");
            lines.push_back("  " + tickers_of(unverified));
            lines.emplace_back();
        }
        if (!clear.empty()) {
            lines.push_back("  WATCHLIST — SAFE (no nearby earnings, verified):");
            lines.push_back("  " + tickers_of(clear));
            lines.emplace_back();
        }
        if (has_alerts) {
            lines.push_back("  SECTOR EARNINGS WATCH");
            lines.push_back(light_rule);
            for (Json const& alert : alerts)
                sector_alert_lines(lines, alert);
        }
    }

    // The CLEAN line needs max_risk_score to read as integer 0 and no error; coverage_pct defaults
    // to 0 and prints with no decimals.
    if (get_i64(earnings, "max_risk_score") == std::int64_t { 0 } && error.is_null())
        lines.push_back(fmt::format(
            "  Earnings environment: CLEAN. No nearby reports affecting watchlist.  (coverage {}%)",
            fixed_text(row_f64(earnings, "coverage_pct", 0.0), 0)));
    lines.emplace_back();
}

}
