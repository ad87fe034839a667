#pragma once

// The fixed sector tables of the pre-market work, the score that ranks the sector funds and their
// order by it.
// Symbols and regime labels match exactly: a text in another case or with spaces matches nothing.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/orderings.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct SymbolName {
    std::string_view symbol;
    std::string_view name;
};

// The twelve sector funds with their display names. Its order is the order in which the runs and
// reviews walk the sector funds.
inline constexpr SymbolName SECTOR_ETFS[] {
    { "XLK", "Technology" },
    { "XLC", "Communication Services" },
    { "XLY", "Consumer Discretionary" },
    { "XLP", "Consumer Staples / Defensive" },
    { "XLV", "Healthcare / Defensive" },
    { "XLF", "Financials" },
    { "XLE", "Energy" },
    { "XLI", "Industrials" },
    { "XLB", "Materials" },
    { "XLU", "Utilities / Defensive" },
    { "XLRE", "Real Estate / Defensive" },
    { "SMH", "Semiconductors" },
};

// The group of each watchlist ticker; every other symbol is "Other".
inline constexpr SymbolName TICKER_GROUPS[] {
    { "NVDA", "Semiconductors" },
    { "AMD", "Semiconductors" },
    { "SOXX", "Semiconductors" },
    { "SMH", "Semiconductors" },
    { "MSFT", "Tech" },
    { "AAPL", "Tech" },
    { "GOOG", "Tech" },
    { "META", "Tech" },
    { "AMZN", "Tech" },
    { "QQQ", "Tech" },
    { "SPY", "Broad Market" },
    { "IWM", "Small Cap" },
    { "TSLA", "EV/Discretionary" },
    { "AGQ", "Commodities" },
};

// The display name of a sector fund; empty for any other symbol.
std::string_view sector_etf_name(std::string_view symbol);
// The group of a watchlist ticker; "Other" for any other symbol.
std::string_view ticker_group(std::string_view symbol);

// The `bias` text of the first row whose `ticker` is exactly `symbol` (non-objects passed over);
// "N/A" when that row's bias is no text or no row matches.
std::string index_bias(std::span<Json const> rows, std::string_view symbol);

// Whether a market regime blows for or against a sector fund: for a long trade and for a short
// one. Always ("Tailwind", "Headwind"), ("Headwind", "Tailwind") or ("Neutral", "Neutral").
struct RegimeWind {
    std::string_view long_wind;
    std::string_view short_wind;
    friend bool operator==(RegimeWind const&, RegimeWind const&) = default;
};

// The wind of `symbol` under a breadth regime label; unknown labels and symbols are neutral.
RegimeWind sector_regime_wind(std::string_view symbol, std::string_view regime);

// The candidate score of a sector fund's pre-market row under a regime label: bias, gap, the prior
// day's high and close, the pre-market high over the prior high, and the regime's long-side wind.
// A whole number from -35 to 83; a value that is not an object scores 0.
double sector_candidate_score(Json const& row, std::string_view regime);

// Sector-fund pre-market rows, highest sector_candidate_score under `regime` first: one order
// under the two names of orderings.h.
void insertion_sort_rows_by_ticker_score(std::vector<JsonRef>& rows, std::string_view regime);
void driftsort_rows_by_ticker_score(std::vector<JsonRef>& rows, std::string_view regime);

}
