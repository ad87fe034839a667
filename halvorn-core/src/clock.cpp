/*
 * Supplies UTC time sources and New York session calendar rules. Callers read time through Clock's
 * utc_now, and unix_millis is built on top of it. SystemClock reads the system clock; ManualClock
 * keeps a nanosecond count that callers set or advance with load, store and fetch_add. The
 * calendar functions rank weekends ahead of exchange holidays and then classify time of day
 * against the session open and close. The bar filters select bars by time of day only and ignore
 * which date a bar belongs to.
 */
#include <halvorn/core/clock.h>

#include <algorithm>

namespace halvorn {

using namespace std::chrono;

// floor rounds toward negative infinity, so an instant 1.5 ms before the epoch yields -2, not -1.
std::int64_t Clock::unix_millis() const
{
    return floor<milliseconds>(utc_now()).time_since_epoch().count();
}

UtcTime SystemClock::utc_now() const
{
    return time_point_cast<nanoseconds>(system_clock::now());
}

const Clock& real_clock()
{
    // The function-local static is built once on first call, and C++ makes that initialization
    // thread-safe; every caller gets the same instance.
    static const SystemClock clock;
    return clock;
}

ManualClock::ManualClock(UtcTime start) : nanos_since_epoch_(start.time_since_epoch().count()) {}

UtcTime ManualClock::utc_now() const
{
    return UtcTime{nanoseconds{nanos_since_epoch_.load()}};
}

void ManualClock::set(UtcTime instant)
{
    nanos_since_epoch_.store(instant.time_since_epoch().count());
}

void ManualClock::advance(nanoseconds by)
{
    // A negative duration moves the clock back; fetch_add applies the addition in one step, so
    // concurrent advances accumulate.
    nanos_since_epoch_.fetch_add(by.count());
}

std::string_view session_phase_name(SessionPhase phase)
{
    switch (phase) {
    case SessionPhase::PreMarket:
        return "pre_market";
    case SessionPhase::Rth:
        return "rth";
    case SessionPhase::Closed:
        return "closed";
    case SessionPhase::Holiday:
        return "holiday";
    case SessionPhase::Weekend:
        return "weekend";
    }
    // Reached only for a value outside the five enumerators, which is reported as "closed".
    return "closed";
}

std::optional<SessionPhase> session_phase_from_name(std::string_view name)
{
    // Compares against session_phase_name's output so the two functions round-trip; matching is
    // exact and case-sensitive, so "RTH" yields nullopt.
    for (SessionPhase phase : {SessionPhase::PreMarket, SessionPhase::Rth, SessionPhase::Closed, SessionPhase::Holiday,
                               SessionPhase::Weekend})
        if (session_phase_name(phase) == name)
            return phase;
    return std::nullopt;
}

bool is_exchange_holiday(Date day)
{
    int year = static_cast<int>(day.year());
    auto month = static_cast<std::int32_t>(static_cast<unsigned>(day.month()));
    auto dom = static_cast<std::int32_t>(static_cast<unsigned>(day.day()));
    // Linear scan of the holiday table on year, month and day of month.
    return std::any_of(EXCHANGE_HOLIDAYS.begin(), EXCHANGE_HOLIDAYS.end(), [&](const ExchangeHoliday& h) {
        return h.year == year && h.month == month && h.day == dom;
    });
}

bool is_weekend(Date day)
{
    // Converting to sys_days is what lets date::weekday compute the day of the week.
    date::weekday wd{date::sys_days{day}};
    return wd == date::Saturday || wd == date::Sunday;
}

bool is_trading_day(Date day)
{
    return !is_weekend(day) && !is_exchange_holiday(day);
}

SessionPhase session_phase(const NyDateTime& now)
{
    Date day = now.local_date();
    // The weekend test comes first, so a holiday that falls on a Saturday reports Weekend.
    if (is_weekend(day))
        return SessionPhase::Weekend;
    if (is_exchange_holiday(day))
        return SessionPhase::Holiday;
    std::int32_t t = now.time_of_day();
    // The open is inclusive and the close exclusive: exactly SESSION_OPEN_SECONDS is Rth, and
    // exactly SESSION_CLOSE_SECONDS is Closed.
    if (t < SESSION_OPEN_SECONDS)
        return SessionPhase::PreMarket;
    if (t < SESSION_CLOSE_SECONDS)
        return SessionPhase::Rth;
    return SessionPhase::Closed;
}

bool is_market_open(const NyDateTime& now)
{
    // Unlike session_phase, this checks only weekends and not the holiday table.
    if (is_weekend(now.local_date()))
        return false;
    std::int32_t t = now.time_of_day();
    return t >= SESSION_OPEN_SECONDS && t < SESSION_CLOSE_SECONDS;
}

std::vector<const Bar*> bars_at_or_after(std::span<const Bar> bars, nanoseconds time_of_day)
{
    std::vector<const Bar*> kept;
    for (const Bar& bar : bars)
        if (bar.time.time_of_day_ns() >= time_of_day)
            kept.push_back(&bar);
    return kept;
}

std::vector<Bar> regular_session_bars(std::span<const Bar> bars, nanoseconds start, nanoseconds end)
{
    std::vector<Bar> kept;
    kept.reserve(bars.size());
    for (const Bar& bar : bars) {
        auto t = bar.time.time_of_day_ns();
        // Both bounds are inclusive.
        if (start <= t && t <= end)
            kept.push_back(bar);
    }
    return kept;
}

std::vector<Bar> bars_from(std::span<const Bar> bars, nanoseconds start)
{
    // The end is the close itself, inclusive, so a bar stamped exactly at the close is kept.
    return regular_session_bars(bars, start, seconds{SESSION_CLOSE_SECONDS});
}

}
