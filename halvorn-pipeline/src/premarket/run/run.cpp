/*
 * Runs one premarket report from start to finish through a set of swappable service functions. The
 * default-constructed `PremarketServices` forwards each member to the library function of the same
 * name, and `real_premarket_services` replaces only the five network fetchers with ones aimed at
 * the given origins. `run_premarket` creates a `PremarketRunState` and passes it through the
 * stages in a fixed order, where each stage reads fields that earlier stages filled in. It then
 * returns the report lines and the two CSV paths. Tests can pass their own services so that no
 * network or disk access happens.
 */
#include <halvorn/pipeline/premarket/run/run.h>

#include <halvorn/core/clock.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/contexts/earnings.h>
#include <halvorn/data/contexts/futures.h>
#include <halvorn/data/contexts/vix.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/data/macros/provider.h>
#include <halvorn/pipeline/premarket/audit/composite_risk.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/pipeline/premarket/report/composite_block.h>
#include <halvorn/pipeline/premarket/run/stages.h>

#include <memory>

namespace halvorn {

// Starts from the default services and overrides only earnings, futures, VIX, breadth and ticker
// levels. Output directory, calendar paths, coverage audit, macro context, the major-release check
// and the browser client keep their defaults. Each lambda captures `addresses` by value, so the
// returned services do not depend on the argument staying alive.
PremarketServices real_premarket_services(PremarketAddresses const& addresses)
{
    PremarketServices services;
    services.fetch_earnings_context = [addresses](std::span<std::string_view const> symbols, Date trade_date) {
        EarningsFetchSettings settings;
        // Earnings uses two origins: cookies come from the earnings origin, and the queries
        // themselves go to the chart origin.
        settings.cookie_origin = addresses.earnings_cookie_origin;
        settings.query_origin = addresses.chart_origin;
        return halvorn::fetch_earnings_context(symbols, trade_date, settings);
    };
    services.fetch_futures_context = [addresses](Date trade_date, Date reference_date) {
        return halvorn::fetch_futures_context(trade_date, reference_date, addresses.chart_origin);
    };
    services.fetch_vix_context = [addresses](Date trade_date, Date reference_date) {
        // `real_clock()` is read on each call, so the VIX fetch sees the time of the fetch rather
        // than the time the services were built.
        return halvorn::fetch_vix_context(trade_date, reference_date, real_clock(), addresses.chart_origin);
    };
    services.fetch_breadth_context = [addresses](Date trade_date) {
        BreadthSettings settings;
        // Yahoo-style chart data and Polygon data each get their own base URL, and the constituent
        // list travels with them.
        settings.yahoo_base_url = addresses.chart_origin;
        settings.polygon_base_url = addresses.polygon_origin;
        settings.constituents = addresses.constituents;
        return halvorn::fetch_breadth_context(trade_date, settings);
    };
    services.fetch_ticker_levels = [addresses](HttpClient const& client, std::string_view ticker,
                                       std::filesystem::path const& out_dir, Date trade_date) {
        PremarketFetchSettings settings;
        settings.chart_endpoint = addresses.chart_origin;
        return halvorn::fetch_ticker_levels(client, ticker, out_dir, trade_date, settings);
    };
    return services;
}

// Each member forwards to the library function of the same name without any origin or settings
// argument. A default-constructed set is therefore the plain library behaviour.
PremarketServices::PremarketServices()
    : output_dir([] { return halvorn::output_dir(); })
    , macro_calendar_paths([] { return halvorn::macro_calendar_paths(); })
    , audit_calendar_coverage(
          [](CalendarClock const& clock, Date date) { return halvorn::audit_calendar_coverage(clock, date); })
    , build_macro_context([](Date date, std::optional<NyDateTime> const& now) {
        return halvorn::build_macro_context(date, now);
    })
    , week_has_major_release([](MacroCalendarPaths const& paths, std::string_view date, CalendarClock const& clock) {
        return halvorn::week_has_major_release(paths, date, clock);
    })
    , fetch_earnings_context([](std::span<std::string_view const> symbols, Date trade_date) {
        return halvorn::fetch_earnings_context(symbols, trade_date);
    })
    , fetch_futures_context(
          [](Date trade_date, Date reference_date) { return halvorn::fetch_futures_context(trade_date, reference_date); })
    , fetch_vix_context([](Date trade_date, Date reference_date) {
        return halvorn::fetch_vix_context(trade_date, reference_date, real_clock());
    })
    , fetch_breadth_context([](Date trade_date) { return halvorn::fetch_breadth_context(trade_date); })
    , browser_client([] { return halvorn::browser_client(); })
    , fetch_ticker_levels([](HttpClient const& client, std::string_view ticker, std::filesystem::path const& out_dir,
                              Date trade_date) { return halvorn::fetch_ticker_levels(client, ticker, out_dir, trade_date); })
{
}

// Pairs the New York wall time with a calendar clock taken at the same UTC instant, so the report
// header and the calendar checks agree on "now".
PremarketRunClock premarket_run_clock(NyDateTime run_now)
{
    return { run_now, calendar_clock_at(run_now.utc) };
}

PremarketRunState start_premarket_run(NyDateTime run_now, std::optional<Json> macro_context_override,
    PremarketServices const& services)
{
    PremarketRunState state;
    state.run_clock = premarket_run_clock(run_now);
    // The trade date is the New York local date of `run_now`, not the UTC date.
    state.trade_date = run_now.local_date();
    state.macro_context_override = std::move(macro_context_override);
    // The output directory is resolved once here, and every save stage writes into this same
    // directory.
    state.out_dir = services.output_dir();
    return state;
}

// The session is inclusive at the open second, including any fraction within it. The close second
// counts only when it is exact: the close with zero nanoseconds is inside, and the close plus half
// a second is outside.
bool within_market_hours(NyDateTime const& wall_clock)
{
    auto const seconds = wall_clock.time_of_day();
    if (seconds < SESSION_OPEN_SECONDS || seconds > SESSION_CLOSE_SECONDS)
        return false;
    return seconds < SESSION_CLOSE_SECONDS || wall_clock.subsecond_nanos() == 0;
}

void append_run_header(PremarketRunState& state)
{
    auto& lines = state.report_lines;
    auto const& now = state.run_clock.ny;
    // A run during the session gets a note and two blank lines explaining that premarket levels
    // are from earlier that morning. Otherwise only one blank line comes before the fetch line.
    if (within_market_hours(now)) {
        lines.emplace_back();
        lines.push_back("  Running during market hours (" + now.format("%I:%M %p") + " ET).");
        lines.emplace_back("     PM levels reflect this morning's premarket session.");
        lines.emplace_back();
        lines.emplace_back();
    } else {
        lines.emplace_back();
    }
    lines.emplace_back("  Fetching market context...");
    lines.emplace_back();
}

// The stage order carries data forward: contexts feed composite risk, watchlist rows feed the
// audit, scores feed the structure views, and the structure sections build `thesis_map`. All of
// these must exist before the CSV saves at the end.
PremarketRunResult run_premarket(NyDateTime run_now, std::optional<Json> macro_context_override,
    PremarketServices const& services)
{
    auto state = start_premarket_run(run_now, std::move(macro_context_override), services);
    append_run_header(state);
    append_coverage_block(state, services);
    gather_market_contexts(state, services);
    // Composite risk is computed before the lockout block and kept in the state, because both the
    // composite report block and the watchlist CSV use it.
    state.composite_risk = compute_composite_risk(
        state.macro_today, state.earnings_ctx, state.futures_ctx, state.vix_ctx, state.breadth_ctx);
    append_lockout_block(state);
    // Watchlist rows must come before the data audit and scoring, since both of those read the
    // rows.
    fetch_watchlist_rows(state, services);
    append_data_audit_block(state, services);
    score_ticker_biases(state);
    build_structure_views(state);
    append_structure_tables(state);
    append_structure_sections(state);
    fetch_sector_rows(state, services);
    append_rotation_map(state);
    append_macro_sections(state, services);
    append_context_sections(state);
    append_composite_block(state.report_lines, state.composite_risk);
    // The saves run after every report section, so each save failure is reported as a line after
    // the full report.
    save_premarket_csv(state);
    save_macro_context_csv(state);
    save_macro_context_text(state);
    save_sector_premarket_csv(state);
    save_earnings_context_csv(state);
    save_futures_context_csv(state);
    save_vix_context_csv(state);
    save_breadth_file(state);
    // The result moves the lines and paths out of the state. A path is whatever the save stage
    // left there, and the premarket path is assigned only on success.
    return { std::move(state.report_lines), std::move(state.premarket_csv_path), std::move(state.sector_csv_path) };
}

}
