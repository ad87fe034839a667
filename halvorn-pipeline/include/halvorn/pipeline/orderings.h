#pragma once

// The orders in which the pre-market run, the reports and the context code list their rows. Each is
// one stable sort offered under two names, the insertion_sort_ one that callers use for 2 to 20
// items and the driftsort_ one for more; both give the same order, that of an insertion sort by
// the order's test, and both leave 0 or 1 items alone. A sort only permutes the list it is given:
// where the items are references, the rows behind them are never copied or changed. A missing or
// mistyped key reads as the fixed value stated with the order, so nothing fails.
//
// Float keys go through stable_sort_by_f64: a NaN key (no JSON number holds one, but a direct
// caller may pass one) is neither before nor after anything and stays where it is.
//
// The named-value order lives in core (sort.h) because the breadth code of the data library uses
// it: insertion_sort_named_values_desc / driftsort_named_values_desc. The sector funds' order lives
// beside the score it ranks by (premarket/analysis/sector_tables.h):
// insertion_sort_rows_by_ticker_score / driftsort_rows_by_ticker_score.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/sort.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// A non-owning reference to one of the caller's JSON rows.
using JsonRef = std::reference_wrapper<Json const>;

// --- events and the pre-market run -----------------------------------------------------------

// The key of an event without a text `time_et`: 23:59.
inline constexpr std::int32_t missing_event_time = clock_seconds(23, 59);

// An event's `time_et` as seconds since midnight, read as "%H:%M" (parse_clock_hm); a missing or
// non-text value gives 23:59, a text that does not read gives `fallback_seconds`.
std::int32_t event_time_key(Json const& event, std::int32_t fallback_seconds);

// Earliest `time_et` first.
void insertion_sort_events_by_time(std::vector<JsonRef>& events, std::int32_t fallback_seconds);
void driftsort_events_by_time(std::vector<JsonRef>& events, std::int32_t fallback_seconds);

// One ticker of a ticker group with its signed ticker score.
struct GroupTicker {
    std::string ticker;
    std::int64_t score = 0;
    friend bool operator==(GroupTicker const&, GroupTicker const&) = default;
};

// A group's `tickers` list of [ticker, ticker_score] entries as pairs, in list order. The ticker is
// the first element when it is a text (else empty); the score the second element when it is a JSON
// integer within the signed 64-bit range (else 0: a float such as 2.0, a huge unsigned value, a
// missing element). A value that is not a list gives no pairs.
std::vector<GroupTicker> group_ticker_pairs(Json const& tickers);

// Highest score first.
void insertion_sort_group_tickers_by_score(std::vector<GroupTicker>& tickers);
void driftsort_group_tickers_by_score(std::vector<GroupTicker>& tickers);

// --- score rows ------------------------------------------------------------------------------

// Highest score first; the key is row_f64(row, key, 0), so a missing or non-number score ranks as 0.
void insertion_sort_rows_by_tradeability(std::vector<JsonRef>& rows);
void driftsort_rows_by_tradeability(std::vector<JsonRef>& rows);
void insertion_sort_rows_by_orb_quality(std::vector<JsonRef>& rows);
void driftsort_rows_by_orb_quality(std::vector<JsonRef>& rows);
void insertion_sort_rows_by_leadership(std::vector<JsonRef>& rows);
void driftsort_rows_by_leadership(std::vector<JsonRef>& rows);
void insertion_sort_rows_by_score_key(std::vector<JsonRef>& rows, std::string_view key);
void driftsort_rows_by_score_key(std::vector<JsonRef>& rows, std::string_view key);

// --- review diagnostics ----------------------------------------------------------------------

// Call rows, largest distance of `intra_score` from 50 first; an unreadable score reads as 50.
void insertion_sort_rows_by_intra_decisiveness(std::vector<JsonRef>& rows);
void driftsort_rows_by_intra_decisiveness(std::vector<JsonRef>& rows);

// Call rows, highest `intra_score` first; an unreadable score reads as 0.
void insertion_sort_rows_by_intra_score(std::vector<JsonRef>& rows);
void driftsort_rows_by_intra_score(std::vector<JsonRef>& rows);

