/*
 * Wraps the premarket prep pipeline as a job body. The closure reads the time from its settings'
 * clock and runs the pipeline once. It then relays the run's lines to the job log and returns a
 * summary that names the written CSV files, or an error when no premarket CSV was produced.
 */
#include <halvorn/app/jobs/premarket.h>

#include <fmt/format.h>

namespace halvorn {

JobBody premarket_job_body(PremarketJobSettings settings)
{
    return
        [settings = std::move(settings)](App const& app, std::string const& job_id) -> ErrorOr<std::string> {
            NyDateTime const now = settings.clock->now();
            emit_job_log(app, job_id, "Running full premarket prep pipeline...");
            PremarketRunResult const result = run_premarket(now, std::nullopt, settings.services);
            // The run's progress is not streamed: its lines go out together once it has finished.
            for (std::string const& line : result.lines)
                emit_job_log(app, job_id, line);
            if (!result.premarket_csv_path)
                return fail(std::string(PREMARKET_CSV_MISSING_TEXT));
            // Stays empty when no sector CSV was written, so the summary then names only the
            // premarket file.
            std::string sector;
            if (result.sector_csv_path)
                sector = " + " + result.sector_csv_path->string();
            return fmt::format(
                "Premarket prep complete — wrote {}{}", result.premarket_csv_path->string(), sector);
        };
}

}
