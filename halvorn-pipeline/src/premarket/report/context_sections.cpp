/*
 * Renders the VIX block of the premarket report and chains the four context sections in a fixed
 * order. append_vix_block reads one VIX JSON object and writes a banner with the formatted trade
 * date and score. It then writes either an unavailable notice or the full detail: close, stale
 * session, change, five-day average, category, a score bar and a wrapped ORB note. vix_risk_bar
 * maps an integer score to a bar from VIX_RISK_BARS, and header_date turns the stored trade date
 * into long text.
 */
#include <halvorn/pipeline/premarket/report/context_sections.h>

#include <halvorn/core/date_text.h>
#include <halvorn/core/numbers.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

namespace halvorn {

namespace {

constexpr std::size_t ORB_NOTE_WIDTH = 88;

// Falls back to the stored text itself when it does not parse as an ISO date, so an empty or
// malformed trade_date shows as is rather than being dropped.
std::string header_date(Json const& vix)
{
    std::string const stored = row_str(vix, "trade_date", "");
    if (auto const day = parse_iso_date(stored))
        return long_date_text(*day);
    return stored;
}

}

std::string_view vix_risk_bar(std::int64_t score)
{
    // Exact match only; any score without an entry in VIX_RISK_BARS gets VIX_EMPTY_RISK_BAR.
    for (auto const& [bar_score, bar] : VIX_RISK_BARS)
        if (bar_score == score)
            return bar;
    return VIX_EMPTY_RISK_BAR;
}

void append_vix_block(ReportLines& lines, Json const& vix)
{
    std::string const rule(90, '=');
    auto const score = get_i64(vix, "risk_score");
    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back("  VIX CONTEXT");
    lines.push_back(fmt::format("  {}  |  Risk: {}", header_date(vix), risk_out_of_ten(vix, "risk_score")));
    lines.push_back(rule);
    lines.emplace_back();

    Json const& error = member_or_null(vix, "error");
    auto const close = row_opt_f64(vix, "vix");
    // The short notice appears only when there is an error and no close; an error alongside a
    // usable close still renders the full block.
    if (!error.is_null() && !close) {
        lines.push_back("  VIX data unavailable. " + cell_text(error));
        lines.emplace_back("  Volatility risk UNKNOWN — do NOT read this as normal conditions.");
        lines.emplace_back();
        return;
    }

    auto const change = row_opt_f64(vix, "change");
    auto const change_pct = row_opt_f64(vix, "change_pct");
    auto const average = row_opt_f64(vix, "vix_5d_avg");
    std::string const change_text = change ? signed_fixed_text(*change, 2) : "UNKNOWN";
    std::string const pct_text
        = change_pct ? "(" + signed_fixed_text(*change_pct, 1) + "%)" : "(pct unknown)";
    std::string const average_text = average ? fixed_text(*average, 2) : "UNAVAILABLE";

    lines.push_back(
        "  VIX:           " + fixed_text(close.value_or(std::numeric_limits<double>::quiet_NaN()), 2));
    std::string const data_date = row_str(vix, "data_date", "");
    // The stale line needs both the flag and a non-empty data_date, so a stale flag without a
    // session date prints nothing extra.
    if (json_flag(vix, "stale") && !data_date.empty())
        lines.push_back(fmt::format(
            "  Data Session:  {}  (STALE — requested {})", data_date, row_str(vix, "trade_date", "")));
    lines.push_back(fmt::format("  Change:        {}  {}", change_text, pct_text));
    lines.push_back(fmt::format("  5-Day Average: {}  (VIX is {})   [prior 5 sessions, excludes current]",
        average_text, row_str(vix, "trend", "unknown")));
    lines.emplace_back();
    lines.push_back("  Category:      " + row_str(vix, "category", ""));
    // When get_i64 yields no score the empty bar is used, while the number after it is always the
    // raw risk_score cell text.
    lines.push_back(fmt::format("  Risk Score:    {} {}/10",
        score ? vix_risk_bar(*score) : VIX_EMPTY_RISK_BAR, cell_text(member_or_null(vix, "risk_score"))));
    lines.emplace_back();
    wrap_labeled_text(
        lines, row_str(vix, "orb_note", ""), "  ORB Note: ", std::string(13, ' '), ORB_NOTE_WIDTH);
    lines.emplace_back();
    lines.emplace_back(
        "  VIX Reference: <15 = calm | 15-20 = normal | 20-25 = elevated | 25-30 = high | 30+ = extreme");
    lines.emplace_back();
}

void append_context_sections(
    ReportLines& lines, Json const& earnings, Json const& futures, Json const& vix, Json const& breadth)
{
    premarket_section_earnings(lines, earnings);
    premarket_section_futures(lines, futures);
    append_vix_block(lines, vix);
    premarket_section_market_health(lines, breadth);
}

}
