#pragma once

// Reading the report library's JSON rows and writing their values as text. A row is an object;
// any other value counts as a row with no fields. Field names match byte for byte, and only a JSON
// number reads as a number: null, booleans and numerals written as text do not. A field is "set"
// by the core's json_truthy rule.

#include <halvorn/core/json.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// The field as a 64-bit float when it holds a JSON number (integers to the nearest double), else
// `fallback`.
inline double row_f64(Json const& row, std::string_view key, double fallback)
{
    return get_f64(row, key).value_or(fallback);
}

// The field as a 64-bit float when it holds a JSON number, else nothing.
inline std::optional<double> row_opt_f64(Json const& row, std::string_view key)
{
    return get_f64(row, key);
}

// The field's text when it holds a JSON string (as stored, untrimmed), else `fallback`.
std::string row_str(Json const& row, std::string_view key, std::string_view fallback);
// The field's text when it holds a JSON string (untrimmed), else nothing.
std::optional<std::string> row_opt_str(Json const& row, std::string_view key);

// Report text of any value: "None", "True"/"False", integers in decimal, floats by float_text
// (never an exponent), strings unchanged, arrays and objects as compact JSON.
std::string value_text(Json const& value);
// The same, except that a float takes the short JSON form: "1e16", "1.5e-6" (compact_json_text).
std::string cell_text(Json const& value);
// cell_text of an array's first `limit` elements, `separator` between every two of them (an empty
// element keeps its separators); empty for anything but an array.
std::string joined_cell_texts(Json const& list, std::string_view separator,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

// value_text of the field trimmed of Unicode white space when the row holds the key (a null gives
// "None"); otherwise `fallback` exactly as given.
std::string row_text(Json const& row, std::string_view key, std::string_view fallback);
// value_text of the "ticker" field, untrimmed; empty when there is none.
std::string row_ticker(Json const& row);

// --- row tests -------------------------------------------------------------------------------

// The row holds the key and its value is set (json_truthy).
bool row_field_set(Json const& row, std::string_view key);

// "data_available" is set, missing, or the row is no object.
bool row_has_data(Json const& row);
// "data_available" exists and is not set.
bool row_lacks_data(Json const& row);
// Copies of the rows for which row_has_data holds, in input order: the rows that were scored.
std::vector<Json> rows_with_data(std::span<Json const> rows);
// "is_premarket" is missing or not set.
bool not_premarket_event(Json const& event);
// The row's ticker was not called "BULLISH" in the morning (premarket_by_ticker: object from the
// trimmed pre-market "Ticker" text to its CSV row) and its leadership score is at least 60.
bool is_missed_leader(Json const& premarket_by_ticker, Json const& row);

// --- list filters (input order kept, nothing sorted or de-duplicated) --------------------------

// The trimmed "Ticker" of every pre-market CSV row whose trimmed "Bias" is exactly "BULLISH".
std::vector<std::string> bullish_pm_tickers(std::span<Json const> premarket_rows);
// The "ticker" string of every row whose "bias" string equals `bias` exactly (non-strings read as
// the empty text).
std::vector<std::string> tickers_with_bias(std::span<Json const> rows, std::string_view bias);

// Filter steps: each moves `rest` past what it looked at and yields the next passing element, or
// nothing (nullptr) once `rest` is empty. Collecting the yields gives the passing elements in
// input order.

struct TickerLead {
    std::string ticker;
    double leadership_score = 0;
    friend bool operator==(TickerLead const&, TickerLead const&) = default;
};

// The next ticker that has a row in `score_rows` (an object keyed by ticker), with that row's
// "leadership_score" (0 when unreadable).
std::optional<TickerLead> next_pm_ticker_lead(std::span<std::string const>& rest, Json const& score_rows);
// The next row, passing over those whose "tradeability_available" exists and is not set.
Json const* next_tradeable_row(std::span<Json const>& rest);
// The next row whose "bias" is the string "BULLISH" or "NEUTRAL" and whose "pm_price" is a JSON
// number other than zero.
Json const* next_priced_non_bearish(std::span<Json const>& rest);

// A ticker's alignment level: the "alignment" integer of its entry in the alignment object, when
// it is a JSON integer within the signed 64-bit range.
std::optional<std::int64_t> alignment_level(Json const& alignments, std::string_view ticker);
// The next ticker whose alignment level equals `level`; an unreadable level counts as 0.
std::optional<std::string> next_ticker_at_alignment(std::span<std::string const>& rest, Json const& alignments,
    std::int64_t level);
// The next ticker whose alignment level is 2 or more.
std::optional<std::string> next_aligned_ticker(std::span<std::string const>& rest, Json const& alignments);

}
