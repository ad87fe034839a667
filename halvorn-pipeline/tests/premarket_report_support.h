/*
 * Shared helpers for the report tests: expect_lines compares whole line lists and, on a mismatch,
 * prints each actual line as a quoted literal with a trailing comma, ready to paste back as the
 * expected list.
 */
#pragma once

// Golden line lists for the report sections: a mismatch prints the actual lines as literals.

#include <halvorn/core/json.h>
#include <halvorn/core/text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace report_test {

inline std::string literal(std::string const& line)
{
    std::string out = "\"";
    for (char c : line) {
        // Only quotes and backslashes get a backslash; every other byte, multi-byte symbols
        // included, is copied unchanged.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\",";
}

inline void expect_lines(std::vector<std::string> const& actual, std::vector<std::string> const& expected)
{
    EXPECT_EQ(actual, expected) << [&] {
        std::string all = "actual:\n";
        for (auto const& line : actual)
            all += literal(line) + "\n";
        return all;
    }();
}

inline halvorn::Json json(char const* text)
{
    // The parse result is dereferenced without a check, so callers must pass valid JSON text.
    return *halvorn::parse_json(text);
}

}
