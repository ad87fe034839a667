/*
 * Builds the job body that refreshes the market breadth context, logs the regime and caution level
 * it found, and writes the snapshot to a CSV in the output folder.
 */
#include <halvorn/app/jobs/breadth_refresh.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/csvio.h>

#include <fmt/format.h>

namespace halvorn {

JobBody breadth_refresh_body(BreadthSettings settings)
{
    // The settings are moved into the closure, so every run of the job reuses that same copy.
    return [settings = std::move(settings)](App const& app, std::string const& job_id) -> ErrorOr<std::string> {
        emit_job_log(app, job_id, "Breadth context (polygon → constituent → proxy)...");
        // No date: the run takes today in New York from its own clock.
        BreadthSnapshot const snapshot = fetch_breadth_context(std::nullopt, settings);
        emit_job_log(app, job_id,
            fmt::format("  regime: {} · caution: {} · source: {}", snapshot.market_health_regime,
                snapshot.breadth_caution_level, snapshot.breadth_source));
        // The fetch returns a snapshot rather than an error, so only the CSV write can fail the
        // job.
        auto written = write_breadth_csv(snapshot, output_dir());
        if (!written)
            return fail(describe_data_error(written.error()));
        return fmt::format("Breadth refreshed — {} (regime {}, caution {}). Wrote {}", snapshot.breadth_source,
            snapshot.market_health_regime, snapshot.breadth_caution_level, written->string());
    };
}

}
