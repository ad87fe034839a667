#pragma once

// A loopback morning for the "Premarket prep" job's tests and benchmark: one fake service that
// answers the chart requests of every ticker, fund, index future and the VIX (daily bars up to the
// trade date, and intraday bars from the session before through the trade date's pre-market), the
// earnings session (cookie, crumb, an empty calendar), and a data root holding a maintained
// calendar for the trade date's week. Prices are deterministic per symbol.

#include <halvorn/core/clock.h>
#include <halvorn/data/breadth/context_run.h>
#include <halvorn/data/macros/calendar.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/data/macros/official.h>
#include <halvorn/data/macros/provider.h>
#include <halvorn/pipeline/premarket/run/run.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/temp_dir.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace halvorn::app_test {

class PremarketFakeMorning {
public:
    // The run's moment: 08:00 New York on `trade_date`.
    explicit PremarketFakeMorning(Date trade_date)
        : m_trade_date(trade_date)
        , m_clock(std::make_shared<ManualClock>(*ny_from_local(trade_date, 8, 0)))
    {
        m_server.on("GET", "/", [](testkit::RecordedRequest const&) {
            auto answer = testkit::FakeResponse::text("ok", 200, "text/html");
            answer.headers.emplace_back("Set-Cookie", "A3=session; Path=/");
            return answer;
        });
        m_server.on("GET", "/v1/test/getcrumb", testkit::FakeResponse::text("crumb123"));
        m_server.on("POST", "/v1/finance/visualization",
            testkit::FakeResponse::json({ { "finance",
                { { "result", nlohmann::json::array({ { { "documents", nlohmann::json::array() } } }) },
                    { "error", nullptr } } } }));
        m_server.otherwise([this](testkit::RecordedRequest const& request) { return chart(request); });
        write_calendar();
    }

    // From now on every chart answer also holds three impossible bars (all prices 0, all -5, a low
    // of -1) among its own: on the trade date before its daily bar, and after its last intraday bar.
    void serve_impossible_bars() { m_impossible_bars = true; }

    ManualClock const& clock() const { return *m_clock; }
    NyDateTime run_time() const { return m_clock->now(); }
    std::filesystem::path const& root() const { return m_root.path(); }
    std::filesystem::path output_folder() const { return m_root.path() / "output"; }
    testkit::FakeServer& server() { return m_server; }

    // Every neighbour of the run, its requests sent to `origin` (this service, or a dead address),
    // its calendar files and output folder under the data root.
    PremarketServices services(std::string const& origin) const
    {
        PremarketAddresses addresses;
        addresses.chart_origin = origin;
        addresses.earnings_cookie_origin = origin;
        addresses.polygon_origin = origin;
        addresses.constituents = { m_root.path() / "data", origin };
        PremarketServices services = real_premarket_services(addresses);
        auto const root = m_root.path();
        auto const clock = m_clock;
        services.output_dir = [root] { return root / "output"; };
        services.macro_calendar_paths = [root] { return macro_calendar_paths_under(root); };
        services.audit_calendar_coverage = [root](CalendarClock const& at, Date day) {
            return audit_calendar_coverage(macro_calendar_paths_under(root), at, day);
        };
        services.build_macro_context = [root, clock](Date day, std::optional<NyDateTime> const& now) {
            return build_macro_context(macro_calendar_paths_under(root), day, now, *clock);
        };
        // Too few constituents for true breadth: the run ends on the proxy layers, quickly.
        services.fetch_breadth_context = [addresses, clock](Date day) {
            BreadthSettings settings;
            settings.clock = clock;
            settings.yahoo_base_url = addresses.chart_origin;
            settings.polygon_base_url = addresses.polygon_origin;
            settings.constituents = addresses.constituents;
            settings.universe = [] {
                return ConstituentUniverse {
                    std::vector<ConstituentMember> { { "AAPL", "Information Technology", true, true } }, {}
                };
            };
            return fetch_breadth_context(day, settings);
        };
        return services;
    }

private:
    static double base_price(std::string_view symbol)
    {
        unsigned sum = 0;
        for (unsigned char c : symbol)
            sum = sum * 31 + c;
        return 40.0 + static_cast<double>(sum % 400);
    }

    // Symbols whose pre-market runs down, so that both sides of the tables fill.
    static bool falls(std::string_view symbol)
    {
        return symbol == "XLU" || symbol == "XLRE" || symbol == "XLP" || symbol == "AMD" || symbol == "^VIX";
    }

    static void add_bar(nlohmann::json& stamps, nlohmann::json& quote, NyDateTime const& at, double close)
    {
        add_prices(stamps, quote, at, { close, close * 1.002, close * 0.998, close });
    }

    struct Prices {
        double open, high, low, close;
    };

    static void add_prices(nlohmann::json& stamps, nlohmann::json& quote, NyDateTime const& at, Prices prices)
    {
        stamps.push_back(at.unix_seconds());
        quote["open"].push_back(prices.open);
        quote["high"].push_back(prices.high);
        quote["low"].push_back(prices.low);
        quote["close"].push_back(prices.close);
        quote["volume"].push_back(100000);
    }

