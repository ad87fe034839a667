#pragma once

// The index-futures context: for each E-mini contract the latest price on or before a trade date
// against the close of the prior regular session, and from the three changes the overnight
// regime, a risk score and its label. JSON records with sorted keys.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/yahoo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace halvorn {

struct FuturesContract {
    std::string_view key;    // "NQ"
    std::string_view symbol; // "NQ=F"
    std::string_view name;
    std::string_view etf_proxy;
    std::string_view description;
};

// Always worked in this order; the pre-market report's futures section reads the same table.
inline constexpr std::array<FuturesContract, 3> FUTURES_CONTRACTS { {
    { "NQ", "NQ=F", "Nasdaq-100 E-mini", "QQQ", "Growth / tech / mega-cap sentiment" },
    { "ES", "ES=F", "S&P 500 E-mini", "SPY", "Broad market / institutional benchmark" },
    { "RTY", "RTY=F", "Russell 2000 E-mini", "IWM", "Small-cap / domestic / risk appetite" },
} };

inline constexpr char FUTURES_CHART_QUERY[] = "range=5d&interval=5m&includePrePost=true";

// The regular-session window of the prior close, both ends included: 09:30:00 to 16:05:00.
inline constexpr std::int32_t FUTURES_SESSION_START_SECONDS = clock_seconds(9, 30);
inline constexpr std::int32_t FUTURES_SESSION_END_SECONDS = clock_seconds(16, 5);

// One contract's reading from its bars (oldest first). Never fails: a problem is a record whose
// `error` says "no data", "no bars on or before <date>", "no prior data" or "no prior regular
// session", each with its own set of keys.
Json build_futures_quote(std::span<const Bar> bars, std::string_view symbol, Date trade_date);

// Blocking: the three contracts' five-day 5-minute charts, one request after another. A trade date
// after `reference_date` gives the future-session record without a request. Fails only when no
// HTTP client can be built.
DataResult<Json> fetch_futures_context(Date trade_date, Date reference_date,
    std::string_view chart_origin = YAHOO_CHART_BASE_URL);

// The overnight reading of the NQ, ES and RTY percentage changes (nothing: the contract has none).
std::string_view futures_regime(std::optional<double> nq, std::optional<double> es, std::optional<double> rty);
// 2 to 10, or nothing when neither NQ nor ES has a change.
std::optional<std::uint64_t> futures_risk_score(std::optional<double> nq, std::optional<double> es,
    std::optional<double> rty);
std::string_view futures_risk_label(std::optional<std::uint64_t> risk_score);

}
