#pragma once

// The report's MARKET STRUCTURE block and SECTOR STRUCTURE table: the market bias with its signed
// score and signals, then one row per watchlist group with its bias, mean score and tickers
// ranked by score.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>

#include <array>
#include <string>
#include <string_view>

namespace halvorn {

// The table's row order; a group the run did not meet has no row.
inline constexpr std::array<std::string_view, 7> SECTOR_TABLE_GROUPS { "Semiconductors", "Tech",
    "Broad Market", "Small Cap", "EV/Discretionary", "Commodities", "Other" };

// "NVDA(+5)  AMD(+3)  SOXX(+2)": highest score first, ties in list order.
std::string sector_tickers_cell(Json const& tickers);

void append_structure_tables(ReportLines& lines, Json const& market_view, Json const& sector_view);

}
