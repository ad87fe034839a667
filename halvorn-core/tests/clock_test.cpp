/*
 * Checks the New York clock layer. This covers conversion between UTC instants and New York local
 * time across daylight-saving changes, and the session phase and open flag taken from a local
 * instant and the holiday table. It also covers the phase wire names, RFC 3339 and date texts, the
 * manual and real clocks, the clock-text parsers, and the filters that pick bars by time of day.
 * Helpers build instants either from New York wall-clock fields or from UTC fields, so each case
 * states whichever side it checks.
 */
#include <halvorn/core/clock.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace halvorn;
using namespace std::chrono;

Date ymd(int y, unsigned m, unsigned d)
{
    return Date{date::year{y}, date::month{m}, date::day{d}};
}

// A local time that does not exist fails the test but returns a default instant, so the remaining
// cases still run.
NyDateTime ny(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0, std::int32_t nanos = 0)
{
    auto t = ny_from_local(ymd(y, m, d), hh, mm, ss, nanos);
    EXPECT_TRUE(t.has_value());
    return t.value_or(NyDateTime{});
}

// Builds the instant from UTC fields and converts it, so daylight-saving cases can name the
// absolute moment rather than the wall clock.
NyDateTime utc(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0)
{
    return to_new_york(UtcTime{date::sys_days{ymd(y, m, d)} + hours{hh} + minutes{mm} + seconds{ss}});
}

struct PhaseCase {
    NyDateTime at;
    SessionPhase phase;
    bool open;
    const char* what;
};

TEST(SessionClock, PhaseAndOpenFlag)
{
    // 9:30:00 is the first open second and 16:00:00 the first closed one. From midnight to the
    // open the phase is pre-market, and after the close it is closed. A listed holiday stays
    // Holiday all day, yet its open flag is true between 9:30 and 16:00, so phase and flag must be
    // read separately.
    const PhaseCase cases[] = {
        {ny(2025, 3, 10, 9, 29, 59), SessionPhase::PreMarket, false, "Monday 09:29:59"},
        {ny(2025, 3, 10, 9, 30, 0), SessionPhase::Rth, true, "Monday 09:30:00"},
        {ny(2025, 3, 10, 15, 59, 59), SessionPhase::Rth, true, "Monday 15:59:59"},
        {ny(2025, 3, 10, 16, 0, 0), SessionPhase::Closed, false, "Monday 16:00:00"},
        {ny(2025, 3, 11, 3, 0, 0), SessionPhase::PreMarket, false, "Tuesday 03:00"},
        {ny(2025, 3, 11, 0, 0, 0), SessionPhase::PreMarket, false, "Tuesday midnight"},
        {ny(2025, 3, 11, 23, 59, 59), SessionPhase::Closed, false, "Tuesday 23:59:59"},
        {ny(2025, 3, 8, 10, 0, 0), SessionPhase::Weekend, false, "Saturday 10:00"},
        {ny(2025, 3, 9, 12, 0, 0), SessionPhase::Weekend, false, "Sunday noon"},
        {ny(2025, 11, 28, 10, 0, 0), SessionPhase::Holiday, true, "listed Friday 10:00"},
        {ny(2025, 11, 28, 8, 0, 0), SessionPhase::Holiday, false, "listed Friday 08:00"},
        {ny(2025, 11, 28, 16, 0, 0), SessionPhase::Holiday, false, "listed Friday 16:00"},
        {ny(2025, 12, 24, 10, 0, 0), SessionPhase::Rth, true, "2025-12-24 not listed"},
        {ny(2027, 12, 24, 10, 0, 0), SessionPhase::Holiday, true, "2027-12-24"},
        {ny(2028, 1, 3, 10, 0, 0), SessionPhase::Rth, true, "2028-01-03"},
        {ny(2024, 12, 25, 10, 0, 0), SessionPhase::Rth, true, "outside the table"},
        // Daylight-saving changes: the time of day follows the offset of the instant.
        {utc(2025, 3, 10, 13, 30), SessionPhase::Rth, true, "13:30 UTC after spring change"},
        {utc(2025, 3, 10, 13, 29, 59), SessionPhase::PreMarket, false, "13:29:59 UTC after spring change"},
        {utc(2025, 3, 7, 14, 30), SessionPhase::Rth, true, "14:30 UTC before spring change"},
        {utc(2025, 3, 7, 14, 29, 59), SessionPhase::PreMarket, false, "14:29:59 UTC before spring change"},
        {utc(2025, 11, 3, 14, 30), SessionPhase::Rth, true, "14:30 UTC after autumn change"},
        {utc(2025, 11, 3, 13, 30), SessionPhase::PreMarket, false, "13:30 UTC after autumn change"},
        {utc(2025, 10, 31, 20, 0), SessionPhase::Closed, false, "20:00 UTC before autumn change"},
        {utc(2025, 3, 11, 3, 30), SessionPhase::Closed, false, "03:30 UTC is the evening before"},
    };
    // 13:30 UTC is 9:30 at the -4 h summer offset, and 14:30 UTC is 9:30 at -5 h. 03:30 UTC maps
    // to 23:30 on the previous local day, hence Closed.
    for (const auto& c : cases) {
        EXPECT_EQ(session_phase(c.at), c.phase) << c.what;
        EXPECT_EQ(is_market_open(c.at), c.open) << c.what;
    }
}

