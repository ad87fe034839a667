/*
 * Finds each ticker's prior-day high, low and close and its premarket levels, and joins them into
 * one report row. prior_day_levels tries sources in a fixed order and stops at the first that
 * yields all three prices. The order is the daily chart, then regular-session bars at 5m over 7
 * days and 15m over 14 days, then levels saved in an earlier run's CSV up to four days older;
 * failing all of these, the row is marked failed. premarket_levels reads one-minute bars around
 * the run date. The source and status strings stored with each result record how the levels were
 * found.
 */
#include <halvorn/pipeline/premarket/fetch/levels.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/csvio.h>
#include <halvorn/pipeline/premarket/fetch/chart.h>

#include "premarket/fetch/chart_members.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace halvorn {

namespace {

using nlohmann::json;
using namespace chart_members;

std::optional<Bar> next_in(std::span<const Bar> bars, std::size_t& cursor, Date day, std::int32_t from, std::int32_t to)
{
    return next_bar_in_window(bars, cursor, day, std::chrono::seconds(from), std::chrono::seconds(to));
}

// Collects every bar of the given day inside the window, in the order next_bar_in_window yields
// them; the cursor starts at 0, so the whole span is searched.
std::vector<Bar> window_bars(std::span<const Bar> bars, Date day, std::int32_t from, std::int32_t to)
{
    std::vector<Bar> found;
    std::size_t cursor = 0;
    while (auto bar = next_in(bars, cursor, day, from, to))
        found.push_back(*bar);
    return found;
}

int days_between(Date earlier, Date later)
{
    return static_cast<int>((date::sys_days(later) - date::sys_days(earlier)).count());
}

std::optional<std::size_t> column_of(std::span<const std::string> header, std::string_view name)
{
    auto found = std::find(header.begin(), header.end(), name);
    if (found == header.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - header.begin());
}

// Reads the cell under the named column as a price rounded to two places. A missing column, a row
// too short to reach it, text that doesn't parse, or a value not above zero all give nothing.
std::optional<double> level_in_column(std::span<const std::string> header, std::span<const std::string> row,
    std::string_view name)
{
    auto const column = column_of(header, name);
    if (!column || *column >= row.size())
        return std::nullopt;
    auto const value = parse_f64(trim(row[*column]));
    // "inf" and "nan" parse, but are no price.
    if (!value || !std::isfinite(*value) || !(*value > 0.0))
        return std::nullopt;
    return round_to(*value, 2);
}

// The first eight ASCII digits of a name, the others skipped.
std::string date_digits(std::string_view name)
{
    // For a name such as "prep_12_3456789.csv" the result is "12345678"; a name with fewer digits
    // returns all it has, possibly none.
    std::string digits;
    for (char c : name) {
        if (c >= '0' && c <= '9') {
            digits += c;
            if (digits.size() == 8)
                break;
        }
    }
    return digits;
}

PriorDayLevels levels_of(PriorDayPrices const& prices, std::string source, std::string status)
{
    return { prices.pdh, prices.pdl, prices.pdc, std::move(source), std::move(status) };
}

struct IntradayAttempt {
    std::string_view interval;
    int look_back_days;
};

constexpr IntradayAttempt INTRADAY_ATTEMPTS[] = { { "5m", 7 }, { "15m", 14 } };

}

// Asks for daily bars from 864000 seconds (ten days) before now up to now, without extended hours.
std::string daily_query(std::int64_t now_unix_seconds)
{
    return fmt::format("period1={}&period2={}&interval=1d&includePrePost=false", now_unix_seconds - 864000,
        now_unix_seconds);
}

// Follows chart.result[0] to its timestamp series and the first quote's high, low and close
// series. A missing or mistyped step anywhere along that path gives nothing.
std::optional<PriorDayPrices> daily_levels_from_chart(json const& document, Date run_date)
{
    auto const* result = first_object(array_member(object_member(&document, "chart"), "result"));
    auto const* timestamps = array_member(result, "timestamp");
    auto const* indicators = object_member(result, "indicators");
    auto const* quote = first_object(array_member(indicators, "quote"));
    auto const* highs = array_member(quote, "high");
    auto const* lows = array_member(quote, "low");
    auto const* closes = array_member(quote, "close");
    if (!timestamps || !highs || !lows || !closes)
        return std::nullopt;
    auto const* adjusted = array_member(first_object(array_member(indicators, "adjclose")), "adjclose");

    // Holds the last entry, in series order, dated before the run date. An entry missing its time
    // or any price is skipped, and entries on or after the run date are read but not kept.
    std::optional<PriorDayPrices> last;
    for (std::size_t i = 0; i < timestamps->size(); ++i) {
        auto const seconds = json_i64((*timestamps)[i]);
        auto const high = number_at(highs, i);
        auto const low = number_at(lows, i);
        auto const close = number_at(closes, i);
        if (!seconds || !high || !low || !close)
            continue;
        // Scales all three prices by adjusted over raw close. Close 100 and adjusted close 98 give
        // factor 0.98, so a high of 105 becomes 102.9. A zero close or a missing adjusted close
        // keeps the factor at 1.
        double factor = 1.0;
        if (auto const adjusted_close = number_at(adjusted, i);
            adjusted_close && *close != 0.0)
            factor = *adjusted_close / *close;
        auto const time = ny_from_unix_seconds_checked(*seconds);
        if (!time)
            return std::nullopt; // bad epoch: the whole reply is unusable
        if (time->local_date() < run_date)
            last = PriorDayPrices { *high * factor, *low * factor, *close * factor };
    }
    // A chosen entry with any price at or below zero, or NaN, rejects the whole reply instead of
    // falling back to an earlier day.
    if (!last || !(last->pdh > 0.0) || !(last->pdl > 0.0) || !(last->pdc > 0.0))
        return std::nullopt;
    return PriorDayPrices { round_to(last->pdh, 2), round_to(last->pdl, 2), round_to(last->pdc, 2) };
}

