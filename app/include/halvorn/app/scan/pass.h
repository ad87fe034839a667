#pragma once

// The middle of a full scan pass: the day's pre-market and breadth files read into a context, the
// setup-quality badges, breakout cards, row objects and readiness records of the classified rows,
// and the pass's three verdicts: market tape, census and data confidence. Each step is pure over
// its arguments (the file reader only reads the folder it is given) and keeps nothing between
// passes.

#include <halvorn/app/scan/records.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/readiness.h>
#include <halvorn/core/records.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halvorn {

// Reads the newest "premarket_prep_<YYYYMMDD>.csv" and "breadth_context_<YYYYMMDD>.csv" of
// `output_folder`. Hints and statuses come only from today's pre-market file; an unreadable one
// counts as none. The caution level and warning tags come from today's breadth file with at least
// one data row (empty text for a missing column), else they are "UNAVAILABLE". Never fails.
PremarketContext load_premarket_context(std::filesystem::path const& output_folder, Date today);

// The badge of one setup-quality card: the card's "score" when it is a JSON integer in the
// signed 64-bit range, else 0; its "grade" when it is a text, else "—".
SqsBadge sqs_badge_from_card(std::string side, Json const& card);

// One badge per row (a later row of the same ticker replaces an earlier one); the side word comes
// from sqs_side_for_label and is handed to build_sqs_card with `pass_time`.
std::unordered_map<std::string, SqsBadge> build_sqs_map(
    std::vector<ScanRow> const& rows, NyDateTime const& pass_time);

// (ticker, breakout card) per row, in row order.
std::vector<std::pair<std::string, BreakoutCard>> build_states(std::vector<ScanRow> const& rows);

// scan_row_to_value of every row, in row order.
std::vector<RowObject> row_objects(std::vector<ScanRow> const& rows);

// The readiness records of the row objects whose "error" is not truthy (a missing "ticker" is
// added from the pair), kept at readiness 60 or more, highest first, ties in row order.
std::vector<ReadinessAssessment> build_readiness(std::vector<RowObject> const& objects);

// The tape from QQQ, SPY and IWM (and SOXX for semis) against their VWAP, with its advice; a
// STALE FEED label while the market is open and an index's newest bar is more than 8 minutes old,
// else a waiting label when a benchmark is not usable.
MarketTape build_market_tape(std::vector<ScanRow> const& rows, bool is_open);

// One entry per breakout state held by at least one universe ticker, in the state order; a
// universe ticker without a card counts as "no data".
std::vector<CensusEntry> build_census(std::vector<std::pair<std::string, BreakoutCard>> const& states);

// GREEN, AMBER or RED with the reasons found, over unpriced and frozen tickers, the tape label,
// the QQQ benchmark, the pre-market and breadth file flags and unconfirmed directional setups.
DataConfidence build_data_confidence(std::vector<ScanRow> const& rows, bool is_open,
    std::string const& tape_label, PremarketContext const& context);

}
