/*
 * Implements the premarket stages called by `run_premarket`. Each stage takes the shared
 * `PremarketRunState`, fills in one or more fields and usually appends report lines. Later stages
 * rely on fields set by earlier ones: `watchlist_rows` feeds the audit, scoring and structure.
 * `ticker_scores` must exist before `build_structure_views`, and `fetch_client` is built while
 * fetching the watchlist and reused for sector funds. The services argument supplies every outside
 * lookup, so the stages themselves do no fetching or file access.
 */
#include <halvorn/pipeline/premarket/run/stages.h>

#include <halvorn/data/file_read.h>
#include <halvorn/pipeline/premarket/analysis/alignment.h>
#include <halvorn/pipeline/premarket/analysis/bias_score.h>
#include <halvorn/pipeline/premarket/analysis/sector_rotation.h>
#include <halvorn/pipeline/premarket/analysis/thesis.h>
#include <halvorn/pipeline/premarket/audit/data_audit.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/pipeline/premarket/fetch/sector_funds.h>
#include <halvorn/pipeline/premarket/fetch/watchlist.h>
#include <halvorn/pipeline/premarket/report/audit_block.h>
#include <halvorn/pipeline/premarket/report/context_sections.h>
#include <halvorn/pipeline/premarket/report/coverage.h>
#include <halvorn/pipeline/premarket/report/lockout.h>
#include <halvorn/pipeline/premarket/report/macro_sections.h>
#include <halvorn/pipeline/premarket/report/rotation_map.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/premarket/report/structure_sections.h>
#include <halvorn/pipeline/premarket/report/structure_tables.h>

#include <string>

namespace halvorn {

void append_coverage_block(PremarketRunState& state, PremarketServices const& services)
{
    CalendarClock const& clock = state.run_clock.calendar;
    Json const coverage = services.audit_calendar_coverage(clock, state.trade_date);
    // A calendar file that cannot be read is passed on as a null pointer. The coverage block is
    // still written from the audit result alone.
    auto const calendar = read_json_document(services.macro_calendar_paths().maintained);
    coverage_block_lines(state.report_lines, coverage, calendar ? &*calendar : nullptr, clock);
}

void append_lockout_block(PremarketRunState& state)
{
    append_lockout_block(state.report_lines, state.macro_today);
}

// The browser client is kept in the state so that `fetch_sector_rows` can reuse it later instead
// of building a second one.
void fetch_watchlist_rows(PremarketRunState& state, PremarketServices const& services)
{
    auto& lines = state.report_lines;
    lines.push_back(
        "  Fetching watchlist data for " + std::to_string(PREMARKET_WATCHLIST.size()) + " tickers...");
    lines.emplace_back();
    // A client that cannot be built is not worth a line: every row then says what it lacks.
    if (auto client = services.browser_client())
        state.fetch_client = std::move(*client);
    // Rows are appended in watchlist order with one progress line per ticker, so
    // `watchlist_rows[i]` matches the i-th watchlist symbol.
    for (auto ticker : PREMARKET_WATCHLIST) {
        auto row = state.fetch_client
            ? services.fetch_ticker_levels(*state.fetch_client, ticker, state.out_dir, state.trade_date)
            : failed_premarket_row(ticker, state.trade_date);
        lines.push_back(watchlist_progress_line(ticker, row));
        state.watchlist_rows.push_back(std::move(row));
    }
    lines.emplace_back();
}

// Gives a value only when the macro status is exactly `GENERATED_PLACEHOLDER` and the macro
// context has a string `date`. In every other case it returns nullopt, which the audit treats as
// unknown.
std::optional<bool> placeholder_week_flag(
    Json const& macro_today, CalendarClock const& clock, PremarketServices const& services)
{
    if (get_str(macro_today, "macro_source_status") != "GENERATED_PLACEHOLDER")
        return std::nullopt;
    auto const paths = services.macro_calendar_paths();
    auto date = get_str(macro_today, "date");
    if (!date)
        return std::nullopt;
    return services.week_has_major_release(paths, *date, clock);
}

// The week flag matters only for placeholder macro data. The audit result is kept in `data_audit`
// because the structural watchlist and the CSV read it later.
void append_data_audit_block(PremarketRunState& state, PremarketServices const& services)
{
    auto const week_flag = placeholder_week_flag(state.macro_today, state.run_clock.calendar, services);
    state.data_audit = audit_premarket_data(state.watchlist_rows, state.macro_today, state.futures_ctx,
        state.vix_ctx, state.breadth_ctx, state.earnings_ctx, week_flag);
    append_data_audit_lines(state.report_lines, state.data_audit);
}

void score_ticker_biases(PremarketRunState& state)
{
    state.ticker_scores = score_watchlist(state.watchlist_rows);
}

// The order is forced: the sector view needs the ticker scores, and the alignment map needs both
// views.
void build_structure_views(PremarketRunState& state)
{
    state.market_view = build_market_structure(state.watchlist_rows, state.futures_ctx);
    state.sector_view = build_sector_structure(state.watchlist_rows, state.ticker_scores);
    state.alignment_map = build_alignment_map(
        state.watchlist_rows, state.ticker_scores, state.market_view, state.sector_view);
}

void append_structure_tables(PremarketRunState& state)
{
    append_structure_tables(state.report_lines, state.market_view, state.sector_view);
}

void append_structure_sections(PremarketRunState& state)
{
    auto& lines = state.report_lines;
    premarket_section_alignment(lines, state.watchlist_rows, state.ticker_scores, state.alignment_map);
    premarket_section_key_levels(lines, state.watchlist_rows, state.run_clock.ny);
    premarket_section_liquidity(lines, state.watchlist_rows);
    append_structural_watchlist(lines, state.watchlist_rows, state.data_audit);
    // `thesis_map` is built here because the next section reads it and the CSV save uses it at the
    // end of the run.
    state.thesis_map = build_thesis_map(state.watchlist_rows, state.breadth_ctx);
    append_thesis_validation_map(lines, state.watchlist_rows, state.thesis_map, state.breadth_ctx);
}

// Without a client, `fetch_fund` stays empty and the sector fetch gets nothing to call. The lambda
// captures the state and services by reference, so it must not be kept beyond this call.
void fetch_sector_rows(PremarketRunState& state, PremarketServices const& services)
{
    SectorFundFetch fetch_fund;
    if (state.fetch_client)
        fetch_fund = [&](std::string_view symbol) {
            return services.fetch_ticker_levels(*state.fetch_client, symbol, state.out_dir, state.trade_date);
        };
    // The fund symbols are derived from the same watchlist that the ticker rows came from.
    auto const funds = sector_fund_symbols(PREMARKET_WATCHLIST);
    state.sector_rows = fetch_sector_rows(state.report_lines, funds, state.trade_date, fetch_fund);
}

void append_rotation_map(PremarketRunState& state)
{
    append_rotation_map(state.report_lines, state.sector_rows, state.breadth_ctx);
}

void append_macro_sections(PremarketRunState& state, PremarketServices const& services)
{
    // Each day of the week is built with no current time passed in, unlike the run's own
    // `macro_today`.
    state.weekly_macro = append_macro_sections(state.report_lines, state.macro_today, state.trade_date,
        [&](Date day) { return services.build_macro_context(day, std::nullopt); });
    // Only the summary reads the week.
    state.weekly_macro.clear();
}

void append_context_sections(PremarketRunState& state)
{
    append_context_sections(
        state.report_lines, state.earnings_ctx, state.futures_ctx, state.vix_ctx, state.breadth_ctx);
}

}
