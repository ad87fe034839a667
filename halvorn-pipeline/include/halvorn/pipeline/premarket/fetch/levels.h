#pragma once

// A ticker's prior-day and pre-market levels for one run date, and its pre-market row. The prior
// day comes from the first source that answers, in a fixed order: the daily bars, the regular
// session rebuilt from 5-minute then 15-minute bars, an earlier day's premarket_prep_<YYYYMMDD>.csv
// (under 5 days old), else "failed". Every failure moves on to the next source; nothing is logged
// and nothing fails. At most four requests a ticker, two when the daily bars answer.

#include <halvorn/core/bar.h>
#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>
#include <halvorn/pipeline/premarket/analysis/row.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Where the chart requests go and what "now" is for the daily query.
struct PremarketFetchSettings {
    std::string chart_endpoint = YAHOO_CHART_BASE_URL;
    Clock const* clock = &real_clock();
};

// A prior day's high, low and close, each rounded to 2 decimals and above zero.
struct PriorDayPrices {
    double pdh = 0.0;
    double pdl = 0.0;
    double pdc = 0.0;
};

struct CachedPriorPrices {
    PriorDayPrices prices;
    Date cache_date;
};

// Windows in New York time of day, both ends included.
inline constexpr std::int32_t PREMARKET_WINDOW_START = clock_seconds(4, 0);
inline constexpr std::int32_t PREMARKET_WINDOW_END = clock_seconds(9, 29, 59);
inline constexpr std::int32_t POSTMARKET_WINDOW_START = clock_seconds(16, 0);
inline constexpr std::int32_t POSTMARKET_WINDOW_END = clock_seconds(20, 0);
inline constexpr std::int32_t REGULAR_WINDOW_START = clock_seconds(9, 30);
inline constexpr std::int32_t REGULAR_WINDOW_END = clock_seconds(16, 0);

// prior_day_levels, the one-minute bars of the day before and the run date, build_premarket_row.
Json fetch_ticker_levels(HttpClient const& client, std::string_view ticker, std::filesystem::path const& output_dir,
    Date run_date, PremarketFetchSettings const& settings = {});

PriorDayLevels prior_day_levels(HttpClient const& client, std::string_view ticker,
    std::filesystem::path const& output_dir, Date run_date, PremarketFetchSettings const& settings = {});

// "period1=<now - 10 days>&period2=<now>&interval=1d&includePrePost=false".
std::string daily_query(std::int64_t now_unix_seconds);

// The last daily bar before the run date, scaled by adjclose / close when adjusted closes exist.
std::optional<PriorDayPrices> daily_levels_from_chart(nlohmann::json const& document, Date run_date);

// The regular session of the latest date with bars before the run date.
std::optional<PriorDayPrices> rth_levels_from_bars(std::span<const Bar> bars, Date run_date);

// The newest usable earlier pre-market file's levels for the ticker; a file 5 or more days old
// ends the search, the run date's own file (or a later one) is never read.
std::optional<CachedPriorPrices> cached_prior_levels(std::filesystem::path const& output_dir,
    std::string_view ticker, Date run_date);

// No levels, "failed" / "FAILED".
PriorDayLevels failed_prior_levels();
// The row of a ticker that could not be fetched: failed prior levels, no pre-market data.
Json failed_premarket_row(std::string_view ticker, Date run_date);

// The pre-market window of the run date and the post-market window of the day before.
PremarketLevels premarket_levels(std::span<const Bar> bars, Date run_date);

// One price of a cached row: the named column's cell, else the alternative's, as a finite decimal
// number above zero, rounded to 2 decimals.
std::optional<double> csv_level(std::span<const std::string> header, std::span<const std::string> row,
    std::string_view name, std::string_view alternative);

// The next "premarket_prep_*.csv" name of a listing; unreadable entries are passed over.
std::optional<std::string> next_premarket_csv_name(std::filesystem::directory_iterator& listing);

}
