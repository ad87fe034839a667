/*
 * UTF-8 text helpers: counting, truncating, padding, trimming and splitting by code point, ASCII
 * and ICU case mapping, and repair of ill-formed bytes. Most functions walk the string with
 * decode_at, which wraps ICU's U8_NEXT and always advances at least one byte, so malformed input
 * is stepped over rather than stalling a loop. Each ill-formed sequence counts as one character,
 * is never white space, and becomes U+FFFD in valid_utf8, which the case mappers and
 * Utf8StreamDecoder both use. Utf8StreamDecoder keeps an unfinished trailing sequence in m_held
 * between decode calls, so a character split across pieces is emitted whole.
 */
#include <halvorn/core/text.h>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>
#include <utility>

namespace halvorn {

namespace {

// One decode step: the code point, or U+FFFD when ill-formed, the bytes it used, and whether those
// bytes were well-formed.
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Decodes the code point starting at byte `at`, which must be below text.size(); sizes are
// narrowed to int32_t. U8_NEXT sets c negative for an ill-formed sequence but still moves i past
// the rejected bytes, so consumed is at least 1.
Decoded decode_at(std::string_view text, std::size_t at)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    std::size_t consumed = static_cast<std::size_t>(i) - at;
    if (c < 0)
        return {0xFFFD, consumed, false};
    return {static_cast<char32_t>(c), consumed, true};
}

// Byte length of the last code point ending at `end`, or 0 when it is not White_Space.
std::size_t white_space_before(std::string_view text, std::size_t end)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(end);
    UChar32 c = 0;
    // U8_PREV moves i back from end to the start of the code point ending there, never below 0,
    // and sets c negative when that code point is ill-formed.
    U8_PREV(bytes, 0, i, c);
    if (c < 0 || !is_unicode_white_space(static_cast<char32_t>(c)))
        return 0;
    return end - static_cast<std::size_t>(i);
}

// Spaces that bring text up to width code points, or none when it already has width or more;
// "héllo" (5 code points, 6 bytes) padded to 8 gets 3 spaces.
std::string padding(std::string_view text, std::size_t width)
{
    std::size_t count = char_count(text);
    return count >= width ? std::string() : std::string(width - count, ' ');
}

}

std::size_t char_count(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_at(text, at).length)
        ++count;
    return count;
}

// Cuts on decode boundaries so a multibyte character is never split; max_chars 0 gives an empty
// view and a large max_chars returns all of text.
std::string_view truncate_chars(std::string_view text, std::size_t max_chars)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < max_chars && at < text.size(); ++n)
        at += decode_at(text, at).length;
    return text.substr(0, at);
}

std::string pad_right(std::string_view text, std::size_t width)
{
    return std::string(text) + padding(text, width);
}

std::string pad_left(std::string_view text, std::size_t width)
{
    return padding(text, width) + std::string(text);
}

// Builds the result in out and moves it in only when something matched; an empty from returns at
// once because find would match at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    std::string out;
    std::size_t at = 0;
    // The search resumes after each match, so inserted text is not rescanned and overlaps are not
    // matched twice: replacing "aa" with "b" in "aaa" gives "ba".
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    // A match always moves at past zero, because from is not empty, so at is still 0 only when
    // nothing was found and text stays as it was.
    if (at == 0)
        return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

// The White_Space set as a fixed list: U+0009 to U+000D, space, U+0085, the no-break and other
// space separators, and U+2028 and U+2029.
bool is_unicode_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim_start(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        Decoded d = decode_at(text, at);
        // Trimming stops at the first ill-formed byte or non-space code point, so bad bytes at the
        // start are kept.
        if (!d.valid || !is_unicode_white_space(d.code_point))
            break;
        at += d.length;
    }
    return text.substr(at);
}

std::string_view trim_end(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t length = white_space_before(text, end);
        if (length == 0)
            break;
        end -= length;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text)
{
    return trim_end(trim_start(text));
}

// Splits on runs of white space, so leading, trailing or repeated spaces yield no empty words, and
// " a  b" gives {"a", "b"}. word_start is npos between words. Ill-formed bytes count as word
// characters. The views point into text and are valid only while it is.
std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    std::size_t word_start = std::string_view::npos;
    while (at < text.size()) {
        Decoded d = decode_at(text, at);
        bool space = d.valid && is_unicode_white_space(d.code_point);
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = at;
        }
        at += d.length;
    }
    // Flushes a word that runs to the end of text.
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

