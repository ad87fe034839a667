/*
 * Fetches one day's regular-session one-minute bars for a symbol through the shared chart fetch.
 * session_minute_bars_query turns the date into a New York midnight-to-midnight window, and
 * fetch_session_minute_bars requests it. session_minute_bars_from_chart then parses the returned
 * document into that date's bars, sorted by time.
 */
#include <halvorn/pipeline/post_session/fetch.h>

#include <halvorn/core/json.h>
#include <halvorn/core/sort.h>
#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/pipeline/premarket/fetch/chart.h>

#include "premarket/fetch/chart_members.h"

#include <fmt/format.h>

namespace halvorn {

using namespace chart_members;

DataResult<std::string> session_minute_bars_query(Date date)
{
    // A New York midnight that is skipped gives nothing; one that repeats would take the earlier
    // instant. Neither happens in America/New_York, whose changes fall at 02:00.
    auto const start = ny_from_local(date, 0, 0, 0);
    auto const end = ny_from_local(add_days(date, 1), 0, 0, 0);
    if (!start)
        return fail(DataError::parse(fmt::format("ambiguous midnight {}", date_iso(date))));
    if (!end)
        return fail(DataError::parse(fmt::format("ambiguous midnight {}", date_iso(add_days(date, 1)))));
    return fmt::format("period1={}&period2={}&interval=1m&includePrePost=false", start->unix_seconds(),
        end->unix_seconds());
}

// Reads the parallel arrays of chart.result[0]: timestamp, plus the open, high, low, close and
// volume lists of indicators.quote[0]. A document without a timestamp array counts as an empty
// day, not an error.
DataResult<std::vector<Bar>> session_minute_bars_from_chart(nlohmann::json const& document, Date date)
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
    bars.reserve(timestamps->size());
    // Any index missing its stamp or one of the four prices is dropped, while a missing volume
    // becomes 0.
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const seconds = json_i64((*timestamps)[i]); // a float stamp, even a whole one, is skipped
        auto const open = number_at(opens, i);
        auto const high = number_at(highs, i);
        auto const low = number_at(lows, i);
        auto const close = number_at(closes, i);
        if (!seconds || !open || !high || !low || !close)
            continue;
        Bar const bar {
            .time = {},
            .open = *open,
            .high = *high,
            .low = *low,
            .close = *close,
            .volume = number_at(volumes, i).value_or(0.0),
        };
        // The bar is built with an empty time and handed to possible_bar_at with its stamp. An
        // error from that call ends the whole parse. A bar it declines, or one whose local date is
        // not the session date, is left out.
        auto const kept = TRY(possible_bar_at(bar, *seconds));
        if (kept && kept->time.local_date() == date)
            bars.push_back(*kept);
    }
    sort_bars_by_time(bars);
    return bars;
}

// Any failure in building the query, fetching or parsing yields nullopt, while a successful day
// with no bars yields an empty vector, so callers can tell the two apart.
std::optional<std::vector<Bar>> fetch_session_minute_bars(HttpClient const& client, std::string_view symbol,
    Date date, std::string_view base_url)
{
    auto bars = [&]() -> DataResult<std::vector<Bar>> {
        auto const query = TRY(session_minute_bars_query(date));
        auto const document = TRY(fetch_chart_json(client, symbol, query, base_url));
        return session_minute_bars_from_chart(document, date);
    }();
    if (!bars)
        return std::nullopt;
    return std::move(bars).value();
}

}
