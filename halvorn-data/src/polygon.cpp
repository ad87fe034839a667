/*
 * Fetches one day of grouped daily stock bars and, when a day has none, walks back through earlier
 * weekdays to the latest session that does. fetch_grouped_day performs one request and maps
 * statuses to messages. fetch_polygon_grouped_daily drives the walk and decides which failure to
 * report.
 */
#include <halvorn/data/polygon.h>

#include <halvorn/core/clock.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// Counts calendar days, weekends included, so a walk from a Monday requests Monday, Friday,
// Thursday and Wednesday.
constexpr int WALK_ATTEMPTS = 6;
constexpr char RATE_LIMITED[] = "rate limited (429) — Polygon free tier allows ~5 calls/min";
constexpr char NOT_ENTITLED[] = "not entitled (403) — this date is outside the plan's history";
constexpr char NOTHING_FOUND[] = "no completed session found in the walk-back window";

}

ErrorOr<std::vector<nlohmann::json>, std::string> fetch_grouped_day(PolygonClient const& polygon, Date date)
{
    std::string const url = fmt::format("{}/v2/aggs/grouped/locale/us/market/stocks/{}?{}", polygon.base_url,
        date_iso(date), form_urlencode({ { "adjusted", "true" }, { "apiKey", polygon.api_key } }));
    auto response = polygon.http.get(url);
    if (!response)
        return fail(fmt::format("RequestError: {}", response.error()));
    switch (response->status) {
    case 200:
        break;
    case 403:
        return fail(std::string(NOT_ENTITLED));
    case 429:
        return fail(std::string(RATE_LIMITED));
    default:
        return fail(fmt::format("HTTP {}", response->status));
    }
    auto document = response->json();
    if (!document)
        return fail(std::string("response was not JSON"));
    std::vector<nlohmann::json> rows;
    // A body without a results array yields an empty list, which the walk treats the same as a day
    // with no data.
    if (document->is_object()) {
        auto it = document->find("results");
        if (it != document->end() && it->is_array())
            rows.assign(it->begin(), it->end());
    }
    return rows;
}

GroupedDailyResult fetch_polygon_grouped_daily(PolygonClient const& polygon, Date date)
{
    Date current = date;
    std::string kept;
    for (int attempt = 0; attempt < WALK_ATTEMPTS; ++attempt) {
        if (is_weekend(current)) {
            current = add_days(current, -1);
            continue;
        }
        auto day = fetch_grouped_day(polygon, current);
        // The walk stops at the first day with rows and reports that date.
        if (day && !day->empty())
            return { std::move(day).value(), current, {} };
        // Rate limiting ends the walk at once. It is recognised by the prefix of its message, so
        // that text must keep starting with "rate limited".
        if (!day && day.error().starts_with("rate limited"))
            return { {}, std::nullopt, std::move(day).error() };
        // Only the last weekday tried speaks: an empty answer clears an earlier failure.
        kept = day ? std::string() : std::move(day).error();
        current = add_days(current, -1);
    }
    // With no rows found, the last weekday's error is shown, or the not-found message when that
    // day simply answered empty.
    return { {}, std::nullopt, kept.empty() ? std::string(NOTHING_FOUND) : kept };
}

std::string polygon_session_note(Date session, Date requested)
{
    return fmt::format("Polygon reports the last COMPLETED session {} (requested {}); grouped daily has no "
                       "in-progress bar.",
        date_iso(session), date_iso(requested));
}

}
