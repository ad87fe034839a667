#pragma once

// The day's macro context: which releases are due, how far the source vouches for them, each
// release's caution window and status, the day's risk level and the ORB-window verdict.

#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/macros/calendar.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// Where a day's events came from, as handed to the assembly.
struct MacroDaySource {
    std::vector<Json> events; // in source order; a non-object reads as an event with no fields
    std::string source; // LIVE_PROVIDER, MAINTAINED_FILE_STALE, LOCAL_ROLLING_CALENDAR, LOCAL_CALENDAR
    std::string source_status; // LIVE_OK, STALE_CALENDAR, GENERATED_PLACEHOLDER, LOCAL_ONLY,
                               // LIVE_FAILED_FALLBACK_LOCAL, FAILED
    std::string source_detail;
    std::string last_updated; // "static" for the compiled-in calendar
    bool source_checked = false; // the source vouches for the date (a quiet day is then truly quiet)
    bool confirmed_clean = false;
};

// The ORB trading window, New York seconds after midnight; the session's open and close are the
// core's SESSION_OPEN_SECONDS and SESSION_CLOSE_SECONDS.
inline constexpr std::int32_t ORB_WINDOW_START_SECONDS = clock_seconds(9, 45);
inline constexpr std::int32_t ORB_WINDOW_END_SECONDS = clock_seconds(11, 30);

// A release time ("8:30 a.m.", "08:30", "2:00 pm", "14:00:00") as seconds after midnight;
// nothing for "8.30", "830", "24:00", "9:60", "8:30 ET" or empty text.
std::optional<std::int32_t> parse_release_time(std::string_view text);
// "9:45 AM", "4:30 PM": "%I:%M %p" without leading zeros.
std::string format_release_time(std::int32_t seconds);
// "%H:%M:%S" text, or null without a time.
Json caution_time_value(std::optional<std::int32_t> seconds);

// The advice line of each day risk level code, for the reports; the context carries only the code.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> DAY_RISK_ADVICE { {
    { "NO_MAJOR_EVENT", "No significant macro events today." },
    { "SOURCE_UNVERIFIED", "Macro source could not be confirmed. Verify red-folder events manually." },
    { "LOW_RISK_DAY", "Low macro risk. Normal trading conditions expected." },
    { "MEDIUM_RISK_DAY", "Medium macro risk. Note event timing; proceed with awareness." },
    { "HIGH_RISK_DAY", "High macro risk. Be selective. Reduce size near event windows." },
    { "MAJOR_EVENT_DAY", "MAJOR EVENT DAY. NFP-level risk. Elevated volatility expected." },
    { "RED_FOLDER_LABOR_DAY",
        "RED-FOLDER LABOR DAY (Employment Situation / NFP). Major macro day. Avoid trades before 9:45. "
        "Prefer 10:00 confirmation. Reduce size. Expect fakeouts." },
} };

// The advice of a level code (exact match); empty text for any other text.
std::string_view day_risk_advice(std::string_view level);

// The MacroContext object of a date from its source. `now` (New York) gives each event a status.
Json assemble_macro_context(Date date, MacroDaySource const& source, std::optional<NyDateTime> const& now);

// The chooser's verdict as a day source; anything but LIVE_OK, STALE_CALENDAR and
// GENERATED_PLACEHOLDER falls back on the compiled-in calendar.
MacroDaySource macro_day_source_from_choice(Json const& chosen, std::string_view date_key);
// The compiled-in calendar's events of a date, in its order.
std::vector<Json> embedded_events_for(std::string_view date_key);

// Whether MACRO_DISABLE_LIVE (process environment only) is "1", "true" or "TRUE", trimmed.
bool macro_live_path_disabled();

// Monday to Friday of the date's week; a Saturday or a Sunday looks ahead to the coming week.
// Holidays are not skipped.
std::array<Date, 5> trading_week_dates(Date date);

// The day's MacroContext from the standard calendar files and the real clock. Never fails.
Json build_macro_context(Date date, std::optional<NyDateTime> const& now);
// The same with given calendar files and clock.
Json build_macro_context(
    MacroCalendarPaths const& paths, Date date, std::optional<NyDateTime> const& now, Clock const& clock);

}
