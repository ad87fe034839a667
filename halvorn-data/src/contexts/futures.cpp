/*
 * Builds the overnight futures context as JSON. Each contract in FUTURES_CONTRACTS is fetched as a
 * chart and its bars are sorted. build_futures_quote then reduces them to the latest close on or
 * before the trade date, compared with the last regular-session close of an earlier day.
 * assemble_context reads the NQ, ES and RTY percent changes into a regime text, a risk score and
 * its label. Per-contract failures stay inside their records; only a client that cannot be built
 * becomes an error.
 */
#include <halvorn/data/contexts/futures.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>
#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/data/contexts/fetch.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace halvorn {

namespace {

Json failure(std::string_view error, std::string_view symbol)
{
    Json record = Json::object();
    record["error"] = error;
    record["symbol"] = symbol;
    return record;
}

// Same as failure, but the four price keys are present and null.
Json failure_without_prices(std::string_view error, std::string_view symbol)
{
    Json record = failure(error, symbol);
    for (char const* key : { "current", "prior_close", "change", "change_pct" })
        record[key] = nullptr;
    return record;
}

// The record of a contract that was not read: a failed fetch, or a session still to come.
Json unread_contract(std::string_view error, std::string_view symbol)
{
    Json record = failure_without_prices(error, symbol);
    record["data_date"] = nullptr;
    record["stale"] = true;
    return record;
}

// Called on failed records too, so every entry carries the contract's texts.
void add_contract_texts(Json& record, FuturesContract const& contract)
{
    record["name"] = contract.name;
    record["etf_proxy"] = contract.etf_proxy;
    record["description"] = contract.description;
}

Json read_contract(HttpClient const& client, FuturesContract const& contract, Date trade_date,
    std::string_view chart_origin)
{
    // Fetch failures and bar extraction failures both end as one DataError, kept to 60 characters
    // of text below.
    auto bars = [&]() -> DataResult<std::vector<Bar>> {
        auto document = TRY(fetch_context_chart(client, contract.symbol, FUTURES_CHART_QUERY, chart_origin));
        return close_filled_bars_from_chart(document);
    }();
    if (!bars)
        return unread_contract(short_error_text(bars.error()), contract.symbol);
    // build_futures_quote takes the last bar it sees as the latest, so time order matters.
    sort_bars_by_time(*bars);
    return build_futures_quote(*bars, contract.symbol, trade_date);
}

std::optional<double> change_of(Json const& futures, std::string_view key)
{
    auto const* record = json_member(futures, key);
    return record ? get_f64(*record, "change_pct") : std::nullopt;
}

Json assemble_context(Date trade_date, Json futures)
{
    auto const n = change_of(futures, "NQ");
    auto const e = change_of(futures, "ES");
    auto const r = change_of(futures, "RTY");
    auto const score = futures_risk_score(n, e, r);

    bool stale = false;
    Json data_date = Json::object();
    // Only records without an error (absent or null) can mark the context stale, so a context
    // whose contracts all failed reports stale false.
    for (auto const& [key, record] : futures.items()) {
        auto const* error = json_member(record, "error");
        if ((!error || error->is_null()) && get_bool(record, "stale").value_or(false))
            stale = true;
        if (auto day = get_str(record, "data_date"))
            data_date[key] = *day;
    }

    Json context = Json::object();
    context["trade_date"] = date_iso(trade_date);
    context["futures"] = std::move(futures);
    context["regime"] = futures_regime(n, e, r);
    context["risk_score"] = score ? Json(*score) : Json(nullptr);
    context["risk_label"] = futures_risk_label(score);
    context["stale"] = stale;
    context["data_date"] = std::move(data_date);
    context["error"] = nullptr;
    return context;
}

}

