/*
 * Writes the watchlist CSV for the trade date from the run state and adds one report line saying
 * where it went or why it failed; the saved path is stored in the state only on success, and a
 * failure does not stop the run.
 */
#include <halvorn/pipeline/premarket/run/stages.h>

#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>

#include <string>

namespace halvorn {

void save_premarket_csv(PremarketRunState& state)
{
    auto written = write_premarket_csv(state.out_dir, state.watchlist_rows, state.trade_date,
        state.alignment_map, state.ticker_scores, state.thesis_map, state.data_audit, state.composite_risk);
    if (!written) {
        state.report_lines.push_back(
            "  ⚠  Premarket CSV save failed: " + describe_data_error(written.error()));
        return;
    }
    // The column count comes from the header constant, not from reading back the file that was
    // written.
    state.report_lines.push_back("  ✅ Saved: " + written->string() + "  ("
        + std::to_string(PREMARKET_CSV_HEADER.size()) + " columns)");
    state.premarket_csv_path = std::move(*written);
}

}
