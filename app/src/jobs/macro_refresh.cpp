/*
 * Builds the job that refreshes the maintained macro calendar over a rolling window that starts
 * today in New York. A run asks refresh_official_sources for each official source's events, logs
 * each source's status, records per-source coverage, merges the event lists and rebuilds the
 * stored calendar around the window. Nothing is written unless the existing file reads cleanly and
 * the rebuild is accepted, and the write itself is atomic. The returned summary gives the
 * confirmed counts before and after, plus any warnings.
 */
#include <halvorn/app/jobs/macro_refresh.h>

#include <halvorn/data/csvio.h>
#include <halvorn/data/macros/calendar.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// The window ends 13 days after today's date.
constexpr int WINDOW_EXTRA_DAYS = 13;

ErrorOr<std::string> refresh_macro_calendar(MacroRefreshSettings const& settings, App const& app, std::string const& job_id)
{
    // The date comes from the New York wall clock, so a run just after midnight UTC, which is
    // still evening in New York, uses the New York date.
    CalendarDateTime const now = ny_wall_clock(settings.clock->utc_now());
    Date const start = now.date();
    Date const end = add_days(start, WINDOW_EXTRA_DAYS);
    auto const year = static_cast<std::int32_t>(static_cast<int>(start.year()));
    auto const root = settings.data_root.value_or(data_root());

    emit_job_log(app, job_id, fmt::format("Running official-source adapters for {}..{}...", date_iso(start), date_iso(end)));
    OfficialRefreshSettings sources;
    sources.bls_origin = settings.bls_origin;
    sources.data_root = root;
    auto const results = refresh_official_sources(sources, year, start, end, now);

    Json coverage = Json::object();
    std::vector<std::vector<Json>> entry_lists;
    for (auto const& result : results) {
        emit_job_log(app, job_id, fmt::format("  {}: {} — {}", result.source, result.status, result.detail));
        coverage[result.source] = official_source_coverage(result);
        // Each result's rows are handed to the merge in the same order the results came back.
        entry_lists.push_back(result.rows);
    }
    auto const merged = merge_official_events(entry_lists, start, end);

    auto const path = macro_calendar_paths_under(root).maintained;
    auto previous = read_calendar_for_refresh(path);
    // A hand-edited file with one typo must not be replaced by the window alone.
    if (!previous)
        return fail(fmt::format("refresh refused: {} could not be read ({}); it was left unchanged — fix or remove "
                                "it, then run Macro calendar refresh again",
            path.string(), previous.error()));

    auto rebuild = rebuild_calendar_window(
        *previous, merged.document, merged.generated_major_count, coverage, start, end, now);
    if (!rebuild)
        return fail(refresh_refused_text(rebuild.error()));
    if (auto written = write_json_atomic(path, rebuild->calendar); !written)
        return fail(describe_data_error(written.error()));

    std::string summary = fmt::format("Calendar refreshed: {} confirmed events in window (was {}). Wrote {}",
        rebuild->new_confirmed, rebuild->prev_confirmed, path.string());
    // A drop in confirmed events only adds a warning, because the new calendar has already been
    // written by this point.
    if (rebuild->confirmed_dropped)
        summary += " — WARNING: confirmed count dropped";
    if (!rebuild->missing_claims_dates.empty())
        summary += fmt::format(" — missing claims Thursdays: {}", fmt::join(rebuild->missing_claims_dates, ", "));
    return summary;
}

}

JobBody macro_refresh_job_body(MacroRefreshSettings settings)
{
    return [settings = std::move(settings)](App const& app, std::string const& job_id) {
        return refresh_macro_calendar(settings, app, job_id);
    };
}

}
