/*
 * The fake answers every request through one fallback handler, which routes on the path. Chart and
 * price-history bodies are built from bar(), whose prices depend only on the ticker's position in
 * the ticker list and on the minute. Each body text is cached under a key that includes the
 * current bar count, so repeated requests within a minute reuse it and a new minute produces a new
 * body. Per-ticker faults are looked up before any body is built. One mutex guards the fault map
 * and the body cache, which are shared between test calls and the handler.
 */
#pragma once

// A loopback market for the scan loop's tests and benchmark: the Yahoo chart service (one-minute
// session bars and five daily bars per ticker) and the Schwab market data service (token, quotes,
// one-minute price history) in their real answer shapes, with the same deterministic prices on both.
// Bars run from 09:30 up to the minute before the clock's (or a fixed count); single tickers can be
// made to fail with any answer.

#include <halvorn/app/scan/prices.h>
#include <halvorn/core/clock.h>
#include <halvorn/core/tickers.h>
#include <halvorn/testkit/fake_server.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn::app_test {

class FakeMarket {
public:
    // `clock` decides how many bars of `day` exist; it must outlive the market.
    FakeMarket(Clock const& clock, Date day)
        : m_clock(clock)
        , m_day(day)
    {
        // The universe comes first and the five sector funds are appended after it. List order
        // fixes each ticker's index, and so its prices.
        auto all = scan_universe();
        for (auto const& extra : { "XLK", "XLC", "XLU", "XLB", "XLRE" })
            all.emplace_back(extra);
        m_tickers = all;
        // m_server is the last member, so it is constructed after the state the handler reads and
        // destroyed before it.
        m_server.otherwise([this](testkit::RecordedRequest const& request) { return answer(request); });
    }

    ScanEndpoints endpoints() const
    {
        // The Yahoo base is the server root, while market data and token URLs use the paths
        // answer() routes on.
        return { m_server.base_url(), m_server.url("/marketdata/v1"), m_server.url("/v1/oauth/token") };
    }
    testkit::FakeServer& server() { return m_server; }

    // Every request about this ticker (Yahoo or Schwab) gets this answer instead.
    void fail_ticker(std::string const& ticker, testkit::FakeResponse response)
    {
        std::lock_guard lock(m_mutex);
        // A later fault for the same ticker replaces the earlier one.
        m_faults.insert_or_assign(ticker, std::move(response));
    }
    // Serve this many bars whatever the clock says.
    void fix_bar_count(int count) { m_fixed_count = count; }

    // The deterministic one-minute bar `minute` (0 = 09:30) of a ticker.
    struct Bar1m {
        std::int64_t unix_seconds;
        double open, high, low, close, volume;
    };
    Bar1m bar(std::string_view ticker, int minute) const
    {
        // An unknown ticker gets index 0 and so the same prices as the first ticker.
        double const i = index_of(ticker);
        // Index 2, for example, gives a base of 40 + 34 = 74.
        double const base = 40.0 + 17.0 * i;
        auto close_at = [&](int m) { return round2(base * (1.0 + shape(static_cast<int>(i), m))); };
        // The first bar opens 0.1% below base; every later bar opens at the previous close, so
        // bars chain without gaps.
        double const open = minute == 0 ? round2(base * 0.999) : close_at(minute - 1);
        double const close = close_at(minute);
        // High and low extend 0.06% beyond the bar's body, rounded to cents.
        double const high = round2(std::max(open, close) * 1.0006);
        double const low = round2(std::min(open, close) * 0.9994);
        // Volume cycles through eleven levels from 20000 to 35000 in steps of 1500, with 30000
        // added in the first five minutes. Minute 0 of index 0 gives 50000.
        double const volume = 20000.0 + 1500.0 * ((minute * 7 + static_cast<int>(i)) % 11) + (minute < 5 ? 30000.0 : 0.0);
        // Minute offsets become wall-clock time: minute 45 gives hour 9 + 75/60 = 10 and minute 75
        // % 60 = 15, so 10:15.
        auto const at = ny_from_local(m_day, 9 + (30 + minute) / 60, (30 + minute) % 60).value();
        return { at.unix_seconds(), open, high, low, close, volume };
    }
    double previous_close(std::string_view ticker) const
    {
        double const i = index_of(ticker);
        // Index % 3 - 1 cycles -1, 0, 1, putting the close 0.4% above base, at base, or 0.4%
        // below. Index 0 gives 40 × 1.004 = 40.16.
        return round2((40.0 + 17.0 * i) * (1.0 - 0.004 * (static_cast<int>(i) % 3 - 1)));
    }

