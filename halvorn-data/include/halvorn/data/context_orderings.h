#pragma once

// The orderings of the data library's own records. Each is a less-than test for a stable sort:
// records with equal keys keep the order they came in.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/sort.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace halvorn {

// An alert's "risk_score" as a whole signed 64-bit JSON integer; anything else (5.0 included) is 0.
inline std::int64_t sector_alert_risk_key(Json const& alert)
{
    return get_i64(alert, "risk_score").value_or(0);
}

// Highest "risk_score" first.
inline bool compare_sector_alerts_by_risk(Json const& a, Json const& b)
{
    return sector_alert_risk_key(a) > sector_alert_risk_key(b);
}

inline void sort_sector_alerts_by_risk(std::vector<Json>& alerts)
{
    stable_sort_by_i64(alerts, sector_alert_risk_key, SortOrder::Descending);
}

// Earliest report date first.
inline bool compare_earnings_dates(Date a, Date b)
{
    return a < b;
}

// A member's string value, or empty text when the row is not an object, lacks it or holds another type.
inline std::string_view calendar_text_member(Json const& row, std::string_view key)
{
    Json const* value = json_member(row, key);
    return value && value->is_string() ? std::string_view(value->get_ref<std::string const&>()) : std::string_view();
}

// "date", then "time", byte order, smallest first; texts are not parsed.
inline bool compare_calendar_events(Json const& a, Json const& b)
{
    auto const date_a = calendar_text_member(a, "date");
    auto const date_b = calendar_text_member(b, "date");
    if (date_a != date_b)
        return date_a < date_b;
    return calendar_text_member(a, "time") < calendar_text_member(b, "time");
}

inline void sort_calendar_events(std::vector<Json>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), compare_calendar_events);
}

// A release time of day; an unreadable time is carried as 00:00:00.
struct EventTimeOfDay {
    std::uint32_t seconds = 0;
    std::uint32_t subsecond = 0;
    friend auto operator<=>(EventTimeOfDay const&, EventTimeOfDay const&) = default;
};

// Earliest release time first.
inline bool compare_context_events_by_time(EventTimeOfDay a, EventTimeOfDay b)
{
    return a < b;
}

}
