#pragma once

// The stages of one pre-market run, in the order run_premarket calls them. Each reads what the
// stages before it filled in PremarketRunState and appends its report lines; none fails.

#include <halvorn/core/json.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/pipeline/premarket/run/run.h>

#include <optional>

namespace halvorn {

// The calendar coverage block; the audit and the calendar paths come from the run's services.
void append_coverage_block(PremarketRunState& state, PremarketServices const& services);

// Fills macro_today (the override when given), earnings_ctx, futures_ctx, vix_ctx,
// breadth_snapshot and breadth_ctx; at most three lines, earnings, futures, VIX.
void gather_market_contexts(PremarketRunState& state, PremarketServices const& services);

void append_lockout_block(PremarketRunState& state);

// Fills fetch_client (absent when no client could be built) and watchlist_rows: the watchlist's
// rows fetched one after another on one HTTP client per run, each reported by one progress line.
// Without a client every row is built as failed and no request is made.
void fetch_watchlist_rows(PremarketRunState& state, PremarketServices const& services);

// The audit's week flag: asked only of an exactly "GENERATED_PLACEHOLDER" macro source with a
// text date.
std::optional<bool> placeholder_week_flag(
    Json const& macro_today, CalendarClock const& clock, PremarketServices const& services);

// Fills data_audit and appends its block.
void append_data_audit_block(PremarketRunState& state, PremarketServices const& services);

// Fills ticker_scores.
void score_ticker_biases(PremarketRunState& state);

// Fills market_view, sector_view and alignment_map, in that order.
void build_structure_views(PremarketRunState& state);

void append_structure_tables(PremarketRunState& state);

// The alignment, key-level and liquidity sections, the structural watchlist, thesis_map, then the
// thesis validation map.
void append_structure_sections(PremarketRunState& state);

// The funds less PREMARKET_WATCHLIST fetched on the run's client (none without one) into
// sector_rows, then the rotation map under breadth_ctx.
void fetch_sector_rows(PremarketRunState& state, PremarketServices const& services);
void append_rotation_map(PremarketRunState& state);

// The macro sections over macro_today, the week built by the run's build_macro_context with no
// time.
void append_macro_sections(PremarketRunState& state, PremarketServices const& services);

void append_context_sections(PremarketRunState& state);

// Saving the day's premarket_prep_<YYYYMMDD>.csv, the one file whose success decides how the
// pre-market job ends: one line either way ("  ✅ Saved: {path}  (77 columns)" or the warning with
// the error's text). Sets premarket_csv_path on success only.
void save_premarket_csv(PremarketRunState& state);

// The context files over the run's contexts, sector_rows and out_dir; the sector file sets
// sector_csv_path.
void save_macro_context_csv(PremarketRunState& state);
void save_macro_context_text(PremarketRunState& state);
void save_sector_premarket_csv(PremarketRunState& state);
void save_earnings_context_csv(PremarketRunState& state);
void save_futures_context_csv(PremarketRunState& state);
void save_vix_context_csv(PremarketRunState& state);
void save_breadth_file(PremarketRunState& state);

}
