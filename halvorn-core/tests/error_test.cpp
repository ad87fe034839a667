/*
 * Checks that TRY unwraps a success into a local and returns a failure early, with its message
 * unchanged, from the enclosing function.
 */
#include <halvorn/core/error.h>

#include <gtest/gtest.h>

namespace {

halvorn::ErrorOr<int> parse_positive(int v)
{
    if (v <= 0)
        return halvorn::fail(std::string("not positive"));
    return v;
}

halvorn::ErrorOr<int> doubled(int v)
{
    int x = TRY(parse_positive(v));
    return x * 2;
}

TEST(ErrorOr, TryPassesValueAndError)
{
    EXPECT_EQ(doubled(4).value(), 8);
    EXPECT_EQ(doubled(-1).error(), "not positive");
}

}
