#pragma once

// The day's macro context: which releases are due, how far the source vouches for them, each
// release's caution window and status, the day's risk level and the ORB-window verdict.

#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/macros/calendar.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The fixed New York marks of the assembly, seconds after midnight.
inline constexpr std::int32_t MACRO_OPEN_SECONDS = 34'200; // 09:30:00
inline constexpr std::int32_t ORB_WINDOW_START_SECONDS = 35'100; // 09:45:00
inline constexpr std::int32_t ORB_WINDOW_END_SECONDS = 41'400; // 11:30:00
inline constexpr std::int32_t MACRO_CLOSE_SECONDS = 57'600; // 16:00:00

// A release time ("8:30 a.m.", "08:30", "2:00 pm", "14:00:00") as seconds after midnight;
// nothing for "8.30", "830", "24:00", "9:60", "8:30 ET" or empty text.
std::optional<std::int32_t> parse_release_time(std::string_view text);
// "9:45 AM", "4:30 PM": "%I:%M %p" without leading zeros.
std::string format_release_time(std::int32_t seconds);
// "%H:%M:%S" text, or null without a time.
Json caution_time_value(std::optional<std::int32_t> seconds);

// The summary line of a day risk level code ("NO_MAJOR_EVENT" ...); empty text for another code.
std::string_view day_risk_summary(std::string_view level);

// The MacroContext object of a date from its source. `now` (New York) gives each event a status.
Json assemble_macro_context(Date date, MacroDaySource const& source, std::optional<NyDateTime> const& now);

// The chooser's verdict as a day source; anything but LIVE_OK, STALE_CALENDAR and
// GENERATED_PLACEHOLDER falls back on the compiled-in calendar.
MacroDaySource macro_day_source_from_choice(Json const& chosen, std::string_view date_key);
// The compiled-in calendar's events of a date, in its order.
std::vector<Json> embedded_events_for(std::string_view date_key);

// Whether MACRO_DISABLE_LIVE (process environment only) is "1", "true" or "TRUE", trimmed.
bool macro_live_path_disabled();

// The day's MacroContext from the standard calendar files and the real clock. Never fails.
Json build_macro_context(Date date, std::optional<NyDateTime> const& now);
// The same with given calendar files and clock.
Json build_macro_context(
    MacroCalendarPaths const& paths, Date date, std::optional<NyDateTime> const& now, Clock const& clock);

}