// Changes only the bytes a to z, so UTF-8 multibyte bytes pass through unchanged; it is also the
// fallback for unicode_upper.
std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

using Utf8CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs an ICU UTF-8 case mapping over the repaired text and falls back to the ASCII mapper when
// the case map cannot be opened or the mapping fails.
std::string map_case(std::string_view text, Utf8CaseMapping mapping, std::string (*fallback)(std::string_view))
{
    std::string source = valid_utf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status))
        return fallback(source);
    // The first buffer is three times the input plus slack. On U_BUFFER_OVERFLOW_ERROR, ICU
    // reports the needed length, so the second attempt sizes the buffer to that plus one.
    std::string out(source.size() * 3 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        int32_t length = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), source.data(),
                                 static_cast<int32_t>(source.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return fallback(source);
        // length counts only the mapped bytes, so resize drops the unused tail of the buffer.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return fallback(source);
}

}

std::string unicode_upper(std::string_view text)
{
    return map_case(text, ucasemap_utf8ToUpper, ascii_upper);
}

std::string unicode_lower(std::string_view text)
{
    return map_case(text, ucasemap_utf8ToLower, ascii_lower);
}

// Copies well-formed sequences unchanged and writes one replacement character for each ill-formed
// run decode_at consumed, so the output can be longer than the input.
std::string valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Decoded d = decode_at(text, at);
        if (d.valid)
            out.append(text.substr(at, d.length));
        else
            out.append("\xEF\xBF\xBD");
        at += d.length;
    }
    return out;
}

namespace {

// Bytes a sequence led by `lead` takes, or 0 when the byte leads none.
std::size_t utf8_sequence_length(unsigned char lead)
{
    // C0, C1 and F5 through FF never lead a well-formed sequence, so like continuation bytes they
    // give 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `next` may follow `lead` as the second byte (the ranges that keep out overlong forms,
// surrogates and code points above U+10FFFF).
bool utf8_second_byte_fits(unsigned char lead, unsigned char next)
{
    switch (lead) {
    case 0xE0:
        return next >= 0xA0 && next <= 0xBF;
    case 0xED:
        return next >= 0x80 && next <= 0x9F;
    case 0xF0:
        return next >= 0x90 && next <= 0xBF;
    case 0xF4:
        return next >= 0x80 && next <= 0x8F;
    default:
        return next >= 0x80 && next <= 0xBF;
    }
}

// Where the unfinished character at the end of `bytes` starts: a lead byte followed only by
// bytes that may still complete it. bytes.size() when the text ends on a boundary, or on bytes
// that no continuation could make valid (those are replaced now, as in one go).
std::size_t unfinished_tail_start(std::string_view bytes)
{
    std::size_t const n = bytes.size();
    // Looks back at most three bytes, because a four-byte sequence missing its last byte is the
    // longest tail that can still be incomplete.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        std::size_t const at = n - back;
        auto const byte = static_cast<unsigned char>(bytes[at]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t const length = utf8_sequence_length(byte);
        // A lead whose whole sequence is present, or which leads none, means nothing is held. For
        // a tail E2 82: back 2 finds E2 with length 3, 82 fits as a second byte, and the result is
        // n - 2.
        if (length <= back)
            return n;
        for (std::size_t i = at + 1; i < n; ++i) {
            auto const next = static_cast<unsigned char>(bytes[i]);
            bool const fits = i == at + 1 ? utf8_second_byte_fits(byte, next) : (next & 0xC0) == 0x80;
            if (!fits)
                return n;
        }
        return at;
    }
    // An empty input, or three trailing continuation bytes without a lead, holds nothing.
    return n;
}

}

// Appends piece to the held bytes, emits everything before the unfinished tail through valid_utf8,
// and keeps that tail in m_held for the next call; decode itself never emits bytes that stay held.
std::string Utf8StreamDecoder::decode(std::string_view piece)
{
    m_held.append(piece);
    std::size_t const cut = unfinished_tail_start(m_held);
    std::string out = valid_utf8(std::string_view(m_held).substr(0, cut));
    m_held.erase(0, cut);
    return out;
}

}
