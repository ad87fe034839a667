#include <halvorn/data/breadth/context_run.h>

#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>
#include <halvorn/data/breadth/assessment.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/breadth/daily_bars.h>
#include <halvorn/data/breadth/proxy.h>
#include <halvorn/data/breadth/regime.h>
#include <halvorn/data/secret_env.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace halvorn {

namespace {

constexpr int PROXY_COVERAGE_PERCENT = 80;
constexpr double MIN_POLYGON_COVERAGE = 80.0;
constexpr std::size_t MIN_UNIVERSE = 400;

constexpr std::array<std::string_view, 12> REGIME_CRITICAL { "SPY", "QQQ", "IWM", "RSP", "XLK", "XLC", "XLP", "XLV",
    "XLU", "XLF", "XLI", "XLE" };

constexpr char POLYGON_SOURCE_NAME[] = "POLYGON (SPX+NDX, consolidated tape)";
constexpr char CONSTITUENT_SOURCE_NAME[] = "CONSTITUENT BREADTH (SPX+NDX)";

using BarsResult = DataResult<std::vector<DailyBar>>;

// Daily bars of every symbol, in chunks: a chunk's requests run side by side on threads of their
// own and all end before the next chunk starts; `fold` sees each success in symbol order, and a
// chunk's bars are gone before the next chunk is fetched. No client means no requests.
template<typename Fold>
void fetch_bars_in_chunks(std::vector<std::string> const& symbols, std::int64_t days, BreadthSettings const& settings,
    Fold&& fold)
{
    auto client = breadth_browser_client();
    if (!client)
        return;
    for (std::size_t first = 0; first < symbols.size(); first += BREADTH_REQUEST_CHUNK) {
        std::size_t const count = std::min(BREADTH_REQUEST_CHUNK, symbols.size() - first);
        std::vector<std::optional<BarsResult>> results(count);
        {
            std::vector<std::jthread> requests;
            requests.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                auto request = [&, i] {
                    results[i] = fetch_breadth_daily_bars(
                        *client, symbols[first + i], days, *settings.clock, settings.yahoo_base_url);
                };
                try {
                    requests.emplace_back(request);
                } catch (std::system_error const&) {
                    request(); // no thread to be had: this one waits its turn
                }
            }
        } // the threads join here
        for (std::size_t i = 0; i < count; ++i) {
            if (results[i] && *results[i])
                fold(symbols[first + i], **results[i]);
        }
    }
}

std::int64_t days_between(Date from, Date to)
{
    return (date::sys_days(to) - date::sys_days(from)).count();
}

void fold_proxy_bars(ProxyMoveMap& moves, std::string const& symbol, std::vector<DailyBar> const& bars, Date trade_date)
{
    std::vector<DailyBar const*> kept;
    for (auto const& bar : bars) {
        if (!std::isnan(bar.close) && bar.date <= trade_date)
            kept.push_back(&bar);
    }
    if (kept.size() < 2)
        return;
    double const prior = kept[kept.size() - 2]->close;
    double const last = kept.back()->close;
    moves[symbol] = { prior, last, round_to((last - prior) / prior * 100, 3), kept.back()->date };
}

ProxyMarketHealth proxy_stage(Date trade_date, Date today, std::int64_t look_back, BreadthSettings const& settings)
{
    if (trade_date > today)
        return proxy_market_health(
            fmt::format("Requested session {} is in the future — no data.", date_iso(trade_date)));

    ProxyMoveMap moves;
    fetch_bars_in_chunks(proxy_universe(), look_back, settings,
        [&](std::string const& symbol, std::vector<DailyBar> const& bars) {
            fold_proxy_bars(moves, symbol, bars, trade_date);
        });
    if (moves.empty())
        return proxy_market_health(fmt::format("No proxy price data available for {}.", date_iso(trade_date)));

    auto index = build_breadth_layer(INDEX_PROXY_MEMBERS, moves);
    auto sector = build_breadth_layer(SECTOR_PROXY_MEMBERS, moves);
    auto watchlist = build_breadth_layer(WATCHLIST_PROXY_MEMBERS, moves);

    std::vector<std::string> short_layers;
    std::array<std::pair<std::string_view, BreadthLayer const*>, 3> const layers { {
        { "index", &index }, { "sector", &sector }, { "watchlist", &watchlist } } };
    for (auto const& [name, layer] : layers) {
        if (!layer->available)
            short_layers.push_back(fmt::format("{} {}/{}", name, layer->total_tracked, layer->expected_count));
    }
    if (!short_layers.empty())
        return proxy_market_health(fmt::format("Proxy layer coverage below {}% ({}) — breadth UNKNOWN, not neutral.",
            PROXY_COVERAGE_PERCENT, fmt::join(short_layers, ", ")));

    std::vector<std::string> missing;
    for (auto symbol : REGIME_CRITICAL) {
        if (!moves.contains(symbol))
            missing.emplace_back(symbol);
    }
    if (!moves.contains(std::string_view("SOXX")) && !moves.contains(std::string_view("SMH")))
        missing.emplace_back("SOXX/SMH");
    if (!missing.empty())
        return proxy_market_health(fmt::format(
            "Regime-critical tickers missing ({}) — regime cannot be classified.", fmt::join(missing, ", ")));

    ProxyMarketHealth proxy;
    for (auto const& [symbol, move] : moves) {
        if (move.bar_date && (!proxy.latest_bar_date || *move.bar_date > *proxy.latest_bar_date))
            proxy.latest_bar_date = move.bar_date;
    }
    if (proxy.latest_bar_date && *proxy.latest_bar_date != trade_date) {
        proxy.notes.push_back(fmt::format("STALE: latest daily bar is {0}, not the requested session {1} (premarket or "
                                          "non-session date) — breadth reflects the {0} close.",
            date_iso(*proxy.latest_bar_date), date_iso(trade_date)));
        proxy.stale = true;
    }
    auto regime = classify_breadth_regime(index, sector, watchlist);
    proxy.index_layer = std::move(index);
    proxy.sector_layer = std::move(sector);
    proxy.watchlist_layer = std::move(watchlist);
    proxy.regime = std::move(regime.regime);
    proxy.regime_note = std::move(regime.regime_note);
    proxy.caution_level = std::move(regime.caution_level);
    proxy.warning_tags = std::move(regime.warning_tags);
    proxy.mode = "proxy";
    proxy.available = true;
    return proxy;
}

