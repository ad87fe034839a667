/*
 * Gathers prices for the scan: previous closes for the scan universe, and today's one-minute bars
 * for a list of tickers. A connected Schwab client is tried first, and each ticker it cannot serve
 * falls back to Yahoo. ensure_schwab_client keeps the shared SchwabSlot in step with the stored
 * credentials, rebuilding the client when they change and dropping it when they are gone. Parallel
 * Yahoo work goes through YahooFetchers callbacks submitted to the Runtime in chunks of six, and
 * each chunk's futures are joined before the next chunk starts. Bar rows come back in the order of
 * the input list, and data_source_kind turns the connection state and fallback count into the
 * source label.
 */
#include <halvorn/app/scan/prices.h>

#include <halvorn/app/scan/log.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/core/five_m.h>
#include <halvorn/core/json.h>
#include <halvorn/core/sort.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <span>
#include <unordered_map>
#include <utility>

namespace halvorn {

namespace {

// Tickers per batch of parallel fetch tasks; all futures of a batch are joined before the next
// batch is submitted, which caps the tasks one call has in flight.
constexpr std::size_t CHUNK_SIZE = 6;

// Today's price history of one ticker, or why Schwab cannot give it.
DataResult<std::vector<Bar>> schwab_bars_of_day(SchwabClient& schwab, std::string const& ticker, Date day,
    ScanEndpoints const& endpoints)
{
    // The window is the whole New York calendar day of day, from 00:00:00 to 23:59:59, and it is
    // sent as Unix milliseconds.
    auto const start = ny_from_local(day, 0, 0, 0);
    auto const end = ny_from_local(day, 23, 59, 59);
    if (!start || !end)
        return fail(DataError::other("bad session date " + date_iso(day)));
    auto const url = fmt::format("{}/pricehistory?symbol={}&periodType=day&frequencyType=minute&frequency=1"
                                 "&needExtendedHoursData=false&startDate={}&endDate={}",
        endpoints.schwab_market_data, percent_encode(ticker), start->unix_millis(), end->unix_millis());
    // A failed request returns its error without any parsing.
    auto const body = TRY(schwab_get_body(schwab, url));
    return read_schwab_price_history(body);
}

// Cuts the list into consecutive views of at most CHUNK_SIZE; for example, 14 tickers give 6, 6
// and 2, and an empty list gives none. The views point into tickers, which must outlive them and
// stay unchanged while they are used.
std::vector<std::span<std::string const>> chunks_of(std::vector<std::string> const& tickers)
{
    std::vector<std::span<std::string const>> chunks;
    std::span<std::string const> const all(tickers);
    for (std::size_t first = 0; first < all.size(); first += CHUNK_SIZE)
        chunks.push_back(all.subspan(first, std::min(CHUNK_SIZE, all.size() - first)));
    return chunks;
}

}

// Wraps the built client in a shared const handle, which each fetcher lambda copies; a build
// failure comes back as its described error text.
ErrorOr<YahooClientHandle> build_scan_yahoo_client()
{
    auto client = review_browser_client(); // browser user agent, 10 s connect, 25 s whole request
    if (!client)
        return fail(describe_data_error(client.error()));
    return std::make_shared<HttpClient const>(std::move(client).value());
}

std::vector<std::string> sector_extra_list()
{
    return { "XLK", "XLC", "XLU", "XLB", "XLRE" };
}

// Each lookup asks the secret store for the account; a missing secret gives nullopt, and otherwise
// the stored value is moved out.
SecretLookup stored_secret_lookup()
{
    return [](std::string_view account) -> std::optional<std::string> {
        auto secret = get_secret(account);
        if (!secret)
            return std::nullopt;
        return std::move(secret->value);
    };
}

// Keeps the slot's client in step with the three stored credentials. Any missing credential drops
// the client, an exact match on all three keeps the current client, and any change builds a new
// one. If creation fails, the failure is logged and the slot stays empty, so the next call tries
// again.
void ensure_schwab_client(SchwabSlot& slot, SecretLookup const& lookup, ScanEndpoints const& endpoints)
{
    auto client_id = lookup("schwab_client_id");
    auto client_secret = lookup("schwab_client_secret");
    auto refresh_token = lookup("schwab_refresh_token");
    if (!client_id || !client_secret || !refresh_token) {
        // Cleared credentials mean the user ended the login: stop using it.
        slot.client.reset();
        return;
    }
    if (slot.client && slot.client->client_id == *client_id && slot.client->client_secret == *client_secret
        && slot.client->refresh_token == *refresh_token)
        return;

    // A reconnect stores a new refresh token; the old client's would fail from now on.
    slot.client.reset();
    SchwabClientOptions options;
    options.token_url = endpoints.schwab_token_url;
    auto client = create_schwab_client(std::move(*client_id), std::move(*client_secret), std::move(*refresh_token),
        std::move(options));
    if (!client) {
        scan_log("scheduler: schwab init failed: " + client.error().text);
        return;
    }
    slot.client = std::move(client).value();
}

// Asks for one day of one-minute chart data; a fetch error is returned as is, and otherwise the
// body is parsed into bars.
DataResult<std::vector<Bar>> fetch_yahoo_minute_bars(HttpClient const& yahoo, std::string const& ticker,
    std::string_view yahoo_base)
{
    auto const body = TRY(fetch_yahoo_chart_body(yahoo, ticker, "1d", "1m", yahoo_base));
    return read_yahoo_minute_bars(body);
}

// Both lambdas hold their own copy of the shared handle, which keeps the client alive while tasks
// on other threads run them; prev_close turns any fetch error into nullopt.
YahooFetchers yahoo_fetchers(YahooClientHandle const& yahoo, ScanEndpoints const& endpoints)
{
    YahooFetchers fetchers;
    fetchers.minute_bars = [yahoo, base = endpoints.yahoo_base](std::string const& ticker) {
        return fetch_yahoo_minute_bars(*yahoo, ticker, base);
    };
    fetchers.prev_close = [yahoo, base = endpoints.yahoo_base](std::string const& ticker,
                              Date today) -> std::optional<double> {
        auto close = fetch_yahoo_daily_closes(*yahoo, ticker, today, base);
        if (!close)
            return std::nullopt;
        return *close;
    };
    return fetchers;
}

// Convenience overload that builds the fetchers from a client handle and forwards to the fetcher
// version.
void refresh_prev_closes(PrevCloseTable& table, Runtime& runtime, SchwabClientHandle const& schwab,
    YahooClientHandle const& yahoo, Date today, ScanEndpoints const& endpoints)
{
    refresh_prev_closes(table, runtime, schwab, yahoo_fetchers(yahoo, endpoints), today, endpoints);
}

// Fills the table at most once per date. With a Schwab client, one quotes request covers the whole
// universe, and tickers without a closePrice are then fetched from Yahoo one at a time. Without a
// client, or when the quotes call fails or returns no object, every ticker goes to Yahoo in
// parallel chunks. The date is stamped in either case, so later calls that day return at once.
void refresh_prev_closes(PrevCloseTable& table, Runtime& runtime, SchwabClientHandle const& schwab,
    YahooFetchers const& yahoo, Date today, ScanEndpoints const& endpoints)
{
    if (table.date == today)
        return;
    auto const universe = scan_universe();
    std::vector<PrevCloseEntry> entries;

    bool from_quotes = false;
    if (schwab) {
        std::string joined;
        for (auto const& ticker : universe)
            joined += (joined.empty() ? "" : ",") + ticker;
        auto const body = schwab_get(*schwab,
            fmt::format("{}/quotes?symbols={}&fields=quote", endpoints.schwab_market_data, percent_encode(joined)));
        // Any object response commits to this path, even one with no usable quote, and the chunked
        // path below is then skipped.
        if (body && body->is_object()) {
            from_quotes = true;
            std::unordered_map<std::string, double> closes;
            for (auto const& [symbol, value] : body->items()) {
                auto const* quote = json_member(value, "quote");
                if (!quote || !quote->is_object())
                    continue;
                if (auto const close = get_f64(*quote, "closePrice"))
                    closes.emplace(symbol, *close);
            }
            std::vector<std::string> missing;
            // Quoted tickers go first in universe order and fallbacks follow them; for example,
            // universe A, B, C with quotes for A and C gives entries A, C, B.
            for (auto const& ticker : universe) {
                if (auto const found = closes.find(ticker); found != closes.end())
                    entries.push_back({ ticker, found->second });
                else
                    missing.push_back(ticker);
            }
            for (auto const& ticker : missing) {
                // A fallback that fails still adds the ticker, with no close.
                auto close = run_catching([&] { return yahoo.prev_close(ticker, today); });
                entries.push_back({ ticker, close ? *close : std::nullopt });
            }
        }
    }

    if (!from_quotes) {
        for (auto const chunk : chunks_of(universe)) {
            std::vector<std::future<ErrorOr<std::optional<double>>>> tasks;
            for (auto const& ticker : chunk)
                tasks.push_back(runtime.submit_long([fetch = yahoo.prev_close, ticker, today] { return fetch(ticker, today); }));
            for (std::size_t i = 0; i < tasks.size(); ++i) {
                auto close = tasks[i].get();
                // A task that failed to join leaves its ticker out, while a fetch that found no
                // close still adds the ticker with nullopt.
                if (!close)
                    scan_log("scheduler: prev-close join error: " + close.error());
                else
                    entries.push_back({ chunk[i], *close });
            }
        }
    }

    table.entries = std::move(entries);
    table.date = today;
}

MinuteBarsResult fetch_schwab_minute_bars(Runtime& runtime, std::vector<std::string> const& tickers,
    std::function<NyDateTime()> const& clock, SchwabClientHandle const& schwab, YahooClientHandle const& yahoo,
    ScanEndpoints const& endpoints)
{
    return fetch_schwab_minute_bars(runtime, tickers, clock, schwab, yahoo_fetchers(yahoo, endpoints), endpoints);
}

// Within each chunk, Schwab fetches run one after another on this thread, while Yahoo tasks
// already submitted for earlier tickers of that chunk run on the runtime. Without a client, every
// ticker goes to Yahoo and fallback_count stays zero.
MinuteBarsResult fetch_schwab_minute_bars(Runtime& runtime, std::vector<std::string> const& tickers,
    std::function<NyDateTime()> const& clock, SchwabClientHandle const& schwab, YahooFetchers const& yahoo,
    ScanEndpoints const& endpoints)
{
    // The clock is read once, so every row of the call shares one now and one date.
    NyDateTime const now = clock();
    Date const today = now.local_date();
    MinuteBarsResult result;

    for (auto const chunk : chunks_of(tickers)) {
        std::vector<std::future<ErrorOr<DataResult<std::vector<Bar>>>>> tasks;
        // task_tickers[i] names the ticker of tasks[i].
        std::vector<std::string> task_tickers;
        auto spawn_yahoo = [&](std::string const& ticker) {
            task_tickers.push_back(ticker);
            tasks.push_back(runtime.submit_long([fetch = yahoo.minute_bars, ticker] { return fetch(ticker); }));
        };
        for (auto const& ticker : chunk) {
            if (!schwab) {
                spawn_yahoo(ticker);
                continue;
            }
            // One Schwab request at a time; the chunk's Yahoo tasks already run meanwhile.
            auto const bars = schwab_bars_of_day(*schwab, ticker, today, endpoints);
            // Schwab bars are used only when they are non-empty and the last bar falls on today;
            // an empty, failed or stale answer counts one fallback and goes to Yahoo.
            if (bars && !bars->empty() && bars->back().time.local_date() == today) {
                result.rows.push_back(build_scan_row(ticker, *bars, now));
            } else {
                ++result.fallback_count;
                spawn_yahoo(ticker);
            }
        }
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            auto outcome = tasks[i].get();
            // A join error drops the ticker from the result, while a fetch error becomes an error
            // row.
            if (!outcome)
                scan_log("scheduler: join error: " + outcome.error());
            else if (*outcome)
                result.rows.push_back(build_scan_row(task_tickers[i], **outcome, now));
            else
                result.rows.push_back(error_scan_row(task_tickers[i], short_error_text(outcome->error())));
        }
    }

    // Schwab rows are appended before the Yahoo rows of their chunk, so this sort puts all rows
    // back into the order of tickers.
    sort_rows_by_list_position(result.rows, std::span<std::string const>(tickers));
    return result;
}

// Example: connected with 3 fallbacks gives SchwabWithFallback, and connected with 0 gives Schwab;
// when not connected the result is Yahoo whatever the count.
DataSourceKind data_source_kind(bool schwab_connected, std::uint32_t fallback_count)
{
    if (!schwab_connected)
        return DataSourceKind::Yahoo;
    return fallback_count > 0 ? DataSourceKind::SchwabWithFallback : DataSourceKind::Schwab;
}

}
