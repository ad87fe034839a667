#pragma once

// Polygon's grouped daily aggregates: one bar for every US stock for one day. A day's bars appear
// only after its session completed, so the fetch walks back from the asked date.

#include <halvorn/core/error.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/http.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace halvorn {

inline constexpr char POLYGON_BASE_URL[] = "https://api.polygon.io";

struct PolygonClient {
    std::string api_key;
    HttpClient http;
    std::string base_url = POLYGON_BASE_URL;
};

// Success: rows non-empty, session set, error empty. Failure: no rows, no session, error set.
struct GroupedDailyResult {
    std::vector<nlohmann::json> results; // the answer's "results" elements, unparsed, in order
    std::optional<Date> session;
    std::string error;
};

// Up to six calendar days from `date` back (weekends skipped without a request); stops at the
// first day with rows, or at once on a rate-limit answer. Never fails otherwise than in `error`.
GroupedDailyResult fetch_polygon_grouped_daily(PolygonClient const& polygon, Date date);

// One day: GET <base>/v2/aggs/grouped/locale/us/market/stocks/<YYYY-MM-DD>?adjusted=true&apiKey=<key>.
// The rows (possibly none), or the day's failure text. Texts never carry the request URL.
ErrorOr<std::vector<nlohmann::json>, std::string> fetch_grouped_day(PolygonClient const& polygon, Date date);

std::string polygon_session_note(Date session, Date requested);

}