TEST(SessionClock, EveryListedHoliday)
{
    // The table holds 33 dates, and each must fall on a weekday and not count as a trading day.
    ASSERT_EQ(EXCHANGE_HOLIDAYS.size(), 33u);
    for (const auto& h : EXCHANGE_HOLIDAYS) {
        Date day = ymd(h.year, static_cast<unsigned>(h.month), static_cast<unsigned>(h.day));
        std::string what = date_iso(day);
        EXPECT_FALSE(is_weekend(day)) << what;
        EXPECT_FALSE(is_trading_day(day)) << what;
        // Times are seconds after local midnight, split back into hours, minutes and seconds.
        // 34200 is 9:30 and 57600 is 16:00, so of the seven sampled times only 9:30, 12:00 and
        // 15:59:59 expect the open flag.
        for (int t : {0, clock_seconds(8, 0), clock_seconds(9, 30), clock_seconds(12, 0), clock_seconds(15, 59, 59),
                      clock_seconds(16, 0), clock_seconds(23, 59, 59)}) {
            auto at = ny(h.year, static_cast<unsigned>(h.month), static_cast<unsigned>(h.day), t / 3600, t % 3600 / 60, t % 60);
            EXPECT_EQ(session_phase(at), SessionPhase::Holiday) << what << " " << t;
            EXPECT_EQ(is_market_open(at), t >= 34200 && t < 57600) << what << " " << t;
        }
    }
    // The day before and after each listed one is ordinary unless it is itself listed or a weekend.
    EXPECT_TRUE(is_trading_day(ymd(2025, 11, 26)));
    EXPECT_TRUE(is_trading_day(ymd(2026, 7, 2)));
    EXPECT_FALSE(is_trading_day(ymd(2026, 7, 4))); // Saturday
    EXPECT_TRUE(is_trading_day(ymd(2027, 12, 23)));
}

TEST(SessionClock, PhaseWireNames)
{
    const std::pair<SessionPhase, const char*> names[] = {
        {SessionPhase::PreMarket, "pre_market"}, {SessionPhase::Rth, "rth"},         {SessionPhase::Closed, "closed"},
        {SessionPhase::Holiday, "holiday"},      {SessionPhase::Weekend, "weekend"},
    };
    // Each phase round-trips through its lowercase wire name. Lookup is case-sensitive, and JSON
    // conversion writes the same name.
    for (const auto& [phase, name] : names) {
        EXPECT_EQ(session_phase_name(phase), name);
        EXPECT_EQ(session_phase_from_name(name), phase);
    }
    EXPECT_FALSE(session_phase_from_name("RTH").has_value());
    nlohmann::ordered_json snapshot;
    snapshot["phase"] = SessionPhase::Holiday;
    EXPECT_EQ(snapshot.dump(), R"({"phase":"holiday"})");
}

