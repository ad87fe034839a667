/*
 * Tests `audit_premarket_data` through `Contexts`, whose defaults are good enough that only the
 * rows or the one changed context can move the result. Watchlist rows come from `row`, which
 * defaults to an OK status with a prior-day high and a premarket price. The cases check the full
 * set of audit fields and the failure and missing-price thresholds. They also cover status and
 * warning wording with singular and plural forms, macro status precedence, the placeholder
 * confidence cap, and `status_is_failed`.
 */
#include <halvorn/pipeline/premarket/audit/data_audit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvorn {
namespace {

// The parse result is dereferenced unchecked, so every text passed in must be valid JSON.
Json parsed(const char* text)
{
    return *parse_json(text);
}

// Passing null as the status leaves `prior_level_status` out of the row entirely, which is how the
// tests build a row with no status.
Json row(std::string const& ticker, Json status = "OK", Json pdh = 100.0, Json pm_price = 101.0)
{
    Json r = { { "ticker", ticker }, { "pdh", pdh }, { "pm_price", pm_price } };
    if (!status.is_null())
        r["prior_level_status"] = status;
    return r;
}

// Names run `T0` to `T{n-1}` unless a prefix is given.
std::vector<Json> ok_rows(int n, std::string const& prefix = "T")
{
    std::vector<Json> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(row(prefix + std::to_string(i)));
    return rows;
}

// Contexts under which nothing but the rows can lower the grade.
struct Contexts {
    // A live status with `source_checked` is what yields "NO_EVENTS (confirmed live)" and no macro
    // warning.
    Json macro = parsed(R"j({"macro_source": "LIVE_FEED", "macro_source_status": "LIVE_OK", "source_checked": true})j");
    Json futures = parsed(R"j({"error": null})j");
    Json vix = parsed(R"j({"vix": 15.2, "error": null})j");
    Json breadth = parsed(R"j({"true_breadth_available": true})j");
    Json earnings = parsed(R"j({"error": null})j");
    // Left unset by default; the first test shows that, with non-placeholder macro data, this does
    // not keep the grade below HIGH.
    std::optional<bool> major_release_week;