    // The body texts, as the services send them.
    std::string yahoo_minute_chart(std::string const& ticker, int count) const
    {
        nlohmann::json timestamps = nlohmann::json::array(), open = nlohmann::json::array(),
                       high = nlohmann::json::array(), low = nlohmann::json::array(),
                       close = nlohmann::json::array(), volume = nlohmann::json::array();
        for (int m = 0; m < count; ++m) {
            auto b = bar(ticker, m);
            timestamps.push_back(b.unix_seconds);
            open.push_back(b.open);
            high.push_back(b.high);
            low.push_back(b.low);
            close.push_back(b.close);
            // Volumes are sent as integers, as the chart service does.
            volume.push_back(static_cast<std::int64_t>(b.volume));
        }
        return chart_document(ticker, "1m", "1d", std::move(timestamps), std::move(open), std::move(high),
            std::move(low), std::move(close), std::move(volume))
            .dump();
    }
    std::string yahoo_daily_chart(std::string const& ticker) const
    {
        nlohmann::json timestamps = nlohmann::json::array(), closes = nlohmann::json::array();
        // Four earlier sessions and today's.
        for (int back : { 6, 5, 4, 3, 0 }) {
            auto const at = ny_from_local(add_days(m_day, -back), 9, 30).value();
            timestamps.push_back(at.unix_seconds());
            // The session three days back closes exactly at previous_close. The others sit 0.1%
            // higher per day back, and today (back 0) rounds to previous_close too.
            closes.push_back(back == 3 ? previous_close(ticker) : round2(previous_close(ticker) * (1.0 + 0.001 * back)));
        }
        // Closes double as open, high and low; volume is flat.
        return chart_document(ticker, "1d", "5d", timestamps, closes, closes, closes, closes,
            nlohmann::json::array({ 1e6, 1e6, 1e6, 1e6, 1e6 }))
            .dump();
    }
    std::string schwab_price_history(std::string const& ticker, int count) const
    {
        nlohmann::json candles = nlohmann::json::array();
        for (int m = 0; m < count; ++m) {
            auto b = bar(ticker, m);
            // Schwab candles carry datetime in milliseconds, so seconds are multiplied by 1000.
            candles.push_back({ { "open", b.open }, { "high", b.high }, { "low", b.low }, { "close", b.close },
                { "volume", static_cast<std::int64_t>(b.volume) }, { "datetime", b.unix_seconds * 1000 } });
        }
        // The empty flag is true only for a zero-bar history.
        return nlohmann::json { { "candles", candles }, { "symbol", ticker }, { "empty", count == 0 } }.dump();
    }
    std::string schwab_quotes() const
    {
        nlohmann::json body = nlohmann::json::object();
        for (auto const& ticker : m_tickers) {
            body[ticker] = { { "assetMainType", "EQUITY" }, { "symbol", ticker },
                { "quote", { { "closePrice", previous_close(ticker) }, { "lastPrice", previous_close(ticker) } } } };
        }
        return body.dump();
    }

private:
    // Rounds to cents.
    static double round2(double x) { return std::round(x * 100.0) / 100.0; }

    // Four kinds of session by ticker, all leaving the first five minutes at the sixth: a steady
    // climb, a steady slide, chop around the open, and a climb that gives way after 09:50.
    static double shape(int i, int m)
    {
        // An oscillation of at most ±0.15% around base, offset per ticker by its index.
        double const wiggle = 0.0015 * std::sin(m * 0.9 + i);
        if (m < 5)
            return wiggle;
        // t counts minutes past the first five: m = 5 gives t = 1.
        double const t = m - 4;
        switch (i % 4) {
        // Index 0 at m = 14 gives t = 10, so 0.006 plus a fifth of the wiggle.
        case 0: return (0.0006 + 0.00003 * i) * t + 0.2 * wiggle;
        case 1: return -(0.0006 + 0.00003 * i) * t + 0.2 * wiggle;
        case 2: return 0.8 * wiggle;
        // Rises 0.06% per minute to 0.009 at m = 19, is 0.0096 at m = 20, then falls 0.08% per
        // minute, reaching 0 at m = 32.
        default: return m < 20 ? 0.0006 * t : 0.0096 - 0.0008 * (m - 20);
        }
    }

    double index_of(std::string_view ticker) const
    {
        // Linear search by exact match.
        for (std::size_t i = 0; i < m_tickers.size(); ++i) {
            if (m_tickers[i] == ticker)
                return static_cast<double>(i);
        }
        return 0.0;
    }

    int bar_count() const
    {
        // A fixed count overrides the clock.
        if (m_fixed_count)
            return *m_fixed_count;
        auto const now = m_clock.now();
        // On any other day the series is empty.
        if (now.local_date() != m_day)
            return 0;
        // Whole minutes since the open: a clock at 10:31 gives 61 bars, minutes 0 to 60. The clamp
        // keeps the count within 0 to 390, so a time before the open gives 0.
        int const minutes = (now.time_of_day() - SESSION_OPEN_SECONDS) / 60;
        return std::clamp(minutes, 0, 390);
    }

