/*
 * Parses and writes JSON for both the sorted and the insertion-ordered nlohmann types, and reads
 * loose numbers out of JSON values. Parsing first runs a cheap nesting-depth scan over the raw
 * text, then parses without exceptions, so bad or over-deep input becomes nullopt. Writing goes
 * through a writer of its own (write_value, write_text, write_float) rather than nlohmann's dump,
 * so floats can take either nlohmann's wire layout or a shorter layout for report cells. Compact
 * output passes indent -1 and pretty output passes 2, and write_value hands that value down to
 * new_line at every level.
 */
#include <halvorn/core/json.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace halvorn {

namespace {

template<class J>
std::optional<double> lenient(const J& v)
{
    // Booleans count as 1 or 0 and strings are trimmed and parsed, so " 2.5 " gives 2.5; unlike
    // json_decimal_number, a non-finite result is passed through.
    if (v.is_boolean())
        return v.template get<bool>() ? 1.0 : 0.0;
    if (v.is_string())
        return parse_f64(trim(v.template get_ref<const std::string&>()));
    return json_f64(v);
}

template<class J>
std::optional<J> parse(std::string_view text)
{
    // The depth scan runs first so that deeply nested text is refused before the recursive parser
    // sees it.
    if (!json_depth_within_bound(text))
        return std::nullopt;
    // No callback and exceptions off: a syntax error yields a discarded value instead of throwing.
    J value = J::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void write_text(std::string& out, std::string_view raw)
{
    // Escaping works on the text as valid_utf8 returns it; bytes of 0x80 and up are copied through
    // unescaped.
    const std::string text = valid_utf8(raw);
    constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out.push_back(hex[static_cast<unsigned char>(c) >> 4]);
                out.push_back(hex[static_cast<unsigned char>(c) & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// How a float is laid out: the wire form of nlohmann's writer ("1e+16", "1e-05") or the short
// form of report cells ("1e16", "1.5e-6", positional from 1e-5 up to below 1e16).
enum class FloatForm { Wire, Short };

// The shortest round-trip digits (std::to_chars), laid out like nlohmann's writer: positional
// when the point falls within 4 places after or 15 before the first digit, else d.ddde+XX. The
// short form moves both bounds out by one place and writes the exponent bare.
void write_float(std::string& out, double x, FloatForm form)
{
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buffer[64];
    // Scientific form gives one digit before the point and a signed exponent, e.g. 1234.5 →
    // "1.2345e+03", from which the digit string and decimal-point position are rebuilt.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.starts_with('-')) {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const std::size_t e_at = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_at))
        if (c != '.')
            digits.push_back(c);
    const std::string_view exponent_text = text.substr(e_at + 1);
    int exponent = 0;
    // std::from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(exponent_text.data() + (exponent_text.starts_with('+') ? 1 : 0),
        exponent_text.data() + exponent_text.size(), exponent);
    // k is the count of significant digits and n is how many of them sit before the decimal point:
    // for 1234.5, k = 5 and n = 4.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;
    const int max_n = form == FloatForm::Wire ? 15 : 16;
    const int min_n = form == FloatForm::Wire ? -4 : -5;
    // Whole numbers get zero padding and ".0": 100 gives digits "1", n = 3, so "100.0"; zero gives
    // "0.0".
    if (k <= n && n <= max_n) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= max_n) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (min_n < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Otherwise d.ddd then the exponent: the wire form keeps the to_chars text ("1e+16",
        // "1e-05"), the short form prints the bare integer ("1e16", "1e-5").
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        if (form == FloatForm::Wire)
            out += exponent_text;
        else
            out += std::to_string(exponent);
    }
}

template<class Int>
void write_integer(std::string& out, Int value)
{
    // 32 bytes hold any 64-bit integer, which needs at most 20 digits and a sign.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void new_line(std::string& out, int indent, int depth)
{
    // Compact mode writes neither the newline nor any indentation.
    if (indent < 0)
        return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
}

// indent < 0: compact; otherwise one element or member a line, `indent` blanks a level.
template<class J>
void write_value(std::string& out, const J& v, int indent, int depth, FloatForm form)
{
    switch (v.type()) {
    case nlohmann::json::value_t::null:
        out += "null";
        return;
    case nlohmann::json::value_t::boolean:
        out += v.template get<bool>() ? "true" : "false";
        return;
    case nlohmann::json::value_t::number_integer:
        write_integer(out, v.template get<std::int64_t>());
        return;
    case nlohmann::json::value_t::number_unsigned:
        write_integer(out, v.template get<std::uint64_t>());
        return;
    case nlohmann::json::value_t::number_float:
        write_float(out, v.template get<double>(), form);
        return;
    case nlohmann::json::value_t::string:
        write_text(out, v.template get_ref<const std::string&>());
        return;
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        // Members go one level deeper; the closing bracket returns to this level's indent, and an
        // empty array stays "[]" on one line.
        for (const J& item : v) {
            if (!first)
                out.push_back(',');
            first = false;
            new_line(out, indent, depth + 1);
            write_value(out, item, indent, depth + 1, form);
        }
        if (!v.empty())
            new_line(out, indent, depth);
        out.push_back(']');
        return;
    }
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        // Keys come in J's own iteration order: sorted for the plain type, insertion order for the
        // ordered one.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out.push_back(',');
            first = false;
            new_line(out, indent, depth + 1);
            write_text(out, it.key());
            out.push_back(':');
            if (indent >= 0)
                out.push_back(' ');
            write_value(out, it.value(), indent, depth + 1, form);
        }
        if (!v.empty())
            new_line(out, indent, depth);
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::binary:
        // Binary values fall back to nlohmann's own compact dump, with invalid UTF-8 replaced
        // rather than thrown on.
        out += v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
        return;
    case nlohmann::json::value_t::discarded:
        out += "null";
        return;
    }
}

template<class J>
std::string dump(const J& v, int indent, FloatForm form = FloatForm::Wire)
{
    std::string out;
    write_value(out, v, indent, 0, form);
    return out;
}

}

std::optional<double> json_decimal_number(const Json& v)
{
    std::optional<double> x;
    if (v.is_boolean())
        x = v.get<bool>() ? 1.0 : 0.0;
    else if (v.is_string())
        x = parse_decimal(trim(v.get_ref<const std::string&>()));
    else
        x = json_f64(v);
    // Booleans and trimmed strings are accepted as in lenient, but strings go through
    // parse_decimal and infinities or NaN yield nullopt.
    if (x && !std::isfinite(*x))
        return std::nullopt;
    return x;
}

const Json& member_or_null(const Json& obj, std::string_view key)
{
    // A static null lets a missing member be returned by reference without a dangling temporary.
    static const Json null_value = nullptr;
    const Json* value = json_member(obj, key);
    return value ? *value : null_value;
}

Json member_or(const Json& obj, std::string_view key, Json fallback)
{
    const Json* value = json_member(obj, key);
    return value ? *value : std::move(fallback);
}

bool json_flag(const Json& obj, std::string_view key)
{
    // Whenever get_bool gives no value, the flag reads as false.
    return get_bool(obj, key).value_or(false);
}

std::optional<double> json_number_lenient(const Json& v)
{
    return lenient(v);
}

std::optional<double> json_number_lenient(const OrderedJson& v)
{
    return lenient(v);
}

bool json_depth_within_bound(std::string_view text)
{
    // Only counts brackets outside strings; syntax is left to the parser, which runs after this
    // check.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (in_string) {
            // Skipping the byte after a backslash keeps an escaped quote from ending the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > JSON_MAX_DEPTH)
                return false;
            break;
        case ']':
        case '}':
            // A stray closer is not allowed to wrap the unsigned depth around; it is ignored.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<Json> parse_json(std::string_view text)
{
    return parse<Json>(text);
}

std::optional<OrderedJson> parse_ordered_json(std::string_view text)
{
    return parse<OrderedJson>(text);
}

std::string dump_json(const Json& v)
{
    return dump(v, -1);
}

std::string dump_json(const OrderedJson& v)
{
    return dump(v, -1);
}

std::string dump_json_string(std::string_view text)
{
    // Gives the text as one quoted, escaped JSON string, e.g. a"b becomes "a\"b".
    return dump_json(Json(std::string(text)));
}

std::string dump_json_pretty(const Json& v)
{
    return dump(v, 2);
}

std::string dump_json_pretty(const OrderedJson& v)
{
    return dump(v, 2);
}

std::string compact_json_text(const Json& v)
{
    // Compact layout with the short float form, so 1e16 prints as "1e16" rather than "1e+16".
    return dump(v, -1, FloatForm::Short);
}

std::string short_float_text(double x)
{
    // Non-finite values go to float_text because write_float would write "null" for them.
    if (!std::isfinite(x))
        return float_text(x);
    std::string out;
    write_float(out, x, FloatForm::Short);
    return out;
}

}
