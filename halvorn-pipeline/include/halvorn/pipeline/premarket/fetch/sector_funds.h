#pragma once

// The sector funds' pre-market rows, fetched one after another on the run's client, each reported
// by one progress line.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// One fund's pre-market row, fetched on the run's client.
using SectorFundFetch = std::function<Json(std::string_view symbol)>;

// One row per fund, fetched one after another, or, without a fetch (the run has no client), built
// from failed prior levels and no pre-market data. One progress line per fund, framed by blank
// lines, appended to the report's lines.
std::vector<Json> fetch_sector_rows(std::vector<std::string>& lines, std::span<std::string_view const> funds,
    Date trade_date, SectorFundFetch const& fetch_fund);

// "  XLK   ...  231.45  gap +0.52%  [BULLISH]", or "...  no data" without a pre-market price.
std::string sector_progress_line(Json const& row, std::string_view symbol);

}
