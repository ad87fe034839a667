#pragma once

// The sector funds' pre-market rows and the SECTOR ROTATION OPPORTUNITY MAP built from them: which
// sector funds have the regime's wind at their back, for longs and for shorts.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/premarket/report/line_helpers.h>
#include <halvorn/pipeline/premarket/run.h>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace halvorn {

// SECTOR_ETFS in table order, less the symbols of the watchlist.
std::vector<std::string_view> sector_fund_symbols(std::span<std::string_view const> watchlist);

// One fund's pre-market row, fetched on the run's client.
using SectorFundFetch = std::function<Json(std::string_view symbol)>;

// One row per fund, fetched one after another, or, without a fetch (the run has no client), built
// from failed prior levels and no pre-market data. One progress line per fund, framed by blank lines.
std::vector<Json> fetch_sector_rows(ReportLines& lines, std::span<std::string_view const> funds,
    Date trade_date, SectorFundFetch const& fetch_fund);

// "  XLK   ...  231.45  gap +0.52%  [BULLISH]", or "...  no data" without a pre-market price.
std::string sector_progress_line(Json const& row, std::string_view symbol);

// The map under the breadth regime and caution of `breadth` (a snapshot object or its fallback);
// nothing for no rows. `sector_rows` keeps its order.
void append_rotation_map(ReportLines& lines, std::span<Json const> sector_rows, Json const& breadth);

// The run's stages: the funds less PREMARKET_WATCHLIST fetched on the run's client (none without
// one) into sector_rows, then the map under breadth_ctx.
void fetch_sector_rows(PremarketRunState& state, PremarketServices const& services);
void append_rotation_map(PremarketRunState& state);

}