    Json audit(std::vector<Json> const& rows) const
    {
        return audit_premarket_data(rows, macro, futures, vix, breadth, earnings, major_release_week);
    }
};

// With no rows, the failure fraction is 0.0 rather than a division by zero. The expected text also
// shows that keys are dumped in sorted order.
TEST(DataAudit, NoRowsAndGoodContextsGiveTheNineteenFieldsAtHigh)
{
    EXPECT_EQ(dump_json(Contexts {}.audit({})),
        R"j({"breadth_status":"OK","data_price_source":"yfinance","data_price_status":"OK","data_warnings":"",)j"
        R"j("earnings_status":"OK","futures_status":"OK","macro_source":"LIVE_FEED","macro_source_status":"LIVE_OK",)j"
        R"j("macro_status":"NO_EVENTS (confirmed live)","premarket_levels_status":"OK","prior_day_fail_count":0,)j"
        R"j("prior_day_fail_pct":0.0,"prior_day_fail_tickers":[],"prior_day_fallback_count":0,)j"
        R"j("prior_day_fallback_tickers":[],"prior_day_levels_status":"OK","report_confidence":"HIGH",)j"
        R"j("suppress_rankings":false,"vix_status":"OK"})j");
}

// Exactly a quarter stays PARTIAL (2/8, 5/20 and 7/28), while 4/13, about 0.31, fails and
// suppresses rankings. The warning names at most five tickers and then adds " + more", as the
// 7-ticker case shows.
TEST(DataAudit, FailFractionsAroundAQuarter)
{
    struct Case {
        int rows;
        int failed;
        const char* levels_status;
        const char* confidence;
        bool suppressed;
        const char* warnings;
    };
    const Case cases[] = {
        { 13, 3, "PARTIAL — 3/13 tickers missing", "MEDIUM", false, "Prior-day levels failed: F0, F1, F2" },
        { 13, 4, "FAILED — PDH/PDL/PDC missing for 4/13 tickers", "LOW", true,
            "Prior-day levels failed: F0, F1, F2, F3" },
        { 8, 2, "PARTIAL — 2/8 tickers missing", "MEDIUM", false, "Prior-day levels failed: F0, F1" },
        { 20, 5, "PARTIAL — 5/20 tickers missing", "MEDIUM", false, "Prior-day levels failed: F0, F1, F2, F3, F4" },
        { 28, 7, "PARTIAL — 7/28 tickers missing", "MEDIUM", false,
            "Prior-day levels failed: F0, F1, F2, F3, F4 + more" },
        { 1, 1, "FAILED — PDH/PDL/PDC missing for 1/1 tickers", "LOW", true, "Prior-day levels failed: F0" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.levels_status);
        std::vector<Json> rows;
        // Failed rows go first, so the failed names are always F0, F1 and so on in warning order.
        for (int i = 0; i < c.failed; ++i)
            rows.push_back(row("F" + std::to_string(i), "FAILED"));
        for (int i = c.failed; i < c.rows; ++i)
            rows.push_back(row("T" + std::to_string(i)));
        Json const audit = Contexts {}.audit(rows);
        EXPECT_EQ(audit["prior_day_levels_status"], c.levels_status);
        EXPECT_EQ(audit["report_confidence"], c.confidence);
        EXPECT_EQ(audit["suppress_rankings"], c.suppressed);
        EXPECT_EQ(audit["data_warnings"], c.warnings);
        EXPECT_EQ(audit["prior_day_fail_count"], c.failed);
        EXPECT_EQ(audit["prior_day_fail_tickers"].size(), static_cast<std::size_t>(c.failed));
        // The stored figure is a fraction, not a percent: 3 of 13 gives about 0.231.
        EXPECT_DOUBLE_EQ(audit["prior_day_fail_pct"].get<double>(), static_cast<double>(c.failed) / c.rows);
    }
}

// Failed and fallback are counted independently. A fallback row with a null or zero PDH is in both
// lists, so 4 of 15 fail, about 0.27, which is over a quarter and gives FAILED.
TEST(DataAudit, WhatCountsAsFailedAndAsFallback)
{
    std::vector<Json> rows = ok_rows(10);
    rows.push_back(row("ABS", nullptr));            // no status: failed
    rows.push_back(row("NUM", 7));                  // a status that is no text: failed
    rows.push_back(row("FBN", "FALLBACK", nullptr)); // no PDH: failed and fallback
    rows.push_back(row("FB0", "FALLBACK", 0));
    rows.push_back(row("FB", "FALLBACK"));
    Json const audit = Contexts {}.audit(rows);
    EXPECT_EQ(dump_json(audit["prior_day_fail_tickers"]), R"j(["ABS","NUM","FBN","FB0"])j");
    EXPECT_EQ(dump_json(audit["prior_day_fallback_tickers"]), R"j(["FBN","FB0","FB"])j");
    EXPECT_EQ(audit["prior_day_fallback_count"], 3);
    EXPECT_EQ(audit["prior_day_levels_status"], "FAILED — PDH/PDL/PDC missing for 4/15 tickers");

    // An OK status with a zero PDH still fails, and a stale-cache status with a PDH does not. For
    // the price, zero or a non-object row counts as missing, but a string price does not.
    EXPECT_TRUE(prior_levels_failed(parsed(R"j({"prior_level_status": "OK", "pdh": 0})j")));
    EXPECT_FALSE(prior_levels_failed(parsed(R"j({"prior_level_status": "STALE_CACHE (x)", "pdh": 1})j")));
    EXPECT_TRUE(pm_price_missing(parsed(R"j({"pm_price": 0})j")));
    EXPECT_TRUE(pm_price_missing(parsed("[]")));
    EXPECT_FALSE(pm_price_missing(parsed(R"j({"pm_price": "1"})j")));
}

// A fallback alone keeps HIGH, while stale levels lower the grade to MEDIUM. The stale part comes
// before the fallback part, joined by "; ", and "ticker" becomes "tickers" above one.
TEST(DataAudit, FallbackAndStaleTextsWithTheirPlurals)
{
    std::string const stale = "STALE_CACHE (levels precede 2026-03-06, cache 4d old)";
    {
        std::vector<Json> rows { row("AAA", "FALLBACK") };
        Json const audit = Contexts {}.audit(rows);
        EXPECT_EQ(audit["prior_day_levels_status"], "OK (via fallback for 1 ticker: AAA)");
        EXPECT_EQ(audit["report_confidence"], "HIGH"); // a fallback alone does not lower the grade
    }
    {
        std::vector<Json> rows = ok_rows(10);
        rows.push_back(row("AAA", "FALLBACK"));
        rows.push_back(row("BBB", stale));
        rows.push_back(row("CCC", stale));
        Json const audit = Contexts {}.audit(rows);
        EXPECT_EQ(audit["prior_day_levels_status"],
            "STALE — 2 tickers on cached levels at least one session old: BBB, CCC; OK (via fallback for 1 ticker: AAA)");
        EXPECT_EQ(audit["data_warnings"],
            "Prior-day levels are STALE (cached, at least one session old) for 2/13 tickers: BBB, CCC");
        EXPECT_EQ(audit["report_confidence"], "MEDIUM");
    }
    {
        std::vector<Json> rows { row("BBB", stale), row("AAA", "FALLBACK"), row("AAB", "FALLBACK") };
        EXPECT_EQ(Contexts {}.audit(rows)["prior_day_levels_status"],
            "STALE — 1 ticker on cached levels at least one session old: BBB; OK (via fallback for 2 tickers: AAA, AAB)");
    }
    {
        std::vector<Json> rows;
        for (int i = 0; i < 6; ++i)
            rows.push_back(row("S" + std::to_string(i), stale));
        Json const audit = Contexts {}.audit(rows);
        // The status stops after five names without " + more", while the warning below adds it.
        EXPECT_EQ(audit["prior_day_levels_status"],
            "STALE — 6 tickers on cached levels at least one session old: S0, S1, S2, S3, S4");
        EXPECT_EQ(audit["data_warnings"],
            "Prior-day levels are STALE (cached, at least one session old) for 6/6 tickers: S0, S1, S2, S3, S4 + more");
    }
}

// The missing prices alternate between null and 0. Even one missing price lowers the grade while
// the status still reads OK. The status becomes PARTIAL at 4/13, and the grade becomes INVALID at
// 10/13, with 9/13 still MEDIUM. Missing prices never add warning text.
TEST(DataAudit, MissingPricesAtThePartialAndInvalidEdges)
{
    struct Case {
        int missing;
        const char* status;
        const char* confidence;
    };
    const Case cases[] = {
        { 0, "OK", "HIGH" },
        { 1, "OK", "MEDIUM" },
        { 3, "OK", "MEDIUM" },
        { 4, "PARTIAL — 4/13 tickers", "MEDIUM" },
        { 9, "PARTIAL — 9/13 tickers", "MEDIUM" },
        { 10, "PARTIAL — 10/13 tickers", "INVALID" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.missing);
        std::vector<Json> rows = ok_rows(13);
        for (int i = 0; i < c.missing; ++i)
            rows[static_cast<std::size_t>(i)]["pm_price"] = i % 2 ? Json(0) : Json(nullptr);
        Json const audit = Contexts {}.audit(rows);
        EXPECT_EQ(audit["premarket_levels_status"], c.status);
        EXPECT_EQ(audit["data_price_status"], c.status);
        EXPECT_EQ(audit["report_confidence"], c.confidence);
        EXPECT_EQ(audit["data_warnings"], "");
    }
}

// Generated data outranks high risk, which outranks events. High risk without `source_checked`
// drops the grade to LOW. Only an exact "LIVE_OK" avoids the manual-check warning, so "live_ok"
// gets it. A claims warning is appended only when non-empty, and a number is rendered as text.
TEST(DataAudit, MacroStatusPrecedenceAndTheContextWarnings)
{
    struct Case {
        const char* macro;
        const char* status;
        const char* confidence;
        const char* warnings;
    };
    const Case cases[] = {
        { "null", "UNVERIFIED — source not confirmed", "HIGH",
            "Macro source LOCAL_ONLY — verify red-folder events manually" },
        { "{}", "UNVERIFIED — source not confirmed", "HIGH",
            "Macro source LOCAL_ONLY — verify red-folder events manually" },
        { R"j({"macro_source_status": "LIVE_OK", "is_generated": true, "has_high_risk": true, "has_events": true})j",
            "GENERATED_PLACEHOLDER — verify manually", "HIGH", "" },
        { R"j({"macro_source_status": "LIVE_OK", "is_generated": 1})j",
            "GENERATED_PLACEHOLDER — no placeholder events, verify manually", "HIGH", "" },
        { R"j({"macro_source_status": "LIVE_OK", "has_high_risk": true, "has_events": true, "source_checked": true})j",
            "HIGH_RISK_DAY", "HIGH", "" },
        { R"j({"macro_source_status": "LIVE_OK", "has_high_risk": true})j", "HIGH_RISK_DAY", "LOW", "" },
        { R"j({"macro_source_status": "LIVE_OK", "has_events": true, "source_checked": true})j", "EVENTS_FOUND", "HIGH",
            "" },
        { R"j({"macro_source_status": "", "source_checked": "yes"})j", "NO_EVENTS (confirmed live)", "HIGH",
            "Macro source  — verify red-folder events manually" },
        { R"j({"macro_source_status": "live_ok", "thursday_claims_warning": "Claims missing on a Thursday"})j",
            "UNVERIFIED — source not confirmed", "HIGH",
            "Macro source live_ok — verify red-folder events manually | Claims missing on a Thursday" },
        { R"j({"macro_source_status": "LIVE_OK", "thursday_claims_warning": ""})j", "UNVERIFIED — source not confirmed",
            "HIGH", "" },
        { R"j({"macro_source_status": "LIVE_OK", "thursday_claims_warning": 3.5})j", "UNVERIFIED — source not confirmed",
            "HIGH", "3.5" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.macro);
        Contexts contexts;
        contexts.macro = parsed(c.macro);
        Json const audit = contexts.audit(ok_rows(3));
        EXPECT_EQ(audit["macro_status"], c.status);
        EXPECT_EQ(audit["report_confidence"], c.confidence);
        EXPECT_EQ(audit["data_warnings"], c.warnings);
    }

    // One failed row out of five is 20%, under a quarter, so the grade is MEDIUM, not LOW.
    // Warnings are joined with " | " in the order: failed levels, stale levels, macro source,
    // claims, futures, VIX. Breadth and earnings change only their statuses.
    Contexts mixed;
    mixed.macro = parsed(R"j({"macro_source_status": "LOCAL_ONLY", "thursday_claims_warning": "Check claims"})j");
    mixed.futures = parsed(R"j({"error": "no futures"})j");
    mixed.vix = parsed(R"j({"error": null})j");
    mixed.breadth = parsed(R"j({"true_breadth_available": false})j");
    mixed.earnings = parsed(R"j({"error": "calendar down"})j");
    std::vector<Json> rows = ok_rows(3);
    rows.push_back(row("BAD", "FAILED"));
    rows.push_back(row("OLD", "STALE_CACHE (levels precede 2026-03-06, cache 4d old)"));
    Json const audit = mixed.audit(rows);
    EXPECT_EQ(audit["macro_source"], "LOCAL_CALENDAR");
    EXPECT_EQ(audit["futures_status"], "UNAVAILABLE");
    EXPECT_EQ(audit["vix_status"], "UNAVAILABLE");
    EXPECT_EQ(audit["breadth_status"], "PROXY_ONLY — not NYSE/Nasdaq A-D");
    EXPECT_EQ(audit["earnings_status"], "WEAK");
    EXPECT_EQ(audit["report_confidence"], "MEDIUM");
    EXPECT_EQ(audit["data_warnings"],
        "Prior-day levels failed: BAD | Prior-day levels are STALE (cached, at least one session old) for 1/5 tickers: "
        "OLD | Macro source LOCAL_ONLY — verify red-folder events manually | Check claims | Futures data unavailable | "
        "VIX data unavailable");

    struct ContextCase {
        const char* futures;
        const char* vix;
        const char* breadth;
        const char* futures_status;
        const char* vix_status;
        const char* breadth_status;
    };
    // The futures status is UNAVAILABLE only for an object with a string `error`, even an empty
    // one. VIX needs a numeric `vix`, and zero counts. Breadth is proxy-only only for a literal
    // false, so 0 or null stays OK.
    const ContextCase context_cases[] = {
        { R"j("down")j", R"j({"vix": null})j", R"j({"error": "x"})j", "OK", "UNAVAILABLE", "OK" },
        { "{}", "{}", R"j({"true_breadth_available": 0})j", "OK", "UNAVAILABLE", "OK" },
        { R"j({"error": ""})j", R"j([15])j", "null", "UNAVAILABLE", "UNAVAILABLE", "OK" },
        { "null", R"j({"vix": 0})j", R"j({"true_breadth_available": false, "error": "x"})j", "OK", "OK",
            "PROXY_ONLY — not NYSE/Nasdaq A-D" },
    };
    for (auto const& c : context_cases) {
        SCOPED_TRACE(std::string(c.futures) + " " + c.vix + " " + c.breadth);
        Contexts contexts;
        contexts.futures = parsed(c.futures);
        contexts.vix = parsed(c.vix);
        contexts.breadth = parsed(c.breadth);
        Json const statuses = contexts.audit({});
        EXPECT_EQ(statuses["futures_status"], c.futures_status);
        EXPECT_EQ(statuses["vix_status"], c.vix_status);
        EXPECT_EQ(statuses["breadth_status"], c.breadth_status);
    }
}

// The cap is lifted only when the week flag is false and the macro date is a string. An unknown
// flag, a numeric date or a missing date caps HIGH to MEDIUM and adds the cap warning, and high
// risk on top of this gives LOW.
TEST(DataAudit, PlaceholderCapWithAndWithoutItsWarning)
{
    std::string const macro_warning = "Macro source GENERATED_PLACEHOLDER — verify red-folder events manually";
    std::string const cap_warning = "Macro source is GENERATED_PLACEHOLDER on a week containing a major release "
                                    "(CPI/PPI/FOMC/NFP/PCE/Retail Sales/Jobless Claims) — confidence capped below "
                                    "HIGH; verify the calendar manually.";
    struct Case {
        const char* macro;
        std::optional<bool> week;
        const char* confidence;
        bool capped;
    };
    const Case cases[] = {
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": "2026-03-09"})j", false, "HIGH", false },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": "2026-03-09"})j", true, "MEDIUM", true },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": "2026-03-09"})j", std::nullopt, "MEDIUM", true },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": 20260309})j", false, "MEDIUM", true },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER"})j", false, "MEDIUM", true },
        { R"j({"macro_source_status": "GENERATED_PLACEHOLDER", "date": "2026-03-09", "has_high_risk": true})j", true,
            "LOW", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.macro);
        Contexts contexts;
        contexts.macro = parsed(c.macro);
        contexts.major_release_week = c.week;
        Json const audit = contexts.audit(ok_rows(2));
        EXPECT_EQ(audit["report_confidence"], c.confidence);
        EXPECT_EQ(audit["data_warnings"], c.capped ? macro_warning + " | " + cap_warning : macro_warning);
    }
}

// Comparison ignores case and surrounding white space, including the ideographic space. The whole
// text must be exactly FAILED or UNAVAILABLE, so any extra words, or an empty text, do not count
// as failed.
TEST(DataAudit, FailedStatusTextsInAnyCase)
{
    EXPECT_TRUE(status_is_failed("FAILED"));
    EXPECT_TRUE(status_is_failed("  failed\t"));
    EXPECT_TRUE(status_is_failed("Unavailable"));
    EXPECT_TRUE(status_is_failed("\u3000UNAVAILABLE"));
    EXPECT_FALSE(status_is_failed("FAILED — no data"));
    EXPECT_FALSE(status_is_failed("PARTIAL"));
    EXPECT_FALSE(status_is_failed(""));
}

}
}
