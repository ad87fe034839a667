/*
 * Fetches rows for a list of sector funds and writes one progress line per fund, with blank lines
 * around the block. An empty fund list adds no lines. With no fetch function set, each fund gets a
 * failed row. Rows come back in list order.
 */
#include <halvorn/pipeline/premarket/fetch/sector_funds.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

namespace halvorn {

// Shows "no data" when the row has no pm_price. Otherwise it shows the price, a signed gap percent
// when present and the bias in brackets, as in "  SYM   ...  123.45  gap +1.20%  [LEADING]".
std::string sector_progress_line(Json const& row, std::string_view symbol)
{
    std::string line = "  " + pad_right(symbol, 6) + "...";
    auto const price = row_opt_f64(row, "pm_price");
    if (!price)
        return line + "  no data";
    std::string gap;
    if (auto const gap_pct = row_opt_f64(row, "gap_pct"))
        gap = "  gap " + signed_fixed_text(*gap_pct, 2) + "%";
    return line + fmt::format("  {}{}  [{}]", fixed_text(*price, 2), gap, row_str(row, "bias", ""));
}

std::vector<Json> fetch_sector_rows(std::vector<std::string>& lines, std::span<std::string_view const> funds,
    Date trade_date, SectorFundFetch const& fetch_fund)
{
    std::vector<Json> rows;
    if (funds.empty())
        return rows;
    lines.emplace_back();
    lines.push_back(fmt::format("  Fetching sector ETF data ({} tickers)...", funds.size()));
    lines.emplace_back();
    for (std::string_view symbol : funds) {
        Json row = fetch_fund
            ? fetch_fund(symbol)
            : failed_premarket_row(symbol, trade_date);
        lines.push_back(sector_progress_line(row, symbol));
        rows.push_back(std::move(row));
    }
    lines.emplace_back();
    return rows;
}

}
