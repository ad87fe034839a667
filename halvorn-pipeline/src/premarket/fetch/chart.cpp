#include <halvorn/pipeline/premarket/fetch/chart.h>

#include <halvorn/core/json.h>
#include <halvorn/core/sort.h>
#include <halvorn/data/bars/minute_bars.h>

#include "premarket/fetch/chart_members.h"

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

namespace {

using nlohmann::json;
using namespace chart_members;

std::int64_t midnight_seconds(Date day)
{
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
    auto const* result = first_object(array_member(object_member(&document, "chart"), "result"));
    auto const* timestamps = array_member(result, "timestamp");
    if (!timestamps)
        return std::vector<Bar> {};
    auto const* quote = first_object(array_member(object_member(result, "indicators"), "quote"));
    auto const* opens = array_member(quote, "open");
    auto const* highs = array_member(quote, "high");
    auto const* lows = array_member(quote, "low");
    auto const* closes = array_member(quote, "close");
    auto const* volumes = array_member(quote, "volume");

    std::vector<Bar> bars;
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const seconds = json_i64((*timestamps)[i]);
        auto const close = number_at(closes, i);
        if (!seconds || !close)
            continue;
        Bar const bar {
            .time = {},
            .open = number_at(opens, i).value_or(*close),
            .high = number_at(highs, i).value_or(*close),
            .low = number_at(lows, i).value_or(*close),
            .close = *close,
            .volume = number_at(volumes, i).value_or(0.0),
        };
        if (auto const kept = TRY(possible_bar_at(bar, *seconds)))
            bars.push_back(*kept);
    }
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
