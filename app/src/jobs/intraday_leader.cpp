/*
 * Builds the job that scores intraday leadership for today's tickers and writes the result to a
 * text file. A run reads today's premarket CSV for the ticker list, fetches session minute bars
 * for each ticker and for QQQ, and ranks them with leadership_rows. It logs the score section
 * followed by the morning focus report, then writes the same lines with CRLF endings to a file
 * named after the date and the run's hour and minute.
 */
#include <halvorn/app/jobs/intraday_leader.h>

#include <halvorn/core/date_text.h>
#include <halvorn/core/leadership/table.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/post_session/fetch.h>
#include <halvorn/pipeline/post_session/load.h>
#include <halvorn/pipeline/post_session/report.h>
#include <halvorn/pipeline/review_tickers.h>

#include <fmt/format.h>

#include <system_error>

namespace halvorn {

namespace {

ErrorOr<std::string> write_leaderboard(IntradayLeaderSettings const& settings, App const& app,
    std::string const& job_id)
{
    // A single clock reading sets both the date that picks the CSV and the time stamp in the file
    // name, so the two always agree.
    NyDateTime const now = settings.clock->now();
    Date const date = now.local_date();
    std::filesystem::path const folder = settings.output_folder.value_or(output_dir());

    // Only the rows matter here: the leaderboard scores without the morning's bias or rank.
    auto const premarket = load_premarket_csv(folder, date);
    // The empty second list means no trade rows are added to the tickers taken from the premarket
    // file.
    auto const tickers = review_tickers(premarket.rows, {});

    auto client = settings.make_client();
    if (!client)
        return fail(describe_data_error(client.error()));
    emit_job_log(app, job_id, fmt::format("Fetching 1m intraday for {} tickers + QQQ...", tickers.size()));
    std::vector<TickerBars> bars;
    bars.reserve(tickers.size());
    for (auto const& ticker : tickers)
        bars.push_back({ ticker, fetch_session_minute_bars(*client, ticker, date, settings.chart_base_url) });
    // A failed QQQ fetch becomes an empty bar list rather than failing the job.
    auto const qqq = fetch_session_minute_bars(*client, "QQQ", date, settings.chart_base_url)
                         .value_or(std::vector<Bar> {});

    auto const rows = leadership_rows(bars, qqq, TickerLevelsMap {});
    std::string const as_of = clock_text_12h_padded(now.time_of_day()) + " ET";
    auto lines = review_section_intraday_scores(rows, as_of);
    auto focus = morning_focus_report(rows);
    lines.insert(lines.end(), std::make_move_iterator(focus.begin()), std::make_move_iterator(focus.end()));
    for (auto const& line : lines)
        emit_job_log(app, job_id, line);

    // The %H%M stamp makes a 10:05 run end in _1005. Runs in different minutes therefore get
    // separate files, and a rerun in the same minute replaces the file.
    auto const path = folder / fmt::format("intraday_leader_{}_{}.txt", date_compact(date), now.format("%H%M"));
    std::error_code ignored;
    // A first run on a fresh data folder has no output folder yet; a failure shows in the write.
    std::filesystem::create_directories(folder, ignored);
    if (auto written = write_file_atomic(path, fmt::format("{}", fmt::join(lines, "\r\n"))); !written)
        return fail(describe_data_error(written.error()));
    return fmt::format("Leaderboard written: {}", path.string());
}

}

JobBody intraday_leader_job_body(IntradayLeaderSettings settings)
{
    return [settings = std::move(settings)](App const& app, std::string const& job_id) {
        return write_leaderboard(settings, app, job_id);
    };
}

}
