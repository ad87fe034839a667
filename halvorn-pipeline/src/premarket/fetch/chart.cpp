/*
 * Builds chart requests for a symbol and turns the replies into bars sorted by time.
 * fetch_bars_between chains the three steps: bars_query sets the period from the New York
 * midnights of the two dates, fetch_chart_json sends it, and bars_from_chart reads close-filled
 * bars and orders them. A failure at any step comes back as the DataResult error.
 */
#include <halvorn/pipeline/premarket/fetch/chart.h>

#include <halvorn/core/json.h>
#include <halvorn/core/sort.h>
#include <halvorn/data/bars/minute_bars.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

using nlohmann::json;

std::int64_t midnight_seconds(Date day)
{
    // When no New York midnight can be formed for the day, the bound written into the query is 0.
    auto const midnight = ny_from_local(day, 0, 0, 0);
    return midnight ? midnight->unix_seconds() : 0;
}

}

DataResult<json> fetch_chart_json(HttpClient const& client, std::string_view symbol, std::string_view query,
    std::string_view chart_endpoint)
{
    // Encoding the symbol as one path segment changes nothing for a ticker, but keeps a "/", "?" or
    // "#" in outside text from changing the request.
    return fetch_chart_document(
        client, fmt::format("{}/v8/finance/chart/{}?{}", chart_endpoint, percent_encode(symbol), query));
}

std::string bars_query(Date start, Date end, std::string_view interval, bool include_pre_post)
{
    return fmt::format("period1={}&period2={}&interval={}&includePrePost={}", midnight_seconds(start),
        midnight_seconds(end), interval, include_pre_post ? "true" : "false");
}

DataResult<std::vector<Bar>> bars_from_chart(json const& document)
{
    auto bars = TRY(close_filled_bars_from_chart(document));
    sort_bars_by_time(bars);
    return bars;
}

DataResult<std::vector<Bar>> fetch_bars_between(HttpClient const& client, std::string_view symbol, Date start,
    Date end, std::string_view interval, bool include_pre_post, std::string_view chart_endpoint)
{
    auto const document
        = TRY(fetch_chart_json(client, symbol, bars_query(start, end, interval, include_pre_post), chart_endpoint));
    return bars_from_chart(document);
}

}
