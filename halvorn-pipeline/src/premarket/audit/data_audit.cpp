/*
 * Audits the inputs behind a premarket report: prior-day level status and premarket price coverage
 * per ticker, plus the macro, futures, VIX, breadth and earnings contexts. audit_premarket_data
 * counts failed, fallback, stale and price-missing rows and turns the fractions into status
 * strings and a report confidence grade. It joins the warnings into one string with a separator
 * and returns a flat JSON object. One 25 % prior-day failure threshold drives the FAILED levels
 * status, the LOW confidence grade and suppress_rankings. status_is_failed is also used by the
 * composite risk score to reject a component.
 */
#include <halvorn/pipeline/premarket/audit/data_audit.h>

#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace halvorn {

namespace {

bool error_set(Json const& context)
{
    Json const* error = json_member(context, "error");
    // Any non-null error counts as set, even false or an empty string.
    return error && !error->is_null();
}

std::string plural(std::size_t count)
{
    return count == 1 ? "" : "s";
}

// The first five tickers joined with ", ", and " + more" after them when there are six or more.
std::string first_five(std::vector<std::string> const& tickers, bool with_more)
{
    std::string text;
    for (std::size_t i = 0; i < tickers.size() && i < 5; ++i) {
        if (i)
            text += ", ";
        text += tickers[i];
    }
    if (with_more && tickers.size() >= 6)
        text += " + more";
    return text;
}

bool vix_available(Json const& vix)
{
    // VIX counts as available only when a non-null vix value sits in a non-empty object with no
    // error.
    if (!vix.is_object() || vix.empty() || error_set(vix))
        return false;
    Json const* level = json_member(vix, "vix");
    return level && !level->is_null();
}

std::string macro_status(Json const& macro)
{
    if (!macro.is_object() || macro.empty())
        return "UNVERIFIED — source not confirmed";
    // Checks run in order of precedence: a generated calendar outranks a high-risk day, which
    // outranks events found.
    if (row_field_set(macro, "is_generated"))
        return row_field_set(macro, "has_events") ? "GENERATED_PLACEHOLDER — verify manually"
                                                 : "GENERATED_PLACEHOLDER — no placeholder events, verify manually";
    if (row_field_set(macro, "has_high_risk"))
        return "HIGH_RISK_DAY";
    if (row_field_set(macro, "has_events"))
        return "EVENTS_FOUND";
    if (row_field_set(macro, "source_checked"))
        return "NO_EVENTS (confirmed live)";
    return "UNVERIFIED — source not confirmed";
}

Json ticker_list(std::vector<std::string> const& tickers)
{
    Json list = Json::array();
    for (auto const& ticker : tickers)
        list.push_back(ticker);
    return list;
}

}

bool status_is_failed(std::string_view status)
{
    // Trimmed and upper-cased first, so " failed " and Unavailable both match.
    std::string const upper = unicode_upper(trim(status));
    return upper == "FAILED" || upper == "UNAVAILABLE";
}

bool prior_levels_failed(Json const& row)
{
    // A missing status defaults to FAILED. A row whose status is set still fails when pdh is not
    // set.
    return row_str(row, "prior_level_status", "FAILED") == "FAILED" || !row_field_set(row, "pdh");
}

bool pm_price_missing(Json const& row)
{
    return !row_field_set(row, "pm_price");
}