TEST(NewYorkTime, OffsetDateAndTimeOfDay)
{
    // 03:15:07 UTC in summer is 23:15:07 at -4 h, so the local date and weekday belong to the
    // previous day.
    NyDateTime summer = utc(2025, 7, 1, 3, 15, 7);
    EXPECT_EQ(summer.offset_seconds, -14400);
    EXPECT_EQ(summer.local_date(), ymd(2025, 6, 30));
    EXPECT_EQ(summer.time_of_day(), clock_seconds(23, 15, 7));
    EXPECT_EQ(summer.weekday(), date::Monday);
    // In winter the offset is -5 h, so 14:30 UTC becomes 9:30, which is 34200 seconds after
    // midnight.
    NyDateTime winter = utc(2025, 1, 15, 14, 30);
    EXPECT_EQ(winter.offset_seconds, -18000);
    EXPECT_EQ(winter.time_of_day(), 34200);
    EXPECT_EQ(winter.format("%Y%m%d%H%M%S"), "20250115093000");
    EXPECT_EQ(winter.format("%H:%M"), "09:30");
    EXPECT_EQ(winter.unix_seconds(), 1736951400);
    EXPECT_EQ(ny_from_unix_seconds(1736951400), winter);
    // 123 ms past the whole second becomes 123,000,000 nanoseconds.
    EXPECT_EQ(ny_from_unix_millis(1736951400123).subsecond_nanos(), 123000000);
}

TEST(NewYorkTime, LocalTimesAcrossDaylightChanges)
{
    // Local times inside the skipped hour do not exist and give no instant. One second before that
    // hour still has the winter offset.
    EXPECT_FALSE(ny_from_local(ymd(2025, 3, 9), 2, 30).has_value()); // skipped hour
    auto before = ny_from_local(ymd(2025, 3, 9), 1, 59, 59);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->offset_seconds, -18000);
    auto ambiguous = ny_from_local(ymd(2025, 11, 2), 1, 30);
    ASSERT_TRUE(ambiguous);
    EXPECT_EQ(ambiguous->offset_seconds, -14400); // the earlier instant
    EXPECT_EQ(ambiguous->time_of_day(), clock_seconds(1, 30));
    // An impossible date and hour 24 are rejected too.
    EXPECT_FALSE(ny_from_local(ymd(2025, 2, 30), 9, 30).has_value());
    EXPECT_FALSE(ny_from_local(ymd(2025, 2, 3), 24, 0).has_value());
}

TEST(NewYorkTime, Rfc3339WriteAndRead)
{
    // The fraction appears only when it is non-zero, in the shortest group of three digits that
    // holds it. So 500 ms prints as .500, 1 µs as .000001, and 7 ns needs all nine digits.
    EXPECT_EQ(ny(2025, 3, 10, 10, 31).rfc3339(), "2025-03-10T10:31:00-04:00");
    EXPECT_EQ(ny(2025, 3, 7, 10, 31).rfc3339(), "2025-03-07T10:31:00-05:00");
    EXPECT_EQ(ny(2025, 3, 7, 10, 31, 0, 500'000'000).rfc3339(), "2025-03-07T10:31:00.500-05:00");
    EXPECT_EQ(ny(2025, 3, 7, 10, 31, 0, 1'000).rfc3339(), "2025-03-07T10:31:00.000001-05:00");
    EXPECT_EQ(ny(2025, 3, 7, 10, 31, 0, 7).rfc3339(), "2025-03-07T10:31:00.000000007-05:00");
    EXPECT_EQ(utc_rfc3339(utc(2025, 3, 7, 15, 31).utc), "2025-03-07T15:31:00+00:00");

    // A parsed UTC time is shown as New York time at that date's offset, so 14:31Z becomes 10:31
    // at -04:00.
    auto parsed = parse_rfc3339("2025-03-10T14:31:00.25Z");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->rfc3339(), "2025-03-10T10:31:00.250-04:00");
    auto offset = parse_rfc3339("2025-03-10T10:31:00-04:00");
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->time_of_day(), clock_seconds(10, 31));
    // Rejected inputs are empty text, a date alone, a missing offset, month 13, an offset without
    // a colon, a dot with no digits, and a day the month lacks.
    for (const char* bad : {"", "2025-03-10", "2025-03-10T10:31:00", "2025-13-10T10:31:00Z", "2025-03-10T10:31:00+0400",
                            "2025-03-10T10:31:00.Z", "2025-02-30T10:31:00Z"})
        EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
}

