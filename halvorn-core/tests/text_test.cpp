/*
 * Checks the UTF-8 text helpers: counting, cutting and padding by code point, trimming and
 * splitting on Unicode White_Space, ASCII and full Unicode case mapping, and replacing invalid
 * bytes. The last test drives the streaming decoder, which holds an incomplete sequence between
 * calls and releases it once the next bytes complete or break it.
 */
#include <halvorn/core/text.h>

#include <gtest/gtest.h>

namespace {

using namespace halvorn;

TEST(CharCount, CountsCodePointsNotBytes)
{
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("abc"), 3u);
    EXPECT_EQ(char_count("—✓▲"), 3u);
    // A four-byte sequence is one code point, so "a", the emoji and "b" count 3.
    EXPECT_EQ(char_count("a\xF0\x9F\x98\x80" "b"), 3u); // emoji outside the BMP
    // A byte that starts no valid sequence still counts as one character.
    EXPECT_EQ(char_count("a\xFF" "b"), 3u);            // stray byte counts once
}

TEST(TruncateChars, NeverSplitsASequence)
{
    // The count is in code points, so "—" takes one of the three even though it is three bytes
    // long.
    EXPECT_EQ(truncate_chars("a—b✓c", 3), "a—b");
    EXPECT_EQ(truncate_chars("a—b", 2), "a—");
    EXPECT_EQ(truncate_chars("abc", 10), "abc");
    EXPECT_EQ(truncate_chars("abc", 0), "");
}

TEST(Pad, WidthInCodePoints)
{
    EXPECT_EQ(pad_right("✓", 3), "✓  ");
    EXPECT_EQ(pad_left("▲1", 4), "  ▲1");
    // Text already wider than the width comes back unchanged, never cut.
    EXPECT_EQ(pad_right("toolong", 3), "toolong");
}

TEST(Trim, UnicodeWhiteSpaceBothEnds)
{
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim("\u00A0\u3000x\u2028\u202F"), "x");
    // Only White_Space characters are trimmed, so a zero-width space at the start survives.
    EXPECT_EQ(trim("\u200Bx"), "\u200Bx"); // zero-width space is not White_Space
    EXPECT_EQ(trim(" \n "), "");
    EXPECT_EQ(trim_start("  a  "), "a  ");
    EXPECT_EQ(trim_end("  a  "), "  a");
    // An incomplete trailing sequence is not white space, so trim_end keeps it rather than
    // dropping or replacing it.
    EXPECT_EQ(trim_end("a\xC2"), "a\xC2"); // a cut sequence is kept
}

TEST(SplitWhiteSpace, Words)
{
    auto words = split_white_space("  one\ttwo\u00A0 three  ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "one");
    EXPECT_EQ(words[1], "two");
    EXPECT_EQ(words[2], "three");
    EXPECT_TRUE(split_white_space(" \n").empty());
}

TEST(CaseMapping, AsciiAndFullUnicode)
{
    // ascii_upper maps only a to z, so "é" passes through unchanged.
    EXPECT_EQ(ascii_upper("spy.b-é"), "SPY.B-é");
    EXPECT_EQ(ascii_lower("SPY"), "spy");
    // Full mapping can lengthen text: "ß" becomes "SS" and the "ﬁ" ligature becomes "FI".
    EXPECT_EQ(unicode_upper("straße"), "STRASSE");
    EXPECT_EQ(unicode_upper("ﬁ qqq é"), "FI QQQ É");
    EXPECT_EQ(unicode_upper(""), "");
    EXPECT_EQ(unicode_lower("ÉCONOMIE CPI"), "économie cpi");
    // The Kelvin sign lowercases to the ASCII letter k.
    EXPECT_EQ(unicode_lower("\u212A"), "k"); // the Kelvin sign
}

TEST(ValidUtf8, ReplacesBadBytes)
{
    EXPECT_EQ(valid_utf8("a\xFF" "b"), "a\uFFFD" "b");
    EXPECT_EQ(valid_utf8("—"), "—");
}

}

TEST(Utf8StreamDecoder, SplitCharactersComeOutWhole)
{
    halvorn::Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.decode("a\xE2\x80"), "a");
    // The two bytes of an unfinished dash are held until a later call supplies the last byte.
    EXPECT_EQ(decoder.held_bytes(), 2u);
    EXPECT_EQ(decoder.decode("\x94"), "\u2014");
    EXPECT_EQ(decoder.decode("\xF0\x9F"), "");
    EXPECT_EQ(decoder.decode("\x98"), "");
    EXPECT_EQ(decoder.decode("\x80!"), "\U0001F600!");
    // Bytes no continuation could make valid are replaced at once; a broken lead is replaced
    // when the next byte shows it.
    EXPECT_EQ(decoder.decode("\xE0\x80"), "\uFFFD\uFFFD");
    EXPECT_EQ(decoder.decode("\xC3"), "");
    EXPECT_EQ(decoder.decode("A"), "\uFFFDA");
    // Nothing stays held after a replacement or a complete character.
    EXPECT_EQ(decoder.held_bytes(), 0u);

    // Any cut of a mixed text gives what decoding it in one go gives.
    std::string const text = "h\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 \xFF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82 end";
    // Every cut point, from 0 to the full length, must give the same output as valid_utf8 on the
    // whole text. The text includes a lone bad byte, an encoded surrogate, a sequence above
    // U+10FFFF and a truncated sequence.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        halvorn::Utf8StreamDecoder split;
        std::string out = split.decode(text.substr(0, cut));
        out += split.decode(text.substr(cut));
        EXPECT_EQ(out, halvorn::valid_utf8(text)) << cut;
    }
}
