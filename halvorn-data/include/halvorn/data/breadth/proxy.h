#pragma once

// Proxy market health: breadth read from three fixed lists of liquid names (index ETFs, sector
// ETFs, large watchlist stocks), one layer per list.

#include <halvorn/data/breadth/records.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Member-list order decides every layer's `detail` order and its ties.
inline constexpr std::array<std::string_view, 6> INDEX_PROXY_MEMBERS { "SPY", "QQQ", "IWM", "DIA", "RSP", "QQQE" };
inline constexpr std::array<std::string_view, 13> SECTOR_PROXY_MEMBERS { "XLK", "XLC", "XLY", "XLP", "XLF", "XLV",
    "XLI", "XLE", "XLU", "XLRE", "XLB", "SOXX", "SMH" };
inline constexpr std::array<std::string_view, 14> WATCHLIST_PROXY_MEMBERS { "NVDA", "AMD", "TSLA", "META", "GOOG",
    "AMZN", "AAPL", "MSFT", "JPM", "LLY", "CAT", "XOM", "WMT", "COST" };

// The three lists joined (index, sector, watchlist), each symbol at its first place only.
std::vector<std::string> proxy_universe();

// Counts one list against the move map. A change above +0.05 % advances, below −0.05 % declines,
// anything else (NaN included) is unchanged; members the map lacks count nowhere. The layer is
// available only with a decisive member and an unrounded coverage of at least 0.8.
BreadthLayer build_breadth_layer(std::span<std::string_view const> members, ProxyMoveMap const& moves);

// The proxy record of a run whose proxy stage could not produce three usable layers.
ProxyMarketHealth proxy_market_health(std::string message);

// Up to three highest values, highest first, and up to three lowest of the rest, lowest first,
// by the stable named-value order (equal values keep list order).
struct RankedNames {
    std::vector<std::string> strongest;
    std::vector<std::string> weakest;
};
RankedNames rank_named_values(std::vector<NamedValue> values);

}
