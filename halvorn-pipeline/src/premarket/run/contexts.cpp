/*
 * Fills the run state's market contexts (macro, earnings, futures, VIX and breadth) from the
 * services. When a fetch fails, it uses a fixed fallback object instead, so the readers of these
 * fields still get the usual keys. Each fallback carries the trade date and an UNAVAILABLE label.
 * The futures, VIX and breadth fallbacks use risk score 5, while earnings uses 0. Because the save
 * and report steps read these state fields, gather_market_contexts has to run before them.
 */
#include <halvorn/pipeline/premarket/run/contexts.h>

#include <halvorn/pipeline/premarket/report/line_helpers.h>
#include <halvorn/pipeline/premarket/run/stages.h>

namespace halvorn {

Json earnings_fallback_context(Date trade_date)
{
    return {
        { "max_risk_score", 0 },
        { "day_earnings_level", "UNAVAILABLE" },
        { "watchlist_results", Json::object() },
        { "sector_alerts", Json::array() },
        { "trade_date", date_iso(trade_date) },
    };
}

Json futures_fallback_context(Date trade_date)
{
    return {
        { "risk_score", 5 },
        { "risk_label", "UNAVAILABLE" },
        { "regime", "Futures data unavailable" },
        { "futures", Json::object() },
        { "trade_date", date_iso(trade_date) },
        { "error", "module failed" },
    };
}

Json vix_fallback_context(Date trade_date)
{
    return {
        { "risk_score", 5 },
        { "category", "UNAVAILABLE" },
        { "vix", nullptr },
        { "prior_close", nullptr },
        { "change", nullptr },
        { "change_pct", nullptr },
        { "vix_5d_avg", nullptr },
        { "trend", nullptr },
        { "orb_note", "VIX unavailable — assume normal conditions." },
        { "trade_date", date_iso(trade_date) },
        { "error", "module failed" },
    };
}

Json breadth_fallback_context(Date trade_date)
{
    return {
        { "risk_score", 5 },
        { "category", "UNAVAILABLE" },
        { "advancers", nullptr },
        { "decliners", nullptr },
        { "unchanged", nullptr },
        { "total", nullptr },
        { "breadth_ratio", nullptr },
        { "sector_detail", Json::object() },
        { "mega_cap_detail", Json::object() },
        { "index_detail", Json::object() },
        { "note", "" },
        { "trade_date", date_iso(trade_date) },
        { "error", "Breadth data unavailable" },
    };
}

namespace {

Json context_or_fallback(DataResult<Json> fetched, std::string_view name, Json fallback, ReportLines& lines)
{
    // On success the fetched value is moved out. On failure a line such as "  VIX context
    // unavailable (<error text>)" is logged and the fallback is returned.
    if (fetched)
        return std::move(*fetched);
    lines.push_back(
        "  " + std::string(name) + " context unavailable (" + describe_data_error(fetched.error()) + ")");
    return fallback;
}

}

void gather_market_contexts(PremarketRunState& state, PremarketServices const& services)
{
    auto const date = state.trade_date;
    auto& lines = state.report_lines;
    // An override replaces the built macro context entirely, and the macro context has no fallback
    // of its own.
    state.macro_today = state.macro_context_override ? *state.macro_context_override
                                                     : services.build_macro_context(date, state.run_clock.ny);
    state.earnings_ctx = context_or_fallback(services.fetch_earnings_context(EARNINGS_SYMBOLS, date),
        "Earnings", earnings_fallback_context(date), lines);
    state.futures_ctx = context_or_fallback(
        services.fetch_futures_context(date, date), "Futures", futures_fallback_context(date), lines);
    state.vix_ctx = context_or_fallback(
        services.fetch_vix_context(date, date), "VIX", vix_fallback_context(date), lines);
    // The raw snapshot is kept for the breadth CSV, while its JSON form feeds the report's breadth
    // context.
    state.breadth_snapshot = services.fetch_breadth_context(date);
    // The JSON form has no failure of its own; anything but an object stands for one.
    auto breadth = breadth_snapshot_to_value(state.breadth_snapshot);
    state.breadth_ctx = breadth.is_object() ? std::move(breadth) : breadth_fallback_context(date);
}

}
