/*
 * Checks the intake normalisers, each of which takes optional user text and returns the stored
 * form, or nullopt when the text is absent or breaks the format. It also checks how zone level
 * names are joined.
 */
#include <halvorn/core/intake_rules.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace halvorn;

// A null input stands for an absent field, and a null expected means the text is refused.
struct TextCase {
    std::optional<std::string_view> input;
    std::optional<std::string> expected;
};

TEST(IntakeRules, NormalizeTicker)
{
    // Tickers are trimmed of any Unicode white space and upper-cased. They must then be one to six
    // ASCII letters, with at most one dot followed by one or two letters. Digits, hyphens, inner
    // spaces and non-ASCII capitals are refused.
    const std::vector<TextCase> cases = {
        {" brk.b ", "BRK.B"},
        {"aapl", "AAPL"},
        {"GOOGL", "GOOGL"},
        {"ABCDEF", "ABCDEF"},
        {"\u00a0\tmsft\u3000", "MSFT"}, // Unicode white space both ends
        {"\u0131bm", "IBM"},            // dotless i upper-cases to ASCII I
        {"A.BC", "A.BC"},
        {"ABCDEFG", std::nullopt},
        {"BRK.", std::nullopt},
        {".B", std::nullopt},
        {"BRK.ABC", std::nullopt},
        {"BRK.B.C", std::nullopt},
        {"BRK-B", std::nullopt},
        {"SPY1", std::nullopt},
        {"S P", std::nullopt},
        {"\u00c9TF", std::nullopt}, // a non-ASCII capital
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_ticker(c.input), c.expected) << (c.input ? *c.input : "<absent>");
}

TEST(IntakeRules, NormalizeEntryTime)
{
    // Times need two-digit hours and minutes with optional two-digit seconds, within
    // 00:00:00–23:59:59. Outer spaces are trimmed, and a missing seconds part becomes ":00".
    const std::vector<TextCase> cases = {
        {"09:30", "09:30:00"},
        {"  15:59:59 ", "15:59:59"},
        {"00:00", "00:00:00"},
        {"23:59:59", "23:59:59"},
        {"9:30", std::nullopt},
        {"24:00", std::nullopt},
        {"23:60", std::nullopt},
        {"12:00:60", std::nullopt},
        {"12:00:00.5", std::nullopt},
        {"12:00:00:00", std::nullopt},
        {"1200", std::nullopt},
        {"12:00 PM", std::nullopt},
        {"12:", std::nullopt},
        {":30", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_entry_time(c.input), c.expected) << (c.input ? *c.input : "<absent>");
}

TEST(IntakeRules, NormalizePastDate)
{
    // Dates must be exactly YYYY-MM-DD with no spaces. A date after the reference day is moved
    // into the reference year, as 2026-03-10 becomes 2025-03-10. It is refused if it is then still
    // ahead or does not exist that year, as with 2028-02-29.
    const Date reference{date::year{2025}, date::month{3}, date::day{14}};
    const std::vector<TextCase> cases = {
        {"2025-03-14", "2025-03-14"},
        {"2024-12-31", "2024-12-31"},
        {"2024-02-29", "2024-02-29"},
        {"2025-03-15", std::nullopt}, // moved into 2025 it is still ahead
        {"2026-03-10", "2025-03-10"},
        {"2028-02-29", std::nullopt}, // 2025 has no 29 February
        {"2025-3-14", std::nullopt},
        {" 2025-03-14", std::nullopt},
        {"2025-03-14 ", std::nullopt},
        {"2025/03/14", std::nullopt},
        {"2025-02-30", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"+025-03-14", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_past_date(c.input, reference), c.expected) << (c.input ? *c.input : "<absent>");
}

TEST(IntakeRules, JoinZoneLevelNames)
{
    // Only the names matter to the join, so every level gets the same two numbers.
    auto levels = [](std::initializer_list<const char*> names) {
        std::vector<ZoneLevel> out;
        for (const char* n : names)
            out.push_back({n, 1.0, 0.0});
        return out;
    };
    EXPECT_EQ(join_zone_level_names(levels({"PDH"})), "PDH");
    EXPECT_EQ(join_zone_level_names(levels({"ORH15", "VWAP"})), "ORH15+VWAP");
    // At most the first four names are joined, separated by "+".
    EXPECT_EQ(join_zone_level_names(levels({"A", "B", "C", "D", "E"})), "A+B+C+D");
    EXPECT_EQ(join_zone_level_names({}), "");
}

}
