/*
 * Builds the rows of the post-session and trade-quality CSV files as JSON values, then turns them
 * into typed cells. The row builders push values in a fixed column order that must match
 * POST_SESSION_CSV_HEADER or TRADE_QUALITY_CSV_HEADER. post_session_csv_row joins each score row
 * with its premarket row, its snapshot entry and the shared macro and risk contexts. It also
 * derives labels such as the result, the gap bucket and the trend. rows_to_csv_cells then scans
 * every column with csv_column_kinds to pick one kind per column and converts each value to a cell
 * of that kind, so a column is written in one form throughout.
 */
#include <halvorn/pipeline/post_session/csvout.h>

#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <cmath>
#include <limits>
#include <unordered_map>

namespace halvorn {

namespace {

// Only an explicit boolean false counts; null, a missing member or a number is not false, so a
// signal that was never measured cannot send a ticker down the fade branches below.
bool is_false(const Json& v) { return v.is_boolean() && !v.get<bool>(); }

// The checks run in a fixed order and the first match wins, so a false break outranks everything.
// Example: orh_broken true, above_vwap_at_1000 missing, above_vwap_at_1030 false and eod_pct 0
// gives CLEAN FOLLOW-THROUGH, because a missing 10:00 value is not false and 0 passes e >= 0. With
// eod_pct 1.2 and above_vwap_at_1030 true, the same row is DELIVERED one branch earlier.
std::string_view result_label(const Json& row, const Json& signals)
{
    // A ticker without intraday data had no session to label: it keeps the status its row carries.
    if (row_lacks_data(row))
        return NO_DATA_RESULT_LABEL;
    // A missing eod_pct or leadership_score reads as 0, which lands on the CHOP branch once the
    // ORH branches have not matched.
    double const e = row_f64(row, "eod_pct", 0);
    double const l = row_f64(row, "leadership_score", 0);
    bool const orh_broken = json_truthy(member_or_null(signals, "orh_broken"));
    const Json& at_1000 = member_or_null(signals, "above_vwap_at_1000");
    if (json_truthy(member_or_null(signals, "orb_had_false_break")))
        return "ORH FAKEOUT";
    if (!orh_broken && is_false(at_1000))
        return "PREMARKET FADE";
    if (orh_broken && json_truthy(member_or_null(signals, "above_vwap_at_1030")) && e > 0)
        return "DELIVERED";
    if (orh_broken && !is_false(at_1000) && e >= 0)
        return "CLEAN FOLLOW-THROUGH";
    // Reached only when no false-break or ORH branch matched; a score of exactly 30 still counts
    // as chop.
    if (l <= 30)
        return "CHOP / LOW TRADEABILITY";
    if (e > 0)
        return "DELIVERED";
    return "PREMARKET FADE";
}

// A null premarket row gives an empty cell, while a row without a readable Gap % gives none. The
// sign is dropped and each upper bound is exclusive: -3.1 becomes 3.1, which is not below 2.5 but
// is below 4.0, so extended. Exactly 0.5 is healthy and exactly 7.0 is exhaustion.
std::string_view gap_bucket(const Json* premarket)
{
    if (!premarket)
        return "";
    auto const gap = get_decimal_number(*premarket, "Gap %");
    if (!gap)
        return "none";
    double const g = std::fabs(*gap);
    return g < 0.5 ? "none" : g < 2.5 ? "healthy" : g < 4.0 ? "extended" : g < 7.0 ? "extreme" : "exhaustion";
}

Json premarket_number(const Json& premarket, std::string_view column)
{
    auto const x = get_decimal_number(premarket, column);
    return x ? Json(*x) : Json(nullptr); // a float even for a whole number: 5 becomes 5.0
}

// Whether an integer fits the signed 64-bit cell.
bool fits_i64(const Json& v)
{
    // A signed integer always fits, and an unsigned one fits only up to INT64_MAX, so 2^63 held as
    // unsigned fails; a float or a non-number fails too.
    return v.is_number_integer() && (!v.is_number_unsigned()
               || v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// Used for Text columns and for any cell beyond the declared columns. A float still becomes a
// float cell here, booleans are spelled True and False, and null becomes an empty text cell.
CsvCell text_cell(const Json& v)
{
    if (v.is_null())
        return CsvCell::of_text("");
    if (v.is_boolean())
        return CsvCell::of_text(v.get<bool>() ? "True" : "False");
    if (v.is_number_float())
        return CsvCell::of_float(v.get<double>());
    if (v.is_string())
        return CsvCell::of_text(v.get<std::string>());
    return CsvCell::of_text(value_text(v)); // integers in decimal, lists and objects as compact JSON
}

// Relies on the kind chosen by csv_column_kinds. An Integer column holds only integers within
// int64, so the json_i64 result is dereferenced unchecked, and a Boolean column holds only
// booleans. A kind taken from other rows would break these preconditions.
CsvCell cell_of(ColumnKind kind, const Json& v)
{
    switch (kind) {
    case ColumnKind::Integer:
        return CsvCell::of_int(*json_i64(v));
    case ColumnKind::Float:
        return CsvCell::of_float(json_f64(v));
    case ColumnKind::Boolean:
        return CsvCell::of_bool(v.get<bool>());
    case ColumnKind::Text:
        break;
    }
    return text_cell(v);
}

}

// Copies the header names into owned strings.
std::vector<std::string> csv_header(std::span<const std::string_view> names)
{
    return { names.begin(), names.end() };
}

// Each graded trade gives one row: eleven fixed fields, then one PASS, FAIL or N/A per checklist
// item in checklist order, then nulls up to the header width. An item is N/A when its passed
// member is not a boolean. A missing or non-array checklist leaves all those columns null. A
// checklist longer than the room the header leaves is not cut, so that row comes out wider than
// the header.
std::vector<JsonCsvRow> trade_quality_csv_row(std::span<const Json> graded_trades)
{
    std::vector<JsonCsvRow> rows;
    rows.reserve(graded_trades.size());
    for (const Json& trade : graded_trades) {
        JsonCsvRow row;
        row.reserve(TRADE_QUALITY_CSV_HEADER.size());
        for (std::string_view key : { "ticker", "trade_date", "direction", "entry_time", "entry_price",
                 "exit_reason", "result_r", "won", "grade", "score_pct", "explanation" })
            row.push_back(member_or(trade, key, nullptr));
        const Json* checklist = json_member(trade, "checklist");
        if (checklist && checklist->is_array()) {
            for (const Json& item : *checklist) {
                const Json& passed = member_or_null(item, "passed");
                row.emplace_back(!passed.is_boolean() ? "N/A" : passed.get<bool>() ? "PASS" : "FAIL");
            }
        }
        // Padding keeps short rows as wide as the header, so every column index exists when the
        // kinds are detected.
        while (row.size() < TRADE_QUALITY_CSV_HEADER.size())
            row.emplace_back(nullptr);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Null when the context is absent or lacks the key.
Json context_value_or_null(const std::optional<Json>& context, std::string_view key)
{
    return context ? member_or(*context, key, nullptr) : Json(nullptr);
}

// Differs from the null form only when the whole context is absent: then the cell is an empty
// string, but a present context without the key still gives null.
Json context_value_or_empty(const std::optional<Json>& context, std::string_view key)
{
    return context ? context_value_or_null(context, key) : Json("");
}

// Produces one row per score row, ranked 1, 2, 3 in the order the score rows arrive. Values drawn
// from the contexts are worked out once before the loop, because they are the same for every
// ticker.
std::vector<JsonCsvRow> post_session_csv_row(std::span<const Json> premarket_rows,
    std::span<const Json> score_rows, std::string_view trade_date, const PostSessionContexts& contexts,
    std::span<const SnapshotEntry> snapshot_1015)
{
    // An empty object used when the premarket row or the signals are absent, so member lookups
    // give null or their defaults without a pointer check.
    static const Json no_keys = Json::object();

    // Keyed by Ticker, and a later row with the same ticker overwrites an earlier one. So the
    // numeric premarket columns come from the last duplicate, while the gap bucket and bias below
    // use the first.
    std::unordered_map<std::string, const Json*> premarket_index;
    for (const Json& row : premarket_rows)
        premarket_index[row_text(row, "Ticker", "")] = &row;

    const std::optional<Json>& macro = contexts.macro;
    bool const macro_object = macro && macro->is_object();
    // Y only when macro is an object whose has_events is truthy.
    std::string_view const event_today
        = macro_object && json_truthy(member_or_null(*macro, "has_events")) ? "Y" : "N";
    const Json* first_event = nullptr;
    if (const Json* events = macro ? json_member(*macro, "events") : nullptr;
        events && events->is_array() && !events->empty())
        first_event = &(*events)[0];
    // Y only when macro carries orb_window_clear and that value is not truthy; no macro or no such
    // key gives N.
    std::string_view lockout = "N";
    if (macro) {
        const Json* clear = json_member(*macro, "orb_window_clear");
        lockout = !clear || json_truthy(*clear) ? "N" : "Y";
    }
    const std::optional<Json>& composite_risk = contexts.composite_risk;
    const Json* composite_value = composite_risk ? json_member(*composite_risk, "composite") : nullptr;
    // A missing or null composite is written as the text UNAVAILABLE, which makes that column
    // Text. The level gets its own label only when the whole composite context is absent; a
    // present context without a level gives null.
    Json const composite = composite_value && !composite_value->is_null() ? *composite_value : Json("UNAVAILABLE");
    Json const composite_level
        = composite_risk ? context_value_or_null(composite_risk, "level") : Json("RISK UNAVAILABLE — NOT COMPUTED");

    std::vector<JsonCsvRow> rows;
    rows.reserve(score_rows.size());
    std::int64_t rank = 1;
    for (const Json& row : score_rows) {
        const Json* ticker_value = json_member(row, "ticker");
        std::string const ticker = ticker_value ? value_text(*ticker_value) : std::string();

        auto indexed = premarket_index.find(ticker);
        const Json& pm = indexed != premarket_index.end() ? *indexed->second : no_keys;

        const Json* signals_value = json_member(row, "signals");
        const Json& signals = signals_value ? *signals_value : no_keys;
        auto signal = [&](std::string_view key) { return member_or(signals, key, nullptr); };

        // Linear scan; the first snapshot entry whose ticker matches is used.
        const SnapshotEntry* snap = nullptr;
        for (const SnapshotEntry& entry : snapshot_1015)
            if (entry.first == ticker) {
                snap = &entry;
                break;
            }

        // The morning's row for the gap bucket and the fade flag: the first one of the ticker,
        // found by the file's own header names.
        const Json* first_pm = nullptr;
        for (const Json& candidate : premarket_rows)
            if (candidate.is_object() && row_text(candidate, "Ticker", "") == ticker) {
                first_pm = &candidate;
                break;
            }
        std::string bias;
        if (first_pm)
            if (const Json* b = json_member(*first_pm, "Bias"); b && json_truthy(*b))
                bias = value_text(*b);
        bool const orh_broken = json_truthy(member_or_null(signals, "orh_broken"));

        // Cells are appended in header order, so adding or moving one here needs the same change
        // in POST_SESSION_CSV_HEADER.
        JsonCsvRow out;
        out.reserve(POST_SESSION_CSV_HEADER.size());
        out.emplace_back(ticker);
        out.emplace_back(trade_date);
        out.emplace_back(rank++);
        out.push_back(member_or(row, "leadership_score", 0));
        out.push_back(member_or(row, "tradeability_score", 0));
        out.push_back(member_or(row, "orb_quality_score", 0));
        out.push_back(member_or(row, "confidence", "?"));
        out.push_back(member_or(row, "pm_bias", "N/A"));
        for (std::string_view key : { "orh_broken", "orl_broken", "above_vwap_at_945", "above_vwap_at_1000",
                 "above_vwap_at_1030", "pct_session_above_vwap", "pdh_broken", "pdl_broken" })
            out.push_back(signal(key));
        out.push_back(member_or(row, "rs_at_1000", nullptr));
        out.push_back(member_or(row, "eod_pct", nullptr));
        for (std::string_view column : { "Gap %", "PMH", "PML", "PDH", "PDL" })
            out.push_back(premarket_number(pm, column));
        out.push_back(context_value_or_null(macro, "max_risk_score"));
        out.push_back(context_value_or_empty(macro, "day_risk_level"));
        out.push_back(context_value_or_null(macro, "orb_window_clear"));
        out.push_back(context_value_or_null(contexts.earnings, "max_risk_score"));
        out.push_back(context_value_or_empty(contexts.earnings, "day_earnings_level"));
        out.push_back(context_value_or_null(contexts.futures, "risk_score"));
        out.push_back(context_value_or_empty(contexts.futures, "regime"));
        out.push_back(context_value_or_null(contexts.vix, "risk_score"));
        out.push_back(context_value_or_null(contexts.vix, "vix"));
        out.push_back(context_value_or_null(contexts.breadth, "risk_score"));
        out.push_back(context_value_or_null(contexts.breadth, "breadth_ratio"));
        out.push_back(composite);
        out.push_back(composite_level);
        if (snap) {
            for (std::string_view key : { "leadership_score", "tradeability_score", "orb_quality_score" })
                out.push_back(member_or(snap->second, key, nullptr));
            std::string_view trend = "Stable";
            // Compares the current leadership score with the snapshot's. For example, 72 now
            // against 60 then gives d = 12, so Strengthened. A drop of exactly 10 is Deteriorated,
            // and a snapshot without a leadership score stays Stable. A missing current score
            // counts as 0.
            if (auto then = row_opt_f64(snap->second, "leadership_score")) {
                double const d = row_f64(row, "leadership_score", 0) - *then;
                trend = d >= 10 ? "Strengthened" : d <= -10 ? "Deteriorated" : "Stable";
            }
            out.emplace_back(trend);
        } else {
            // Without a snapshot, the four snapshot columns are still filled, with three nulls and
            // an empty trend, so later columns stay aligned.
            out.insert(out.end(), { nullptr, nullptr, nullptr, "" });
        }
        out.emplace_back(event_today);
        out.push_back(first_event ? member_or(*first_event, "name", "") : Json(""));
        out.push_back(first_event ? member_or(*first_event, "time_et", "") : Json(""));
        out.emplace_back(lockout);
        out.emplace_back(result_label(row, signals));
        out.emplace_back(gap_bucket(first_pm));
        // The fade flag: a bias that reads BULLISH in any letter case, with ORH unbroken and
        // intraday data present.
        out.emplace_back(unicode_upper(bias) == "BULLISH" && !orh_broken && row_has_data(row));
        out.emplace_back(json_truthy(member_or_null(signals, "orb_had_false_break")));
        rows.push_back(std::move(out));
    }
    return rows;
}

// Records which JSON types appear in each column, skipping rows too short to reach it, then picks
// the kind. Any string, array or object makes Text. Booleans make Boolean only if every value is
// boolean, so true mixed with null or 1.5 is Text. Otherwise any float, or any integer out of
// int64 range, makes Float. Integers make Integer unless a null appears, so [3, null, 5] is Float.
// A column with only nulls, or with no values, is Text.
std::vector<ColumnKind> csv_column_kinds(std::size_t columns, std::span<const JsonCsvRow> rows)
{
    std::vector<ColumnKind> kinds(columns, ColumnKind::Text);
    for (std::size_t i = 0; i < columns; ++i) {
        bool any = false, text = false, boolean = false, floating = false, integer = false, null = false;
        bool all_boolean = true;
        for (const JsonCsvRow& row : rows) {
            if (i >= row.size())
                continue;
            const Json& v = row[i];
            any = true;
            if (v.is_string() || v.is_array() || v.is_object())
                text = true;
            else if (v.is_boolean())
                boolean = true;
            else if (v.is_number_float() || (v.is_number_integer() && !fits_i64(v)))
                floating = true; // an integer beyond the signed range is written as a float
            else if (v.is_number_integer())
                integer = true;
            else
                null = true;
            if (!v.is_boolean())
                all_boolean = false;
        }
        if (!any || text)
            kinds[i] = ColumnKind::Text;
        else if (boolean)
            kinds[i] = all_boolean ? ColumnKind::Boolean : ColumnKind::Text;
        else if (floating)
            kinds[i] = ColumnKind::Float;
        else if (integer)
            kinds[i] = null ? ColumnKind::Float : ColumnKind::Integer;
        else
            kinds[i] = ColumnKind::Text;
    }
    return kinds;
}

// Cells past `columns` have no detected kind and go through text_cell. Each row keeps its own
// length, so a short row gives fewer cells.
std::vector<CsvRow> rows_to_csv_cells(std::size_t columns, std::span<const JsonCsvRow> rows)
{
    std::vector<ColumnKind> const kinds = csv_column_kinds(columns, rows);
    std::vector<CsvRow> cells;
    cells.reserve(rows.size());
    for (const JsonCsvRow& row : rows) {
        CsvRow out;
        out.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            out.push_back(i < columns ? cell_of(kinds[i], row[i]) : text_cell(row[i]));
        cells.push_back(std::move(out));
    }
    return cells;
}

}
