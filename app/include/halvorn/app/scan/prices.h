#pragma once

// Price acquisition of the live scan: the loop's HTTP clients, the Schwab client kept in step with
// the stored credentials, the previous-close table of the trading date, and one list's minute bars
// turned into scan rows, from Schwab with a per-ticker Yahoo stand-in, or from Yahoo alone.
//
// Everything here runs on the calling (scan-loop) thread, except the Yahoo fetches, which go to the
// runtime's long pool at most 6 at a time. Nothing touches a lock of the app or a file. Failures
// never stop the caller: they become error rows, absent closes or a line on standard error.

#include <halvorn/app/runtime/runtime.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/core/bar.h>
#include <halvorn/core/classify.h>
#include <halvorn/core/error.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/records.h>
#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/schwab.h>
#include <halvorn/data/yahoo.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Where the loop's requests go; tests point them at fakes on 127.0.0.1.
struct ScanEndpoints {
    std::string yahoo_base = YAHOO_CHART_BASE_URL;                         // + "/v8/finance/chart/..."
    std::string schwab_market_data = std::string(SCHWAB_MARKET_DATA_URL);  // + "/quotes", "/pricehistory"
    std::string schwab_token_url = std::string(SCHWAB_TOKEN_URL);
};

using YahooClientHandle = std::shared_ptr<HttpClient const>;

// Browser user agent, connect time-out 10 s, whole request 25 s. The error is the data layer's
// text of the builder's failure ("network: ...").
ErrorOr<YahooClientHandle> build_scan_yahoo_client();

// XLK, XLC, XLU, XLB, XLRE: fetched after the universe for the sector-extra rows.
std::vector<std::string> sector_extra_list();

// --- the Schwab client -------------------------------------------------------------------------

// The loop's Schwab client, if any. The credentials it was built with are the client's own
// client_id, client_secret and refresh_token, which never change after it is built.
struct SchwabSlot {
    SchwabClientHandle client;
};

// One credential by account name ("schwab_client_id", ...); nothing when absent or empty.
using SecretLookup = std::function<std::optional<std::string>(std::string_view account)>;

// The app's credential lookup (credential store, environment, ".env" file).
SecretLookup stored_secret_lookup();

// Once per full pass: reads the three Schwab credentials (one lookup each).
//  - all present and equal to the slot's client's: nothing changes;
//  - all present and no client, or any of them changed (a reconnect stores a new refresh token):
//    a new client is built against endpoints.schwab_token_url (connect 10 s, request 20 s, no user
//    agent); if its HTTP client cannot be built the slot is left empty and
//    "scheduler: schwab init failed: {builder's text}" goes to standard error;
//  - any absent: the slot is emptied (the user cleared the login), silently.
void ensure_schwab_client(SchwabSlot& slot, SecretLookup const& lookup, ScanEndpoints const& endpoints);

// --- the Yahoo fetches (the seams the runtime's tasks run) ------------------------------------

// A ticker's minute bars, or why there are none.
using YahooMinuteBarsFetch = std::function<DataResult<std::vector<Bar>>(std::string const& ticker)>;
// A ticker's previous close before `today`; any failure gives nothing.
using YahooPrevCloseFetch = std::function<std::optional<double>(std::string const& ticker, Date today)>;

struct YahooFetchers {
    YahooMinuteBarsFetch minute_bars;
    YahooPrevCloseFetch prev_close;
};

// The real fetches over the loop's Yahoo client (never null here or in the overloads below that
// take it): the 1-day chart at 1-minute interval, and the daily closes of the 5-day chart.
YahooFetchers yahoo_fetchers(YahooClientHandle const& yahoo, ScanEndpoints const& endpoints);

DataResult<std::vector<Bar>> fetch_yahoo_minute_bars(HttpClient const& yahoo, std::string const& ticker,
    std::string_view yahoo_base = YAHOO_CHART_BASE_URL);

// The bar readers of both answers are in halvorn/data/bars/minute_bars.h.

// --- previous closes --------------------------------------------------------------------------

struct PrevCloseTable {
    std::optional<Date> date; // the New York date it was built for
    std::vector<PrevCloseEntry> entries;
};

// Rebuilds the table for the scan universe unless it is already dated `today` (then nothing at
// all happens, whatever it holds). With a Schwab client: one quotes request for all 25 symbols,
// closePrice of each; the tickers it lacks are asked of Yahoo one after another. Without one, or
// when the quotes request fails or its body is not an object: Yahoo for all, in chunks of 6
// parallel tasks. A failed task writes "scheduler: prev-close join error: {}" and leaves its
// ticker out. Entries are in the order they were gathered; a close may be absent.
void refresh_prev_closes(PrevCloseTable& table, Runtime& runtime, SchwabClientHandle const& schwab,
    YahooClientHandle const& yahoo, Date today, ScanEndpoints const& endpoints);
void refresh_prev_closes(PrevCloseTable& table, Runtime& runtime, SchwabClientHandle const& schwab,
    YahooFetchers const& yahoo, Date today, ScanEndpoints const& endpoints);

// --- minute bars --------------------------------------------------------------------------------

struct MinuteBarsResult {
    std::vector<ScanRow> rows;        // at most one per ticker, in the order of the ticker list
    std::uint32_t fallback_count = 0; // tickers Schwab was asked for and Yahoo stood in for
};

// One list's rows, every row built against one reading of `clock` (New York now). In chunks of
// 6 tickers: with a Schwab client each ticker's price history of today (00:00:00 to 23:59:59 New
// York, regular hours only) is asked in turn; a failure, no bars, or a last bar not of today sends
// that ticker to a Yahoo task (counted). Without a client every ticker is a Yahoo task. Each
// chunk's tasks are drained before the next chunk. A Yahoo failure gives an error row with the
// short error text; a failed task writes "scheduler: join error: {}" and the ticker has no row.
MinuteBarsResult fetch_schwab_minute_bars(Runtime& runtime, std::vector<std::string> const& tickers,
    std::function<NyDateTime()> const& clock, SchwabClientHandle const& schwab, YahooClientHandle const& yahoo,
    ScanEndpoints const& endpoints);
MinuteBarsResult fetch_schwab_minute_bars(Runtime& runtime, std::vector<std::string> const& tickers,
    std::function<NyDateTime()> const& clock, SchwabClientHandle const& schwab, YahooFetchers const& yahoo,
    ScanEndpoints const& endpoints);

// The snapshot's data_source from the universe fetch: no client "yahoo"; any fallback
// "schwab+fallback"; else "schwab".
DataSourceKind data_source_kind(bool schwab_connected, std::uint32_t fallback_count);

}
