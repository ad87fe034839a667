/*
 * Writes the day's context files into the run's output folder: macro CSV and text, sector
 * pre-market CSV, and earnings, futures, VIX and breadth CSVs. Each success adds a saved line to
 * the report. A *_csv_rows function first flattens each JSON context into CsvRow cells, and their
 * order must match the header constant passed beside it. save_csv then writes the cells, except
 * for the macro text, which uses the atomic file writer. File names carry a date stamp taken from
 * the context itself, or from the trade date for sector rows. A failed write only skips its saved
 * line. The PremarketRunState overloads read from the run state, and the sector one also writes
 * back the saved path.
 */
#include <halvorn/pipeline/premarket/run/context_files.h>
#include <halvorn/pipeline/premarket/run/stages.h>

#include <halvorn/core/date_text.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/data/contexts/earnings.h>
#include <halvorn/data/contexts/futures.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/pipeline/premarket/analysis/premarket_csv.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include "premarket/report/report_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;

namespace {

using report_text::event_clock_text;
using report_text::member_cell;

// A field that is no string is an empty cell here; the other cell kinds are the pre-market file's.
CsvCell context_text_cell(Json const& object, std::string_view key)
{
    return CsvCell::of_text(row_str(object, key, ""));
}

// The column holds json_flag's reading of the key rather than the raw JSON value.
CsvCell boolean_cell(Json const& object, std::string_view key)
{
    return CsvCell::of_bool(json_flag(object, key));
}

CsvCell empty_cell()
{
    return CsvCell::of_text("");
}

// Turns a fixed header array into the string vector that write_csv takes.
template<std::size_t N> std::vector<std::string> header_of(std::array<std::string_view, N> const& names)
{
    return { names.begin(), names.end() };
}

// Writes through write_csv and appends the saved line; the path on success.
template<std::size_t N>
std::optional<fs::path> save_csv(ReportLines& lines, fs::path const& path,
    std::array<std::string_view, N> const& header, std::vector<CsvRow> const& rows,
    std::string_view line_label)
{
    // On a failed write, no line is added and the caller gets nullopt.
    if (!write_csv(path, header_of(header), rows))
        return std::nullopt;
    lines.push_back(fmt::format("{}{}", line_label, path.string()));
    return path;
}

// The file's date stamp from the context's own date text. A text holding a path separator (or a
// NUL) would name a file outside the output folder, so it gives the empty stamp instead.
std::string file_stamp(Json const& context, std::string_view key)
{
    std::string stamp = date_stamp(context, key);
    if (stamp.find('/') != std::string::npos || stamp.find('\0') != std::string::npos)
        return "";
    return stamp;
}

std::string title_date(Json const& macro_today)
{
    // A missing or unparseable date falls back to the UNREADABLE_MACRO_DATE_TITLE text instead of
    // failing.
    if (auto const day = parse_iso_date(row_str(macro_today, "date", "")))
        return long_date_text(*day);
    return std::string { UNREADABLE_MACRO_DATE_TITLE };
}

std::string orb_window_text(Json const& macro_today)
{
    Json const& clear = member_or_null(macro_today, "orb_window_clear");
    // A missing or null flag gives UNKNOWN, true gives YES, and false or any other non-boolean
    // value gives NO.
    if (clear.is_null())
        return "UNKNOWN -- event caution window could not be computed";
    if (clear.is_boolean() && clear.get<bool>())
        return "YES";
    return "NO -- event overlaps 9:45-11:30";
}

}

