#pragma once

// The tickers the post-session review looks at.

#include <halvorn/core/json.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Looked at when neither the morning's file nor the trades name a ticker.
inline constexpr std::string_view REVIEW_FALLBACK_TICKERS[] { "QQQ", "SPY", "IWM", "SOXX", "SMH", "AMD", "NVDA",
    "META", "TSLA", "AMZN", "AAPL", "MSFT", "GOOG", "XLF", "JPM", "XLI", "CAT", "XLE", "XOM", "XLV", "LLY", "XLY",
    "XLP", "WMT", "COST" };

// The set "Ticker" of each pre-market CSV row (trimmed), then the set "ticker" of each trade row
// (untrimmed), first seen first and each once; a row without one, or with a blank one, adds
// nothing. The fallback list when none.
std::vector<std::string> review_tickers(std::span<Json const> premarket_rows, std::span<Json const> trade_rows);

}
