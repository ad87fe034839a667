#pragma once

// JSON over nlohmann-json. An object built key by key is a `Json` (keys sorted when written); a
// typed record is written as an `OrderedJson` (keys in declaration order). The getters never throw
// and tell an integer from a float: nlohmann reads 7 as an unsigned integer and 7.0 as a float.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// --- reading one value -----------------------------------------------------------------------

template<class J>
bool json_is_integer(const J& v)
{
    return v.is_number_integer();
}

template<class J>
bool json_is_float(const J& v)
{
    return v.is_number_float();
}

// Any JSON number as a 64-bit float; anything else gives nothing.
template<class J>
std::optional<double> json_f64(const J& v)
{
    if (v.is_number_float())
        return v.template get<double>();
    if (v.is_number_unsigned())
        return static_cast<double>(v.template get<std::uint64_t>());
    if (v.is_number_integer())
        return static_cast<double>(v.template get<std::int64_t>());
    return std::nullopt;
}

// The number at a position of an array (json_f64); nothing without an array or past its end.
template<class J>
std::optional<double> json_f64_at(const J* array, std::size_t index)
{
    return array && array->is_array() && index < array->size() ? json_f64((*array)[index]) : std::nullopt;
}

// An integer number that fits a signed 64-bit integer; floats (even 7.0) give nothing.
template<class J>
std::optional<std::int64_t> json_i64(const J& v)
{
    if (v.is_number_unsigned()) {
        auto u = v.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer())
        return v.template get<std::int64_t>();
    return std::nullopt;
}

template<class J>
std::optional<bool> json_bool(const J& v)
{
    if (v.is_boolean())
        return v.template get<bool>();
    return std::nullopt;
}

template<class J>
std::optional<std::string> json_str(const J& v)
{
    if (v.is_string())
        return v.template get<std::string>();
    return std::nullopt;
}

// The lenient number reading of JSON rows: a number as it is, true as 1 and false as 0, a text
// trimmed of Unicode white space and parsed as a float ("1e3", "inf" and "nan" parse); null,
// lists, objects and texts that do not parse give nothing.
std::optional<double> json_number_lenient(const Json& v);
std::optional<double> json_number_lenient(const OrderedJson& v);

// The strict number reading of levels read back from CSV rows: a number as it is, true as 1 and
// false as 0, a text trimmed of Unicode white space and read by parse_decimal (no "inf", "nan" or
// hex); null, lists, objects, unreadable texts and non-finite results give nothing.
std::optional<double> json_decimal_number(const Json& v);

// Whether a value counts as set: true, a number other than 0 (NaN included), or a non-empty
// text, list or object; false, 0, null and empty ones do not.
template<class J>
bool json_truthy(const J& v)
{
    if (v.is_boolean())
        return v.template get<bool>();
    if (v.is_number_unsigned())
        return v.template get<std::uint64_t>() != 0;
    if (v.is_number_integer())
        return v.template get<std::int64_t>() != 0;
    if (v.is_number_float())
        return v.template get<double>() != 0.0;
    if (v.is_string())
        return !v.template get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object())
        return !v.empty();
    return false;
}

// --- reading a member ------------------------------------------------------------------------

