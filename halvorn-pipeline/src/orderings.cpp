/*
 * Most orderings used by the reports get two public names, an insertion_sort_ form and a
 * driftsort_ form. Both names route to one helper in the anonymous namespace, so the two names of
 * a pair always give the same order. Each helper passes a key extractor and a direction to the
 * shared stable_sort_by_f64, stable_sort_by_i64, stable_sort_partial and sort_by_cached_key
 * routines. Nearly every ordering puts the highest key first, while events go earliest first. Rows
 * are sorted as references, so the JSON they point at is not moved here.
 */
#include <halvorn/pipeline/orderings.h>

#include <halvorn/data/context_orderings.h>
#include <halvorn/pipeline/rows.h>

#include <cmath>
#include <compare>

namespace halvorn {

namespace {

// Highest row_f64(row, key, 0) first, over references to rows.
void sort_rows_by_number_desc(std::vector<JsonRef>& rows, std::string_view key)
{
    // A row whose field is missing or is not a JSON number reads as 0. With values 5, missing and
    // -2, the order is 5, then the missing row, then -2.
    stable_sort_by_f64(rows, [key](JsonRef row) { return row_f64(row.get(), key, 0); }, SortOrder::Descending);
}

// Each event's key is worked out once and cached before the sort. An event with no string
// "time_et" keys as missing_event_time, while a string the clock parser cannot read keys as
// fallback_seconds, so the caller decides where unreadable times land. The key is widened to 64
// bits for the integer sort.
void sort_events_by_time(std::vector<JsonRef>& events, std::int32_t fallback_seconds)
{
    sort_by_cached_key(events, [fallback_seconds](JsonRef event) { return std::int64_t { event_time_key(event.get(), fallback_seconds) }; },
        [](auto& keyed) { stable_sort_by_i64(keyed, [](auto const& pair) { return pair.first; }, SortOrder::Ascending); });
}

// Integer scores, highest first.
void sort_group_tickers_by_score(std::vector<GroupTicker>& tickers)
{
    stable_sort_by_i64(tickers, [](GroupTicker const& item) { return item.score; }, SortOrder::Descending);
}

// Decisiveness is the distance of "intra_score" from 50 in either direction: 20 gives 30 and 85
// gives 35, so the 85 row comes first. A missing score reads as 50 and so sorts as least decisive.
void sort_rows_by_intra_decisiveness(std::vector<JsonRef>& rows)
{
    stable_sort_by_f64(rows, [](JsonRef row) { return std::fabs(row_f64(row.get(), "intra_score", 50) - 50); }, SortOrder::Descending);
}

// Orders pairs by where their ticker, the pair's first member, stands in `reference`.
void sort_by_list_position(std::vector<TickerRowRef>& pairs, std::span<std::string const> reference)
{
    stable_sort_by_list_position(pairs, reference, [](TickerRowRef pair) -> std::string const& { return pair.get().first; });
}

// Uses the "leadership_score" of the pair's row, its second member, reading 0 when it is not a
// number.
void sort_pairs_by_leadership(std::vector<TickerRowRef>& pairs)
{
    stable_sort_by_f64(pairs, [](TickerRowRef pair) { return row_f64(pair.get().second, "leadership_score", 0); }, SortOrder::Descending);
}

// Sorts by the size of the gap regardless of sign, so -3.2 comes before 2.5. A missing or
// non-numeric gap counts as 0.
void sort_rows_by_abs_gap(std::vector<JsonRef>& rows)
{
    stable_sort_by_f64(rows, [](JsonRef row) { return std::fabs(row_opt_f64(row.get(), "gap_pct").value_or(0)); }, SortOrder::Descending);
}

void sort_levels_by_price_desc(std::vector<LevelCandidate>& levels)
{
    stable_sort_by_f64(levels, [](LevelCandidate const& level) { return level.price; }, SortOrder::Descending);
}

void sort_alignment_entries(std::vector<AlignmentEntryRef>& entries)
{
    stable_sort_by_f64(entries, [](AlignmentEntryRef entry) { return entry.get().leadership_score; }, SortOrder::Descending);
}

// The integer `key` of the map's entry for `ticker`, or 0.
std::int64_t mapped_integer(Json const& map, std::string_view ticker, std::string_view key)
{
    Json const* entry = json_member(map, ticker);
    return entry ? get_i64(*entry, key).value_or(0) : 0;
}

std::pair<std::int64_t, std::int64_t> alignment_then_score(Json const& alignment_map, Json const& score_map, std::string_view ticker)
{
    return { mapped_integer(alignment_map, ticker, "alignment"), mapped_integer(score_map, ticker, "ticker_score") };
}

void sort_tickers_by_alignment(std::vector<std::string_view>& tickers, Json const& alignment_map, Json const& score_map)
{
    sort_by_cached_key(tickers, [&](std::string_view ticker) { return alignment_then_score(alignment_map, score_map, ticker); },
        [](auto& keyed) { stable_sort_partial(keyed, [](auto const& a, auto const& b) -> std::partial_ordering { return b.first <=> a.first; }); });
}

void sort_alerts_by_risk_score(std::vector<TickerRowRef>& entries)
{
    stable_sort_by_i64(entries, [](TickerRowRef entry) { return risk_score_sort_key(entry.get().second); }, SortOrder::Descending);
}

}

// --- events and the pre-market run -----------------------------------------------------------

std::int32_t event_time_key(Json const& event, std::int32_t fallback_seconds)
{
    // A missing or non-string "time_et" is kept apart from an unreadable one. The first gives
    // missing_event_time; only the second gives the caller's fallback.
    Json const* time = json_member(event, "time_et");
    if (!time || !time->is_string())
        return missing_event_time;
    return parse_clock_hm(time->get_ref<std::string const&>()).value_or(fallback_seconds);
}

void insertion_sort_events_by_time(std::vector<JsonRef>& events, std::int32_t fallback_seconds)
{
    sort_events_by_time(events, fallback_seconds);
}

void driftsort_events_by_time(std::vector<JsonRef>& events, std::int32_t fallback_seconds)
{
    sort_events_by_time(events, fallback_seconds);
}

// Reads an array of [ticker, score] entries into one GroupTicker per element, in order. A
// non-array or empty element still adds a default-built GroupTicker. A non-string first member
// gives an empty ticker, and a second member unreadable as an integer gives score 0. Anything but
// an array yields an empty list.
std::vector<GroupTicker> group_ticker_pairs(Json const& tickers)
{
    std::vector<GroupTicker> pairs;
    if (!tickers.is_array())
        return pairs;
    pairs.reserve(tickers.size());
    for (auto const& entry : tickers) {
        GroupTicker pair;
        if (entry.is_array() && !entry.empty()) {
            pair.ticker = json_str(entry[0]).value_or("");
            if (entry.size() >= 2)
                pair.score = json_i64(entry[1]).value_or(0);
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

void insertion_sort_group_tickers_by_score(std::vector<GroupTicker>& tickers)
{
    sort_group_tickers_by_score(tickers);
}

void driftsort_group_tickers_by_score(std::vector<GroupTicker>& tickers)
{
    sort_group_tickers_by_score(tickers);
}

// --- score rows ------------------------------------------------------------------------------

void insertion_sort_rows_by_tradeability(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "tradeability_score");
}

void driftsort_rows_by_tradeability(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "tradeability_score");
}

void insertion_sort_rows_by_orb_quality(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "orb_quality_score");
}

void driftsort_rows_by_orb_quality(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "orb_quality_score");
}

