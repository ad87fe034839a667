#pragma once

// One pre-market run: the morning's report from its header to the last file written. The stages
// run strictly one after another on the caller's thread and share one PremarketRunState; no
// stage failure ends the run early, and the result always comes back.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/breadth/records.h>
#include <halvorn/data/contexts/earnings.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/data/polygon.h>
#include <halvorn/data/yahoo.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

// Where the real neighbours send their requests; tests point them at a loopback server.
struct PremarketAddresses {
    std::string chart_origin = YAHOO_CHART_BASE_URL;
    std::string earnings_cookie_origin = YAHOO_COOKIE_ORIGIN;
    std::string polygon_origin = POLYGON_BASE_URL;
    ConstituentSources constituents;
};

// Every neighbour the run calls. The defaults are the real operations at the real addresses;
// tests hand in fakes, or real_premarket_services() at loopback addresses.
struct PremarketServices {
    std::function<std::filesystem::path()> output_dir;
    std::function<MacroCalendarPaths()> macro_calendar_paths;
    std::function<Json(CalendarClock const&, Date)> audit_calendar_coverage;
    std::function<Json(Date, std::optional<NyDateTime> const&)> build_macro_context;
    std::function<bool(MacroCalendarPaths const&, std::string_view, CalendarClock const&)>
        week_has_major_release;
    std::function<DataResult<Json>(std::span<std::string_view const>, Date)> fetch_earnings_context;
    std::function<DataResult<Json>(Date, Date)> fetch_futures_context;
    std::function<DataResult<Json>(Date, Date)> fetch_vix_context;
    std::function<BreadthSnapshot(Date)> fetch_breadth_context;
    std::function<DataResult<HttpClient>()> browser_client;
    std::function<Json(HttpClient const&, std::string_view, std::filesystem::path const&, Date)>
        fetch_ticker_levels;

    PremarketServices();
};

// The real operations, their requests sent to `addresses`.
PremarketServices real_premarket_services(PremarketAddresses const& addresses);

// The run's clock: the New York wall clock (with its instant) and the same instant as the
// calendar code reads it (New York local and UTC).
struct PremarketRunClock {
    NyDateTime ny;
    CalendarClock calendar;
};

PremarketRunClock premarket_run_clock(NyDateTime run_now);

// Everything the stages share, in the order the stages fill it. Nothing is changed after the
// stage that fills it. Maps keyed by ticker are JSON objects.
struct PremarketRunState {
    std::vector<std::string> report_lines;
    std::filesystem::path out_dir;
    PremarketRunClock run_clock;
    Date trade_date {};
    std::optional<Json> macro_context_override;

    Json macro_today;
    Json earnings_ctx;
    Json futures_ctx;
    Json vix_ctx;
    BreadthSnapshot breadth_snapshot;
    Json breadth_ctx;
    Json composite_risk;

    std::optional<HttpClient> fetch_client;
    std::vector<Json> watchlist_rows;
    Json data_audit;
    Json ticker_scores = Json::object();
    Json market_view;
    Json sector_view;
    Json alignment_map = Json::object();
    Json thesis_map = Json::object();

    std::vector<Json> sector_rows;
    std::vector<std::pair<Date, Json>> weekly_macro;

    std::optional<std::filesystem::path> premarket_csv_path;
    std::optional<std::filesystem::path> sector_csv_path;
};

struct PremarketRunResult {
    std::vector<std::string> lines;
    std::optional<std::filesystem::path> premarket_csv_path;
    std::optional<std::filesystem::path> sector_csv_path;
};

// The state at the start of a run: clock, trade date (the New York date of `run_now`, weekend or
// holiday alike) and out_dir; no lines yet.
PremarketRunState start_premarket_run(
    NyDateTime run_now, std::optional<Json> macro_context_override, PremarketServices const& services);

// The run header: market-hours lines when the wall clock is within 09:30:00 to 16:00:00.000,
// then "  Fetching market context...".
void append_run_header(PremarketRunState& state);

// During the regular session, both ends included, to the fraction of a second.
bool within_market_hours(NyDateTime const& wall_clock);

// The whole run. Blocking; never fails.
PremarketRunResult run_premarket(
    NyDateTime run_now, std::optional<Json> macro_context_override, PremarketServices const& services = {});

}
