/*
 * Prints one fixed-width table of sector ETF candidates: a title, a column header, a dash rule,
 * one row per JSON row and a blank line. An empty span prints nothing. long_side picks the header
 * label and whether each row shows the long or the short regime wind for its ticker.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// Missing values print as "N/A", and present ones as a signed value with two decimals and "%".
std::string signed_pct(std::optional<double> value)
{
    return value ? signed_fixed_text(*value, 2) + "%" : "N/A";
}

// Zero is treated the same as missing and prints "—", so a zero price never shows as 0.00.
std::string price_or_dash(std::optional<double> value)
{
    return value && *value != 0.0 ? fixed_text(*value, 2) : "—";
}

}

void premarket_sector_candidates(SectorCandidateContext const& context, std::span<Json const> rows,
    std::string_view title, bool long_side)
{
    if (rows.empty())
        return;
    ReportLines& lines = context.lines;
    lines.emplace_back(context.rule);
    lines.push_back(fmt::format("  {}", title));
    lines.emplace_back();
    // Header widths match the padding used in each row below, so the columns line up.
    lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  NOTES", pad_right("TICKER", 6),
        pad_right("SECTOR", 30), pad_right("BIAS", 8), pad_left("GAP%", 6), pad_left("vs PDH%", 8), pad_left("PMH", 8),
        pad_left("PDH", 8), pad_right(long_side ? "LONG BIAS" : "SHORT BIAS", 12)));
    lines.push_back("  " + std::string(88, '-'));
    for (Json const& row : rows) {
        std::string const ticker = row_str(row, "ticker", "");
        RegimeWind const wind = sector_regime_wind(ticker, context.regime);
        // The sector name is cut to 29 characters and padded to 30, which keeps a space before
        // BIAS. Notes are cut to 34 characters and left unpadded as the last column.
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(ticker, 6),
            pad_right(truncate_chars(sector_etf_name(ticker), 29), 30), pad_right(row_str(row, "bias", "N/A"), 8),
            pad_left(signed_pct(row_opt_f64(row, "gap_pct")), 6), pad_left(signed_pct(row_opt_f64(row, "vs_pdh")), 8),
            pad_left(price_or_dash(row_opt_f64(row, "pmh")), 8), pad_left(price_or_dash(row_opt_f64(row, "pdh")), 8),
            pad_right(truncate_chars(long_side ? wind.long_wind : wind.short_wind, 12), 12),
            truncate_chars(row_str(row, "notes", ""), 34)));
    }
    lines.emplace_back();
}

}
