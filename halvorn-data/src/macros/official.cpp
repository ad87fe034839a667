#include <halvorn/data/macros/official.h>

#include <halvorn/core/text.h>
#include <halvorn/data/orderings.h>

#include <fmt/format.h>

namespace halvorn {

Json official_calendar_meta(Json const& document)
{
    Json const* meta = json_member(document, "_meta");
    if (meta == nullptr || !meta->is_object()
        || calendar_text_member(*meta, "refresh_status") != "OFFICIAL_SOURCES")
        return Json::object();
    return *meta;
}

std::optional<std::int64_t> official_refresh_age_days(Json const& document, CalendarClock const& clock)
{
    Json const* meta = json_member(document, "_meta");
    if (meta == nullptr || !meta->is_object())
        return std::nullopt;
    std::string const stamp = json_str_field(*meta, "refreshed_at");
    if (stamp.empty())
        return std::nullopt;
    std::int64_t seconds = 0;
    if (auto const stamped = parse_rfc3339_with_offset(stamp))
        seconds = whole_seconds_between(clock.utc, stamped->utc());
    else if (auto const plain = parse_calendar_datetime(stamp))
        seconds = whole_seconds_between(clock.local, *plain);
    else
        return std::nullopt;
    return seconds / 86'400;
}

bool official_refresh_is_stale(std::optional<std::int64_t> age_days)
{
    return !age_days || *age_days > OFFICIAL_REFRESH_LIMIT_DAYS;
}

namespace {

// A member that is an object with at least one member, else nullptr.
Json const* filled_object(Json const& parent, std::string_view key)
{
    Json const* value = json_member(parent, key);
    return value != nullptr && value->is_object() && !value->empty() ? value : nullptr;
}

std::string non_empty_text_or(Json const& object, std::string_view key, std::string_view fallback)
{
    std::string text = json_str_field(object, key);
    return text.empty() ? std::string(fallback) : text;
}

}

bool official_window_confirms(Json const& meta, std::string_view date, bool stale, bool allow_stale)
{
    if ((stale && !allow_stale) || !meta.is_object() || meta.empty())
        return false;
    // Dates compare as "YYYY-MM-DD" texts; a missing bound never confirms.
    std::string start = "9999";
    std::string end = "0000";
    if (Json const* window = filled_object(meta, "refresh_window")) {
        start = json_str_field_or(*window, "start", start);
        end = json_str_field_or(*window, "end", end);
    }
    if (!(start <= date && date <= end))
        return false;
    Json const* coverage = filled_object(meta, "source_coverage");
    if (coverage == nullptr)
        return false;
    for (std::string_view id : OFFICIAL_SOURCE_IDS) {
        Json const* source = filled_object(*coverage, id);
        if (source == nullptr)
            return false;
        std::string_view const status = calendar_text_member(*source, "status");
        if (status != "LIVE" && status != "CACHE")
            return false;
        if (non_empty_text_or(*source, "data_window_start", "9999") > date
            || non_empty_text_or(*source, "data_window_end", "0000") < date)
            return false;
    }
    return true;
}

std::string stale_refresh_text(std::optional<std::int64_t> age_days)
{
    std::string const age = age_days ? fmt::format("{}d ago", *age_days) : std::string("UNKNOWN");
    return fmt::format("last official refresh {} (limit {}d) — re-run Macro calendar refresh", age,
        OFFICIAL_REFRESH_LIMIT_DAYS);
}

bool is_generated_status(std::string_view status)
{
    return unicode_upper(status).find("GENERATED") != std::string::npos;
}

}
