#pragma once

// The post-session report's text: the tag helpers the sections share, the intraday score table
// with its morning focus report (also the intraday leaderboard's whole output), and the day's text
// report. Pure functions from JSON rows to lines; a row that is not an object reads as one without
// keys. Cell widths count characters and never cut a longer text.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/pipeline/orderings.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// What the report says where it would name a ticker from the session's scores and no ticker had
// intraday data.
inline constexpr std::string_view NO_SCOREABLE_DATA_LINE
    = "  No scoreable intraday data — every ticker is UNAVAILABLE.";

// --- tag helpers -----------------------------------------------------------------------------

// The trimmed "Ticker" of the first row whose trimmed "Bias" is exactly "BULLISH" (empty when
// that row has none); "N/A" when no row is.
std::string first_bullish_pm_ticker(std::span<Json const> premarket_rows);

// `missing_text` for no value or null, else `true_text` when the value is set (json_truthy) and
// `false_text` when not.
std::string tri_state_tag(Json const* value, std::string_view true_text, std::string_view false_text,
    std::string_view missing_text);

// Appends "  <title>:" and one signal line per bias call entry; nothing for no entries.
void signal_tags_line(std::vector<std::string>& lines, std::string_view title, std::span<Json const> entries);

// --- morning focus report --------------------------------------------------------------------

// Copies of the first three rows by `score_key`, highest first, ties in input order.
std::vector<Json> top_rows_by_score(std::span<JsonRef const> rows, std::string_view score_key);

// One column of the focus report: "  <marker>  <title>", the rule, then a line per top row or the
// NOT SCOREABLE line when there is none.
std::vector<std::string> not_scoreable_lines(std::string_view rule, std::string_view title,
    std::span<Json const> top_rows, std::string_view score_key, std::string_view marker);

// The top three leaders, tradeability and ORB candidates side by side under a banner; nothing for
// no rows, one line when no row has data.
std::vector<std::string> morning_focus_report(std::span<Json const> score_rows);

// --- sections --------------------------------------------------------------------------------

// The score table (rows printed in the order given, which is leadership order), the unscored
// tickers, the focus report and the leadership shift block. `as_of` may be empty.
std::vector<std::string> review_section_intraday_scores(std::span<Json const> score_rows, std::string_view as_of);

// The text of post_session_<YYYYMMDD>.txt: title, Sections 1 to 3 always, 4 to 6 when they have
// anything, the closing banner; lines joined by "\n" with none after the last. The count of scored
// tickers and the leader, surprise and best-setup lines take only the outcomes with intraday data;
// when none has any, Section 2 says so (NO_SCOREABLE_DATA_LINE) above those lines.
std::string review_detail_sections(Date review_date, std::span<Json const> premarket_rows,
    std::span<Json const> outcomes, Json const& bias_accuracy, std::string_view leadership_analysis,
    std::span<Json const> trade_rows, std::span<Json const> graded_trades);

}
