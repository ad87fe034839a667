#pragma once

// The Yahoo chart service: the raw chart document of one symbol, and the previous close before a
// New York date.

#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

inline constexpr char YAHOO_CHART_BASE_URL[] = "https://query1.finance.yahoo.com";

// One GET of a chart address the caller has built: Network (no response), Http (status outside 2xx,
// the body not read), Parse (body unreadable or not JSON) or the chart's own "chart"."error" object.
DataResult<nlohmann::json> fetch_chart_document(HttpClient const& client, std::string const& url);

// GET <base>/v8/finance/chart/<symbol>?range=<range>&interval=<interval>&includePrePost=false.
// The symbol is percent-encoded as one path segment. A status outside 2xx is Http (the body is
// not read); a "chart"."error" object is Other with its "description" (else "chart error").
DataResult<nlohmann::json> fetch_yahoo_chart(HttpClient const& client, std::string_view symbol,
    std::string_view range, std::string_view interval, std::string_view base_url = YAHOO_CHART_BASE_URL);

// The fetching half of fetch_yahoo_chart: the answer's body as it came (network, Http, or the
// body's read failure as Parse), for a reader that goes straight to bars.
DataResult<std::string> fetch_yahoo_chart_body(HttpClient const& client, std::string_view symbol,
    std::string_view range, std::string_view interval, std::string_view base_url = YAHOO_CHART_BASE_URL);

// A body read as JSON, the same way as the chart and price-history answers: the reader's
// description is a Parse failure.
DataResult<nlohmann::json> parse_chart_json(std::string_view body);

// The failure a chart document reports in "chart"."error", if it is an object.
std::optional<DataError> chart_document_error(nlohmann::json const& document);

struct DailyClose {
    Date day; // New York date of the bar
    double close = 0.0;
};

// The (date, close) pairs of a daily chart in chart order, positions without an integer stamp or a
// numeric close skipped, and so are days with an impossible open, high, low or close (before the
// stamp is read); NoData without timestamps or closes, Parse "bad epoch <seconds>" for a stamp no
// date can hold.
DataResult<std::vector<DailyClose>> daily_closes_from_chart(nlohmann::json const& document);

// The close of the last daily bar (of a five-day chart) whose New York date is before `date`.
DataResult<double> fetch_yahoo_daily_closes(HttpClient const& client, std::string_view symbol, Date date,
    std::string_view base_url = YAHOO_CHART_BASE_URL);

// The reading half of fetch_yahoo_daily_closes, over a chart document already fetched.
DataResult<double> previous_close_from_chart(nlohmann::json const& document, Date date);

}
