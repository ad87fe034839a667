#include <halvorn/data/breadth/daily_bars.h>

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvorn {

namespace {

constexpr std::int64_t DAY_SECONDS = 86400;

nlohmann::json const* array_member(nlohmann::json const* parent, std::string_view key)
{
    if (!parent || !parent->is_object())
        return nullptr;
    auto const* member = json_member(*parent, key);
    return member && member->is_array() ? member : nullptr;
}

nlohmann::json const* first_object(nlohmann::json const* array)
{
    if (!array || array->empty() || !(*array)[0].is_object())
        return nullptr;
    return &(*array)[0];
}

double number_or_nan(nlohmann::json const& values, std::size_t i)
{
    if (i >= values.size())
        return std::numeric_limits<double>::quiet_NaN();
    return json_f64(values[i]).value_or(std::numeric_limits<double>::quiet_NaN());
}

}

DataResult<std::vector<DailyBar>> daily_bars_from_chart(nlohmann::json const& document)
{
    if (auto error = chart_document_error(document))
        return fail(std::move(*error));
    auto const* chart = document.is_object() ? json_member(document, "chart") : nullptr;
    auto const* series = first_object(array_member(chart, "result"));
    auto const* timestamps = array_member(series, "timestamp");
    if (!timestamps)
        return std::vector<DailyBar> {};
    auto const* indicators = json_member(*series, "indicators");
    auto const* quote = first_object(array_member(indicators, "quote"));
    auto const* opens = array_member(quote, "open");
    auto const* closes = array_member(quote, "close");
    auto const* volumes = array_member(quote, "volume");
    if (!opens || !closes || !volumes)
        return fail(DataError::no_data());
    auto const* highs = array_member(quote, "high");
    auto const* lows = array_member(quote, "low");

    std::vector<DailyBar> bars;
    bars.reserve(timestamps->size());
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const stamp = json_i64((*timestamps)[i]);
        if (!stamp)
            continue;
        DailyBar bar { number_or_nan(*opens, i), number_or_nan(*closes, i), number_or_nan(*volumes, i), {} };
        if (std::isnan(bar.open) && std::isnan(bar.close) && std::isnan(bar.volume))
            continue;
        // A missing price stays NaN; one the service gave must be possible.
        if (!given_prices_possible({ json_f64_at(opens, i), json_f64_at(highs, i), json_f64_at(lows, i),
                json_f64_at(closes, i) }))
            continue;
        auto const time = ny_from_unix_seconds_checked(*stamp);
        if (!time)
            return fail(DataError::parse(fmt::format("bad epoch {}", *stamp)));
        bar.date = time->local_date();
        bars.push_back(bar);
    }
    return bars;
}

DataResult<std::vector<DailyBar>> fetch_breadth_daily_bars(HttpClient const& client, std::string_view symbol,
    std::int64_t days, Clock const& clock, std::string_view base_url)
{
    std::int64_t const period2 = clock.now().unix_seconds();
    // Bounded so the window's arithmetic cannot overflow.
    std::int64_t const window_days
        = std::clamp<std::int64_t>(days, 1, std::numeric_limits<std::int64_t>::max() / (2 * DAY_SECONDS));
    std::int64_t const period1 = period2 - window_days * DAY_SECONDS;
    // Symbols come from web pages and cache files: encoded, they cannot leave their path segment.
    std::string const url = fmt::format("{}/v8/finance/chart/{}?period1={}&period2={}&interval=1d&includePrePost=false",
        base_url, percent_encode(symbol), period1, period2);
    auto response = client.get(url);
    if (!response)
        return fail(DataError::network(std::move(response).error()));
    if (!response->success())
        return fail(DataError::http(response->status));
    auto document = response->json();
    if (!document)
        return fail(DataError::parse(std::move(document).error()));
    return daily_bars_from_chart(*document);
}

}