void insertion_sort_rows_by_leadership(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "leadership_score");
}

void driftsort_rows_by_leadership(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "leadership_score");
}

void insertion_sort_rows_by_score_key(std::vector<JsonRef>& rows, std::string_view key)
{
    sort_rows_by_number_desc(rows, key);
}

void driftsort_rows_by_score_key(std::vector<JsonRef>& rows, std::string_view key)
{
    sort_rows_by_number_desc(rows, key);
}

// --- review diagnostics ----------------------------------------------------------------------

void insertion_sort_rows_by_intra_decisiveness(std::vector<JsonRef>& rows)
{
    sort_rows_by_intra_decisiveness(rows);
}

void driftsort_rows_by_intra_decisiveness(std::vector<JsonRef>& rows)
{
    sort_rows_by_intra_decisiveness(rows);
}

void insertion_sort_rows_by_intra_score(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "intra_score");
}

void driftsort_rows_by_intra_score(std::vector<JsonRef>& rows)
{
    sort_rows_by_number_desc(rows, "intra_score");
}

void insertion_sort_by_list_position(std::vector<TickerRowRef>& pairs, std::span<std::string const> reference)
{
    sort_by_list_position(pairs, reference);
}

void driftsort_by_list_position(std::vector<TickerRowRef>& pairs, std::span<std::string const> reference)
{
    sort_by_list_position(pairs, reference);
}

