/*
 * Turns a Yahoo chart answer or a Schwab price-history answer into a list of bars, dropping rows
 * that lack numbers or have impossible prices. Each body is read first over simdjson's tape and,
 * when simdjson refuses it, over the parsed JSON document, so the two paths must agree on every
 * body both accept. Both paths end in possible_bar_at or the same price check and stamp
 * conversion, so a bad stamp fails the whole read while a bad price only drops its row. Yahoo rows
 * need all four prices, while Schwab candles and close_filled_bars_from_chart fill missing open,
 * high and low from the close.
 */
#include <halvorn/data/bars/minute_bars.h>

#include <halvorn/core/json.h>
#include <halvorn/core/sort.h>
#include <halvorn/data/yahoo.h>

#include <fmt/format.h>
#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace halvorn {

namespace {

// --- over a parsed JSON document -----------------------------------------------------------------

nlohmann::json const* first_element(nlohmann::json const* array)
{
    // A null pointer, a non-array or an empty array all give null, so callers can chain lookups
    // without checking each step.
    if (!array || !array->is_array() || array->empty())
        return nullptr;
    return &(*array)[0];
}

nlohmann::json const* array_member(nlohmann::json const& object, std::string_view key)
{
    auto const* member = json_member(object, key);
    return member && member->is_array() ? member : nullptr;
}

std::optional<double> number_at(nlohmann::json const& array, std::size_t index)
{
    // An index past the end reads as a missing number, so a column shorter than the timestamps
    // drops the later rows instead of reading out of range.
    return index < array.size() ? json_f64(array[index]) : std::nullopt;
}

// The first result's timestamps and first quote object of a chart document, each null when missing.
struct ChartSeries {
    nlohmann::json const* timestamps = nullptr;
    nlohmann::json const* quote = nullptr;
};

// Needs chart.result[0] to be an object; timestamps is null unless it is an array, and quote is
// null unless indicators.quote[0] is an object.
ChartSeries chart_series(nlohmann::json const& document)
{
    auto const* chart = json_member(document, "chart");
    auto const* series = chart ? first_element(json_member(*chart, "result")) : nullptr;
    if (!series || !series->is_object())
        return {};
    auto const* indicators = json_member(*series, "indicators");
    auto const* quote = indicators ? first_element(json_member(*indicators, "quote")) : nullptr;
    return { array_member(*series, "timestamp"), quote && quote->is_object() ? quote : nullptr };
}

// --- over simdjson's tape ------------------------------------------------------------------------
// The tape keeps every member of an object; the JSON document keeps the last of a repeated key,
// so every lookup here takes the last.

using simdjson::dom::element;

std::optional<element> last_member(element value, std::string_view key)
{
    simdjson::dom::object object;
    // A non-object gives nothing; because the loop keeps overwriting `found`, the last of several
    // equal keys wins.
    if (value.get(object) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<element> found;
    for (auto field : object)
        if (field.key == key)
            found = field.value;
    return found;
}

std::optional<element> last_array_member(element value, std::string_view key)
{
    auto member = last_member(value, key);
    return member && member->is_array() ? member : std::nullopt;
}

std::optional<element> first_element(std::optional<element> value)
{
    simdjson::dom::array array;
    // An empty array gives nothing, as does an absent or non-array value.
    if (!value || value->get(array) != simdjson::SUCCESS || array.begin() == array.end())
        return std::nullopt;
    return *array.begin();
}

// Any number as a double (integers converted), as json_f64 reads the document.
std::optional<double> tape_f64(element value)
{
    double number = 0.0;
    if (value.get_double().get(number) != simdjson::SUCCESS)
        return std::nullopt;
    return number;
}

std::optional<std::int64_t> tape_i64(element value)
{
    // Only integer tape types count, so a stamp written as 1.7e9 reads as missing. An unsigned
    // value above the int64 maximum, such as 2^63, gives nothing rather than wrapping negative.
    switch (value.type()) {
    case simdjson::dom::element_type::INT64: return std::int64_t(value);
    case simdjson::dom::element_type::UINT64: {
        auto const u = std::uint64_t(value);
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    default: return std::nullopt;
    }
}

std::optional<double> tape_f64(std::optional<element> value)
{
    return value ? tape_f64(*value) : std::nullopt;
}

// Walks one array alongside the timestamps: the next element, or nothing once it is used up.
class ArrayCursor {
public:
    explicit ArrayCursor(simdjson::dom::array array) : next_(array.begin()), end_(array.end()) { }
    std::optional<double> next_number()
    {
        // Once a column is used up, every later call gives nothing. A missing price then skips the
        // row, and a missing volume becomes 0.
        if (next_ == end_)
            return std::nullopt;
        auto const value = *next_;
        ++next_;
        // A non-numeric element such as null still advances the cursor, which keeps every column
        // aligned with the timestamps by position.
        return tape_f64(value);
    }

private:
    simdjson::dom::array::iterator next_;
    simdjson::dom::array::iterator end_;
};

// One parser per thread: its buffers grow to the largest answer and are reused after that.
simdjson::dom::parser& thread_parser()
{
    // simdjson's parser owns the parsed document, so an element from parse_tape stays valid only
    // until the same thread parses again; each reader below uses it before returning.
    thread_local simdjson::dom::parser parser;
    return parser;
}

std::optional<DataError> tape_chart_error(element document)
{
    // A missing or non-object chart or error means no error. An error whose description is not a
    // string still fails, with "chart error".
    auto const chart = last_member(document, "chart");
    if (!chart || !chart->is_object())
        return std::nullopt;
    auto const error = last_member(*chart, "error");
    if (!error || !error->is_object())
        return std::nullopt;
    std::string_view description;
    if (auto const text = last_member(*error, "description"); text && text->get(description) == simdjson::SUCCESS)
        return DataError::other(std::string(description));
    return DataError::other("chart error");
}

DataResult<std::vector<Bar>> tape_yahoo_bars(element document)
{
    auto const chart = last_member(document, "chart");
    auto const series = chart ? first_element(last_member(*chart, "result")) : std::nullopt;
    // Without a result, a series object or a timestamp array the answer holds no bars, which is an
    // empty list rather than a failure.
    if (!series || !series->is_object())
        return std::vector<Bar> {};
    auto const timestamps = last_array_member(*series, "timestamp");
    if (!timestamps)
        return std::vector<Bar> {};

    auto const indicators = last_member(*series, "indicators");
    auto const quote = indicators ? first_element(last_member(*indicators, "quote")) : std::nullopt;
    simdjson::dom::object quote_object;
    // Timestamps without a quote object are a NoData failure.
    if (!quote || quote->get(quote_object) != simdjson::SUCCESS)
        return fail(DataError::no_data());
    std::optional<element> opens, highs, lows, closes, volumes;
    for (auto field : quote_object) {
        // A repeated key that is not an array clears an earlier array under that key, matching the
        // document's last-key reading.
        auto const array = field.value.is_array() ? std::optional(field.value) : std::nullopt;
        if (field.key == "open")
            opens = array;
        else if (field.key == "high")
            highs = array;
        else if (field.key == "low")
            lows = array;
        else if (field.key == "close")
            closes = array;
        else if (field.key == "volume")
            volumes = array;
    }
    if (!opens || !highs || !lows || !closes || !volumes)
        return fail(DataError::no_data());

    ArrayCursor open_at(*opens), high_at(*highs), low_at(*lows), close_at(*closes), volume_at(*volumes);
    simdjson::dom::array const stamps(*timestamps);
    std::vector<Bar> bars;
    bars.reserve(stamps.size());
    // All five cursors advance for every stamp, even one that is skipped, so row i always takes
    // element i of each column.
    for (auto const stamp : stamps) {
        auto const seconds = tape_i64(stamp);
        auto const open = open_at.next_number();
        auto const high = high_at.next_number();
        auto const low = low_at.next_number();
        auto const close = close_at.next_number();
        auto const volume = volume_at.next_number();
        if (!seconds || !open || !high || !low || !close)
            continue;
        Bar const bar { {}, *open, *high, *low, *close, volume.value_or(0.0) };
        // TRY turns a stamp no date can hold into a failure of the whole read; impossible prices
        // only drop the row.
        if (auto const kept = TRY(possible_bar_at(bar, *seconds)))
            bars.push_back(*kept);
    }
    // The output is sorted by time; chart order is not relied on.
    sort_bars_by_time(bars);
    return bars;
}

DataResult<std::vector<Bar>> tape_schwab_bars(element body)
{
    std::vector<Bar> bars;
    auto const candles = last_array_member(body, "candles");
    if (!candles)
        return bars;
    simdjson::dom::array const list(*candles);
    bars.reserve(list.size());
    for (auto const candle : list) {
        simdjson::dom::object fields;
        // A candle that is not an object is skipped.
        if (candle.get(fields) != simdjson::SUCCESS)
            continue;
        std::optional<element> datetime, open, high, low, close, volume;
        for (auto field : fields) {
            if (field.key == "datetime")
                datetime = field.value;
            else if (field.key == "open")
                open = field.value;
            else if (field.key == "high")
                high = field.value;
            else if (field.key == "low")
                low = field.value;
            else if (field.key == "close")
                close = field.value;
            else if (field.key == "volume")
                volume = field.value;
        }
        auto const close_price = tape_f64(close);
        // Close and datetime are required. For example, {"datetime":1700000000000,"close":5}
        // becomes a bar of 5, 5, 5, 5 with volume 0.
        if (!datetime || !close_price)
            continue;
        auto const stamp = tape_i64(*datetime);
        if (!stamp)
            continue;
        std::int64_t const millis = *stamp;
        Bar bar { {}, tape_f64(open).value_or(*close_price), tape_f64(high).value_or(*close_price),
            tape_f64(low).value_or(*close_price), *close_price, tape_f64(volume).value_or(0.0) };
        // Prices are checked before the stamp, so a candle with impossible prices and an
        // unreadable datetime is dropped rather than failing the read.
        if (!has_possible_prices(bar))
            continue;
        // Schwab stamps are milliseconds. One out of range fails the whole read as Other, not
        // Parse as possible_bar_at reports.
        auto const time = ny_from_unix_millis_checked(millis);
        if (!time)
            return fail(DataError::other(fmt::format("bad candle datetime {}", millis)));
        bar.time = *time;
        bars.push_back(bar);
    }
    sort_bars_by_time(bars);
    return bars;
}

// simdjson refuses a few bodies the JSON document accepts (a byte-order mark, integers beyond 64
// bits, nesting past its depth limit) and all malformed ones; those go the document's way, which
// gives its own reading or its own error text.
std::optional<element> parse_tape(std::string_view body)
{
    // The true argument lets simdjson copy the body into its own padded buffer, so the caller's
    // view needs no padding.
    auto parsed = thread_parser().parse(body.data(), body.size(), true);
    if (parsed.error() != simdjson::SUCCESS)
        return std::nullopt;
    return parsed.value_unsafe();
}

}

DataResult<std::optional<Bar>> possible_bar_at(Bar bar, std::int64_t seconds)
{
    // Impossible prices give an empty optional, not a failure, and are checked before the epoch,
    // so such a row is dropped even with a bad stamp.
    if (!has_possible_prices(bar))
        return std::optional<Bar> {};
    auto const time = ny_from_unix_seconds_checked(seconds);
    if (!time)
        return fail(DataError::parse(fmt::format("bad epoch {}", seconds)));
    bar.time = *time;
    return bar;
}

// Unlike the other readers, a missing quote or column never fails here. Only rows with a stamp and
// a close are kept, and the result stays in chart order without sorting.
DataResult<std::vector<Bar>> close_filled_bars_from_chart(nlohmann::json const& document)
{
    auto const [timestamps, quote] = chart_series(document);
    if (!timestamps)
        return std::vector<Bar> {};
    // A missing quote or column reads as missing numbers.
    auto column = [quote](std::string_view key) { return quote ? array_member(*quote, key) : nullptr; };
    auto const* opens = column("open");
    auto const* highs = column("high");
    auto const* lows = column("low");
    auto const* closes = column("close");
    auto const* volumes = column("volume");

    std::vector<Bar> bars;
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const seconds = json_i64((*timestamps)[i]);
        auto const close = json_f64_at(closes, i);
        if (!seconds || !close)
            continue;
        Bar const bar {
            .time = {},
            .open = json_f64_at(opens, i).value_or(*close),
            .high = json_f64_at(highs, i).value_or(*close),
            .low = json_f64_at(lows, i).value_or(*close),
            .close = *close,
            .volume = json_f64_at(volumes, i).value_or(0.0),
        };
        if (auto const kept = TRY(possible_bar_at(bar, *seconds)))
            bars.push_back(*kept);
    }
    return bars;
}

DataResult<std::vector<Bar>> yahoo_minute_bars_from_chart(nlohmann::json const& document)
{
    auto const [timestamps, quote] = chart_series(document);
    if (!timestamps)
        return std::vector<Bar> {};
    // A chart with timestamps but no quote object fails with NoData, as on the tape path.
    if (!quote)
        return fail(DataError::no_data());
    auto const* opens = array_member(*quote, "open");
    auto const* highs = array_member(*quote, "high");
    auto const* lows = array_member(*quote, "low");
    auto const* closes = array_member(*quote, "close");
    auto const* volumes = array_member(*quote, "volume");
    // A quote that lacks any one of the five columns fails with NoData, even though volume alone
    // would be filled with 0 per row.
    if (!opens || !highs || !lows || !closes || !volumes)
        return fail(DataError::no_data());

    std::vector<Bar> bars;
    bars.reserve(timestamps->size());
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const seconds = json_i64((*timestamps)[i]);
        auto const open = number_at(*opens, i);
        auto const high = number_at(*highs, i);
        auto const low = number_at(*lows, i);
        auto const close = number_at(*closes, i);
        if (!seconds || !open || !high || !low || !close)
            continue;
        Bar const bar { {}, *open, *high, *low, *close, number_at(*volumes, i).value_or(0.0) };
        if (auto const kept = TRY(possible_bar_at(bar, *seconds)))
            bars.push_back(*kept);
    }
    sort_bars_by_time(bars);
    return bars;
}

