#pragma once

// The earnings context: when each watchlist ticker and ten sector bellwethers report earnings, how
// many sessions away that is, and the day's earnings risk. The fetch reads Yahoo's earnings
// calendar inside a Yahoo session (cookie, then crumb); the rest is pure. JSON records with sorted
// keys.

#include <halvorn/core/date_text.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/yahoo.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// The symbols the pre-market run and the post-session review hand to the earnings context.
inline constexpr std::array<std::string_view, 12> EARNINGS_SYMBOLS {
    "QQQ", "SPY", "IWM", "NVDA", "AMD", "TSLA", "META", "AAPL", "AMZN", "MSFT", "SOXX", "SMH",
};

// Symbols that never report earnings (exact, case-sensitive).
inline constexpr std::array<std::string_view, 5> EARNINGS_ETFS { "QQQ", "SPY", "IWM", "SOXX", "SMH" };

bool is_earnings_etf(std::string_view symbol);

struct EarningsBellwether {
    std::string_view symbol;
    std::string_view name;
    std::array<std::string_view, 5> affects_slots; // the first `affects_count` are used
    std::size_t affects_count;
    std::string_view reason;

    std::span<const std::string_view> affects() const { return { affects_slots.data(), affects_count }; }
};

inline constexpr std::array<EarningsBellwether, 10> EARNINGS_BELLWETHERS { {
    { "AVGO", "Broadcom", { "SOXX", "SMH", "QQQ", "NVDA", "AMD" }, 5,
        "Large SOXX/SMH weight; semiconductor + networking revenue" },
    { "TSM", "TSMC", { "SOXX", "SMH", "NVDA", "AMD" }, 4,
        "Primary foundry for NVDA, AMD, AAPL — bellwether for chip demand" },
    { "MU", "Micron Technology", { "SOXX", "SMH", "NVDA", "AMD" }, 4,
        "Memory/HBM demand signals for AI infrastructure build-out" },
    { "ASML", "ASML Holding", { "SOXX", "SMH" }, 2, "EUV lithography monopoly; signals fab investment cycle" },
    { "AMAT", "Applied Materials", { "SOXX", "SMH" }, 2, "Chip equipment; capex signals for semiconductor cycle" },
    { "KLAC", "KLA Corporation", { "SOXX", "SMH" }, 2, "Process control equipment — semiconductor cycle indicator" },
    { "GOOGL", "Alphabet", { "QQQ", "SPY" }, 2, "Large-cap tech; cloud + AI revenue signals affect tech sentiment" },
    { "NFLX", "Netflix", { "QQQ" }, 1, "Consumer tech bellwether; signals streaming/subscription economy" },
    { "JPM", "JPMorgan Chase", { "SPY" }, 1, "Largest US bank; credit conditions and consumer health proxy" },
    { "COST", "Costco", { "QQQ", "SPY" }, 2, "Consumer spending and margin environment signals" },
} };

// One earnings report of a ticker.
struct EarningsDate {
    std::string timing; // "BMO", "AMC", or "" when the report has no time of day
    Date report_date;   // New York date of the report
    Date session_date;  // the session it affects: the report date, or the next weekday for "AMC"

    bool operator==(EarningsDate const&) const = default;
};

// Symbol -> its reports, earliest first. A symbol whose fetch failed has no entry, which is not
// the same as an empty list (the service knew no report).
using EarningsCalendar = std::map<std::string, std::vector<EarningsDate>, std::less<>>;

// The report whose start time is `start` (timing from the New York time of day).
EarningsDate earnings_date_at(NyDateTime const& start);

// The reports in one earnings-calendar answer, in the service's order; nothing when the answer is
// not a usable calendar (an error object, no result, no "startdatetime" column...).
std::optional<std::vector<EarningsDate>> earnings_dates_from_calendar(Json const& document);

// Monday-to-Friday dates d with from <= d < to; negative (to < d <= from) when to is earlier.
std::int64_t weekdays_between(Date from, Date to);

// One ticker's row for `today`. No list (nullopt) is the unavailable row; an empty list is a row
// with "DATE UNKNOWN".
Json build_earnings_row(std::string_view symbol, Date today, std::optional<std::span<const EarningsDate>> dates);

using EarningsRowEntry = std::pair<std::string, Json>;

// True unless the row's `fetch_ok` is the boolean true.
bool row_fetch_failed(EarningsRowEntry const& entry);

// The day's earnings context over the watchlist and the ten bellwethers. Pure; never fails.
Json build_earnings_context(std::span<const std::string_view> watchlist, Date today, EarningsCalendar const& calendar);

inline constexpr char YAHOO_COOKIE_ORIGIN[] = "https://fc.yahoo.com";

struct EarningsFetchSettings {
    std::string cookie_origin = YAHOO_COOKIE_ORIGIN;
    std::string query_origin = YAHOO_CHART_BASE_URL;
    // The monotonic clock of the 45-second budget; tests move it on without waiting.
    std::function<std::chrono::steady_clock::time_point()> monotonic_now = [] { return std::chrono::steady_clock::now(); };
};

inline constexpr std::chrono::seconds EARNINGS_FETCH_BUDGET { 45 };

// Blocking: one Yahoo session, then one calendar request per watchlist ticker (ETFs skipped) and
// bellwether, in that order, while the budget lasts. Fails only when no HTTP client can be built;
// every other failure leaves symbols without an entry.
DataResult<Json> fetch_earnings_context(std::span<const std::string_view> watchlist, Date trade_date,
    EarningsFetchSettings const& settings = {});

}
