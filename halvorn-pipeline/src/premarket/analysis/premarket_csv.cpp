/*
 * Turns premarket rows and their side records into CSV lines, one per row. Each line combines the
 * row's own fields with the ticker's score, alignment and thesis records. It also adds the shared
 * audit fields, the derived watch status and four composite-risk cells that are the same on every
 * line. Cells are positional, so their push order is the column order.
 */
#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>

#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/premarket/analysis/watch_status.h>
#include <halvorn/pipeline/rows.h>

#include <vector>

namespace halvorn {

// A missing or null field gives an empty cell, a string is copied as it is, and any other JSON
// value is rendered through cell_text.
CsvCell field_text_cell(Json const& record, std::string_view key)
{
    Json const* value = json_member(record, key);
    if (!value || value->is_null())
        return CsvCell::of_text("");
    if (value->is_string())
        return CsvCell::of_text(value->get<std::string>());
    return CsvCell::of_text(cell_text(*value));
}

CsvCell field_number_cell(Json const& record, std::string_view key)
{
    return CsvCell::of_float(get_f64(record, key));
}

// Only a value that get_i64 can read becomes an integer cell; anything else becomes an empty text
// cell, so the column still keeps its place.
CsvCell field_integer_cell(Json const& record, std::string_view key)
{
    auto value = get_i64(record, key);
    return value ? CsvCell::of_int(*value) : CsvCell::of_text("");
}

namespace {

// Returns a reference to a function-static empty object when the ticker has no record, so callers
// can hold the reference without it dangling and every field lookup just comes back empty.
Json const& record_of(Json const& by_ticker, std::string const& ticker)
{
    static Json const empty = Json::object();
    Json const* record = json_member(by_ticker, ticker);
    return record ? *record : empty;
}

// The four composite-risk cells, the same on every line.
std::array<CsvCell, 4> composite_cells(Json const& risk)
{
    Json const* composite = json_member(risk, "composite");
    Json const* level = json_member(risk, "level");
    Json const* status = json_member(risk, "status");
    Json const* unavailable = json_member(risk, "unavailable");
    std::string names;
    if (unavailable && unavailable->is_array()) {
        bool first = true;
        for (Json const& name : *unavailable) {
            if (!first)
                names += ';';
            first = false;
            names += cell_text(name);
        }
    }
    return {
        composite && composite->is_number() ? CsvCell::of_float(json_f64(*composite))
                                            : CsvCell::of_text("UNAVAILABLE"),
        CsvCell::of_text(level && level->is_string() ? level->get<std::string>() : "RISK UNAVAILABLE — NOT COMPUTED"),
        CsvCell::of_text(status && status->is_string() ? status->get<std::string>() : "UNAVAILABLE"),
        CsvCell::of_text(names.empty() ? std::string("none") : names),
    };
}

constexpr std::string_view ROW_NUMBERS_A[] { "pdh", "pdl", "pdc", "pm_price", "pmh", "pml", "overnight_h",
    "overnight_l", "gap_pct", "vs_pdc", "vs_pdh", "vs_pdl", "up_level" };
constexpr std::string_view THESIS_KEYS[] { "thesis_type", "long_valid_if", "long_fails_if", "short_flip_if",
    "short_valid_if", "key_bullish_level", "key_bearish_level", "upside_target_1", "upside_target_2",
    "downside_target_1", "downside_target_2", "long_invalidation", "short_invalidation", "fade_risk",
    "fakeout_risk", "scenario_note" };
constexpr std::string_view AUDIT_KEYS[] { "data_price_source", "data_price_status", "prior_day_levels_status",
    "premarket_levels_status", "macro_source", "macro_status", "futures_status", "vix_status", "breadth_status",
    "earnings_status", "report_confidence", "data_warnings" };

// The order of the pushes below is the column order. Inserting, removing or moving one shifts
// every later cell against PREMARKET_CSV_HEADER, whose size is only used to reserve space.
CsvRow line_with(Json const& row, Json const& alignments, Json const& ticker_scores, Json const& theses,
    Json const& audit, std::array<CsvCell, 4> const& composite)
{
    Json const* ticker_field = json_member(row, "ticker");
    // A missing or non-string ticker becomes the empty text, which then finds no score, alignment
    // or thesis record, so those cells come out blank.
    std::string const ticker = ticker_field && ticker_field->is_string() ? ticker_field->get<std::string>() : "";
    Json const& score = record_of(ticker_scores, ticker);
    Json const& alignment = record_of(alignments, ticker);
    Json const& thesis = record_of(theses, ticker);
    WatchFields const watch = premarket_watch_status(row);

    CsvRow cells;
    cells.reserve(PREMARKET_CSV_HEADER.size());
    cells.push_back(field_text_cell(row, "date"));
    cells.push_back(field_text_cell(row, "ticker"));
    for (auto key : ROW_NUMBERS_A)
        cells.push_back(field_number_cell(row, key));
    cells.push_back(field_text_cell(row, "up_label"));
    cells.push_back(field_number_cell(row, "up_dist_pct"));
    cells.push_back(field_number_cell(row, "dn_level"));
    cells.push_back(field_text_cell(row, "dn_label"));
    cells.push_back(field_number_cell(row, "dn_dist_pct"));
    cells.push_back(field_number_cell(row, "pm_swing_h"));
    cells.push_back(field_number_cell(row, "pm_swing_l"));
    for (auto key : { "bias", "notes", "liq_notes", "level_map" })
        cells.push_back(field_text_cell(row, key));
    cells.push_back(field_integer_cell(score, "ticker_score"));
    cells.push_back(field_text_cell(score, "ticker_bias"));
    // The group is recomputed from the ticker here rather than read from the alignment record.
    cells.push_back(CsvCell::of_text(std::string(ticker_group(ticker))));
    cells.push_back(field_text_cell(alignment, "sector_bias"));
    cells.push_back(field_text_cell(alignment, "alignment_str"));
    for (auto key : { "alignment", "market_align", "sector_align", "ticker_align" })
        cells.push_back(field_integer_cell(alignment, key));
    for (auto key : THESIS_KEYS)
        cells.push_back(field_text_cell(thesis, key));
    for (auto key : AUDIT_KEYS)
        cells.push_back(field_text_cell(audit, key));
    cells.push_back(CsvCell::of_text(std::string(gap_class_name(watch.gap_bucket))));
    cells.push_back(CsvCell::of_int(watch.gap_exhaustion_pen));
    cells.push_back(CsvCell::of_text(std::string(watch_status_name(watch.watch_status))));
    cells.push_back(CsvCell::of_float(watch.extension_vs_pdh));
    cells.push_back(CsvCell::of_bool(watch.extension_warning));
    cells.push_back(CsvCell::of_bool(watch.premarket_fade_flag));
    cells.push_back(CsvCell::of_bool(watch.orh_fakeout_flag));
    cells.push_back(CsvCell::of_text(watch.final_setup_label));
    cells.push_back(field_text_cell(row, "prior_level_source"));
    cells.push_back(field_text_cell(row, "prior_level_status"));
    for (auto const& cell : composite)
        cells.push_back(cell);
    return cells;
}

}

// The trade date in compact form is the only part that varies, so two runs for the same day
// produce the same file name.
std::string premarket_csv_name(Date trade_date)
{
    return "premarket_prep_" + date_compact(trade_date) + ".csv";
}

CsvRow premarket_csv_line(Json const& row, Json const& alignments, Json const& ticker_scores, Json const& theses,
    Json const& audit, Json const& composite_risk)
{
    // Builds the composite cells for every single call; write_premarket_csv builds them once and
    // reuses them for all lines.
    return line_with(row, alignments, ticker_scores, theses, audit, composite_cells(composite_risk));
}

ErrorOr<std::filesystem::path, DataError> write_premarket_csv(std::filesystem::path const& out_dir,
    std::span<Json const> rows, Date trade_date, Json const& alignments, Json const& ticker_scores,
    Json const& theses, Json const& audit, Json const& composite_risk)
{
    auto const path = out_dir / premarket_csv_name(trade_date);
    auto const composite = composite_cells(composite_risk);
    std::vector<CsvRow> lines;
    lines.reserve(rows.size());
    for (Json const& row : rows)
        lines.push_back(line_with(row, alignments, ticker_scores, theses, audit, composite));
    std::vector<std::string> const header(PREMARKET_CSV_HEADER.begin(), PREMARKET_CSV_HEADER.end());
    // Any write failure is returned as the error, and the path is only returned once writing has
    // succeeded.
    TRY(write_csv(path, header, lines));
    return path;
}

// Copies the string with every '-' removed, so "ab-cd" becomes "abcd"; a missing or non-string
// value gives the empty text.
std::string date_stamp(Json const& record, std::string_view key)
{
    std::string text;
    Json const* value = json_member(record, key);
    if (value && value->is_string())
        for (char c : value->get_ref<std::string const&>())
            if (c != '-')
                text.push_back(c);
    return text;
}

}
