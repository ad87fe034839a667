#pragma once

// Ticker facts of the scan universe and the readings of scan rows that the market tape uses.

#include <halvorn/core/bar.h>
#include <halvorn/core/records.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct SectorGroup {
    std::string_view ticker;
    std::string_view group;
};

// The 25 tickers of the scan universe, in scan order, with their sector groups.
inline constexpr std::array<SectorGroup, 25> SECTOR_GROUPS{{
    {"QQQ", "Index"},          {"SPY", "Index"},          {"IWM", "Index"},
    {"SOXX", "Semiconductor"}, {"SMH", "Semiconductor"},  {"AMD", "Semiconductor"},
    {"NVDA", "Semiconductor"}, {"META", "Mega-cap Tech"}, {"TSLA", "Mega-cap Tech"},
    {"AMZN", "Mega-cap Tech"}, {"AAPL", "Mega-cap Tech"}, {"MSFT", "Mega-cap Tech"},
    {"GOOG", "Mega-cap Tech"}, {"XLF", "Financials"},     {"JPM", "Financials"},
    {"XLI", "Industrials"},    {"CAT", "Industrials"},    {"XLE", "Energy"},
    {"XOM", "Energy"},         {"XLV", "Healthcare"},     {"LLY", "Healthcare"},
    {"XLY", "Consumer"},       {"XLP", "Defensive"},      {"WMT", "Defensive"},
    {"COST", "Defensive"},
}};

// Benchmark and sector references that relative strength, the tape and sector scoring rely on.
inline constexpr std::array<std::string_view, 8> LOAD_BEARING_TICKERS{
    "QQQ", "SPY", "IWM", "SOXX", "XLF", "XLI", "XLE", "XLV",
};

// The scan universe's tickers in scan order.
std::vector<std::string> scan_universe();

// Exact, case-sensitive match, no trimming.
bool is_load_bearing_ticker(std::string_view symbol);

// The sector group of a universe ticker (exact match), else the empty text.
std::string_view sector_group_of(std::string_view ticker);

struct VwapPoint {
    NyDateTime time;
    double vwap = 0.0;
};

// Running VWAP over the bars from 09:30:00 through 16:00:00.000 (with the fraction; date not looked at):
// typical price (high + low + close) / 3 weighted by positive volumes. A bar emits a point once
// the volume sum is positive and the quotient is a number; a NaN price ends the series for good.
std::vector<VwapPoint> session_vwap_series(std::span<const Bar> bars);

// The opening range (high, low) of the bars stamped 09:30:00 through 09:44:59 New York time (whole
// seconds; date not looked at); NaN highs and lows are passed over. Nothing without such a bar.
struct OpeningRange {
    double high = 0.0;
    double low = 0.0;
};
std::optional<OpeningRange> opening_range_bars(std::span<const Bar> bars);

// The last point of the series: the session VWAP, if any.
std::optional<double> session_vwap(std::span<const Bar> bars);

// The first row whose ticker equals `symbol` exactly; nullptr when there is none.
const ScanRow* first_row(std::span<const ScanRow> rows, std::string_view symbol);

// Whether a benchmark's row can feed the market tape: fresh (bar age at most 8 minutes while the
// market is open), with a price, a VWAP, a VWAP status other than "N/A", and no error.
bool benchmark_usable(std::span<const ScanRow> rows, bool market_open, std::string_view symbol);

// "above", "below" or "at" by the symbol's VWAP status; "?" otherwise.
std::string_view vwap_side_word(std::span<const ScanRow> rows, std::string_view symbol);

}