TEST(NewYorkTime, DateTexts)
{
    EXPECT_EQ(date_compact(ymd(2025, 3, 7)), "20250307");
    EXPECT_EQ(date_iso(ymd(2025, 3, 7)), "2025-03-07");
    EXPECT_EQ(parse_iso_date("2024-02-29"), ymd(2024, 2, 29));
    EXPECT_EQ(parse_compact_date("20250307"), ymd(2025, 3, 7));
    // The ISO parser wants two-digit fields, dashes and nothing trailing. It rejects a leap day in
    // a non-leap year and does not accept the compact form.
    for (const char* bad : {"2025-02-29", "2025-3-07", "2025/03/07", "2025-03-07 ", "20250307"})
        EXPECT_FALSE(parse_iso_date(bad).has_value()) << bad;
    EXPECT_FALSE(parse_compact_date("20251301").has_value());
    EXPECT_EQ(add_days(ymd(2025, 12, 31), 1), ymd(2026, 1, 1));
}

TEST(Clocks, ManualClockIsSetAndAdvanced)
{
    // The manual clock holds a New York instant. Advancing by one second crosses the open, and set
    // replaces the instant outright.
    ManualClock clock(ny(2025, 3, 10, 9, 29, 59));
    EXPECT_EQ(session_phase(clock.now()), SessionPhase::PreMarket);
    clock.advance(seconds{1});
    EXPECT_EQ(session_phase(clock.now()), SessionPhase::Rth);
    EXPECT_EQ(clock.now().offset_seconds, -14400);
    clock.set(ny(2025, 3, 8, 10, 0));
    EXPECT_EQ(session_phase(clock.now()), SessionPhase::Weekend);
    EXPECT_EQ(clock.unix_millis(), clock.now().unix_millis());
    // An advance made on another thread is visible after join, leaving exactly 5 ms of fraction.
    std::thread other([&] { clock.advance(milliseconds{5}); });
    other.join();
    EXPECT_EQ(clock.now().subsecond_nanos(), 5'000'000);

    // The real clock is only checked to be past a fixed Unix second.
    auto real = real_clock().now();
    EXPECT_GT(real.unix_seconds(), 1'700'000'000);
}

TEST(BarsAtOrAfter, ComparesTimeOfDayWithFraction)
{
    // The cutoff is compared with each bar's time of day, including its fraction, and the date is
    // ignored. Results are pointers into the input, kept in input order.
    std::vector<Bar> bars{
        {ny(2025, 3, 10, 9, 39, 59, 999'000'000), 1, 1, 1, 1, 1},
        {ny(2025, 3, 10, 9, 40, 0), 2, 2, 2, 2, 2},
        {ny(2025, 3, 7, 9, 35, 0), 3, 3, 3, 3, 3}, // earlier day, before the time: dropped
        {ny(2025, 3, 7, 15, 0, 0), 4, 4, 4, 4, 4}, // earlier day: kept, the date is not looked at
    };
    auto kept = bars_at_or_after(bars, seconds{clock_seconds(9, 40)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], &bars[1]);
    EXPECT_EQ(kept[1], &bars[3]);
    EXPECT_TRUE(bars_at_or_after({}, seconds{0}).empty());
    // Moving the cutoff to 9:39:59.999 admits the first bar as well, giving three.
    EXPECT_EQ(bars_at_or_after(bars, seconds{clock_seconds(9, 39, 59)} + milliseconds{999}).size(), 3u);
}

TEST(ClockText, HourMinuteReadsOneOrTwoDigitsAndNothingAfter)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> seconds;
    };
    // Hours and minutes take one or two digits each, and white space of any kind is allowed only
    // before each number. Valid values run from 00:00 to 23:59.
    const Case cases[] = {
        {"09:30", clock_seconds(9, 30)},
        {"9:30", clock_seconds(9, 30)},
        {"9:5", clock_seconds(9, 5)},
        {" 9:05", clock_seconds(9, 5)},      // white space before the hour is skipped
        {"\t09: 05", clock_seconds(9, 5)},  // and before the minute
        {"\u00a009:05", clock_seconds(9, 5)}, // Unicode white space too
        {"00:00", 0},
        {"23:59", clock_seconds(23, 59)},
        {"09:05 ", std::nullopt}, // nothing may follow the minutes
        {"09 :05", std::nullopt}, // the colon follows the hour directly
        {"09:30:00", std::nullopt},
        {"08:30 ET", std::nullopt},
        {"9:305", std::nullopt},
        {"009:30", std::nullopt},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"+9:30", std::nullopt},
        {"TBD", std::nullopt},
        {"9:", std::nullopt},
        {":30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_clock_hm(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(ClockText, HoursMinutesAndSeconds)
{
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> seconds;
    };
    // Exactly three fields are required, with seconds from 0 to 59 and no fraction or trailing
    // text.
    const Case cases[]{
        {"09:50:00", clock_seconds(9, 50)},
        {"9:5:7", clock_seconds(9, 5, 7)},
        {"23:59:59", clock_seconds(23, 59, 59)},
        {"09:50", std::nullopt},
        {"09:50:60", std::nullopt},
        {"09:50:00 ", std::nullopt},
        {"09:50:00.5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_clock_hms(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(SessionBarWindows, BothEndsIncludedWithTheFraction)
{
    // Both window ends are included to the nanosecond. So the bar 1 ms before 9:30 and the one 1
    // ms after 16:00 are dropped, while the 16:00:00 bar is kept.
    std::vector<Bar> bars{
        {ny(2025, 3, 10, 9, 29, 59, 999'000'000), 1, 1, 1, 1, 1},
        {ny(2025, 3, 10, 9, 30, 0), 2, 2, 2, 2, 2},
        {ny(2025, 3, 10, 9, 45, 0), 3, 3, 3, 3, 3},
        {ny(2025, 3, 7, 12, 0, 0), 4, 4, 4, 4, 4}, // another day: the date is not looked at
        {ny(2025, 3, 10, 9, 44, 59, 500'000'000), 5, 5, 5, 5, 5}, // out of order: kept where it is
        {ny(2025, 3, 10, 16, 0, 0), 6, 6, 6, 6, 6},
        {ny(2025, 3, 10, 16, 0, 0, 1'000'000), 7, 7, 7, 7, 7},
    };
    auto closes = [](const std::vector<Bar>& kept) {
        std::vector<double> out;
        for (const Bar& bar : kept)
            out.push_back(bar.close);
        return out;
    };
    const seconds open{clock_seconds(9, 30)};
    const seconds close{clock_seconds(16, 0)};
    // Order is kept, including the out-of-order bar. A zero-width window at 9:45 keeps only the
    // bar stamped exactly 9:45, not the one half a second earlier.
    EXPECT_EQ(closes(regular_session_bars(bars, open, close)), (std::vector<double>{2, 3, 4, 5, 6}));
    EXPECT_EQ(closes(regular_session_bars(bars, seconds{clock_seconds(9, 45)}, seconds{clock_seconds(9, 45)})),
        (std::vector<double>{3}));
    // bars_from keeps everything from 9:45 up to 16:00 inclusive, so the bar 1 ms after 16:00 is
    // still dropped.
    EXPECT_EQ(closes(bars_from(bars, seconds{clock_seconds(9, 45)})), (std::vector<double>{3, 4, 6}));
    EXPECT_TRUE(regular_session_bars({}, open, close).empty());
    EXPECT_TRUE(bars_from({}, open).empty());
}

}
