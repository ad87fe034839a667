#include <halvorn/app/scan/pass.h>

#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/context_file.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace date::literals;

// The scan pass reads the breadth file the breadth jobs write, by column name.
TEST(PremarketContext, ReadsCautionAndTagsFromAWrittenBreadthFile)
{
    halvorn::testkit::TempDir dir;
    Date const today = 2025_y / 3 / 4;

    BreadthSnapshot snapshot = unavailable_breadth_snapshot(today, "Breadth data unavailable");
    ASSERT_TRUE(write_breadth_csv(snapshot, dir.path()));
    PremarketContext context = load_premarket_context(dir.path(), today);
    EXPECT_EQ(context.breadth_caution_level, "High");
    EXPECT_EQ(context.breadth_warning_tags, "PREMARKET_FADE_RISK_ELEVATED");
    EXPECT_FALSE(context.breadth_previous_day);

    // A later run of the day replaces the file; a list of tags comes back joined, unquoted.
    snapshot.breadth_caution_level = "Extreme";
    snapshot.breadth_warning_tags = { "NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED" };
    snapshot.sector_detail = { { "XLK", 1.5 } };
    ASSERT_TRUE(write_breadth_csv(snapshot, dir.path()));
    context = load_premarket_context(dir.path(), today);
    EXPECT_EQ(context.breadth_caution_level, "Extreme");
    EXPECT_EQ(context.breadth_warning_tags, "NARROW_LEADERSHIP, FAKEOUT_RISK_ELEVATED");

    // The next day the same file is a previous session's reading.
    context = load_premarket_context(dir.path(), 2025_y / 3 / 5);
    EXPECT_EQ(context.breadth_caution_level, "UNAVAILABLE");
    EXPECT_TRUE(context.breadth_previous_day);
}
