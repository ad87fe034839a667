/*
 * Checks that window dates come only from a JSON object's keys that are zero-padded real dates
 * within start and end, both inclusive, taken in the object's sorted key order.
 */
#include <halvorn/data/date_keys.h>

#include <gtest/gtest.h>

using namespace halvorn;

TEST(WindowDateKeys, YieldsDatedKeysInsideTheWindow)
{
    using date::June;
    nlohmann::json const calendar = { { "2026-06-01", 1 }, { "2026-06-05", 2 }, { "2026-06-12", 3 }, { "_meta", 4 },
        { "notes", 5 }, { "", 6 }, { "2026-6-07", 7 }, { "2026-06-31", 8 }, { "_2026-06-06", 9 } };
    Date const start = date::year(2026) / June / 5;
    Date const end = date::year(2026) / June / 12;
    auto it = calendar.cbegin();
    // Each call advances the iterator, so the next call resumes after the key just returned.
    EXPECT_EQ(next_window_date_key(it, calendar.cend(), start, end), "2026-06-05");
    EXPECT_EQ(next_window_date_key(it, calendar.cend(), start, end), "2026-06-12");
    EXPECT_EQ(next_window_date_key(it, calendar.cend(), start, end), std::nullopt);
    EXPECT_EQ(window_date_keys(calendar, start, end), std::vector<std::string>({ "2026-06-05", "2026-06-12" }));
    EXPECT_TRUE(window_date_keys(nlohmann::json::array(), start, end).empty());
}