void insertion_sort_pairs_by_leadership(std::vector<TickerRowRef>& pairs)
{
    sort_pairs_by_leadership(pairs);
}

void driftsort_pairs_by_leadership(std::vector<TickerRowRef>& pairs)
{
    sort_pairs_by_leadership(pairs);
}

// --- levels, gaps and alignment --------------------------------------------------------------

void insertion_sort_rows_by_abs_gap(std::vector<JsonRef>& rows)
{
    sort_rows_by_abs_gap(rows);
}

void driftsort_rows_by_abs_gap(std::vector<JsonRef>& rows)
{
    sort_rows_by_abs_gap(rows);
}

void insertion_sort_levels_by_price_desc(std::vector<LevelCandidate>& levels)
{
    sort_levels_by_price_desc(levels);
}

void driftsort_levels_by_price_desc(std::vector<LevelCandidate>& levels)
{
    sort_levels_by_price_desc(levels);
}

void insertion_sort_alignment_entries(std::vector<AlignmentEntryRef>& entries)
{
    sort_alignment_entries(entries);
}

void driftsort_alignment_entries(std::vector<AlignmentEntryRef>& entries)
{
    sort_alignment_entries(entries);
}

// True only when a's (alignment, score) pair is strictly greater. Equal tickers therefore compare
// false both ways, which keeps the comparison a strict weak order.
bool compare_by_alignment_then_score(Json const& alignment_map, Json const& score_map, std::string_view a, std::string_view b)
{
    return alignment_then_score(alignment_map, score_map, a) > alignment_then_score(alignment_map, score_map, b);
}

void insertion_sort_tickers_by_alignment(std::vector<std::string_view>& tickers, Json const& alignment_map, Json const& score_map)
{
    sort_tickers_by_alignment(tickers, alignment_map, score_map);
}

void driftsort_tickers_by_alignment(std::vector<std::string_view>& tickers, Json const& alignment_map, Json const& score_map)
{
    sort_tickers_by_alignment(tickers, alignment_map, score_map);
}

// --- contexts --------------------------------------------------------------------------------

std::int64_t risk_score_sort_key(Json const& result)
{
    return sector_alert_risk_key(result);
}

void insertion_sort_alerts_by_risk_score(std::vector<TickerRowRef>& entries)
{
    sort_alerts_by_risk_score(entries);
}

void driftsort_alerts_by_risk_score(std::vector<TickerRowRef>& entries)
{
    sort_alerts_by_risk_score(entries);
}

// Sectors by their share, the pair's second member, largest first. This ordering has only the
// driftsort name.
void driftsort_sectors_by_pct(std::vector<SectorShare>& sectors)
{
    stable_sort_by_f64(sectors, [](SectorShare const& sector) { return sector.second; }, SortOrder::Descending);
}

}