ConstituentUniverse load_universe(BreadthSettings const& settings)
{
    return settings.universe ? settings.universe() : load_constituent_universe(settings.constituents);
}

// The "T" text in the constituent members' form: Polygon writes a class share "BRK.B", the member
// lists "BRK-B". Nothing when it is missing or blank.
std::optional<std::string> row_symbol(nlohmann::json const& row)
{
    auto const text = get_str(row, "T");
    if (!text)
        return std::nullopt;
    auto symbol = normalize_symbol(*text);
    if (symbol.empty())
        return std::nullopt;
    return symbol;
}

std::optional<double> positive_number(nlohmann::json const& row, std::string_view key)
{
    auto value = get_f64(row, key);
    if (!value || !(*value > 0.0))
        return std::nullopt;
    return value;
}

std::int64_t members_in(std::vector<ConstituentMember> const& members, DailyMoveMap const& moves)
{
    return static_cast<std::int64_t>(std::count_if(
        members.begin(), members.end(), [&](ConstituentMember const& m) { return moves.contains(m.symbol); }));
}

ConstituentBreadth polygon_stage(Date trade_date, BreadthSettings const& settings)
{
    ConstituentBreadth record;
    record.source = "polygon";
    auto key = env_or_secret("POLYGON_API_KEY");
    if (!key || key->empty())
        return record;

    HttpClientConfig config;
    config.connect_timeout = std::chrono::seconds(10);
    config.timeout = std::chrono::seconds(25);
    auto http = build_http_client(std::move(config));
    if (!http) {
        record.notes.push_back(
            fmt::format("polygon provider error: {}", describe_data_error(DataError::network(http.error()))));
        return record;
    }
    PolygonClient const polygon { std::move(*key), std::move(*http), settings.polygon_base_url };

    auto session = fetch_polygon_grouped_daily(polygon, trade_date);
    if (!session.session || session.results.empty()) {
        record.notes.push_back(fmt::format("Polygon grouped daily unavailable: {}", session.error));
        return record;
    }
    auto prior = fetch_polygon_grouped_daily(polygon, add_days(*session.session, -1));
    if (!prior.session || prior.results.empty()) {
        record.notes.push_back(fmt::format("Polygon: no prior session before {} to compare against ({})",
            date_iso(*session.session), prior.error));
        return record;
    }

    auto universe = load_universe(settings);
    record.notes = std::move(universe.messages);
    if (!universe.members || universe.members->empty())
        return record;

    std::unordered_map<std::string, double> prior_closes;
    for (auto const& row : prior.results) {
        auto symbol = row_symbol(row);
        auto close = positive_number(row, "c");
        if (symbol && close)
            prior_closes[*symbol] = *close;
    }
    DailyMoveMap moves;
    for (auto const& row : session.results) {
        auto symbol = row_symbol(row);
        auto close = positive_number(row, "c");
        if (!symbol || !close)
            continue;
        auto found = prior_closes.find(*symbol);
        if (found == prior_closes.end())
            continue;
        moves[*symbol] = { positive_number(row, "o"), get_f64(row, "v"), *close, found->second, std::nullopt };
    }

    auto const& members = *universe.members;
    record.tally = tally_universe_breadth(members, moves);
    record.covered = members_in(members, moves);
    record.expected = static_cast<std::int64_t>(members.size());
    record.coverage_pct = round_to(static_cast<double>(record.covered) * 100 / static_cast<double>(record.expected), 1);
    if (*session.session != trade_date)
        record.notes.push_back(polygon_session_note(*session.session, trade_date));
    record.source = "polygon-grouped-daily";
    record.available = true;
    return record;
}