std::vector<CsvRow> macro_context_csv_rows(Json const& macro_today)
{
    // These day-level cells are built once and repeated on every row, including the single
    // placeholder row.
    CsvCell const date = context_text_cell(macro_today, "date");
    CsvCell const level = context_text_cell(macro_today, "day_risk_level");
    CsvCell const max_risk = field_integer_cell(macro_today, "max_risk_score");
    auto const clear = get_bool(macro_today, "orb_window_clear");
    // The column stays empty when get_bool yields nothing, so an unknown window is not written as
    // false.
    CsvCell const orb_clear = clear ? CsvCell::of_bool(*clear) : empty_cell();
    // Missing fields fall back to CLEAR, LOCAL_CALENDAR, LOCAL_ONLY and static.
    CsvCell const clear_status = CsvCell::of_text(row_str(macro_today, "orb_window_clear_status", "CLEAR"));
    CsvCell const source = CsvCell::of_text(row_str(macro_today, "macro_source", "LOCAL_CALENDAR"));
    CsvCell const provider = CsvCell::of_text(row_str(macro_today, "provider_status", "LOCAL_ONLY"));
    CsvCell const updated = CsvCell::of_text(row_str(macro_today, "last_updated", "static"));

    std::vector<CsvRow> rows;
    // With no events, the file still gets one row of the same width. It reads "No events
    // scheduled" and puts 0 in both risk columns.
    if (!json_flag(macro_today, "has_events")) {
        rows.push_back({ date, empty_cell(), CsvCell::of_text("No events scheduled"), empty_cell(),
            CsvCell::of_int(0), empty_cell(), empty_cell(), empty_cell(), empty_cell(), level,
            CsvCell::of_int(0), orb_clear, clear_status, source, provider, updated });
        return rows;
    }
    Json const& events = member_or_null(macro_today, "events");
    // When has_events is set but events is not an array, no rows are made and the CSV holds only
    // its header.
    if (!events.is_array())
        return rows;
    // Each event adds one row: the event's own fields first, then the repeated day-level cells.
    for (Json const& event : events)
        rows.push_back({ date, field_text_cell(event, "time_et"), field_text_cell(event, "name"),
            field_text_cell(event, "impact"), field_integer_cell(event, "risk_score"),
            context_text_cell(event, "status"), field_text_cell(event, "caution_window"),
            field_text_cell(event, "market_focus"), field_text_cell(event, "orb_note"), level, max_risk,
            orb_clear, clear_status, source, provider, updated });
    return rows;
}

std::string macro_context_text(Json const& macro_today)
{
    std::string const rule(70, '=');
    std::vector<std::string> lines;
    lines.push_back("MACRO CONTEXT -- " + title_date(macro_today));
    lines.push_back(rule);
    std::string const level = row_str(macro_today, "day_risk_level", "");
    lines.push_back(
        fmt::format("Day Risk Level:  {}  ({}/10)", level, member_cell(macro_today, "max_risk_score")));
    lines.push_back("ORB Window Clear: " + orb_window_text(macro_today));
    lines.emplace_back();
    if (json_flag(macro_today, "has_events")) {
        if (Json const& events = member_or_null(macro_today, "events"); events.is_array()) {
            for (Json const& event : events) {
                lines.push_back(
                    fmt::format("{} ET  |  {}", event_clock_text(event, "TBD"), row_str(event, "name", "")));
                lines.push_back(fmt::format("  Impact:    {}  (Risk {}/10)", member_cell(event, "impact"),
                    member_cell(event, "risk_score")));
                lines.push_back("  Caution:   " + member_cell(event, "caution_window"));
                lines.push_back("  Focus:     " + member_cell(event, "market_focus"));
                lines.push_back("  ORB note:  " + member_cell(event, "orb_note"));
                lines.emplace_back();
            }
        }
    } else {
        lines.emplace_back("No scheduled macro events for this date.");
    }
    lines.push_back(rule);
    // The advice text for the day's risk level closes the file after the second rule.
    lines.emplace_back(day_risk_advice(level));
    // Lines are joined with CRLF, and no newline follows the last line.
    return fmt::format("{}", fmt::join(lines, "\r\n"));
}

std::vector<CsvRow> sector_premarket_csv_rows(std::span<Json const> sector_rows)
{
    std::vector<CsvRow> rows;
    for (Json const& row : sector_rows) {
        std::string const ticker = row_str(row, "ticker", "");
        // The sector name comes from sector_etf_name for the ticker. The column after bias is
        // always empty, and a missing bias prints N/A.
        rows.push_back({ CsvCell::of_text(ticker), CsvCell::of_text(std::string(sector_etf_name(ticker))),
            field_number_cell(row, "pm_price"), field_number_cell(row, "pmh"), field_number_cell(row, "pml"),
            field_number_cell(row, "pdh"), field_number_cell(row, "pdl"), field_number_cell(row, "pdc"),
            field_number_cell(row, "gap_pct"), field_number_cell(row, "vs_pdh"),
            field_number_cell(row, "vs_pdc"), CsvCell::of_text(row_str(row, "bias", "N/A")), empty_cell(),
            field_text_cell(row, "notes"), field_text_cell(row, "liq_notes"),
            field_number_cell(row, "up_level"), field_text_cell(row, "up_label"),
            field_number_cell(row, "dn_level"), field_text_cell(row, "dn_label") });
    }
    return rows;
}

