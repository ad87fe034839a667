/*
 * Turns a daily VIX chart into a JSON volatility context. fetch_vix_context requests daily bars
 * reaching back past the trade date. vix_context_from_chart keeps the closes on or before that
 * date, using the last as the level, the one before it for the change and the five before it for a
 * trend. A category table maps the level to a base risk and note, and a spike modifier can raise
 * that risk. Every data failure yields build_vix_context's all-null UNAVAILABLE record as a
 * success value.
 */
#include <halvorn/data/contexts/vix.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/contexts/fetch.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvorn {

namespace {

// Added to the days between trade and reference date, so the request reaches 15 days further back
// than that gap.
constexpr std::int64_t BASE_LOOKBACK_DAYS = 15;

struct VixCategory {
    double below; // upper bound, exclusive
    char const* name;
    std::uint64_t risk;
    char const* note;
};

// Ordered by rising bound. The last entry's 0.0 is never compared, so it catches every close of 30
// or more.
constexpr VixCategory CATEGORIES[] = {
    { 15.0, "LOW VOLATILITY", 2, "Calm environment. OR likely to form cleanly. Standard stop sizing." },
    { 20.0, "NORMAL VOLATILITY", 4, "Normal conditions. Expect moderate OR width. Watch for VWAP respect." },
    { 25.0, "ELEVATED VOLATILITY", 6,
        "Wider OR likely. Stop distance may be above average. Confirm ORH break with VWAP positioning before entry." },
    { 30.0, "HIGH VOLATILITY", 8,
        "High VIX day. OR will likely be wide. Apply OR width filter — skip if OR > 1.5x 20-day average. False "
        "breakouts more common. Require stronger confirmation." },
    { 0.0, "EXTREME VOLATILITY", 10,
        "Extreme VIX. ORB methodology under stress. Very wide ORs will inflate stop-distance significantly. "
        "Consider sitting out or waiting until session stabilizes after 10 AM." },
};

// Example: 19.99 is below 20 and gets NORMAL VOLATILITY, while exactly 30 is not below 30 and gets
// EXTREME VOLATILITY.
VixCategory const& vix_category_of(double close)
{
    constexpr std::size_t last = std::size(CATEGORIES) - 1;
    for (std::size_t i = 0; i < last; ++i)
        if (close < CATEGORIES[i].below)
            return CATEGORIES[i];
    return CATEGORIES[last];
}

}

// The error text is cut to 80 characters.
Json build_vix_context(Date trade_date, std::string_view error)
{
    Json record = Json::object();
    record["trade_date"] = date_iso(trade_date);
    record["data_date"] = nullptr;
    record["stale"] = true;
    for (char const* key : { "vix", "prior_close", "change", "change_pct", "vix_5d_avg", "trend", "risk_score" })
        record[key] = nullptr;
    record["category"] = "UNAVAILABLE";
    record["orb_note"] = "VIX data unavailable — volatility risk UNKNOWN. Do NOT read this as normal conditions.";
    record["error"] = std::string(truncate_chars(error, 80));
    return record;
}

Json vix_context_from_chart(Json const& document, Date trade_date)
{
    auto closes = daily_closes_from_chart(document);
    if (!closes)
        return build_vix_context(trade_date, describe_data_error(closes.error()));
    if (closes->empty())
        return build_vix_context(trade_date, "No VIX data returned");

    std::vector<DailyClose> kept;
    // The last kept close is taken as the session used, so this relies on the closes coming in
    // date order.
    std::ranges::copy_if(*closes, std::back_inserter(kept), [&](DailyClose const& c) { return c.day <= trade_date; });
    if (kept.empty())
        return build_vix_context(trade_date, fmt::format("No VIX bar on or before {}", date_iso(trade_date)));

    std::size_t const n = kept.size();
    DailyClose const& used = kept[n - 1];
    double const c = used.close;
    bool const stale = used.day != trade_date;

    std::optional<double> prior;
    std::optional<double> change;
    Json change_pct = nullptr;
    // A zero prior close still yields a change but leaves change_pct null.
    if (n >= 2) {
        prior = kept[n - 2].close;
        change = round_to(c - *prior, 2);
        if (*prior != 0.0)
            change_pct = round_to(*change / *prior * 100.0, 1);
    }

    std::optional<double> average;
    char const* trend = "unknown";
    // The average covers the five closes before the used one, excluding it: with 8 kept, indices 2
    // to 6. A close equal to the average reads as falling.
    if (n >= 6) {
        double sum = 0.0;
        for (std::size_t i = n - 6; i < n - 1; ++i)
            sum += kept[i].close;
        average = sum / 5.0;
        trend = c > *average ? "rising" : "falling";
    }

    VixCategory const& category = vix_category_of(c);
    std::string note = category.note;
    // Only a rise counts: 2 points up adds 1, and 4 up adds 2. Example: 27 after 22.5 is HIGH
    // VOLATILITY (8) plus 2, which the cap holds at 10.
    std::uint64_t spike = 0;
    if (change)
        spike = *change >= 4.0 ? 2 : *change >= 2.0 ? 1 : 0;
    else
        note += " Prior close unavailable — VIX change UNKNOWN, spike modifier not applied. Level may understate risk.";
    if (stale)
        note += fmt::format(" STALE: close is from {}, not the requested session {}.", date_iso(used.day),
            date_iso(trade_date));

    Json record = Json::object();
    record["trade_date"] = date_iso(trade_date);
    record["data_date"] = date_iso(used.day);
    record["stale"] = stale;
    record["vix"] = round_to(c, 2);
    record["prior_close"] = prior ? Json(round_to(*prior, 2)) : Json(nullptr);
    record["change"] = change ? Json(*change) : Json(nullptr);
    record["change_pct"] = change_pct;
    record["vix_5d_avg"] = average ? Json(round_to(*average, 2)) : Json(nullptr);
    record["trend"] = trend;
    record["risk_score"] = std::min<std::uint64_t>(category.risk + spike, 10);
    record["category"] = category.name;
    record["orb_note"] = std::move(note);
    record["error"] = nullptr;
    return record;
}

DataResult<Json> fetch_vix_context(Date trade_date, Date reference_date, Clock const& clock,
    std::string_view chart_origin)
{
    if (trade_date > reference_date)
        return build_vix_context(trade_date, fmt::format("session {} is in the future", date_iso(trade_date)));
    // Example: a trade date 3 days before the reference date gives 18 days, so period1 lies
    // 1,555,200 seconds before now.
    auto const lookback = (date::sys_days { reference_date } - date::sys_days { trade_date }).count() + BASE_LOOKBACK_DAYS;

    auto client = TRY(browser_client());
    auto const period2 = std::chrono::floor<std::chrono::seconds>(clock.utc_now()).time_since_epoch().count();
    auto const period1 = period2 - lookback * 86400;
    auto document = fetch_context_chart(client,
        VIX_SYMBOL, fmt::format("period1={}&period2={}&interval=1d&includePrePost=false", period1, period2), chart_origin);
    // Fetch failures become the placeholder record, not an error; only a failed client build
    // returns one.
    if (!document)
        return build_vix_context(trade_date, describe_data_error(document.error()));
    return vix_context_from_chart(*document, trade_date);
}

}