// Finds the latest local date before the run date, then uses only that day's regular-session bars:
// the high and low over all of them, and the close of the last one. An earlier day is not tried
// when that day has no regular-session bars.
std::optional<PriorDayPrices> rth_levels_from_bars(std::span<const Bar> bars, Date run_date)
{
    std::optional<Date> prior;
    for (auto const& bar : bars) {
        Date const day = bar.time.local_date();
        if (day < run_date && (!prior || day > *prior))
            prior = day;
    }
    if (!prior)
        return std::nullopt;
    auto const session = window_bars(bars, *prior, REGULAR_WINDOW_START, REGULAR_WINDOW_END);
    if (session.empty())
        return std::nullopt;
    double high = session.front().high;
    double low = session.front().low;
    for (auto const& bar : session) {
        high = std::max(high, bar.high);
        low = std::min(low, bar.low);
    }
    PriorDayPrices const prices { round_to(high, 2), round_to(low, 2), round_to(session.back().close, 2) };
    if (!(prices.pdh > 0.0 && prices.pdl > 0.0 && prices.pdc > 0.0))
        return std::nullopt;
    return prices;
}

std::optional<double> csv_level(std::span<const std::string> header, std::span<const std::string> row,
    std::string_view name, std::string_view alternative)
{
    if (auto value = level_in_column(header, row, name))
        return value;
    return level_in_column(header, row, alternative);
}

// Yields the next name of the form premarket_prep_*.csv. The iterator is advanced before the name
// is checked, so a returned name leaves the listing on the next entry. An error while advancing
// ends the listing, but the name already read is still tested.
std::optional<std::string> next_premarket_csv_name(std::filesystem::directory_iterator& listing)
{
    std::filesystem::directory_iterator const end;
    while (listing != end) {
        std::string const name = valid_utf8(listing->path().filename().string());
        std::error_code error;
        listing.increment(error);
        if (error)
            listing = end;
        if (name.size() >= 15 && name.starts_with("premarket_prep_") && name.ends_with(".csv"))
            return name;
    }
    return std::nullopt;
}