std::vector<CsvRow> earnings_context_csv_rows(Json const& earnings)
{
    CsvCell const date = context_text_cell(earnings, "trade_date");
    CsvCell const coverage = field_number_cell(earnings, "coverage_pct");
    CsvCell const level = context_text_cell(earnings, "day_earnings_level");
    std::vector<CsvRow> rows;
    Json const& results = member_or_null(earnings, "watchlist_results");
    // Rows follow the order of EARNINGS_SYMBOLS, and a symbol with no entry in watchlist_results
    // adds no row.
    for (std::string_view symbol : EARNINGS_SYMBOLS) {
        Json const* entry = json_member(results, symbol);
        if (entry == nullptr)
            continue;
        rows.push_back({ date, CsvCell::of_text(std::string(symbol)), CsvCell::of_text("watchlist"),
            field_text_cell(*entry, "status"), field_integer_cell(*entry, "risk_score"),
            boolean_cell(*entry, "fetch_ok"), coverage, level, context_text_cell(*entry, "next_date"),
            field_text_cell(*entry, "next_timing"), field_integer_cell(*entry, "days_to"),
            context_text_cell(*entry, "prev_date"), field_integer_cell(*entry, "days_since"), empty_cell() });
    }
    Json const& alerts = member_or_null(earnings, "sector_alerts");
    if (!alerts.is_array())
        return rows;
    // Sector-tracker alerts always mark fetch_ok true and leave the date columns empty; their
    // affects list is joined with ", " into the last column.
    for (Json const& alert : alerts) {
        std::string affects = joined_cell_texts(member_or_null(alert, "affects"), ", ");
        rows.push_back({ date, field_text_cell(alert, "symbol"), CsvCell::of_text("sector_tracker"),
            field_text_cell(alert, "status"), field_integer_cell(alert, "risk_score"), CsvCell::of_bool(true),
            coverage, level, empty_cell(), empty_cell(), field_integer_cell(alert, "days_to"), empty_cell(),
            field_integer_cell(alert, "days_since"), CsvCell::of_text(std::move(affects)) });
    }
    return rows;
}

std::vector<CsvRow> futures_context_csv_rows(Json const& futures)
{
    std::vector<CsvRow> rows;
    Json const& quotes = member_or_null(futures, "futures");
    if (!quotes.is_object())
        return rows;
    // Tells whether a key is one of the known contracts, so that known keys are not added twice
    // below.
    auto const in_table = [](std::string_view key) {
        return std::any_of(FUTURES_CONTRACTS.begin(), FUTURES_CONTRACTS.end(),
            [key](FuturesContract const& contract) { return contract.key == key; });
    };
    // Known contracts come first in table order, then any other keys in the object's own order.
    // For example, if the table lists A then B and the quotes hold B and C, the rows come out as
    // B, C.
    std::vector<std::string> keys;
    for (auto const& contract : FUTURES_CONTRACTS)
        if (quotes.contains(contract.key))
            keys.emplace_back(contract.key);
    for (auto const& [key, quote] : quotes.items())
        if (!in_table(key))
            keys.push_back(key);

    CsvCell const date = context_text_cell(futures, "trade_date");
    CsvCell const regime = context_text_cell(futures, "regime");
    CsvCell const risk = field_integer_cell(futures, "risk_score");
    CsvCell const label = context_text_cell(futures, "risk_label");
    for (std::string const& key : keys) {
        // at() cannot miss here, because every key was read from quotes above.
        Json const& quote = quotes.at(key);
        rows.push_back({ date, CsvCell::of_text(key), context_text_cell(quote, "name"),
            field_number_cell(quote, "current"), field_number_cell(quote, "prior_close"),
            field_number_cell(quote, "change"), field_number_cell(quote, "change_pct"),
            context_text_cell(quote, "data_date"), boolean_cell(quote, "stale"), regime, risk, label });
    }
    return rows;
}

CsvRow vix_context_csv_row(Json const& vix)
{
    // The VIX context always becomes exactly one row, with its cells in the order of
    // VIX_CONTEXT_CSV_HEADER.
    return { context_text_cell(vix, "trade_date"), context_text_cell(vix, "data_date"),
        boolean_cell(vix, "stale"), field_number_cell(vix, "vix"), field_number_cell(vix, "prior_close"),
        field_number_cell(vix, "change"), field_number_cell(vix, "change_pct"),
        field_number_cell(vix, "vix_5d_avg"), field_text_cell(vix, "trend"),
        field_integer_cell(vix, "risk_score"), field_text_cell(vix, "category") };
}

