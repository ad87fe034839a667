#pragma once

// The one home of number rounding, number-to-text and text-to-number rules. Every stored or shown
// number goes through round_to; texts never depend on the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// x written with exactly `decimals` digits after the point (exact stored value, ties to even) and
// read back. NaN and the infinities come back unchanged; -0.0 stays negative.
double round_to(double x, int decimals);

// Report-cell text: "nan"; a whole number below 1e16 in magnitude with one decimal ("5.0", "-0.0");
// anything else in its shortest round-trip digits, plain positional ("0.00000025",
// "10000000000000000", "inf", "-inf"); from 1e16 up the shortest digits are padded with zeros
// ("44200910511349390" for 4.420091051134939e16, "100000000000000000000000" for 1e23).
std::string float_text(double x);

// The shortest digits that read back to x, always positional and with no trailing zeros: "185.5",
// "0.42", "186", "0.00001". NaN gives "NaN", the infinities "inf" and "-inf".
std::string shortest_plain_text(double x);

// The shortest round-trip digits with at least one after the point ("185.5", "1.0"), in exponent
// form when x is not zero and its magnitude is below 1e-4 or at least 1e16 ("1e-5", "1.5e16").
// NaN gives "NaN", the infinities "inf" and "-inf".
std::string float_debug_text(double x);
// "Some(" + float_debug_text + ")", or "None" when there is no value.
std::string optional_float_debug_text(std::optional<double> x);

// Six significant digits, like printf's %g: "0.0001", "123457", "1e-05", "1e+06", "nan", "inf", "-0".
std::string format_g(double x);

// Drops trailing "0"s and then trailing "."s of a text that has a "."; anything else unchanged.
std::string trim_fraction_zeros(std::string_view text);

// Exactly `decimals` digits after the point, fixed notation, exact value with ties to even ("{:.N}").
// NaN gives "NaN", the infinities "inf" and "-inf".
std::string fixed_text(double x, int decimals);

// fixed_text with the sign always written ("{:+.N}"): "+1.50", "-0.25", "+0.00", "+inf". NaN gives "NaN".
std::string signed_fixed_text(double x, int decimals);

// x cut toward zero to a signed 64-bit integer that saturates: NaN gives 0, a value beyond the
// range the nearest end. Scores go through this, never through a plain cast (undefined out of range).
std::int64_t trunc_i64(double x);

// n limited to lo..hi (lo <= hi).
constexpr std::int64_t clamp_i64(std::int64_t n, std::int64_t lo, std::int64_t hi)
{
    return n < lo ? lo : n > hi ? hi : n;
}

// The whole text as a 64-bit float: optional sign, digits with optional fraction and exponent,
// "inf", "infinity" and "nan" in any case. No white space, no trailing characters.
std::optional<double> parse_f64(std::string_view text);

// The whole text as a finite decimal number: optional sign, digits with an optional fraction
// (".5" and "5." included), optional exponent. No words ("inf", "nan"), no hex, no white space, no
// trailing characters; a value beyond the float range gives nothing.
std::optional<double> parse_decimal(std::string_view text);

// The whole text as a signed 64-bit integer: optional sign and decimal digits only.
std::optional<long long> parse_i64(std::string_view text);

}
