#pragma once

// The one source of "now" (an injectable Clock read as New York time) and the session calendar:
// phases of the trading day, the exchange holidays and the open flag.

#include <halvorn/core/bar.h>
#include <halvorn/core/ny_time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace halvorn {

// Every "now" in the program comes from a Clock handed in by the caller, so tests can set any instant.
class Clock {
public:
    virtual ~Clock() = default;
    virtual UtcTime utc_now() const = 0;

    NyDateTime now() const { return to_new_york(utc_now()); }
    std::int64_t unix_millis() const;
};

class SystemClock final : public Clock {
public:
    UtcTime utc_now() const override;
};

// The process-wide real clock.
const Clock& real_clock();

// A clock that stands still until set or advanced; safe to move from another thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(UtcTime start = {});
    explicit ManualClock(const NyDateTime& start) : ManualClock(start.utc) {}

    UtcTime utc_now() const override;
    void set(UtcTime instant);
    void set(const NyDateTime& instant) { set(instant.utc); }
    void advance(std::chrono::nanoseconds by);

private:
    std::atomic<std::int64_t> nanos_since_epoch_;
};

// New York time of day of the regular session: open at 09:30:00, close at 16:00:00.
inline constexpr std::int32_t SESSION_OPEN_SECONDS = 34200;
inline constexpr std::int32_t SESSION_CLOSE_SECONDS = 57600;

enum class SessionPhase { PreMarket, Rth, Closed, Holiday, Weekend };

// "pre_market", "rth", "closed", "holiday", "weekend".
std::string_view session_phase_name(SessionPhase phase);
std::optional<SessionPhase> session_phase_from_name(std::string_view name);

// JSON carries the wire name (never the enumerator's number).
template<class BasicJson>
void to_json(BasicJson& j, const SessionPhase& phase)
{
    j = session_phase_name(phase);
}

struct ExchangeHoliday {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
};

// Full-day exchange closures of 2025 to 2027; there are no early-close days. Other years have none.
inline constexpr std::array<ExchangeHoliday, 33> EXCHANGE_HOLIDAYS{{
    {2025, 1, 1},  {2025, 1, 20}, {2025, 2, 17}, {2025, 4, 18}, {2025, 5, 26},  {2025, 6, 19},
    {2025, 7, 4},  {2025, 9, 1},  {2025, 11, 27}, {2025, 11, 28}, {2025, 12, 25},
    {2026, 1, 1},  {2026, 1, 19}, {2026, 2, 16}, {2026, 4, 3},  {2026, 5, 25},  {2026, 6, 19},
    {2026, 7, 3},  {2026, 9, 7},  {2026, 11, 26}, {2026, 11, 27}, {2026, 12, 25},
    {2027, 1, 1},  {2027, 1, 18}, {2027, 2, 15}, {2027, 3, 26}, {2027, 5, 31},  {2027, 6, 18},
    {2027, 7, 5},  {2027, 9, 6},  {2027, 11, 25}, {2027, 11, 26}, {2027, 12, 24},
}};

bool is_exchange_holiday(Date day);
bool is_weekend(Date day);
// Monday to Friday and not an exchange holiday.
bool is_trading_day(Date day);

SessionPhase session_phase(const NyDateTime& now);

// Monday to Friday 09:30:00 to 15:59:59 New York time. The holiday table is not consulted: on a
// holiday this is true during those hours while session_phase answers Holiday.
bool is_market_open(const NyDateTime& now);

// The bars whose New York time of day (with its fraction) is at or after `time_of_day`, in the
// order given; dates are not looked at. The pointers refer into `bars`.
std::vector<const Bar*> bars_at_or_after(std::span<const Bar> bars, std::chrono::nanoseconds time_of_day);

// Copies of the bars whose New York time of day (with its fraction) lies from `start` through `end`,
// both included, in the order given; dates are not looked at.
std::vector<Bar> regular_session_bars(std::span<const Bar> bars, std::chrono::nanoseconds start,
    std::chrono::nanoseconds end);

// Copies of the bars from `start` through 16:00:00.000 of the day, both included, in order.
std::vector<Bar> bars_from(std::span<const Bar> bars, std::chrono::nanoseconds start);

}
