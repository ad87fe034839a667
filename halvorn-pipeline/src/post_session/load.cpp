/*
 * Reads the CSV files a post-session review draws on: the day's premarket prep file, the shared
 * trade log and the day's manual trades. Each table goes through read_csv_objects, which infers
 * one type per column from all its cells and builds a JSON object per row, keyed by header name.
 * Manual-trade rows are then reshaped into trade objects with an R multiple and a 2R target. The
 * premarket and manual loaders return status lines alongside the rows, while the trade-log loader
 * returns rows only.
 */
#include <halvorn/pipeline/post_session/load.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;

namespace {

// Blank or unreadable numeric cells end up as this NaN.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

enum class CellKind { Integer, Float, Boolean, Text };

// Only a missing path or a folder counts as no file: anything else at the path (a FIFO, a device)
// is there, and its read failure is worth a line.
bool is_present(fs::path const& path)
{
    // A failing status call leaves a status that does not exist, so an unreadable path counts as
    // absent.
    std::error_code error;
    auto const status = fs::status(path, error);
    return fs::exists(status) && !fs::is_directory(status);
}

std::string_view cell_at(std::vector<std::string> const& row, std::size_t column)
{
    // A row shorter than the header reads as blank in the columns it lacks.
    return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

// Blank cells, judged after trimming, are tracked apart from filled ones. Integer needs every cell
// filled and integral. Float allows blanks, so a column of 1.5 and a blank is Float, with the
// blank read as NaN. Boolean needs every cell to be exactly True or False, with no blanks. A
// column that is all blank, or mixed, is Text. Integer is tested before Float, so a column of
// whole numbers with no blanks stays integral.
CellKind column_kind(std::span<std::vector<std::string> const> rows, std::size_t column)
{
    bool any_filled = false;
    bool any_empty = false;
    bool all_integer = true;
    bool all_float = true;
    bool all_boolean = true;
    for (auto const& row : rows) {
        std::string_view const cell = trim(cell_at(row, column));
        if (cell.empty()) {
            any_empty = true;
            continue;
        }
        any_filled = true;
        all_integer = all_integer && parse_i64(cell).has_value();
        all_float = all_float && parse_f64(cell).has_value();
        all_boolean = all_boolean && (cell == "True" || cell == "False");
    }
    if (!any_filled)
        return CellKind::Text;
    if (all_integer && !any_empty)
        return CellKind::Integer;
    if (all_float)
        return CellKind::Float;
    if (all_boolean && !any_empty)
        return CellKind::Boolean;
    return CellKind::Text;
}

// The integer dereference holds only because column_kind chose Integer after every cell parsed and
// none was blank. A blank Text cell becomes the string nan, while a filled one keeps its untrimmed
// raw text.
Json typed_cell(CellKind kind, std::string_view raw)
{
    std::string_view const cell = trim(raw);
    switch (kind) {
    case CellKind::Integer:
        return Json(static_cast<std::int64_t>(*parse_i64(cell)));
    case CellKind::Float:
        return json_number<Json>(cell.empty() ? NOT_A_NUMBER : parse_f64(cell).value_or(NOT_A_NUMBER));
    case CellKind::Boolean:
        return Json(cell == "True");
    case CellKind::Text:
        break;
    }
    return cell.empty() ? Json("nan") : Json(std::string(raw));
}

// A price of a manual-trades row: 0 when the key is missing or the text is blank, NaN when it
// does not read as a number.
double price_of(Json const& row, std::string_view key)
{
    Json const* value = json_member(row, key);
    if (!value)
        return 0.0;
    if (value->is_string()) {
        std::string_view const text = trim(value->get_ref<std::string const&>());
        return text.empty() ? 0.0 : parse_f64(text).value_or(NOT_A_NUMBER);
    }
    // A boolean cell reads as 1 or 0; any other value goes through json_f64 and gives NaN when
    // that yields no number.
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    return json_f64(*value).value_or(NOT_A_NUMBER);
}

}

// Kinds are decided over all rows first, so one stray word in a numeric column turns the whole
// column into Text. Every object gets every header key, and a row shorter than the header gets
// blank cells typed by their column. When a header name repeats, the later column's value wins.
std::vector<Json> read_csv_objects(std::span<std::string const> header,
    std::span<std::vector<std::string> const> rows)
{
    std::vector<CellKind> kinds;
    kinds.reserve(header.size());
    for (std::size_t column = 0; column < header.size(); ++column)
        kinds.push_back(column_kind(rows, column));

    std::vector<Json> objects;
    objects.reserve(rows.size());
    for (auto const& row : rows) {
        Json object = Json::object();
        for (std::size_t column = 0; column < header.size(); ++column)
            object[header[column]] = typed_cell(kinds[column], cell_at(row, column));
        objects.push_back(std::move(object));
    }
    return objects;
}

// A missing member gives the fallback, a null gives the text nan, and anything else its
// value_text.
std::string value_text_or(Json const* value, std::string_view fallback)
{
    if (!value)
        return std::string(fallback);
    if (value->is_null())
        return "nan";
    return value_text(*value);
}

// NaN cannot be stored as a JSON number, so it is written as the string NaN.
Json json_float(double x)
{
    if (std::isnan(x))
        return Json("NaN");
    return json_number<Json>(x);
}

// nullopt means the existing value is truthy and stays. Otherwise the caller gets the number, or
// null when there is none.
std::optional<Json> fill_if_unset(Json const* existing, bool has_number, double x)
{
    if (existing && json_truthy(*existing))
        return std::nullopt;
    return has_number ? json_number<Json>(x) : Json(nullptr);
}

// Any direction other than long, after trimming and lowering, is handled as short. R is the
// favourable move divided by the entry-stop distance, rounded to 3 places. Long entry 10, stop
// 9.5, exit 11 gives 1 / 0.5 = 2.0 and target 11.0; short entry 10, stop 10.5, exit 9 also gives
// 2.0, with target 9.0. An equal entry and stop, or a NaN in either, leaves R at 0, and won is
// true only for R above 0.
Json parse_manual_trade_row(Json const& row, Date trade_date)
{
    double const entry = price_of(row, "entry_price");
    double const stop = price_of(row, "stop_price");
    double const exit = price_of(row, "exit_price");
    std::string const direction
        = unicode_lower(trim(value_text_or(json_member(row, "direction"), "long")));
    bool const is_long = direction == "long";

    double const risk = std::fabs(entry - stop);
    double const spread = entry - stop;
    double r_multiple = 0.0;
    if (spread != 0.0 && !std::isnan(spread))
        r_multiple = round_to((is_long ? exit - entry : entry - exit) / risk, 3);
    double const target_2r = is_long ? entry + 2 * risk : entry - 2 * risk;

    auto text_of = [&](std::string_view key) { return value_text_or(json_member(row, key), ""); };
    Json trade = Json::object();
    trade["direction"] = direction;
    trade["entry_price"] = json_float(entry);
    trade["entry_time"] = text_of("entry_time");
    trade["exit_price"] = json_float(exit);
    trade["exit_reason"] = "manual";
    trade["exit_time"] = text_of("exit_time");
    // Fields a manual row does not carry are still written, as null.
    for (auto key : { "gap_direction", "gap_pct", "or_width", "orh", "orl", "pdc", "pdh", "pdl", "pmh", "pml",
             "vwap_at_entry" })
        trade[key] = nullptr;
    trade["notes"] = text_of("notes");
    trade["result_r"] = json_float(r_multiple);
    trade["stop_price"] = json_float(stop);
    trade["target_2r"] = json_float(target_2r);
    trade["ticker"] = unicode_upper(trim(text_of("ticker")));
    // The trade date comes from the argument, not from the row.
    trade["trade_date"] = date_iso(trade_date);
    trade["won"] = r_multiple > 0.0;
    return trade;
}

// A missing file is not an error: the review goes on without premarket rows and prints a warning
// block. A read failure gives one line, and success reports the row count.
LoadedRows load_premarket_csv(fs::path const& output_dir, Date trade_date)
{
    fs::path const path = output_dir / fmt::format("premarket_prep_{}.csv", date_compact(trade_date));
    LoadedRows loaded;
    if (!is_present(path)) {
        loaded.lines = {
            "",
            fmt::format("  [!] Premarket CSV not found: {}", path.string()),
            // The app's button, not a script: the trader starts the "Premarket prep" job from the dashboard.
            "      Run Generate Premarket Data before the session to generate it.",
            "      Proceeding without premarket levels — PM Bias will be N/A.",
            "",
        };
        return loaded;
    }
    auto table = read_csv(path);
    if (!table) {
        loaded.lines.push_back(
            fmt::format("  [!] Could not parse premarket CSV: {}", describe_data_error(table.error())));
        return loaded;
    }
    loaded.rows = read_csv_objects(table->header, table->rows);
    loaded.lines.push_back(
        fmt::format("  [ok] Premarket CSV loaded: {} ({} tickers)", path.string(), loaded.rows.size()));
    return loaded;
}

// A missing or unreadable log gives no rows and no message. A row is kept when its trade_date text
// starts with the ISO date, so both a bare date and a date followed by a time match.
std::vector<Json> load_trade_log_for_date(fs::path const& output_dir, Date trade_date)
{
    fs::path const path = output_dir / "trade_log.csv";
    if (!is_present(path))
        return {};
    auto table = read_csv(path);
    if (!table)
        return {};
    std::string const day = date_iso(trade_date);
    std::vector<Json> kept;
    for (auto& row : read_csv_objects(table->header, table->rows)) {
        Json const* date = json_member(row, "trade_date");
        if (date && value_text(*date).starts_with(day))
            kept.push_back(std::move(row));
    }
    return kept;
}

// Unlike the premarket file, a missing manual-trades file gives neither rows nor lines; a read
// failure gives one line.
LoadedRows load_manual_trades(fs::path const& output_dir, Date trade_date)
{
    fs::path const path = output_dir / fmt::format("manual_trades_{}.csv", date_compact(trade_date));
    LoadedRows loaded;
    if (!is_present(path))
        return loaded;
    auto table = read_csv(path);
    if (!table) {
        loaded.lines.push_back(
            fmt::format("  [!] Could not read manual trades: {}", describe_data_error(table.error())));
        return loaded;
    }
    for (auto const& row : read_csv_objects(table->header, table->rows))
        loaded.rows.push_back(parse_manual_trade_row(row, trade_date));
    loaded.lines.push_back(
        fmt::format("  [ok] Manual trades loaded: {} ({} trades)", path.string(), loaded.rows.size()));
    return loaded;
}

}
