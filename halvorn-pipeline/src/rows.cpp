/*
 * Reads fields from JSON rows and turns values into text. Null prints as "None" and booleans as
 * "True"/"False", while strings print bare. The `next_*` scanners take a span by reference and
 * advance it past every element they examine, including the one they return. Calling a scanner
 * again therefore continues where the last call stopped, and an exhausted span gives nullopt or
 * null.
 */
#include <halvorn/pipeline/rows.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

#include <charconv>

namespace halvorn {

namespace {

// Thirty-two characters are more than enough for any 64-bit integer, which has at most twenty
// digits plus a sign.
template<class Int>
std::string integer_text(Int value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The two renderers differ only in how a float (alone or inside an array or object) is written.
template<class FloatText, class CompactText>
std::string render(Json const& value, FloatText float_form, CompactText compact)
{
    // Strings are returned without quotes. Only arrays and objects reach the compact JSON form.
    switch (value.type()) {
    case Json::value_t::null:
        return "None";
    case Json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_unsigned:
        return integer_text(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
        return integer_text(value.get<std::int64_t>());
    case Json::value_t::number_float:
        return float_form(value.get<double>());
    case Json::value_t::string:
        return value.get_ref<std::string const&>();
    default:
        return compact(value);
    }
}

// The returned view points into the row, so it is valid only while the row lives. A missing or
// non-string field gives an empty view.
std::string_view string_field(Json const& row, std::string_view key)
{
    Json const* field = json_member(row, key);
    return field && field->is_string() ? std::string_view(field->get_ref<std::string const&>()) : std::string_view();
}

}

// Falls back when the field is missing and also when it is not a string. A numeric field therefore
// gives the fallback, not its digits.
std::string row_str(Json const& row, std::string_view key, std::string_view fallback)
{
    return row_opt_str(row, key).value_or(std::string(fallback));
}

std::optional<std::string> row_opt_str(Json const& row, std::string_view key)
{
    Json const* field = json_member(row, key);
    if (!field || !field->is_string())
        return std::nullopt;
    return field->get<std::string>();
}

// `value_text` and `cell_text` differ only in the float form: `float_text` versus
// `short_float_text`.
std::string value_text(Json const& value)
{
    return render(value, [](double x) { return float_text(x); }, [](Json const& v) { return compact_json_text(v); });
}

std::string cell_text(Json const& value)
{
    return render(value, [](double x) { return short_float_text(x); },
        [](Json const& v) { return compact_json_text(v); });
}

// `limit` counts elements, so a limit of zero gives empty text, and a non-array gives empty text
// too. For example, `[1,2,3]` with ", " and a limit of 2 gives "1, 2".
std::string joined_cell_texts(Json const& list, std::string_view separator, std::size_t limit)
{
    std::string text;
    if (!list.is_array())
        return text;
    std::size_t taken = 0;
    for (Json const& element : list) {
        if (taken == limit)
            break;
        if (taken++ > 0)
            text += separator;
        text += cell_text(element);
    }
    return text;
}

// The fallback applies only when the key is absent and is returned untrimmed. A present null
// renders as "None", and a present value is trimmed after rendering.
std::string row_text(Json const& row, std::string_view key, std::string_view fallback)
{
    Json const* field = json_member(row, key);
    if (!field)
        return std::string(fallback);
    return std::string(trim(value_text(*field)));
}

// Unlike `row_text`, the result is not trimmed, and a missing ticker gives an empty string.
std::string row_ticker(Json const& row)
{
    Json const* field = json_member(row, "ticker");
    return field ? value_text(*field) : std::string();
}

bool row_field_set(Json const& row, std::string_view key)
{
    Json const* field = json_member(row, key);
    return field && json_truthy(*field);
}

bool row_has_data(Json const& row)
{
    return !row_lacks_data(row);
}

// Only a present, falsy `data_available` means a row lacks data. A row without the field counts as
// having data.
bool row_lacks_data(Json const& row)
{
    Json const* field = json_member(row, "data_available");
    return field && !json_truthy(*field);
}

std::vector<Json> rows_with_data(std::span<Json const> rows)
{
    std::vector<Json> out;
    for (Json const& row : rows)
        if (row_has_data(row))
            out.push_back(row);
    return out;
}

bool not_premarket_event(Json const& event)
{
    return !row_field_set(event, "is_premarket");
}

// A ticker with no premarket row, or no bias, counts as "N/A" and so is not bullish. Any
// non-bullish ticker with a leadership score of at least 60 is a missed leader, and a missing
// score counts as 0.
bool is_missed_leader(Json const& premarket_by_ticker, Json const& row)
{
    Json const* premarket = json_member(premarket_by_ticker, row_ticker(row));
    std::string const bias = premarket ? row_text(*premarket, "Bias", "N/A") : std::string("N/A");
    if (bias == "BULLISH")
        return false;
    return row_f64(row, "leadership_score", 0) >= 60;
}

// Bias is compared after trimming, and a row without a ticker adds an empty name.
std::vector<std::string> bullish_pm_tickers(std::span<Json const> premarket_rows)
{
    std::vector<std::string> tickers;
    for (Json const& row : premarket_rows)
        if (row_text(row, "Bias", "") == "BULLISH")
            tickers.push_back(row_text(row, "Ticker", ""));
    return tickers;
}

// Both fields are compared or read only as strings and are not trimmed. A row whose ticker is not
// a string adds an empty name.
std::vector<std::string> tickers_with_bias(std::span<Json const> rows, std::string_view bias)
{
    std::vector<std::string> tickers;
    for (Json const& row : rows)
        if (string_field(row, "bias") == bias)
            tickers.emplace_back(string_field(row, "ticker"));
    return tickers;
}

// Tickers without a score row are skipped and consumed; a missing leadership score counts as 0.
std::optional<TickerLead> next_pm_ticker_lead(std::span<std::string const>& rest, Json const& score_rows)
{
    while (!rest.empty()) {
        std::string const& ticker = rest.front();
        rest = rest.subspan(1);
        if (Json const* row = json_member(score_rows, ticker))
            return TickerLead { ticker, row_f64(*row, "leadership_score", 0) };
    }
    return std::nullopt;
}

Json const* next_tradeable_row(std::span<Json const>& rest)
{
    while (!rest.empty()) {
        Json const& row = rest.front();
        rest = rest.subspan(1);
        // A row without `tradeability_available` counts as tradeable. Only a present, falsy field
        // skips the row.
        Json const* field = json_member(row, "tradeability_available");
        if (!field || json_truthy(*field))
            return &row;
    }
    return nullptr;
}

Json const* next_priced_non_bearish(std::span<Json const>& rest)
{
    while (!rest.empty()) {
        Json const& row = rest.front();
        rest = rest.subspan(1);
        std::string_view const bias = string_field(row, "bias");
        Json const* price = json_member(row, "pm_price");
        // Bias must be exactly "BULLISH" or "NEUTRAL", so bearish, unknown or missing bias is
        // skipped. The price must be a JSON number.
        bool const known_bias = bias == "BULLISH" || bias == "NEUTRAL";
        // NaN is "other than zero" too.
        if (known_bias && price && price->is_number() && !(json_f64(*price).value_or(0) == 0))
            return &row;
    }
    return nullptr;
}

// Gives nullopt when the ticker has no entry, when the entry has no `alignment`, or when that
// value is not an integer.
std::optional<std::int64_t> alignment_level(Json const& alignments, std::string_view ticker)
{
    Json const* entry = json_member(alignments, ticker);
    if (!entry)
        return std::nullopt;
    Json const* level = json_member(*entry, "alignment");
    return level ? json_i64(*level) : std::nullopt;
}

std::optional<std::string> next_ticker_at_alignment(std::span<std::string const>& rest, Json const& alignments,
    std::int64_t level)
{
    while (!rest.empty()) {
        std::string const& ticker = rest.front();
        rest = rest.subspan(1);
        // A ticker with no alignment counts as level 0, so asking for level 0 also matches tickers
        // with no entry.
        if (alignment_level(alignments, ticker).value_or(0) == level)
            return ticker;
    }
    return std::nullopt;
}

std::optional<std::string> next_aligned_ticker(std::span<std::string const>& rest, Json const& alignments)
{
    while (!rest.empty()) {
        std::string const& ticker = rest.front();
        rest = rest.subspan(1);
        auto const level = alignment_level(alignments, ticker);
        // A ticker with no alignment never matches here; only level 2 or higher passes.
        if (level && *level >= 2)
            return ticker;
    }
    return std::nullopt;
}

}
