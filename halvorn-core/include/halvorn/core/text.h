#pragma once

// Text rules over UTF-8: lengths and cuts count code points (never bytes: "—", "✓" and "▲" are
// multi-byte), trimming removes Unicode White_Space, and case mapping is ASCII-only or full Unicode.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Number of code points; a byte that starts no valid sequence counts as one.
std::size_t char_count(std::string_view text);

// The first `max_chars` code points (the whole text when it is shorter); never splits a sequence.
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);

// Padded with blanks to `width` code points; a longer text comes back uncut.
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);

// Every occurrence of `from` (left to right, none overlapping) replaced by `to`; an empty `from`
// changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// White_Space removed at both ends / at the start / at the end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Words between runs of White_Space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

// a-z to A-Z (and back); every other byte unchanged.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// Full Unicode upper-casing, locale-independent: one character may become several ("ß" -> "SS").
std::string unicode_upper(std::string_view text);
// Full Unicode lower-casing, locale-independent ("İ" -> "i̇").
std::string unicode_lower(std::string_view text);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// valid_utf8 over a byte stream that arrives in pieces: a character split between two pieces comes
// out whole, as if the stream had been decoded in one go. The incomplete bytes at the end of a
// piece are held back until the next one.
class Utf8StreamDecoder {
public:
    std::string decode(std::string_view piece);
    // Bytes held back at the end of the last piece (dropped when the stream simply ends).
    std::size_t held_bytes() const { return m_held.size(); }

private:
    std::string m_held;
};

}