    // The three impossible bars, at `hour`:`minute` and the two minutes after it on the trade date.
    void add_impossible_bars(
        nlohmann::json& stamps, nlohmann::json& quote, int hour, int minute, double near) const
    {
        add_prices(stamps, quote, *ny_from_local(m_trade_date, hour, minute), { 0, 0, 0, 0 });
        add_prices(stamps, quote, *ny_from_local(m_trade_date, hour, minute + 1), { -5, -5, -5, -5 });
        add_prices(stamps, quote, *ny_from_local(m_trade_date, hour, minute + 2),
            { near * 1.01, near * 1.02, -1, near * 1.01 });
    }

    testkit::FakeResponse chart(testkit::RecordedRequest const& request) const
    {
        std::string_view const prefix = "/v8/finance/chart/";
        if (!request.path.starts_with(prefix))
            return testkit::FakeResponse::status_only(404);
        std::string const symbol = request.path.substr(prefix.size());
        double const base = base_price(symbol);
        double const drift = falls(symbol) ? -0.004 : 0.003;
        nlohmann::json stamps = nlohmann::json::array();
        nlohmann::json quote = { { "open", nlohmann::json::array() }, { "high", nlohmann::json::array() },
            { "low", nlohmann::json::array() }, { "close", nlohmann::json::array() },
            { "volume", nlohmann::json::array() } };
        Date previous = add_days(m_trade_date, -1);
        while (is_weekend(previous))
            previous = add_days(previous, -1);
        if (request.query.find("interval=1d") != std::string::npos) {
            // Eleven weekdays up to the trade date.
            std::vector<Date> days;
            for (Date day = m_trade_date; days.size() < 11; day = add_days(day, -1))
                if (!is_weekend(day))
                    days.insert(days.begin(), day);
            for (std::size_t i = 0; i < days.size(); ++i) {
                double const close = base * (1.0 + 0.002 * static_cast<double>(i));
                if (m_impossible_bars && i + 1 == days.size())
                    add_impossible_bars(stamps, quote, 6, 0, close);
                add_bar(stamps, quote, *ny_from_local(days[i], 9, 30), close);
            }
        } else {
            // The session before (with its after-hours) every 15 minutes, then the trade date's
            // pre-market up to the run.
            double price = base;
            for (int minute = 4 * 60; minute <= 20 * 60; minute += 15, price *= 1.0005)
                add_bar(stamps, quote, *ny_from_local(previous, minute / 60, minute % 60), price);
            for (int minute = 4 * 60; minute < 8 * 60; minute += 15, price *= 1.0 + drift)
                add_bar(stamps, quote, *ny_from_local(m_trade_date, minute / 60, minute % 60), price);
            if (m_impossible_bars)
                add_impossible_bars(stamps, quote, 7, 50, price);
        }
        nlohmann::json result = { { "meta", { { "symbol", symbol } } }, { "timestamp", stamps },
            { "indicators", { { "quote", nlohmann::json::array({ quote }) } } } };
        return testkit::FakeResponse::json(
            { { "chart", { { "result", nlohmann::json::array({ result }) }, { "error", nullptr } } } });
    }

    // A refreshed calendar with the trade date's releases: one before the open, two in the session.
    void write_calendar() const
    {
        auto const paths = macro_calendar_paths_under(m_root.path());
        std::filesystem::create_directories(paths.maintained.parent_path());
        std::string const day = date_iso(m_trade_date);
        nlohmann::json calendar = {
            { day,
                nlohmann::json::array({
                    { { "event", "CPI (Consumer Price Index)" }, { "time", "08:30" }, { "country", "US" },
                        { "importance", "high" }, { "confidence", "CONFIRMED" } },
                    { { "event", "ISM Services PMI" }, { "time", "10:00" }, { "country", "US" },
                        { "importance", "high" }, { "confidence", "CONFIRMED" } },
                    { { "event", "FOMC Minutes" }, { "time", "14:00" }, { "country", "US" },
                        { "importance", "high" }, { "confidence", "CONFIRMED" } },
                }) },
        };
        // The next trading days are covered too, quiet.
        for (int ahead = 1; ahead <= 9; ++ahead)
            if (Date const later = add_days(m_trade_date, ahead); !is_weekend(later))
                calendar[date_iso(later)] = nlohmann::json::array();
        std::string const window_end = date_iso(add_days(m_trade_date, 13));
        nlohmann::json sources = nlohmann::json::object();
        for (std::string_view id : OFFICIAL_SOURCE_IDS)
            sources[std::string(id)] = { { "status", "LIVE" }, { "data_window_start", day },
                { "data_window_end", window_end }, { "cache_age_days", 0 } };
        calendar["_meta"] = nlohmann::json { { "refresh_status", "OFFICIAL_SOURCES" },
            { "refreshed_at", m_clock->now().format("%Y-%m-%dT%H:%M:%S") },
            { "refresh_window", { { "start", day }, { "end", window_end } } },
            { "source_coverage", sources } };
        std::ofstream(paths.maintained) << calendar.dump(2);
    }

    Date m_trade_date;
    std::atomic<bool> m_impossible_bars = false; // read by the service thread
    std::shared_ptr<ManualClock> m_clock;
    testkit::TempDir m_root;
    testkit::FakeServer m_server;
};

}
