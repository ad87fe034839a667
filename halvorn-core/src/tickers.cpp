/*
 * Helpers over scanner rows and intraday bars: ticker lookups against SECTOR_GROUPS and
 * LOAD_BEARING_TICKERS, a running session VWAP, the opening-range high and low, and a check on
 * whether a benchmark row is usable. Row lookups go through first_row, so when a symbol repeats
 * only its first row counts. The bar functions select bars only by time of day, measured against
 * SESSION_OPEN_SECONDS and SESSION_CLOSE_SECONDS.
 */
#include <halvorn/core/tickers.h>

#include <halvorn/core/clock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace halvorn {

// Returns a pointer into rows that is valid while their storage lives, or nullptr when symbol is
// absent.
const ScanRow* first_row(std::span<const ScanRow> rows, std::string_view symbol)
{
    auto it = std::find_if(rows.begin(), rows.end(), [&](const ScanRow& row) { return row.ticker == symbol; });
    return it == rows.end() ? nullptr : &*it;
}

std::vector<std::string> scan_universe()
{
    std::vector<std::string> tickers;
    for (const auto& entry : SECTOR_GROUPS)
        tickers.emplace_back(entry.ticker);
    return tickers;
}

bool is_load_bearing_ticker(std::string_view symbol)
{
    return std::find(LOAD_BEARING_TICKERS.begin(), LOAD_BEARING_TICKERS.end(), symbol) != LOAD_BEARING_TICKERS.end();
}

// The first matching entry wins; an unlisted ticker gives an empty view.
std::string_view sector_group_of(std::string_view ticker)
{
    for (const auto& entry : SECTOR_GROUPS)
        if (entry.ticker == ticker)
            return entry.group;
    return {};
}

// Running VWAP of the typical price (high + low + close) / 3, with one point per in-session bar
// once any volume is seen. A bar with typical 10 and volume 100, then one with typical 12 and
// volume 300, give 10 and then (1000 + 3600) / 400 = 11.5.
std::vector<VwapPoint> session_vwap_series(std::span<const Bar> bars)
{
    std::vector<VwapPoint> points;
    double volume_sum = 0.0;
    double price_volume_sum = 0.0;
    for (const Bar& bar : bars) {
        // The bars regular_session_bars keeps: 16:00:00.000 is in, 16:00:00.5 is not.
        auto t = bar.time.time_of_day_ns();
        if (t < std::chrono::seconds{SESSION_OPEN_SECONDS} || t > std::chrono::seconds{SESSION_CLOSE_SECONDS})
            continue;
        // Negative or NaN volume counts as zero, so such a bar adds nothing but still emits a
        // point at the prior VWAP.
        double volume = bar.volume > 0.0 ? bar.volume : 0.0;
        double typical = (bar.high + bar.low + bar.close) / 3.0;
        volume_sum += volume;
        price_volume_sum += typical * volume;
        if (volume_sum > 0.0) {
            double vwap = price_volume_sum / volume_sum;
            // A NaN price makes price_volume_sum NaN, so every later point is skipped as well.
            if (!std::isnan(vwap))
                points.push_back({bar.time, vwap});
        }
    }
    return points;
}

// Covers the first fifteen minutes, from SESSION_OPEN_SECONDS to 899 seconds later, both ends
// included. It returns nullopt when no bar falls there, and the starting infinities when every bar
// in range has NaN highs or lows.
std::optional<OpeningRange> opening_range_bars(std::span<const Bar> bars)
{
    constexpr std::int32_t first = SESSION_OPEN_SECONDS;
    constexpr std::int32_t last = SESSION_OPEN_SECONDS + 15 * 60 - 1;
    bool any = false;
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    for (const Bar& bar : bars) {
        auto t = bar.time.time_of_day();
        if (t < first || t > last)
            continue;
        any = true;
        if (bar.high > high) // NaN compares false and is passed over
            high = bar.high;
        if (bar.low < low)
            low = bar.low;
    }
    if (!any)
        return std::nullopt;
    return OpeningRange{high, low};
}

// The VWAP at the last point, or nullopt when no in-session bar carried volume.
std::optional<double> session_vwap(std::span<const Bar> bars)
{
    auto points = session_vwap_series(bars);
    if (points.empty())
        return std::nullopt;
    return points.back().vwap;
}

bool benchmark_usable(std::span<const ScanRow> rows, bool market_open, std::string_view symbol)
{
    const ScanRow* row = first_row(rows, symbol);
    if (!row)
        return false;
    // The age check applies only while the market is open, and a missing bar_age_min passes it.
    if (market_open && row->bar_age_min && *row->bar_age_min > 8.0)
        return false;
    return row->current.has_value() && row->vwap.has_value() && row->vwap_status.has_value()
        && *row->vwap_status != "N/A" && !row->error.has_value();
}

// Maps exact "Above", "Below" and "Near" to "above", "below" and "at"; a missing row, a missing
// status or any other status gives "?". The results are literals, so the views stay valid.
std::string_view vwap_side_word(std::span<const ScanRow> rows, std::string_view symbol)
{
    const ScanRow* row = first_row(rows, symbol);
    if (!row || !row->vwap_status)
        return "?";
    const std::string& status = *row->vwap_status;
    if (status == "Above")
        return "above";
    if (status == "Below")
        return "below";
    if (status == "Near")
        return "at";
    return "?";
}

}