// A ticker with its score row: a 10:15 snapshot pair, an earnings entry.
using TickerRow = std::pair<std::string, Json>;
using TickerRowRef = std::reference_wrapper<TickerRow const>;

// 10:15 pairs in the order of their ticker's first entry in `reference` (byte-wise, case counts);
// tickers not in it keep their input order after all listed ones.
void insertion_sort_by_list_position(std::vector<TickerRowRef>& pairs, std::span<std::string const> reference);
void driftsort_by_list_position(std::vector<TickerRowRef>& pairs, std::span<std::string const> reference);

// 10:15 pairs, highest `leadership_score` of the row first (unreadable reads 0).
void insertion_sort_pairs_by_leadership(std::vector<TickerRowRef>& pairs);
void driftsort_pairs_by_leadership(std::vector<TickerRowRef>& pairs);

// --- levels, gaps and alignment --------------------------------------------------------------

// Pre-market rows, largest absolute `gap_pct` first, either sign; an unreadable gap reads 0.
void insertion_sort_rows_by_abs_gap(std::vector<JsonRef>& rows);
void driftsort_rows_by_abs_gap(std::vector<JsonRef>& rows);

// A downside level of the thesis: its price and label ("PDC", "PML", "PDL", a liquidity label).
struct LevelCandidate {
    double price = 0;
    std::string label;
    friend bool operator==(LevelCandidate const&, LevelCandidate const&) = default;
};

// Highest price first; the labels travel with their prices.
void insertion_sort_levels_by_price_desc(std::vector<LevelCandidate>& levels);
void driftsort_levels_by_price_desc(std::vector<LevelCandidate>& levels);

// One pre-market ticker with its intraday outcome, as the alignment research lists it. The scores
// were read with row_f64 and default 0, `eod_pct` with row_opt_f64.
struct AlignmentEntry {
    std::string ticker;
    std::string alignment_text;     // as the pre-market row wrote it, e.g. "2/3"; empty when unset
    std::int64_t alignment = -1;    // -1: unknown
    double leadership_score = 0;
    double tradeability_score = 0;
    double orb_quality_score = 0;
    std::string leadership_text;    // the outcome's leadership_score as printed
    std::optional<double> eod_pct;
};
using AlignmentEntryRef = std::reference_wrapper<AlignmentEntry const>;

// Highest stored leadership_score first.
void insertion_sort_alignment_entries(std::vector<AlignmentEntryRef>& entries);
void driftsort_alignment_entries(std::vector<AlignmentEntryRef>& entries);

// True when ticker a goes before b: the higher integer `alignment` under the ticker in
// `alignment_map`, then the higher integer `ticker_score` under it in `score_map`. Tickers are
// looked up byte for byte; a missing entry or key, or a value that is not a JSON integer within
// the signed 64-bit range (3.0 and "3" included), reads 0.
bool compare_by_alignment_then_score(Json const& alignment_map, Json const& score_map, std::string_view a, std::string_view b);

void insertion_sort_tickers_by_alignment(std::vector<std::string_view>& tickers, Json const& alignment_map, Json const& score_map);
void driftsort_tickers_by_alignment(std::vector<std::string_view>& tickers, Json const& alignment_map, Json const& score_map);

// --- contexts --------------------------------------------------------------------------------

// An earnings result's `risk_score` as the earnings-risk order reads it: a JSON integer within the
// signed 64-bit range, else 0 (6.0, "8", null, a missing key, a result that is not an object).
std::int64_t risk_score_sort_key(Json const& result);

// Earnings entries (ticker, result), highest risk_score_sort_key of the result first.
void insertion_sort_alerts_by_risk_score(std::vector<TickerRowRef>& entries);
void driftsort_alerts_by_risk_score(std::vector<TickerRowRef>& entries);

// A sector of the breadth snapshot with the share of its members that advanced; the name refers to
// the sector's key in `sector_breadth`.
using SectorShare = std::pair<std::string_view, double>;

// Highest share first, for any length.
void driftsort_sectors_by_pct(std::vector<SectorShare>& sectors);

}
