#pragma once

// The two services on top of the output folder: the dashboard's newest file of a kind, and the
// approved manual trades appended to the file of their entry date.

#include <halvorn/core/clock.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/core/records.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The file kinds the dashboard may ask for, each named "<prefix>_<YYYYMMDD>.csv".
inline constexpr std::array<std::string_view, 11> DASHBOARD_CSV_PREFIXES {
    "key_levels", "vix_context", "post_session", "macro_context", "scanner_state", "premarket_prep",
    "breadth_context", "futures_context", "trade_readiness", "earnings_context", "sector_premarket",
};

struct DashboardCsv {
    std::string status; // "missing", "ok" (dated today in New York) or "stale"
    std::optional<std::string> date;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
// {status, date, header, rows} in that order.
void to_json(OrderedJson& json, DashboardCsv const& csv);

// The newest file of a kind in the output folder with its freshness.
ErrorOr<DashboardCsv> read_dashboard_csv(std::string_view prefix, Clock const& clock = real_clock());

inline constexpr std::array<std::string_view, 9> MANUAL_TRADE_COLUMNS {
    "ticker", "direction", "entry_time", "entry_price", "stop_price", "exit_time", "exit_price", "notes", "entry_source",
};

// Checks an approved trade field by field and appends it to manual_trades_<YYYYMMDD>.csv of its
// entry date; returns that file's path. Nothing is written unless every check passes.
ErrorOr<std::string> record_manual_trade(IntakeApproveReq const& request, Clock const& clock = real_clock());

}
