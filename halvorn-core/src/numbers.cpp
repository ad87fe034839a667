/*
 * Converts doubles to and from text with std::to_chars and std::from_chars, so output and parsing
 * do not depend on the locale. Several printers each produce one style (plain, debug, %g-like,
 * fixed decimals), all built on the two to_chars helpers, with large_plain_text handling
 * magnitudes from 1e16 up. The parsers take an optional sign, the words inf, infinity and nan
 * where allowed, and plain decimal text, and they map range errors to infinity or zero. trunc_i64
 * saturates instead of overflowing.
 */
#include <halvorn/core/numbers.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace halvorn {

namespace {

// std::to_chars is exact, ties to even on the stored value and ignores the locale. Fixed notation
// of a large double needs up to 309 integer digits.
std::string chars(double x, std::chars_format format, int precision)
{
    // Up to 100 decimals fit on the stack, since 309 integer digits, a sign, a point and 100
    // decimals stay under 420 bytes. More decimals get a heap buffer grown by the precision.
    if (precision <= 100) {
        char buffer[420];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, x, format, precision);
        return std::string(buffer, result.ptr);
    }
    std::vector<char> buffer(420 + static_cast<std::size_t>(precision));
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format, precision);
    return std::string(buffer.data(), result.ptr);
}

// Without a precision, to_chars writes the shortest digits that read back to the same double.
std::string shortest_chars(double x, std::chars_format format)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, format);
    return std::string(buffer, result.ptr);
}

// The shortest round-trip digits of a finite x from 1e16 up in magnitude, in plain notation. There
// every double is a whole number, and fixed notation would spell out its exact binary value
// ("99999999999999991611392" for 1e23); the shortest digits are padded with zeros instead.
std::string large_plain_text(double x)
{
    std::string const scientific = shortest_chars(x, std::chars_format::scientific);
    std::size_t const e_at = scientific.find('e');
    int const exponent = std::stoi(scientific.substr(e_at + 1));
    std::string text;
    std::size_t digits = 0;
    for (char c : std::string_view(scientific).substr(0, e_at)) {
        if (c == '.')
            continue;
        text += c;
        if (c != '-')
            ++digits;
    }
    // Example: 1e23 gives "1e+23", one digit and exponent 23, so 23 zeros follow the 1; -1.5e16
    // gives "-15" plus 15 zeros. The shortest form has at most 17 digits and the exponent is at
    // least 16, so the zero count is never negative.
    text.append(static_cast<std::size_t>(exponent + 1) - digits, '0');
    return text;
}

int clamp_decimals(int decimals)
{
    // More than 1100 decimals can never change a double's digits.
    return std::clamp(decimals, 0, 1100);
}

// Only the first argument is folded to lowercase, so the second must already be lowercase, as the
// literal words passed by parse_f64 are.
bool ascii_iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Whether a decimal text (digits, optional point, optional exponent) is below 1 in magnitude.
bool decimal_order_is_negative(std::string_view text)
{
    std::size_t e_at = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, e_at);
    long long exponent = 0;
    if (e_at != std::string_view::npos) {
        std::string_view digits = text.substr(e_at + 1);
        bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+'))
            digits.remove_prefix(1);
        // Exponent digits saturate at one billion, far past any double's range, so long exponents
        // cannot overflow.
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
    std::size_t first_nonzero = mantissa.find_first_of("123456789");
    if (first_nonzero == std::string_view::npos)
        return true;
    // Order is the power of ten of the first nonzero digit. "123e-5" has order 2, plus exponent -5
    // gives -3, below 1; "0.05" has its first nonzero digit at index 3 after one integer digit, so
    // order -2. An all-zero mantissa counts as below 1.
    long long order = first_nonzero < integer_digits
        ? static_cast<long long>(integer_digits - first_nonzero) - 1
        : -static_cast<long long>(first_nonzero - integer_digits);
    return order + exponent < 0;
}

}

double round_to(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    // Rounds through decimal text, so ties are judged on the stored value: 2.675 is stored
    // slightly below that and rounds to 2.67. A parse failure falls back to the unrounded x.
    std::string text = chars(x, std::chars_format::fixed, clamp_decimals(decimals));
    return parse_f64(text).value_or(x);
}

std::string float_text(double x)
{
    if (std::isnan(x))
        return "nan";
    // Whole numbers below 1e16 keep one decimal, so 3 prints "3.0"; everything else except NaN
    // uses the shortest digits.
    if (std::isfinite(x) && std::fabs(x) < 1e16 && x == std::trunc(x))
        return chars(x, std::chars_format::fixed, 1);
    if (std::isfinite(x) && std::fabs(x) >= 1e16)
        return large_plain_text(x);
    return shortest_chars(x, std::chars_format::fixed);
}

