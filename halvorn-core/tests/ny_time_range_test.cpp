/*
 * Checks that the checked Unix-seconds and Unix-milliseconds converters match the unchecked ones
 * for in-range epochs, positive or negative. They must return an empty result for epochs beyond
 * what NyDateTime can hold, including the int64 limits.
 */
#include <halvorn/core/ny_time.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace halvorn;

TEST(NyTimeRange, CheckedEpochsRefuseWhatNyDateTimeCannotHold)
{
    EXPECT_EQ(ny_from_unix_seconds_checked(1741613400), ny_from_unix_seconds(1741613400));
    EXPECT_EQ(ny_from_unix_millis_checked(-1741613400123), ny_from_unix_millis(-1741613400123));
    EXPECT_TRUE(ny_from_unix_seconds_checked(9'000'000'000)); // 2255
    // 9.0e9 seconds is accepted and 9.3e9 is refused in either sign, so the limit lies between
    // them.
    EXPECT_FALSE(ny_from_unix_seconds_checked(9'300'000'000));
    EXPECT_FALSE(ny_from_unix_seconds_checked(-9'300'000'000));
    EXPECT_FALSE(ny_from_unix_seconds_checked(std::numeric_limits<std::int64_t>::min()));
    EXPECT_TRUE(ny_from_unix_millis_checked(9'000'000'000'000));
    EXPECT_FALSE(ny_from_unix_millis_checked(9'300'000'000'000));
    EXPECT_FALSE(ny_from_unix_millis_checked(std::numeric_limits<std::int64_t>::max()));
}

}