Json audit_premarket_data(std::span<Json const> rows, Json const& macro, Json const& futures, Json const& vix,
    Json const& breadth, Json const& earnings, std::optional<bool> major_release_week)
{
    // An empty row list divides by 1, so every fraction is 0 and the price and levels statuses
    // report OK.
    std::size_t const n = rows.empty() ? 1 : rows.size();
    std::vector<std::string> failed, fallback, stale;
    std::size_t missing_prices = 0;
    for (Json const& row : rows) {
        std::string const ticker = row_str(row, "ticker", "");
        std::string const status = row_str(row, "prior_level_status", "");
        // A row can land in more than one list: a FALLBACK row without pdh counts as both failed
        // and fallback.
        if (prior_levels_failed(row))
            failed.push_back(ticker);
        if (status == "FALLBACK")
            fallback.push_back(ticker);
        if (status.starts_with("STALE_CACHE"))
            stale.push_back(ticker);
        if (pm_price_missing(row))
            missing_prices += 1;
    }
    double const fail_fraction = static_cast<double>(failed.size()) / static_cast<double>(n);
    double const rows_n = static_cast<double>(n);

    std::string levels_status;
    // Over 25 % failed gives FAILED, as with 3 of 10, while 2 of 10 gives PARTIAL. Fallback and
    // stale notes appear only when nothing failed. A stale note then leads, with the fallback note
    // after a semicolon.
    if (fail_fraction > 0.25) {
        levels_status = fmt::format("FAILED — PDH/PDL/PDC missing for {}/{} tickers", failed.size(), n);
    } else if (!failed.empty()) {
        levels_status = fmt::format("PARTIAL — {}/{} tickers missing", failed.size(), n);
    } else {
        levels_status = "OK";
        if (!fallback.empty())
            levels_status = fmt::format("OK (via fallback for {} ticker{}: {})", fallback.size(),
                plural(fallback.size()), first_five(fallback, false));
        if (!stale.empty())
            levels_status = fmt::format("STALE — {} ticker{} on cached levels at least one session old: {}{}",
                stale.size(), plural(stale.size()), first_five(stale, false),
                fallback.empty() ? std::string() : "; " + levels_status);
    }

    // Strictly fewer than a quarter missing is OK. With 10 rows, 2 missing is OK and 3 is PARTIAL.
    std::string const premarket_status = static_cast<double>(missing_prices) < 0.25 * rows_n
        ? std::string("OK")
        : fmt::format("PARTIAL — {}/{} tickers", missing_prices, n);

    std::string const source = row_str(macro, "macro_source", "LOCAL_CALENDAR");
    std::string const source_status = row_str(macro, "macro_source_status", "LOCAL_ONLY");
    bool const futures_ok = !error_set(futures);
    bool const vix_ok = vix_available(vix);
    Json const* true_breadth = json_member(breadth, "true_breadth_available");
    // Only an explicit false marks breadth as proxy-only. A missing or non-boolean flag reports
    // OK.
    bool const proxy_only = true_breadth && true_breadth->is_boolean() && !true_breadth->get<bool>();

    std::vector<std::string> warnings;
    if (!failed.empty())
        warnings.push_back("Prior-day levels failed: " + first_five(failed, true));
    if (!stale.empty())
        warnings.push_back(fmt::format("Prior-day levels are STALE (cached, at least one session old) for {}/{} tickers: {}",
            stale.size(), n, first_five(stale, true)));
    // A missing source status reads as LOCAL_ONLY, which is not LIVE_OK, so this warning is added.
    if (source_status != "LIVE_OK")
        warnings.push_back(fmt::format("Macro source {} — verify red-folder events manually", source_status));
    if (row_field_set(macro, "thursday_claims_warning"))
        warnings.push_back(cell_text(macro.at("thursday_claims_warning")));
    if (!futures_ok)
        warnings.emplace_back("Futures data unavailable");
    if (!vix_ok)
        warnings.emplace_back("VIX data unavailable");

    bool const high_risk = row_field_set(macro, "has_high_risk");
    bool const has_events = row_field_set(macro, "has_events");
    std::string_view confidence = CONFIDENCE_MEDIUM;
    // The first matching rule wins. INVALID needs 75 % or more missing prices. LOW comes from over
    // 25 % failed levels, or from a high-risk day with no events listed. HIGH needs no failed,
    // stale or price-missing rows and both futures and VIX present. Anything else is MEDIUM, and
    // fallback rows do not block HIGH.
    if (static_cast<double>(missing_prices) >= 0.75 * rows_n)
        confidence = CONFIDENCE_INVALID;
    else if (fail_fraction > 0.25)
        confidence = CONFIDENCE_LOW;
    else if (high_risk && !has_events)
        confidence = CONFIDENCE_LOW;
    else if (failed.empty() && stale.empty() && missing_prices == 0 && futures_ok && vix_ok)
        confidence = CONFIDENCE_HIGH;

    if (source_status == "GENERATED_PLACEHOLDER") {
        Json const* date = json_member(macro, "date");
        // Exempt only when the macro date is a string and the caller states the week has no major
        // release. An unknown week (nullopt) is not exempt. The cap lowers only HIGH, but the
        // warning is added at any grade.
        bool const exempt = date && date->is_string() && major_release_week == false;
        if (!exempt) {
            if (confidence == CONFIDENCE_HIGH)
                confidence = CONFIDENCE_MEDIUM;
            warnings.emplace_back("Macro source is GENERATED_PLACEHOLDER on a week containing a major release "
                                  "(CPI/PPI/FOMC/NFP/PCE/Retail Sales/Jobless Claims) — confidence capped below HIGH; "
                                  "verify the calendar manually.");
        }
    }

    std::string joined;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        if (i)
            joined += DATA_WARNING_SEPARATOR;
        joined += warnings[i];
    }

    Json audit = Json::object();
    audit["data_price_source"] = "yfinance";
    // Zero missing gives OK. Otherwise the premarket status is reused, and it still reads OK while
    // fewer than a quarter are missing.
    audit["data_price_status"] = missing_prices == 0 ? std::string("OK") : premarket_status;
    audit["prior_day_levels_status"] = levels_status;
    audit["prior_day_fail_count"] = failed.size();
    audit["prior_day_fail_pct"] = fail_fraction;
    audit["prior_day_fail_tickers"] = ticker_list(failed);
    audit["prior_day_fallback_count"] = fallback.size();
    audit["prior_day_fallback_tickers"] = ticker_list(fallback);
    audit["premarket_levels_status"] = premarket_status;
    audit["macro_source"] = source;
    audit["macro_source_status"] = source_status;
    audit["macro_status"] = macro_status(macro);
    audit["futures_status"] = futures_ok ? "OK" : "UNAVAILABLE";
    audit["vix_status"] = vix_ok ? "OK" : "UNAVAILABLE";
    audit["breadth_status"] = proxy_only ? "PROXY_ONLY — not NYSE/Nasdaq A-D" : "OK";
    audit["earnings_status"] = error_set(earnings) ? "WEAK" : "OK";
    audit["report_confidence"] = std::string(confidence);
    audit["data_warnings"] = joined;
    // Uses the same threshold as the FAILED levels status and the LOW confidence rule.
    audit["suppress_rankings"] = fail_fraction > 0.25;
    return audit;
}

}