std::string shortest_plain_text(double x)
{
    // Unlike float_text, whole numbers get no ".0" (3 prints "3"), and NaN is spelled "NaN".
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    if (std::fabs(x) >= 1e16)
        return large_plain_text(x);
    return shortest_chars(x, std::chars_format::fixed);
}

std::string float_debug_text(double x)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    double magnitude = std::fabs(x);
    // Examples: 0.00001 gives "1e-5", 1.5e16 gives "1.5e16", 3 gives "3.0", and zero takes the
    // fixed path as "0.0".
    if (x != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        // to_chars writes "1e-05" / "1.5e+16"; the debug form has no sign or padding on the exponent.
        std::string scientific = shortest_chars(x, std::chars_format::scientific);
        std::size_t e_at = scientific.find('e');
        int exponent = std::stoi(scientific.substr(e_at + 1));
        return scientific.substr(0, e_at) + "e" + std::to_string(exponent);
    }
    std::string text = shortest_chars(x, std::chars_format::fixed);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string optional_float_debug_text(std::optional<double> x)
{
    if (!x)
        return "None";
    return "Some(" + float_debug_text(*x) + ")";
}

std::string format_g(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    if (x == 0.0)
        return std::signbit(x) ? "-0" : "0";
    // Mimics printf %g with six significant digits, reading the exponent after rounding to six
    // digits. So 999999.7 becomes "1.00000e+06", exponent 6, and prints "1e+06". 123456.7 has
    // exponent 5 and prints fixed "123457", and 0.0001234 prints "0.0001234".
    std::string scientific = chars(x, std::chars_format::scientific, 5);
    std::size_t e_at = scientific.find('e');
    int exponent = std::stoi(scientific.substr(e_at + 1));
    if (exponent >= -4 && exponent <= 5)
        return trim_fraction_zeros(chars(x, std::chars_format::fixed, 5 - exponent));
    std::string text = trim_fraction_zeros(scientific.substr(0, e_at));
    text += exponent >= 0 ? "e+" : "e-";
    int magnitude = std::abs(exponent);
    if (magnitude < 10)
        text += '0';
    text += std::to_string(magnitude);
    return text;
}

// Only text with a point is trimmed, so "100" stays; "1.500" becomes "1.5", and "0.000" becomes
// "0" once the bare point is dropped too.
std::string trim_fraction_zeros(std::string_view text)
{
    if (text.find('.') == std::string_view::npos)
        return std::string(text);
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '0')
        --end;
    while (end > 0 && text[end - 1] == '.')
        --end;
    return std::string(text.substr(0, end));
}

std::string fixed_text(double x, int decimals)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    return chars(x, std::chars_format::fixed, clamp_decimals(decimals));
}

std::string signed_fixed_text(double x, int decimals)
{
    std::string text = fixed_text(x, decimals);
    // A "+" is added to zero and infinity as well, giving "+0.00" and "+inf". NaN and anything
    // already negative, including -0.0, keep their text.
    if (std::isnan(x) || text.starts_with('-'))
        return text;
    return "+" + text;
}

std::optional<double> parse_f64(std::string_view text)
{
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty())
        return std::nullopt;
    if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (ascii_iequals(body, "nan"))
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    // Only digits, one point and an exponent reach from_chars (it would also take "nan(...)" and hex
    // forms elsewhere).
    char first = body.front();
    // Leading white space and a second sign such as "+-1" are rejected here.
    if (!((first >= '0' && first <= '9') || first == '.'))
        return std::nullopt;
    double value = 0.0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The whole text must be consumed, so trailing characters such as "1.5x" fail.
    if (result.ptr != body.data() + body.size())
        return std::nullopt;
    // Example: "1e400" becomes infinity and "1e-400" becomes zero, before the sign is applied.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as a decimal reader rounding exactly would.
        value = decimal_order_is_negative(body) ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parse_decimal(std::string_view text)
{
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.'))
        return std::nullopt; // words such as "inf" and "nan"
    auto value = parse_f64(text);
    // Overflowing text such as "1e400" is also rejected, since parse_f64 turns it into infinity.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<long long> parse_i64(std::string_view text)
{
    std::string_view body = text;
    if (body.starts_with('+'))
        body.remove_prefix(1);
    // Rejects "++1" and "+-1". A single '-' is left for from_chars, and values outside the 64-bit
    // range fail.
    if (body.empty() || body.front() == '+' || (text.starts_with('+') && body.front() == '-'))
        return std::nullopt;
    long long value = 0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size())
        return std::nullopt;
    return value;
}

std::int64_t trunc_i64(double x)
{
    if (std::isnan(x))
        return 0;
    // 2^63 is exact as a double; everything below it in magnitude converts after the cut.
    constexpr double limit = 9223372036854775808.0;
    if (x >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    // Truncates toward zero: -2.9 gives -2.
    return static_cast<std::int64_t>(x);
}

}
