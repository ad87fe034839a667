#pragma once

// The pre-market work's own chart requests: one chart document for a query the caller writes, and
// the bars between two New York dates. Both send one GET on the caller's client and add no header
// or time-out of their own; nothing is retried, cached or logged.

#include <halvorn/core/bar.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace halvorn {

// GET <endpoint>/v8/finance/chart/<symbol>?<query>, the symbol percent-encoded as one path segment.
// Network, Http (body not read), Parse, or Other for a "chart"."error" object.
DataResult<nlohmann::json> fetch_chart_json(HttpClient const& client, std::string_view symbol,
    std::string_view query, std::string_view chart_endpoint = YAHOO_CHART_BASE_URL);

// "period1=<NY midnight of start>&period2=<NY midnight of end>&interval=<interval>&includePrePost=<true|false>".
std::string bars_query(Date start, Date end, std::string_view interval, bool include_pre_post);

// The bars of a chart document, oldest first: a position needs an integer timestamp and a numeric
// close; a missing open, high or low is the close, a missing volume 0. A bar with an impossible
// price (has_possible_prices) is dropped before its time is read. A document without a usable
// result is no bars; a time outside what a bar can hold fails with Parse "bad epoch <seconds>".
DataResult<std::vector<Bar>> bars_from_chart(nlohmann::json const& document);

DataResult<std::vector<Bar>> fetch_bars_between(HttpClient const& client, std::string_view symbol, Date start,
    Date end, std::string_view interval, bool include_pre_post,
    std::string_view chart_endpoint = YAHOO_CHART_BASE_URL);

}
