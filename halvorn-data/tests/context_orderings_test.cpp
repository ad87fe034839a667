/*
 * Checks the orderings used on context data: sector alerts by risk score, calendar rows by text
 * date and time, and the two comparators for timed events and earnings dates. The alert sort is
 * expected to keep input order among equal scores.
 */
#include <halvorn/data/context_orderings.h>

#include <gtest/gtest.h>

using namespace halvorn;

TEST(DataOrderings, SectorAlertsByIntegerRisk)
{
    // The expected order is descending integer score. A missing score, the float 5.0, a non-object
    // and a value too large for a signed integer all rank level with 0 and keep their input order,
    // so -1 comes last.
    std::vector<Json> alerts { Json { { "id", 0 }, { "risk_score", 7 } }, Json { { "id", 1 }, { "risk_score", 9 } },
        Json { { "id", 2 } }, Json { { "id", 3 }, { "risk_score", 9 } }, Json { { "id", 4 }, { "risk_score", 5.0 } },
        Json { { "id", 5 }, { "risk_score", -1 } }, Json { { "id", 6 }, { "risk_score", 1 } }, Json("not an object"),
        Json { { "id", 8 }, { "risk_score", 18446744073709551615u } } };
    sort_sector_alerts_by_risk(alerts);
    std::vector<Json> ids;
    for (auto const& alert : alerts)
        ids.push_back(alert.is_object() ? alert["id"] : Json());
    EXPECT_EQ(Json(ids).dump(), "[1,3,0,6,2,4,null,8,5]");
}

TEST(DataOrderings, CalendarRowsByDateThenTimeInByteOrder)
{
    // Rows compare date text, then time text, byte by byte. A missing or non-string member reads
    // as empty and sorts first, and "10:00" precedes "9:30".
    std::vector<Json> rows { Json { { "date", "2026-06-05" }, { "time", "08:30" } }, Json { { "date", "2026-06-05" } },
        Json { { "date", "2026-06-04" }, { "time", "10:00" } }, Json { { "date", "2026-06-04" }, { "time", "9:30" } },
        Json { { "time", "07:00" } }, Json { { "date", "2026-06-04" }, { "time", 930 } } };
    sort_calendar_events(rows);
    std::vector<std::string> seen;
    for (auto const& row : rows)
        seen.push_back(std::string(calendar_text_member(row, "date")) + " " + std::string(calendar_text_member(row, "time")));
    EXPECT_EQ(seen, (std::vector<std::string> { " 07:00", "2026-06-04 ", "2026-06-04 10:00", "2026-06-04 9:30",
                        "2026-06-05 ", "2026-06-05 08:30" }));
}

TEST(DataOrderings, EventTimesAndDates)
{
    // Both comparators order by the first field, then the second, and return false for equal
    // events, as a strict ordering must.
    EXPECT_TRUE(compare_context_events_by_time({ 0, 0 }, { 30600, 0 }));
    EXPECT_FALSE(compare_context_events_by_time({ 30600, 0 }, { 30600, 0 }));
    EXPECT_TRUE(compare_context_events_by_time({ 30600, 0 }, { 30600, 1 }));
    EXPECT_TRUE(compare_earnings_dates(Date { date::year { 2026 }, date::month { 1 }, date::day { 2 } },
        Date { date::year { 2026 }, date::month { 1 }, date::day { 3 } }));
}
