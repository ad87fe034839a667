/*
 * Serves dated CSV outputs to the dashboard and appends manually entered trades to a CSV file for
 * each entry day. read_dashboard_csv accepts only known prefixes, picks the newest dated file for
 * the prefix in the output directory and marks it ok, stale or missing against the clock's local
 * date; to_json turns that result into an ordered object. record_manual_trade checks the request
 * one field at a time and fails on the first bad field. It then builds a single row and appends it
 * under the MANUAL_TRADE_COLUMNS header, returning the file's path. Both "today" and "past" come
 * from the Clock passed in.
 */
#include <halvorn/app/store/files.h>
#include <halvorn/core/intake_rules.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/csvio.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace halvorn {

// OrderedJson keeps insertion order, so the keys always come out as status, date, header, rows; a
// missing date is written as null rather than left out.
void to_json(OrderedJson& json, DashboardCsv const& csv)
{
    json = OrderedJson::object();
    json["status"] = csv.status;
    json["date"] = csv.date ? OrderedJson(*csv.date) : OrderedJson(nullptr);
    json["header"] = csv.header;
    json["rows"] = csv.rows;
}

ErrorOr<DashboardCsv> read_dashboard_csv(std::string_view prefix, Clock const& clock)
{
    // Any prefix outside DASHBOARD_CSV_PREFIXES fails here, before the output directory is looked
    // at.
    if (std::find(DASHBOARD_CSV_PREFIXES.begin(), DASHBOARD_CSV_PREFIXES.end(), prefix) == DASHBOARD_CSV_PREFIXES.end())
        return fail(fmt::format("unknown dashboard csv prefix: {}", prefix));

    auto const newest = latest_dated_csv(output_dir(), prefix);
    // Having no dated file is not an error: the caller gets status "missing", no date and an empty
    // header and rows.
    if (!newest)
        return DashboardCsv { "missing", std::nullopt, {}, {} };

    auto table = read_csv(newest->path);
    // A file that exists but cannot be read fails with the data error's text instead of being
    // reported as missing.
    if (!table)
        return fail(describe_data_error(table.error()));

    // The status comes from plain string equality between the file's date and today's compact
    // date, so both must use the same compact form; any other date, older or not, gives "stale".
    std::string const today = date_compact(clock.now().local_date());
    return DashboardCsv {
        newest->date == today ? "ok" : "stale",
        newest->date,
        std::move(table->header),
        std::move(table->rows),
    };
}

namespace {

// Present, finite and a plausible per-share price, rounded to 4 decimals.
std::optional<double> share_price(std::optional<double> value)
{
    // Accepts only finite values strictly between 0 and 50000, so 0, -1, NaN and 50000 are all
    // refused; 123.456789 is kept as 123.4568.
    if (!value || !std::isfinite(*value) || *value <= 0.0 || *value >= 50000.0)
        return std::nullopt;
    return round_to(*value, 4);
}

std::string one_line_notes(std::string notes)
{
    // Newlines become spaces so the notes fit in one CSV cell, and the result is then trimmed;
    // "buy\nmore\n" becomes "buy more".
    std::replace(notes.begin(), notes.end(), '\n', ' ');
    return std::string(trim(notes));
}

}

ErrorOr<std::string> record_manual_trade(IntakeApproveReq const& request, Clock const& clock)
{
    // Read once so that every date check in this request uses the same day.
    Date const reference_day = clock.now().local_date();

    auto const ticker = normalize_ticker(request.ticker);
    if (!ticker)
        return fail(std::string("ticker is required (1-6 letters)"));

    if (request.direction != "long" && request.direction != "short")
        return fail(std::string("direction must be long or short"));

    std::optional<std::string> entry_date;
    if (!request.entry_date.empty())
        entry_date = normalize_past_date(request.entry_date, reference_day);
    // An empty entry date leaves entry_date unset and so fails with the same message as an invalid
    // one.
    if (!entry_date)
        return fail(std::string("entry date must be a real past date (YYYY-MM-DD)"));

    auto const entry_time = normalize_entry_time(request.entry_time);
    if (!entry_time)
        return fail(std::string("entry time must be 24h HH:MM"));

    auto const entry_price = share_price(request.entry_price);
    if (!entry_price)
        return fail(std::string("entry price must be a positive per-share price"));

    auto const stop_price = share_price(request.stop_price);
    if (!stop_price)
        return fail(std::string("stop price must be a positive per-share price"));

    std::optional<std::string> exit_time;
    // An exit time counts only when it is present and not blank, so whitespace alone means no exit
    // time.
    if (request.exit_time && !trim(*request.exit_time).empty())
        exit_time = normalize_entry_time(*request.exit_time);
    auto const exit_price = share_price(request.exit_price);
    // A closed trade needs both exit fields and an open one needs neither; only their presence is
    // compared here.
    if (exit_time.has_value() != exit_price.has_value())
        return fail(std::string("exit time and exit price must be provided together (or both left empty for an open position)"));

    // The cells must stay in the order of MANUAL_TRADE_COLUMNS, which is passed as the header. The
    // exit timestamp reuses the entry date, and the exit price cell takes the optional itself, so
    // an open position gets an empty cell.
    CsvRow const row {
        CsvCell::of_text(*ticker),
        CsvCell::of_text(request.direction),
        CsvCell::of_text(fmt::format("{} {}", *entry_date, *entry_time)),
        CsvCell::of_float(*entry_price),
        CsvCell::of_float(*stop_price),
        CsvCell::of_text(exit_time ? fmt::format("{} {}", *entry_date, *exit_time) : std::string()),
        CsvCell::of_float(exit_price),
        CsvCell::of_text(one_line_notes(request.notes)),
        CsvCell::of_text(request.source),
    };

    // The file name is the entry date with its dashes removed, so YYYY-MM-DD becomes
    // manual_trades_YYYYMMDD.csv and all trades entered for the same day go to one file.
    std::string file_date = *entry_date;
    std::erase(file_date, '-');
    auto const path = output_dir() / fmt::format("manual_trades_{}.csv", file_date);
    std::vector<std::string> const header(MANUAL_TRADE_COLUMNS.begin(), MANUAL_TRADE_COLUMNS.end());
    auto appended = append_csv(path, header, { row });
    if (!appended)
        return fail(describe_data_error(appended.error()));
    // On success the caller gets the written file's path as UTF-8 text.
    return valid_utf8(path.string());
}

}