DataResult<std::vector<Bar>> read_yahoo_minute_bars(std::string_view body)
{
    if (auto const document = parse_tape(body)) {
        // A chart error is reported before any bar is read, so an answer carrying both an error
        // and data fails.
        if (auto error = tape_chart_error(*document))
            return fail(std::move(*error));
        return tape_yahoo_bars(*document);
    }
    // Reached only for bodies simdjson refuses; the document reader then either accepts them or
    // supplies the Parse error text.
    return read_yahoo_minute_bars_by_document(body);
}

DataResult<std::vector<Bar>> read_yahoo_minute_bars_by_document(std::string_view body)
{
    auto const document = TRY(parse_chart_json(body));
    if (auto error = chart_document_error(document))
        return fail(std::move(*error));
    return yahoo_minute_bars_from_chart(document);
}

DataResult<std::vector<Bar>> schwab_bars_from_price_history(nlohmann::json const& body)
{
    std::vector<Bar> bars;
    auto const* candles = array_member(body, "candles");
    if (!candles)
        return bars;
    bars.reserve(candles->size());
    for (auto const& candle : *candles) {
        auto const millis = get_i64(candle, "datetime");
        auto const close = get_f64(candle, "close");
        // A candle without a readable datetime or close is skipped rather than failing.
        if (!millis || !close)
            continue;
        Bar bar { {}, get_f64(candle, "open").value_or(*close), get_f64(candle, "high").value_or(*close),
            get_f64(candle, "low").value_or(*close), *close, get_f64(candle, "volume").value_or(0.0) };
        if (!has_possible_prices(bar))
            continue;
        auto const time = ny_from_unix_millis_checked(*millis);
        if (!time)
            return fail(DataError::other(fmt::format("bad candle datetime {}", *millis)));
        bar.time = *time;
        bars.push_back(bar);
    }
    sort_bars_by_time(bars);
    return bars;
}

DataResult<std::vector<Bar>> read_schwab_price_history(std::string_view body)
{
    // Schwab answers get no chart-error check on either path; a body without a candles array reads
    // as no bars.
    if (auto const document = parse_tape(body))
        return tape_schwab_bars(*document);
    return read_schwab_price_history_by_document(body);
}

DataResult<std::vector<Bar>> read_schwab_price_history_by_document(std::string_view body)
{
    auto const document = TRY(parse_chart_json(body));
    return schwab_bars_from_price_history(document);
}

}
