/*
 * Fetches a chart document from a Yahoo-style chart endpoint through an HttpClient and reduces it
 * to dated daily closes or to one previous close. yahoo_chart_url builds the request.
 * fetch_chart_body maps transport failure, a non-success status and a body read error to DataError
 * kinds. parse_chart_json and chart_document_error turn a body into a document that carries no
 * chart-level error. daily_closes_from_chart walks the first chart result. Every step returns
 * DataResult, and TRY passes the first failure straight back to the caller.
 */
#include <halvorn/data/yahoo.h>

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// Only the symbol is percent-encoded. Range, interval and base_url are pasted in as given, so they
// must already be valid in a URL. Because the path begins with a slash, base_url should not end
// with one. Pre- and post-market bars are always excluded.
std::string yahoo_chart_url(std::string_view symbol, std::string_view range, std::string_view interval,
    std::string_view base_url)
{
    return fmt::format("{}/v8/finance/chart/{}?range={}&interval={}&includePrePost=false", base_url,
        percent_encode(symbol), range, interval);
}

// The checks run in a fixed order: no response becomes a network error, then a non-success status
// becomes an http error carrying that status, then a body read error becomes a parse error. The
// body is only returned once all three pass.
DataResult<std::string> fetch_chart_body(HttpClient const& client, std::string const& url)
{
    auto response = client.get(url);
    if (!response)
        return fail(DataError::network(std::move(response).error()));
    if (!response->success())
        return fail(DataError::http(response->status));
    if (response->body_error)
        return fail(DataError::parse(std::move(*response->body_error)));
    return std::move(response->body);
}

}

// A body that parses can still report a failure inside chart.error. This step turns that into a
// failed result, so a returned document never carries one.
DataResult<nlohmann::json> fetch_chart_document(HttpClient const& client, std::string const& url)
{
    auto const body = TRY(fetch_chart_body(client, url));
    auto document = TRY(parse_chart_json(body));
    if (auto error = chart_document_error(document))
        return fail(std::move(*error));
    return document;
}

DataResult<std::string> fetch_yahoo_chart_body(HttpClient const& client, std::string_view symbol,
    std::string_view range, std::string_view interval, std::string_view base_url)
{
    return fetch_chart_body(client, yahoo_chart_url(symbol, range, interval, base_url));
}

DataResult<nlohmann::json> fetch_yahoo_chart(HttpClient const& client, std::string_view symbol,
    std::string_view range, std::string_view interval, std::string_view base_url)
{
    return fetch_chart_document(client, yahoo_chart_url(symbol, range, interval, base_url));
}

// Exceptions from nlohmann parsing are caught and returned as a parse error with the library's
// message, so an empty or truncated body fails here instead of throwing.
DataResult<nlohmann::json> parse_chart_json(std::string_view body)
{
    try {
        return nlohmann::json::parse(body);
    } catch (nlohmann::json::exception const& e) {
        return fail(DataError::parse(e.what()));
    }
}

// A chart or error member that is absent or not an object counts as no error, so a JSON null error
// yields nullopt. An error object without a string description still fails, with the text "chart
// error".
std::optional<DataError> chart_document_error(nlohmann::json const& document)
{
    auto const* chart = json_member(document, "chart");
    if (!chart || !chart->is_object())
        return std::nullopt;
    auto const* error = json_member(*chart, "error");
    if (!error || !error->is_object())
        return std::nullopt;
    auto description = get_str(*error, "description");
    return DataError::other(description ? *description : "chart error");
}

DataResult<std::vector<DailyClose>> daily_closes_from_chart(nlohmann::json const& document)
{
    auto array_at = [](nlohmann::json const* parent, std::string_view key) -> nlohmann::json const* {
        auto const* member = parent ? json_member(*parent, key) : nullptr;
        return member && member->is_array() ? member : nullptr;
    };
    auto first_of = [](nlohmann::json const* array) -> nlohmann::json const* {
        return array && !array->empty() ? &(*array)[0] : nullptr;
    };

    auto const* series = first_of(array_at(json_member(document, "chart"), "result"));
    auto const* timestamps = array_at(series, "timestamp");
    auto const* quote = first_of(array_at(series ? json_member(*series, "indicators") : nullptr, "quote"));
    auto const* closes = array_at(quote, "close");
    if (!timestamps || !closes)
        return fail(DataError::no_data());
    // Only the closes are read, but a day whose other prices are impossible is a broken bar too.
    auto const* opens = array_at(quote, "open");
    auto const* highs = array_at(quote, "high");
    auto const* lows = array_at(quote, "low");

    std::vector<DailyClose> out;
    // Timestamps and closes are paired by index up to the shorter array. With 5 timestamps and 4
    // closes, only the first 4 days are read.
    std::size_t const count = std::min(timestamps->size(), closes->size());
    for (std::size_t i = 0; i < count; ++i) {
        auto const stamp = json_i64((*timestamps)[i]);
        auto const close = json_f64((*closes)[i]);
        // An entry whose stamp or close does not read as a number, such as a JSON null, is skipped
        // rather than failing the call.
        if (!stamp || !close)
            continue;
        // Open, high and low arrays may be null pointers when absent; given_prices_possible
        // decides on the four values, and a rejected day is skipped like a null close.
        if (!given_prices_possible(
                { json_f64_at(opens, i), json_f64_at(highs, i), json_f64_at(lows, i), close }))
            continue;
        // Unlike a null entry, a stamp that ny_from_unix_seconds_checked cannot convert fails the
        // whole call with a parse error naming the epoch.
        auto const time = ny_from_unix_seconds_checked(*stamp);
        if (!time)
            return fail(DataError::parse(fmt::format("bad epoch {}", *stamp)));
        out.push_back({ time->local_date(), *close });
    }
    return out;
}

// The last close in array order whose day is strictly before date wins. With closes for 3, 4 and 5
// March and date 5 March, the 4 March close is returned. When no day precedes date, the result is
// no_data.
DataResult<double> previous_close_from_chart(nlohmann::json const& document, Date date)
{
    auto const closes = TRY(daily_closes_from_chart(document));
    std::optional<double> remembered;
    for (auto const& [day, close] : closes)
        if (day < date)
            remembered = close;
    if (!remembered)
        return fail(DataError::no_data());
    return *remembered;
}

// Requests five days of one-day bars and returns a single close: the latest one dated before date.
// If every one of those days falls on or after date, the result is no_data.
DataResult<double> fetch_yahoo_daily_closes(HttpClient const& client, std::string_view symbol, Date date,
    std::string_view base_url)
{
    auto document = TRY(fetch_yahoo_chart(client, symbol, "5d", "1d", base_url));
    return previous_close_from_chart(document, date);
}

}
