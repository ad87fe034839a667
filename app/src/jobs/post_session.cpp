/*
 * Builds the post-session review job, which gathers the day's files, market data and context and
 * hands them to post_session_review. A run loads the premarket, trade log and manual trade files
 * for today's New York date. It then fetches minute bars for the review tickers, QQQ and any
 * sector funds the premarket file did not name, and adds the macro, earnings, futures, VIX and
 * breadth contexts. Earnings, futures and VIX contexts that fail to load are left unset rather
 * than failing the job. The review's text report is written atomically, and the job result names
 * that file plus any CSV the review produced.
 */
#include <halvorn/app/jobs/post_session.h>

#include <halvorn/core/text.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/contexts/futures.h>
#include <halvorn/data/contexts/vix.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/http.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/pipeline/post_session/fetch.h>
#include <halvorn/pipeline/post_session/load.h>
#include <halvorn/pipeline/post_session/review_run.h>
#include <halvorn/pipeline/review_tickers.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <set>

namespace halvorn {

namespace {

namespace fs = std::filesystem;

// Takes the first list by value and appends the second, so neither of the caller's lists is
// changed.
std::vector<Json> joined(std::vector<Json> first, std::vector<Json> const& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The funds the morning's file did not already name: its "Ticker" texts upper-cased, not trimmed.
std::vector<std::string_view> extra_sector_funds(std::span<Json const> premarket_rows)
{
    std::set<std::string, std::less<>> named;
    for (Json const& row : premarket_rows) {
        Json const* ticker = json_member(row, "Ticker");
        named.insert(ticker ? unicode_upper(value_text(*ticker)) : std::string());
    }
    std::vector<std::string_view> funds;
    for (std::string_view fund : REVIEW_SECTOR_FUNDS) {
        if (!named.contains(fund))
            funds.push_back(fund);
    }
    return funds;
}

BreadthSettings breadth_settings(PostSessionJobSettings const& settings, fs::path const& output_folder)
{
    BreadthSettings breadth;
    // The no-op deleter lets the breadth settings use the job's clock without owning it, so that
    // clock must outlive the breadth fetch.
    breadth.clock = std::shared_ptr<Clock const>(settings.clock, [](Clock const*) {});
    breadth.yahoo_base_url = settings.urls.chart;
    breadth.polygon_base_url = settings.urls.polygon;
    // Constituent data is looked up in the data subfolder of the output folder's data root.
    breadth.constituents = { data_root_of(output_folder) / "data", settings.urls.constituent_pages };
    breadth.universe = settings.breadth_universe;
    return breadth;
}

ErrorOr<std::string> review_the_session(PostSessionJobSettings const& settings, App const& app, std::string const& job_id)
{
    NyDateTime const now = settings.clock->now();
    Date const date = now.local_date();
    fs::path const out = settings.output_folder.value_or(output_dir());
    auto const log = [&](std::string const& line) { emit_job_log(app, job_id, line); };

    log("Loading premarket / trade CSVs (strict date guard)...");
    LoadedRows premarket = load_premarket_csv(out, date);
    std::vector<Json> trade_log = load_trade_log_for_date(out, date);
    LoadedRows manual = load_manual_trades(out, date);
    std::vector<std::string> load_lines = std::move(premarket.lines);
    load_lines.insert(load_lines.end(), manual.lines.begin(), manual.lines.end());
    for (auto const& line : load_lines)
        log(line);

    // Tickers are drawn from the premarket rows and, as the second list, from the trade log
    // followed by the manual trades.
    std::vector<std::string> const tickers = review_tickers(premarket.rows, joined(trade_log, manual.rows));
    auto client = review_browser_client();
    if (!client)
        return fail(describe_data_error(client.error()));
    log(fmt::format("Fetching 1m intraday for {} tickers + QQQ...", tickers.size()));

    ReviewInputs inputs;
    auto const bars_of = [&](std::string_view symbol) {
        return fetch_session_minute_bars(*client, symbol, date, settings.urls.chart);
    };
    for (auto const& ticker : tickers)
        inputs.ticker_bars.push_back({ ticker, bars_of(ticker) });
    // A failed QQQ fetch becomes an empty list, while a failed ticker or fund fetch is kept as
    // that symbol's own result.
    inputs.qqq_bars = bars_of("QQQ").value_or(std::vector<Bar> {});
    // This call reads premarket.rows, so it must stay before those rows are moved into inputs
    // below.
    for (std::string_view fund : extra_sector_funds(premarket.rows))
        inputs.sector_bars.push_back({ std::string(fund), bars_of(fund) });

    log("Contexts (macro / earnings / futures / vix / breadth)...");
    fs::path const root = data_root_of(out);
    inputs.macro_context = build_macro_context(macro_calendar_paths_under(root), date, now, *settings.clock);
    EarningsFetchSettings earnings;
    earnings.cookie_origin = settings.urls.earnings_cookie;
    earnings.query_origin = settings.urls.chart;
    // Earnings, futures and VIX are set only when their fetch succeeds. Breadth is always set,
    // from whatever snapshot its fetch returns.
    if (auto context = fetch_earnings_context(REVIEW_EARNINGS_SYMBOLS, date, earnings))
        inputs.earnings_context = std::move(*context);
    if (auto context = fetch_futures_context(date, date, settings.urls.chart))
        inputs.futures_context = std::move(*context);
    if (auto context = fetch_vix_context(date, date, *settings.clock, settings.urls.chart))
        inputs.vix_context = std::move(*context);
    inputs.breadth_context = breadth_snapshot_to_value(fetch_breadth_context(date, breadth_settings(settings, out)));

    // Uses twelve-hour time with a leading zero, for example 02:05 PM ET for a run at 14:05.
    inputs.run_at = now.format("%I:%M %p ET");
    log("Computing review (accuracy, leadership, grading)...");
    // The moves come last because the steps above still read these rows and lines.
    inputs.premarket_rows = std::move(premarket.rows);
    inputs.trade_log_rows = std::move(trade_log);
    inputs.manual_trades = std::move(manual.rows);
    inputs.load_lines = std::move(load_lines);
    inputs.trade_date = date;

    auto review = post_session_review(inputs, out);
    if (!review)
        return fail(describe_data_error(review.error()));
    for (auto const& line : review->lines)
        log(line);
    std::error_code ignored;
    // A failed folder creation is ignored here and shows up as a write failure instead.
    fs::create_directories(review->text_path.parent_path(), ignored);
    if (auto written = write_file_atomic(review->text_path, review->text_report); !written)
        return fail(describe_data_error(written.error()));
    // The CSV path is appended after a plus sign only when the review produced a CSV.
    return fmt::format("Post-session review written: {}{}", review->text_path.string(),
        review->post_session_csv ? " + " + review->post_session_csv->string() : std::string());
}

}

JobBody post_session_job_body(PostSessionJobSettings settings)
{
    return [settings = std::move(settings)](App const& app, std::string const& job_id) {
        return review_the_session(settings, app, job_id);
    };
}

}