// Searches earlier runs' CSV files, newest name first, for a row of this ticker that has all three
// prior-day levels. Skipped: an unreadable file, one without a Ticker column, a ticker row that is
// missing, a row whose source starts with "cache", or a row missing any level.
std::optional<CachedPriorPrices> cached_prior_levels(std::filesystem::path const& output_dir,
    std::string_view ticker, Date run_date)
{
    if (ticker.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator listing(output_dir, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    while (auto name = next_premarket_csv_name(listing))
        names.push_back(std::move(*name));
    std::sort(names.begin(), names.end());
    std::reverse(names.begin(), names.end());

    std::string const reference = date_compact(run_date);
    for (auto const& name : names) {
        std::string const digits = date_digits(name);
        // The run's own file (and any later one) is never a cache.
        if (digits.empty() || digits >= reference)
            continue;
        auto const cache_date = parse_compact_date(digits);
        if (!cache_date)
            continue;
        // Names come in descending order, so the files after this one are older. The first file
        // dated five or more days before the run therefore ends the whole search, even if an older
        // file holds the ticker.
        if (days_between(*cache_date, run_date) >= 5)
            return std::nullopt;
        auto table = read_csv(output_dir / name);
        if (!table)
            continue;
        auto const& header = table->header;
        auto ticker_column = column_of(header, "Ticker");
        if (!ticker_column)
            ticker_column = column_of(header, "ticker");
        if (!ticker_column)
            continue;
        auto const row = std::find_if(table->rows.begin(), table->rows.end(), [&](auto const& cells) {
            return *ticker_column < cells.size() && cells[*ticker_column] == ticker;
        });
        if (row == table->rows.end())
            continue;
        auto source_column = column_of(header, "Prior Level Source");
        if (!source_column)
            source_column = column_of(header, "prior_level_source");
        std::string_view const source
            = source_column && *source_column < row->size() ? std::string_view((*row)[*source_column]) : "";
        // Levels that were themselves taken from a cache are not passed on again.
        if (source.starts_with("cache"))
            continue;
        auto const pdh = csv_level(header, *row, "PDH", "pdh");
        auto const pdl = csv_level(header, *row, "PDL", "pdl");
        auto const pdc = csv_level(header, *row, "PDC", "pdc");
        if (pdh && pdl && pdc)
            return CachedPriorPrices { { *pdh, *pdl, *pdc }, *cache_date };
    }
    return std::nullopt;
}

PriorDayLevels failed_prior_levels()
{
    return { std::nullopt, std::nullopt, std::nullopt, "failed", "FAILED" };
}

Json failed_premarket_row(std::string_view ticker, Date run_date)
{
    return build_premarket_row(ticker, run_date, failed_prior_levels(), PremarketLevels {});
}

// Each step runs only when the one before gave nothing. Fetch errors are not reported; only the
// step that succeeded is recorded as source and status.
PriorDayLevels prior_day_levels(HttpClient const& client, std::string_view ticker,
    std::filesystem::path const& output_dir, Date run_date, PremarketFetchSettings const& settings)
{
    std::int64_t const now = settings.clock->now().unix_seconds();
    if (auto document = fetch_chart_json(client, ticker, daily_query(now), settings.chart_endpoint)) {
        if (auto prices = daily_levels_from_chart(*document, run_date))
            return levels_of(*prices, "daily", "OK");
    }
    for (auto const& attempt : INTRADAY_ATTEMPTS) {
        // Bars run from the look-back start to the day after the run date, without extended hours.
        // This lets rth_levels_from_bars see the regular sessions before the run date.
        auto bars = fetch_bars_between(client, ticker, add_days(run_date, -attempt.look_back_days),
            add_days(run_date, 1), attempt.interval, false, settings.chart_endpoint);
        if (!bars || bars->empty())
            continue;
        if (auto prices = rth_levels_from_bars(*bars, run_date))
            return levels_of(*prices, "intraday_rth_fallback", "FALLBACK");
    }
    if (auto cached = cached_prior_levels(output_dir, ticker, run_date)) {
        std::string const day = date_iso(cached->cache_date);
        return levels_of(cached->prices, "cache:" + day,
            fmt::format("STALE_CACHE (levels precede {}, cache {}d old)", day, days_between(cached->cache_date, run_date)));
    }
    return failed_prior_levels();
}

// Premarket high, low and last close come only from the run date's premarket window. The overnight
// high and low also take in the post-market window of the calendar day before.
PremarketLevels premarket_levels(std::span<const Bar> bars, Date run_date)
{
    auto const pre = window_bars(bars, run_date, PREMARKET_WINDOW_START, PREMARKET_WINDOW_END);
    auto const post = window_bars(bars, add_days(run_date, -1), POSTMARKET_WINDOW_START, POSTMARKET_WINDOW_END);

    PremarketLevels levels;
    if (!pre.empty()) {
        double high = pre.front().high;
        double low = pre.front().low;
        for (auto const& bar : pre) {
            high = std::max(high, bar.high);
            low = std::min(low, bar.low);
            levels.bar_highs.push_back(bar.high);
            levels.bar_lows.push_back(bar.low);
        }
        levels.pmh = round_to(high, 2);
        levels.pml = round_to(low, 2);
        levels.pm_price = round_to(pre.back().close, 2);
    }
    // The overnight values start unset, so the first bar of either window seeds them. When only
    // post-market bars exist, the overnight levels are set while the premarket ones stay empty.
    std::optional<double> high;
    std::optional<double> low;
    for (auto const* list : { &post, &pre }) {
        for (auto const& bar : *list) {
            high = high ? std::max(*high, bar.high) : bar.high;
            low = low ? std::min(*low, bar.low) : bar.low;
        }
    }
    if (high) {
        levels.overnight_h = round_to(*high, 2);
        levels.overnight_l = round_to(*low, 2);
    }
    return levels;
}

// Prior-day levels are looked up first. The one-minute bars, fetched with extended hours from the
// day before through the day after the run date, feed only the premarket levels. Those levels stay
// empty when the fetch fails or returns no bars.
Json fetch_ticker_levels(HttpClient const& client, std::string_view ticker, std::filesystem::path const& output_dir,
    Date run_date, PremarketFetchSettings const& settings)
{
    PriorDayLevels const prior = prior_day_levels(client, ticker, output_dir, run_date, settings);
    PremarketLevels premarket;
    auto bars = fetch_bars_between(client, ticker, add_days(run_date, -1), add_days(run_date, 1), "1m", true,
        settings.chart_endpoint);
    if (bars && !bars->empty())
        premarket = premarket_levels(*bars, run_date);
    return build_premarket_row(ticker, run_date, prior, premarket);
}

}
