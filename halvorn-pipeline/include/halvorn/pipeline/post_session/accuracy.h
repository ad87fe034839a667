#pragma once

// The session outcome analysis of the post-session review: every reviewed ticker's and sector
// fund's scores for the day, the 10:15 snapshot, the accuracy of the morning's bias calls, the
// leadership-change lines, the day's trades with the manual ones completed by their session context,
// the trades beside the intraday rankings, and each trade's process grade. Pure: everything comes
// from the inputs, which are only read.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>
#include <halvorn/core/leadership/table.h>
#include <halvorn/core/ny_time.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// What the post-session job gathers for the review run.
struct ReviewInputs {
    std::string run_at;                  // the job's start in New York, "%I:%M %p ET"
    std::vector<Json> premarket_rows;    // the pre-market file's rows, keyed by its header names, file order
    std::vector<Json> trade_log_rows;    // the trade log's taken trades of the trade date, file order
    std::vector<Json> manual_trades;     // the day's manual trades as taken trades, file order
    std::vector<TickerBars> ticker_bars; // per review ticker, in the job's order; no bars when its fetch failed
    std::vector<Bar> qqq_bars;           // empty when the fetch failed
    std::vector<TickerBars> sector_bars; // per sector fund, as ticker_bars
    std::vector<std::string> load_lines; // the loaders' lines
    std::optional<Json> macro_context;
    std::optional<Json> earnings_context;
    std::optional<Json> futures_context;
    std::optional<Json> vix_context;
    std::optional<Json> breadth_context; // null when the snapshot could not be turned into JSON
    Date trade_date {};
};

// A ticker's scores from its bars up to 10:15, as leadership_scores gives them.
using SnapshotEntry = std::pair<std::string, Json>;

// The morning's bias calls against the session (keys sorted): "bias_accuracy", "n_correct",
// "n_evaluated" and the seven lists of BiasCallEntry objects.
using BiasAccuracy = Json;
using BiasCallEntry = Json;
// One trade beside its ticker's rank and scores (keys sorted).
using TradeRankingEntry = Json;

// The whole analysis; owns everything in it.
struct SessionAnalysis {
    std::vector<LeadershipRow> outcomes;        // per minute-bars entry, in ranking order
    std::vector<LeadershipRow> sector_outcomes; // per sector-list entry, in ranking order
    std::vector<SnapshotEntry> snapshots_1015;  // minute-bars order
    std::string leadership_analysis;            // lines joined by "\n", or empty
    std::vector<TradeRankingEntry> trade_rows;  // per taken trade
    std::vector<Json> graded_trades;            // one GradedTrade per taken trade
    std::vector<Json> taken_trades;             // trade-log rows unchanged, then the manual trades completed
    BiasAccuracy accuracy;
    TickerLevelsMap levels;                     // the level map the outcomes were scored with
};

// The two calls the analysis makes into the leadership scoring.
class LeadershipScorer {
public:
    virtual ~LeadershipScorer() = default;
    virtual std::vector<LeadershipRow> rows(std::span<const TickerBars> tickers, std::span<const Bar> qqq_bars,
        const TickerLevelsMap& levels) const = 0;
    virtual LeadershipRow scores(std::string_view ticker, std::span<const Bar> bars, std::span<const Bar> qqq_bars,
        const TickerLevels& levels) const = 0;
};

// leadership_rows and leadership_scores themselves.
const LeadershipScorer& real_leadership_scorer();

SessionAnalysis analyze_session_outcomes(const ReviewInputs& inputs,
    const LeadershipScorer& scorer = real_leadership_scorer());

// Each BULLISH, BEARISH or NEUTRAL call of the pre-market rows ("Ticker", "Bias", "Gap %") whose
// ticker has a leadership row, sorted by that row's "leadership_score" into the seven lists; a
// row without intraday data (row_lacks_data) leaves its call in bias_unscored.
BiasAccuracy premarket_bias_accuracy(std::span<const Json> premarket_rows, std::span<const Json> leadership_rows);

// One entry per trade, in trade order, with the 1-based position and scores of the (last) row
// carrying its ticker exactly; nulls when none does or that row has no intraday data.
std::vector<TradeRankingEntry> join_trades_with_scores(std::span<const Json> trades,
    std::span<const Json> leadership_rows);

}