void fold_constituent_bars(DailyMoveMap& moves, std::string const& symbol, std::vector<DailyBar> const& bars,
    Date trade_date)
{
    std::vector<DailyBar const*> kept;
    for (auto const& bar : bars) {
        if (bar.date <= trade_date)
            kept.push_back(&bar);
    }
    if (kept.size() < 2)
        return;
    double const prior = kept[kept.size() - 2]->close;
    if (prior <= 0.0)
        return;
    DailyBar const& last = *kept.back();
    moves[symbol] = { last.open, last.volume, last.close, prior, last.date };
}

ConstituentBreadth constituent_stage(Date trade_date, std::int64_t look_back, BreadthSettings const& settings)
{
    ConstituentBreadth record;
    NyDateTime const started = settings.clock->now();
    Date const today = started.local_date();
    if (trade_date > today) {
        record.source = "constituent";
        record.notes.push_back(fmt::format(
            "Requested session {} is in the future — no constituent data exists.", date_iso(trade_date)));
        return record;
    }
    auto universe = load_universe(settings);
    record.notes = std::move(universe.messages);
    if (!universe.members || universe.members->empty()) {
        record.source = "constituent";
        return record;
    }
    auto const& members = *universe.members;
    record.expected = static_cast<std::int64_t>(members.size());
    if (members.size() < MIN_UNIVERSE) {
        record.notes.push_back(fmt::format("Constituent universe collapsed to {} names (< {}) — SPX and/or NDX "
                                           "membership is missing, so 'SPX ∪ NDX breadth' cannot be computed. "
                                           "Coverage over a collapsed universe is meaningless.",
            members.size(), MIN_UNIVERSE));
        record.source = "constituent";
        return record;
    }
    bool const historical = trade_date < today;
    record.source = historical ? "constituent (yfinance, historical)" : "constituent (yfinance)";

    std::vector<std::string> symbols;
    symbols.reserve(members.size());
    for (auto const& member : members)
        symbols.push_back(member.symbol);
    DailyMoveMap moves;
    fetch_bars_in_chunks(symbols, look_back, settings,
        [&](std::string const& symbol, std::vector<DailyBar> const& bars) {
            fold_constituent_bars(moves, symbol, bars, trade_date);
        });

    if (historical)
        record.notes.push_back(fmt::format("Historical session {}: used yfinance daily bars.", date_iso(trade_date)));
    record.covered = static_cast<std::int64_t>(moves.size());
    record.coverage_pct = round_to(static_cast<double>(record.covered) / static_cast<double>(record.expected) * 100, 1);
    if (record.covered == 0) {
        record.notes.emplace_back("No constituent price data from any source.");
        record.coverage_pct = 0.0;
        return record;
    }

    std::optional<Date> latest;
    for (auto const& [symbol, move] : moves) {
        if (move.bar_date && (!latest || *move.bar_date > *latest))
            latest = move.bar_date;
    }
    if (latest && *latest != trade_date)
        record.notes.push_back(fmt::format("STALE: latest daily bar is {0}, not the requested session {1} — breadth "
                                           "reflects the {0} close.",
            date_iso(*latest), date_iso(trade_date)));
    auto const weekday = started.weekday();
    bool const weekday_session = weekday != date::Saturday && weekday != date::Sunday;
    if (weekday_session && started.time_of_day() < SESSION_OPEN_SECONDS && trade_date == today)
        record.notes.emplace_back("Pre-9:30 ET: open-based metrics reflect premarket prints; volume shares are thin.");

    record.tally = tally_universe_breadth(members, moves);
    record.timestamp = started.format("%Y-%m-%d %H:%M:%S");
    record.available = true;
    return record;
}

}

BreadthSnapshot fetch_breadth_context(std::optional<Date> trade_date, BreadthSettings const& settings)
{
    Date const today = settings.clock->now().local_date();
    Date const trade = trade_date.value_or(today);
    std::int64_t const look_back = std::max<std::int64_t>(days_between(trade, today) + 10, 5);

    ProxyMarketHealth const proxy = proxy_stage(trade, today, look_back, settings);
    if (!proxy.available) {
        std::string reason = proxy.error && !proxy.error->empty() ? *proxy.error : "Breadth data unavailable";
        return unavailable_breadth_snapshot(trade, std::move(reason));
    }

    ConstituentBreadth const polygon = polygon_stage(trade, settings);
    if (polygon.available && polygon.coverage_pct >= MIN_POLYGON_COVERAGE)
        return assess_breadth(trade, proxy, polygon, POLYGON_SOURCE_NAME, {});

    ConstituentBreadth const constituents = constituent_stage(trade, look_back, settings);
    return assess_breadth(trade, proxy, constituents, CONSTITUENT_SOURCE_NAME, polygon.notes);
}

}
