#include <halvorn/core/text.h>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace halvorn {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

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
    U8_PREV(bytes, 0, i, c);
    if (c < 0 || !is_unicode_white_space(static_cast<char32_t>(c)))
        return 0;
    return end - static_cast<std::size_t>(i);
}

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
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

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

using IcuCaseMapping = int32_t (*)(UCaseMap const*, char*, int32_t, char const*, int32_t, UErrorCode*);

// The whole text through one of ICU's UTF-8 case mappings; the ASCII mapping if ICU cannot.
std::string unicode_case_map(std::string_view text, IcuCaseMapping mapping, std::string (*ascii_fallback)(std::string_view))
{
    std::string source = valid_utf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status))
        return ascii_fallback(source);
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
            return ascii_fallback(source);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return ascii_fallback(source);
}

}

std::string unicode_upper(std::string_view text)
{
    return unicode_case_map(text, &ucasemap_utf8ToUpper, &ascii_upper);
}

std::string unicode_lower(std::string_view text)
{
    return unicode_case_map(text, &ucasemap_utf8ToLower, &ascii_lower);
}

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

}