void save_macro_context_csv(ReportLines& lines, Json const& macro_today, fs::path const& out_dir)
{
    // The stamp comes from the macro context's own date, not from the run's trade date.
    fs::path const path = out_dir / fmt::format("macro_context_{}.csv", file_stamp(macro_today, "date"));
    save_csv(
        lines, path, MACRO_CONTEXT_CSV_HEADER, macro_context_csv_rows(macro_today), "  Macro CSV saved: ");
}

void save_macro_context_text(ReportLines& lines, Json const& macro_today, fs::path const& out_dir)
{
    fs::path const path = out_dir / fmt::format("macro_context_{}.txt", file_stamp(macro_today, "date"));
    std::error_code ec;
    // This save creates the output folder itself. A failure to create the folder, or a failed
    // atomic write, skips the saved line.
    fs::create_directories(out_dir, ec);
    if (ec || !write_file_atomic(path, macro_context_text(macro_today)))
        return;
    lines.push_back("  Macro TXT saved: " + path.string());
}

std::optional<fs::path> save_sector_premarket_csv(
    ReportLines& lines, std::span<Json const> sector_rows, Date trade_date, fs::path const& out_dir)
{
    // With no sector rows, no file is written and the caller gets nullopt.
    if (sector_rows.empty())
        return std::nullopt;
    // The sector file is the only one here named from the trade date, in date_compact form.
    fs::path const path = out_dir / fmt::format("sector_premarket_{}.csv", date_compact(trade_date));
    return save_csv(lines, path, SECTOR_PREMARKET_CSV_HEADER, sector_premarket_csv_rows(sector_rows),
        "  ✅ Saved sector premarket: ");
}

void save_earnings_context_csv(ReportLines& lines, Json const& earnings, fs::path const& out_dir)
{
    fs::path const path
        = out_dir / fmt::format("earnings_context_{}.csv", file_stamp(earnings, "trade_date"));
    save_csv(
        lines, path, EARNINGS_CONTEXT_CSV_HEADER, earnings_context_csv_rows(earnings), "  Earnings CSV: ");
}

void save_futures_context_csv(ReportLines& lines, Json const& futures, fs::path const& out_dir)
{
    fs::path const path = out_dir / fmt::format("futures_context_{}.csv", file_stamp(futures, "trade_date"));
    save_csv(lines, path, FUTURES_CONTEXT_CSV_HEADER, futures_context_csv_rows(futures), "  Futures CSV: ");
}

void save_vix_context_csv(ReportLines& lines, Json const& vix, fs::path const& out_dir)
{
    fs::path const path = out_dir / fmt::format("vix_context_{}.csv", file_stamp(vix, "trade_date"));
    // The single VIX row is wrapped in a one-element vector to fit save_csv.
    save_csv(lines, path, VIX_CONTEXT_CSV_HEADER, { vix_context_csv_row(vix) }, "  VIX CSV: ");
}

void save_breadth_file(ReportLines& lines, BreadthSnapshot const& snapshot, fs::path const& out_dir)
{
    // write_breadth_csv chooses the path itself, and the line is added only when it returns one.
    if (auto const written = write_breadth_csv(snapshot, out_dir))
        lines.push_back("  Market Health CSV: " + written->string());
}

void save_macro_context_csv(PremarketRunState& state)
{
    save_macro_context_csv(state.report_lines, state.macro_today, state.out_dir);
}

void save_macro_context_text(PremarketRunState& state)
{
    save_macro_context_text(state.report_lines, state.macro_today, state.out_dir);
}

void save_sector_premarket_csv(PremarketRunState& state)
{
    // Replaces any earlier path, and stores nullopt when there were no rows or the write failed.
    state.sector_csv_path
        = save_sector_premarket_csv(state.report_lines, state.sector_rows, state.trade_date, state.out_dir);
}

void save_earnings_context_csv(PremarketRunState& state)
{
    save_earnings_context_csv(state.report_lines, state.earnings_ctx, state.out_dir);
}

void save_futures_context_csv(PremarketRunState& state)
{
    save_futures_context_csv(state.report_lines, state.futures_ctx, state.out_dir);
}

void save_vix_context_csv(PremarketRunState& state)
{
    save_vix_context_csv(state.report_lines, state.vix_ctx, state.out_dir);
}

void save_breadth_file(PremarketRunState& state)
{
    save_breadth_file(state.report_lines, state.breadth_snapshot, state.out_dir);
}

}