// The member, or nullptr when `obj` is not an object or lacks the key.
template<class J>
const J* json_member(const J& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

template<class J>
bool json_has(const J& obj, std::string_view key)
{
    return json_member(obj, key) != nullptr;
}

template<class J>
std::optional<double> get_f64(const J& obj, std::string_view key)
{
    const J* v = json_member(obj, key);
    return v ? json_f64(*v) : std::nullopt;
}

template<class J>
std::optional<std::int64_t> get_i64(const J& obj, std::string_view key)
{
    const J* v = json_member(obj, key);
    return v ? json_i64(*v) : std::nullopt;
}

template<class J>
std::optional<bool> get_bool(const J& obj, std::string_view key)
{
    const J* v = json_member(obj, key);
    return v ? json_bool(*v) : std::nullopt;
}

template<class J>
std::optional<std::string> get_str(const J& obj, std::string_view key)
{
    const J* v = json_member(obj, key);
    return v ? json_str(*v) : std::nullopt;
}

template<class J>
std::optional<double> get_number_lenient(const J& obj, std::string_view key)
{
    const J* v = json_member(obj, key);
    return v ? json_number_lenient(*v) : std::nullopt;
}

// The field by json_decimal_number; nothing when `obj` is no object or lacks the key.
inline std::optional<double> get_decimal_number(const Json& obj, std::string_view key)
{
    const Json* v = json_member(obj, key);
    return v ? json_decimal_number(*v) : std::nullopt;
}

// The member, or JSON null when `obj` is no object or lacks the key: a reference that is always
// safe to read further.
const Json& member_or_null(const Json& obj, std::string_view key);

// A copy of the member under `key`, or `fallback` when the object has none.
Json member_or(const Json& obj, std::string_view key, Json fallback);

// The member is exactly JSON true; a truthy number or text is no flag.
bool json_flag(const Json& obj, std::string_view key);

// --- writing ---------------------------------------------------------------------------------

// A float, or null when it is not finite.
template<class J = OrderedJson>
J json_number(double x)
{
    if (!std::isfinite(x))
        return J(nullptr);
    return J(x);
}

// An optional float: null when absent or not finite.
template<class J = OrderedJson>
J json_number(const std::optional<double>& x)
{
    return x ? json_number<J>(*x) : J(nullptr);
}

template<class J = OrderedJson>
J json_integer(const std::optional<std::int64_t>& x)
{
    return x ? J(*x) : J(nullptr);
}

template<class J = OrderedJson>
J json_text(const std::optional<std::string>& s)
{
    return s ? J(*s) : J(nullptr);
}

// --- text ------------------------------------------------------------------------------------

// How deep arrays and objects may nest in a parsed text. Copies, comparisons and the writers walk
// a value recursively, so a deeper one could run the stack out; no file or answer needs more.
inline constexpr std::size_t JSON_MAX_DEPTH = 512;

// Whether no array or object in `text` lies deeper than JSON_MAX_DEPTH (the outermost is depth
// 1). Brackets inside strings do not count; the text need not be valid JSON.
bool json_depth_within_bound(std::string_view text);

// Parses a whole text as one JSON value; nothing when it does not parse or nests deeper than
// JSON_MAX_DEPTH.
std::optional<Json> parse_json(std::string_view text);
std::optional<OrderedJson> parse_ordered_json(std::string_view text);

// Compact text without white space; never throws. Texts: quotation mark and backslash escaped,
// \b \t \n \f \r, any other character below U+0020 as \u00xx (lower-case hex), everything else raw
// UTF-8 (an invalid sequence becomes U+FFFD). Floats: the shortest digits that read back, always with
// a decimal point or an exponent ("2.0", "1e+16"); a non-finite float becomes null.
std::string dump_json(const Json& v);
std::string dump_json(const OrderedJson& v);
// One text as a JSON string, written so.
std::string dump_json_string(std::string_view text);

// The same texts and numbers, two-space indented: each element and member on a line of its own,
// ": " after a key, [] and {} when empty, no line break after the last bracket.
std::string dump_json_pretty(const Json& v);
std::string dump_json_pretty(const OrderedJson& v);

// The same compact text with floats in the short form of report cells: the shortest digits that
// read back, positional from 1e-5 up to below 1e16 ("0.00001", "2.0", "1000000000000000.0"),
// otherwise an exponent with no plus sign and no leading zero ("1e16", "2.5e16", "1.5e-6").
// dump_json stays the wire writer ("1e+16").
std::string compact_json_text(const Json& v);

// One float in that short form; NaN and the infinities as float_text writes them.
std::string short_float_text(double x);

}