// Bars dated after the trade date are ignored. The last remaining bar is the fallback current
// price, and each earlier distinct day is a prior-session candidate.
Json build_futures_quote(std::span<const Bar> bars, std::string_view symbol, Date trade_date)
{
    if (bars.empty())
        return failure("no data", symbol);

    Bar const* latest_on_or_before = nullptr;
    Bar const* latest_on_trade_date = nullptr;
    std::set<Date> earlier_dates;
    for (Bar const& bar : bars) {
        Date const day = bar.time.local_date();
        if (day > trade_date)
            continue;
        latest_on_or_before = &bar;
        if (day == trade_date)
            latest_on_trade_date = &bar;
        else
            earlier_dates.insert(day);
    }
    if (!latest_on_or_before)
        return failure_without_prices(fmt::format("no bars on or before {}", date_iso(trade_date)), symbol);
    if (earlier_dates.empty())
        return failure("no prior data", symbol);

    std::optional<Bar> prior;
    Date prior_day {};
    // Earlier days are tried newest first. For each day, all bars are rescanned from the start for
    // the last one inside that day's session window, and the first day with any bar wins. So a day
    // before the trade date that holds only out-of-window bars is skipped for the day before it.
    for (auto day = earlier_dates.rbegin(); day != earlier_dates.rend() && !prior; ++day) {
        std::size_t cursor = 0;
        while (auto bar = next_bar_in_window(bars, cursor, *day, std::chrono::seconds(FUTURES_SESSION_START_SECONDS),
                   std::chrono::seconds(FUTURES_SESSION_END_SECONDS))) {
            prior = bar;
            prior_day = *day;
        }
    }
    if (!prior)
        return failure_without_prices("no prior regular session", symbol);

    // Falling back to an earlier day's bar makes data_date differ from the trade date, which marks
    // the record stale.
    Bar const& current = latest_on_trade_date ? *latest_on_trade_date : *latest_on_or_before;
    Date const data_date = current.time.local_date();
    // The percentage uses the already rounded change. Example: current 18123.456 and prior 18000
    // give a change of 123.46, and change_pct is 123.46 / 18000 * 100 = 0.686 after rounding to
    // three places.
    double const change = round_to(current.close - prior->close, 2);

    Json record = Json::object();
    record["symbol"] = symbol;
    record["current"] = round_to(current.close, 2);
    record["prior_close"] = round_to(prior->close, 2);
    record["change"] = change;
    record["change_pct"] = prior->close != 0.0 ? Json(round_to(change / prior->close * 100.0, 3)) : Json(0);
    record["current_time"] = current.time.rfc3339();
    record["data_date"] = date_iso(data_date);
    record["stale"] = data_date != trade_date;
    record["prior_session_date"] = date_iso(prior_day);
    record["error"] = nullptr;
    return record;
}

// Inputs are percent changes. The first matching test wins, and a missing RTY never blocks the
// risk-on or risk-off reads. Example: NQ 0.5, ES 0.4, RTY 0.05 fails risk-on because of RTY,
// matches nothing else and ends as Mixed / No Clear Regime.
std::string_view futures_regime(std::optional<double> nq, std::optional<double> es, std::optional<double> rty)
{
    if (!nq || !es)
        return "Insufficient data for regime read";
    double const n = *nq;
    double const e = *es;
    if (n > 0.2 && e > 0.2 && (!rty || *rty > 0.1))
        return n > e + 0.3 ? "Risk-On / Growth Leadership (NQ outperforming)" : "Risk-On / Broad Market Strength";
    if (n < -0.2 && e < -0.2 && (!rty || *rty < -0.1))
        return std::abs(n) > std::abs(e) + 0.3 ? "Risk-Off / Growth Under Pressure" : "Risk-Off / Broad Market Weakness";
    if (rty && n > 0.3 && *rty < -0.2)
        return "Growth Leadership / Small-Cap Weakness (sector rotation)";
    if (rty && *rty > 0.3 && n < -0.2)
        return "Small-Cap Strength / Growth Weakness (defensive rotation)";
    if (n > 0.2 && e < -0.1)
        return "Mixed / Tech-Led Divergence";
    if (n < -0.1 && e > 0.2)
        return "Mixed / Defensives Leading";
    if (std::abs(n) < 0.15 && std::abs(e) < 0.15)
        return "Flat / Indecisive Overnight Session";
    return "Mixed / No Clear Regime";
}

