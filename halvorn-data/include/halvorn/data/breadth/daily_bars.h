#pragma once

// Daily bars of one symbol over a window of recent days from the Yahoo chart service, dated by the
// New York calendar: the breadth run's per-symbol price source.

#include <halvorn/core/clock.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace halvorn {

// A missing number of the service is NaN.
struct DailyBar {
    double open = 0.0;
    double close = 0.0;
    double volume = 0.0;
    Date date {}; // New York date of the bar's time stamp
};

// GET <base>/v8/finance/chart/<symbol>?period1=<now - days>&period2=<now>&interval=1d&includePrePost=false,
// the symbol percent-encoded as one path segment and `days` at least 1. Adds no header or
// time-out to the client's. Bars in the service's order.
DataResult<std::vector<DailyBar>> fetch_breadth_daily_bars(HttpClient const& client, std::string_view symbol,
    std::int64_t days, Clock const& clock = real_clock(), std::string_view base_url = YAHOO_CHART_BASE_URL);

// The reading half, over a parsed answer: a "chart"."error" object fails with its description; no
// result or no time stamps is an empty list; a quote without open, close and volume arrays is
// NoData. Elements with a non-integer stamp or no number at all are skipped, and so are those
// with an impossible open, high, low or close (a missing one stays NaN).
DataResult<std::vector<DailyBar>> daily_bars_from_chart(nlohmann::json const& document);

}
