#pragma once

// The review sections of the post-session run log that judge the morning against the session:
// pre-market calls against what led, the calls one by one, the graded trades, the model
// diagnostics (ranking, failed calls, the 10:15 snapshot, the macro journal and the caution
// windows), alignment against outcome, and the sector funds' opening ranges. Each is a pure
// function of JSON rows returning new lines without line ends; none reads a file or a clock.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/post_session/accuracy.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

using ReviewLines = std::vector<std::string>;

// --- pre-market against the session ----------------------------------------------------------

// "  " + label padded to 28 + "  " + value, then "  (note)" when the note is not empty.
void push_labeled_line(ReviewLines& lines, std::string_view label, std::string_view value, std::string_view note);

// value_text of the ticker's "leadership_score" in the index (an object keyed by ticker text);
// "?" when the ticker, its row or the key is missing.
std::string leadership_text_for(Json const& outcome_index, std::string_view ticker);

// Leaders, surprise, best setups, worst call and the bias accuracy. No lines without outcomes. The
// picks take only outcomes with intraday data; when none has any, NO_SCOREABLE_DATA_LINE stands
// above them and they read "N/A".
ReviewLines review_section_premarket_vs_reality(std::span<Json const> premarket_rows, std::span<Json const> outcomes,
    Json const& accuracy);

// Every delivered, failed, recovered, indeterminate and unscored call with its scores. No lines
// when all five lists are empty.
ReviewLines review_section_accuracy_detail(Json const& accuracy);

// --- trades ----------------------------------------------------------------------------------

// Each graded trade with its checklist, then the grade distribution and the rule-following share.
ReviewLines review_section_trade_quality(std::span<Json const> graded_trades);

// --- model diagnostics -----------------------------------------------------------------------

struct CautionWindowTimes {
    std::optional<std::chrono::nanoseconds> start;
    std::optional<std::chrono::nanoseconds> end;
};

// The event's "caution_start" and "caution_end", each a non-empty text read as "%H:%M:%S" or
// "%H:%M"; independent of each other.
CautionWindowTimes caution_window_times(Json const& event);

// Ranking of the bullish calls, surprise, failed and outperforming calls, the 10:15 snapshot, the
// macro journal, the caution-window check of the trades and the research note. No lines without
// outcomes. An outcome without intraday data has no intraday rank.
ReviewLines review_section_model_diagnostics(std::span<Json const> premarket_rows, std::span<Json const> outcomes,
    Json const& accuracy, std::span<SnapshotEntry const> snapshots_1015, std::optional<Json> const& macro_context,
    std::span<Json const> taken_trades);

// --- alignment research ----------------------------------------------------------------------

// Pre-market alignment groups against leadership, tradeability and ORB quality. No lines without
// outcomes, pre-market rows, any alignment or any ticker matched by an outcome with intraday data.
ReviewLines review_section_alignment_research(std::span<Json const> premarket_rows, std::span<Json const> outcomes);

// --- sector funds ----------------------------------------------------------------------------

// A row's "ticker" text trimmed and upper-cased; empty without one.
std::string ticker_key(Json const& row);

// "lead {:>3}  orb {:>3}  {:>7}  EOD ..." of the ticker's row in the all-tickers index (flag set)
// or the sector index (both objects keyed by ticker_key); "no data" without a row.
std::string fund_score_snippet(Json const& all_index, Json const& sector_index, std::string_view ticker,
    bool from_all_tickers);

// Copies of the rows that pass, in list order.
std::vector<Json> orh_confirmed_rows(std::span<Json const> rows);
std::vector<Json> defensive_sector_rows(std::span<Json const> rows);
std::vector<Json> growth_semi_rows(std::span<Json const> rows);

// Best core setups, the best sector, defensive and weakest growth funds and the sector leaderboard,
// all from the rows with intraday data ("—" and "no data" where none has any).
ReviewLines review_section_sector_etf(std::span<Json const> outcomes, std::span<Json const> sector_outcomes,
    std::optional<Json> const& breadth_context, Date trade_date);

}