// Needs NQ or ES. The larger absolute move sets a base: under 0.25 gives 2, under 0.5 gives 3,
// under 1.0 gives 5, under 1.5 gives 7, and anything else 9. It adds 1 when one of the two is
// missing, 2 when NQ and RTY point opposite ways more than 0.5 apart, and 1 when the weaker of NQ
// and ES is below -0.5, then caps at 10. Example: NQ -1.2, ES -0.8, RTY 0.4 gives 7 + 2 + 1 = 10.
std::optional<std::uint64_t> futures_risk_score(std::optional<double> nq, std::optional<double> es,
    std::optional<double> rty)
{
    if (!nq && !es)
        return std::nullopt;
    double const move = std::max(nq ? std::abs(*nq) : 0.0, es ? std::abs(*es) : 0.0);
    // With only one of the two present, both fallbacks yield that one, so lowest is its value.
    double const lowest = std::min(nq.value_or(es.value_or(0.0)), es.value_or(nq.value_or(0.0)));

    std::uint64_t score = move < 0.25 ? 2 : move < 0.5 ? 3 : move < 1.0 ? 5 : move < 1.5 ? 7 : 9;
    if (!nq || !es)
        score += 1;
    if (nq && rty && ((*nq > 0.0) != (*rty > 0.0)) && std::abs(*nq - *rty) > 0.5)
        score += 2;
    if (lowest < -0.5)
        score += 1;
    return std::min<std::uint64_t>(score, 10);
}

// Scores from futures_risk_score start at 2, so from there LOW RISK only ever means 2; 3-4, 5-6,
// 7-8 and 9-10 take the later labels.
std::string_view futures_risk_label(std::optional<std::uint64_t> risk_score)
{
    if (!risk_score)
        return "UNKNOWN — futures data unavailable";
    if (*risk_score < 3)
        return "LOW RISK";
    if (*risk_score <= 4)
        return "LOW-MODERATE";
    if (*risk_score <= 6)
        return "MODERATE";
    if (*risk_score <= 8)
        return "ELEVATED";
    return "HIGH RISK";
}

DataResult<Json> fetch_futures_context(Date trade_date, Date reference_date, std::string_view chart_origin)
{
    // A future session is answered without any fetch: every contract gets an unread record, and
    // the context gets its own error.
    if (trade_date > reference_date) {
        Json futures = Json::object();
        for (auto const& contract : FUTURES_CONTRACTS) {
            Json record = unread_contract(fmt::format("session {} is in the future", date_iso(trade_date)), contract.symbol);
            add_contract_texts(record, contract);
            futures[std::string(contract.key)] = std::move(record);
        }
        Json context = Json::object();
        context["trade_date"] = date_iso(trade_date);
        context["futures"] = std::move(futures);
        context["regime"] = futures_regime(std::nullopt, std::nullopt, std::nullopt);
        context["risk_score"] = nullptr;
        context["risk_label"] = futures_risk_label(std::nullopt);
        context["stale"] = true;
        context["data_date"] = Json::object();
        context["error"] = fmt::format("Requested session {} is in the future — no data.", date_iso(trade_date));
        return context;
    }

    auto client = TRY(browser_client());
    Json futures = Json::object();
    for (auto const& contract : FUTURES_CONTRACTS) {
        Json record = read_contract(client, contract, trade_date, chart_origin);
        add_contract_texts(record, contract);
        futures[std::string(contract.key)] = std::move(record);
    }
    return assemble_context(trade_date, std::move(futures));
}

}
