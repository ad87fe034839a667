/*
 * Renders the key-levels table of the premarket report from a span of ticker row objects and the
 * current New York clock. A banner titled by time of day precedes one fixed-width row per ticker
 * of prior-day levels, premarket prices and percent distances. After the table come a bias summary
 * grouping tickers by their bias field and a list of gaps of at least NOTABLE_GAP percent, sorted
 * through the ordering helpers.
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

#include <cmath>

namespace halvorn {

namespace {

using report_text::repeat;

constexpr double NOTABLE_GAP = 0.5;
constexpr std::size_t SUMMARY_RULE = 50;

std::string_view clock_title(std::int32_t seconds)
{
    // Boundaries are half-open: exactly 09:30:00 already reads as intraday and exactly 16:00:00 as
    // after-hours.
    if (seconds < clock_seconds(9, 30))
        return "PRE-MARKET PREP";
    if (seconds < clock_seconds(16, 0))
        return "INTRADAY CONTEXT";
    return "AFTER-HOURS CONTEXT";
}

std::string price_cell(std::optional<double> value)
{
    return pad_left(value ? fixed_text(*value, 2) : "—", 9);
}

std::string_view bias_cell(std::string_view bias)
{
    if (bias == "BULLISH")
        return "▲ BULL";
    if (bias == "BEARISH")
        return "▼ BEAR";
    if (bias == "NEUTRAL")
        return "— NEUT";
    // Any other bias, such as "N/A" or an empty string, passes through unchanged.
    return bias;
}

}

std::string pct_cell(std::optional<double> value)
{
    if (!value)
        return pad_left("—", 9);
    std::string const text = signed_fixed_text(*value, 2) + "%";
    // Truncating to 9 characters keeps a long value from widening the 9-character column.
    return pad_left(truncate_chars(text, 9), 9);
}

void premarket_section_key_levels(ReportLines& lines, std::span<Json const> rows, NyDateTime const& clock)
{
    std::string const header = fmt::format("{}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  NOTES",
        pad_right("TICKER", 6), pad_left("PDH", 9), pad_left("PDL", 9), pad_left("PDC", 9), pad_left("PM PRICE", 9),
        pad_left("PMH", 9), pad_left("PML", 9), pad_left("GAP%", 9), pad_left("vs PDC", 9), pad_left("vs PDH", 9),
        pad_left("vs PDL", 9), pad_right("BIAS", 8));
    // Width is counted in characters, not bytes, so the multi-byte rule glyphs repeat once per
    // header character.
    std::size_t const width = char_count(header);
    std::string const banner = repeat("═", width);
    std::string const table_rule = "  " + repeat("─", width);
    std::string const summary_rule = "  " + repeat("─", SUMMARY_RULE);

    lines.emplace_back();
    lines.push_back(banner);
    lines.push_back(fmt::format("  {}  ·  {}  ·  {} ET", clock_title(clock.time_of_day()),
        long_date_text(clock.local_date()), clock_text_12h_padded(clock.time_of_day())));
    lines.push_back(banner);
    lines.emplace_back();
    lines.push_back("  " + header);
    lines.push_back(table_rule);
    for (Json const& row : rows) {
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}",
            pad_right(row_str(row, "ticker", ""), 6), price_cell(row_opt_f64(row, "pdh")),
            price_cell(row_opt_f64(row, "pdl")), price_cell(row_opt_f64(row, "pdc")),
            price_cell(row_opt_f64(row, "pm_price")), price_cell(row_opt_f64(row, "pmh")),
            price_cell(row_opt_f64(row, "pml")), pct_cell(row_opt_f64(row, "gap_pct")),
            pct_cell(row_opt_f64(row, "vs_pdc")), pct_cell(row_opt_f64(row, "vs_pdh")),
            pct_cell(row_opt_f64(row, "vs_pdl")), pad_right(bias_cell(row_str(row, "bias", "")), 8),
            row_str(row, "notes", "")));
    }
    lines.push_back(table_rule);
    lines.emplace_back();
    lines.push_back("  BIAS SUMMARY");
    lines.push_back(summary_rule);

    struct Group {
        std::string_view bias;
        std::string_view heading;
    };
    static constexpr Group GROUPS[] { { "BULLISH", "▲ Bullish" }, { "BEARISH", "▼ Bearish" },
        { "NEUTRAL", "— Neutral" }, { "N/A", "✗ No data" } };
    // Groups print in fixed order and a group with no tickers prints no line.
    for (Group const& group : GROUPS) {
        auto const tickers = tickers_with_bias(rows, group.bias);
        if (!tickers.empty())
            lines.push_back(
                fmt::format("  {}  ({}):  {}", group.heading, tickers.size(), fmt::join(tickers, ", ")));
    }

    std::vector<JsonRef> notable;
    for (Json const& row : rows) {
        auto const gap = row_opt_f64(row, "gap_pct");
        // The cut-off is inclusive on the absolute value, so -0.5 qualifies while 0.49 does not.
        if (gap && std::abs(*gap) >= NOTABLE_GAP)
            notable.emplace_back(row);
    }
    if (!notable.empty()) {
        // Up to 20 rows use insertion sort, larger sets driftsort.
        if (notable.size() <= 20)
            insertion_sort_rows_by_abs_gap(notable);
        else
            driftsort_rows_by_abs_gap(notable);
        lines.emplace_back();
        lines.push_back(fmt::format("  NOTABLE GAPS (≥ {}%)", NOTABLE_GAP));
        lines.push_back(summary_rule);
        for (Json const& row : notable) {
            // Dereferenced without a check because only rows with a gap_pct value were collected
            // above.
            double const gap = *row_opt_f64(row, "gap_pct");
            // Since the absolute gap is at least 0.5, gap is never zero, so gap > 0 alone picks up
            // versus down; trim strips the padding price_cell adds.
            lines.push_back(fmt::format("  {}  {} {}%  (PM: {}  PDC: {})", pad_right(row_str(row, "ticker", ""), 6),
                gap > 0 ? "▲ up" : "▼ dn", signed_fixed_text(gap, 2), trim(price_cell(row_opt_f64(row, "pm_price"))),
                trim(price_cell(row_opt_f64(row, "pdc")))));
        }
    }
    lines.emplace_back();
}

}