    static nlohmann::json chart_document(std::string const& ticker, std::string_view granularity, std::string_view range,
        nlohmann::json timestamps, nlohmann::json open, nlohmann::json high, nlohmann::json low, nlohmann::json close,
        nlohmann::json volume)
    {
        nlohmann::json meta = { { "currency", "USD" }, { "symbol", ticker }, { "exchangeName", "NMS" },
            { "instrumentType", "EQUITY" }, { "gmtoffset", -14400 }, { "timezone", "EDT" },
            { "exchangeTimezoneName", "America/New_York" }, { "dataGranularity", granularity }, { "range", range } };
        nlohmann::json quote = { { "open", open }, { "high", high }, { "low", low }, { "close", close },
            { "volume", volume } };
        nlohmann::json result = { { "meta", meta }, { "timestamp", timestamps },
            { "indicators", { { "quote", nlohmann::json::array({ quote }) } } } };
        // The null error marks the answer as successful.
        return { { "chart", { { "result", nlohmann::json::array({ result }) }, { "error", nullptr } } } };
    }

    static std::string query_value(std::string const& query, std::string_view key)
    {
        std::size_t start = 0;
        while (start <= query.size()) {
            auto end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            std::string_view pair(query.data() + start, end - start);
            // The key must be followed directly by '=', so a key that only shares a prefix does
            // not match. Values are returned without decoding, and an absent key gives an empty
            // string.
            if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
                return std::string(pair.substr(key.size() + 1));
            // After the last pair start becomes size + 1 and the loop ends; an empty query yields
            // one empty pair.
            start = end + 1;
        }
        return {};
    }

    std::optional<testkit::FakeResponse> fault(std::string const& ticker)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_faults.find(ticker);
        if (found == m_faults.end())
            return std::nullopt;
        // Returns a copy, so the response can be used after the lock is released.
        return found->second;
    }

    // Looks up under the lock but builds outside it. Two concurrent misses both build the same
    // deterministic text, and the last stored copy wins.
    testkit::FakeResponse cached(std::string key, std::function<std::string()> const& make)
    {
        {
            std::lock_guard lock(m_mutex);
            if (auto found = m_bodies.find(key); found != m_bodies.end())
                return testkit::FakeResponse::text(found->second, 200, "application/json");
        }
        std::string body = make();
        std::lock_guard lock(m_mutex);
        m_bodies.insert_or_assign(key, body);
        return testkit::FakeResponse::text(std::move(body), 200, "application/json");
    }

    testkit::FakeResponse answer(testkit::RecordedRequest const& request)
    {
        std::string const chart = "/v8/finance/chart/";
        if (request.path.starts_with(chart)) {
            // The ticker is the whole remaining path, and its fault is served before the interval
            // is even read.
            std::string ticker = request.path.substr(chart.size());
            if (auto failed = fault(ticker))
                return *failed;
            if (query_value(request.query, "interval") == "1d")
                return cached("yd:" + ticker, [&] { return yahoo_daily_chart(ticker); });
            int const count = bar_count();
            // The bar count is part of the key, so each new minute gets a fresh body instead of a
            // stale one.
            return cached("ym:" + ticker + ":" + std::to_string(count), [&] { return yahoo_minute_chart(ticker, count); });
        }
        if (request.path == "/v1/oauth/token") {
            // The token answer is constant and not cached.
            return testkit::FakeResponse::json({ { "access_token", "fake-access-token" }, { "token_type", "Bearer" },
                { "expires_in", 1800 }, { "scope", "api" } });
        }
        if (request.path == "/marketdata/v1/quotes")
            return cached("sq", [&] { return schwab_quotes(); });
        if (request.path == "/marketdata/v1/pricehistory") {
            // Price history names its ticker in the symbol query value rather than the path.
            std::string ticker = query_value(request.query, "symbol");
            if (auto failed = fault(ticker))
                return *failed;
            int const count = bar_count();
            return cached("sp:" + ticker + ":" + std::to_string(count), [&] { return schwab_price_history(ticker, count); });
        }
        // Any other path gets a bare 404.
        return testkit::FakeResponse::status_only(404);
    }

    // A reference, so the clock must outlive the market, as the constructor requires.
    Clock const& m_clock;
    Date m_day;
    std::vector<std::string> m_tickers;
    std::optional<int> m_fixed_count;
    std::mutex m_mutex;
    std::map<std::string, testkit::FakeResponse> m_faults;
    std::map<std::string, std::string> m_bodies;
    testkit::FakeServer m_server;
};

}
