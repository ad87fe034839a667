/*
 * Builds, through inline functions, one fixed trading day's inputs to the pre-market report as
 * JSON: per-ticker level rows, bias scores, three-layer alignments, watch lists, sector ETF rows,
 * and the macro, earnings, futures and breadth contexts. The same tickers run through every
 * builder, so a test can feed matching rows, scores and alignments to one section. Each builder
 * parses its text anew through json and returns by value, so a caller may change its copy freely.
 * Several fields are absent, null or zero, and the sections render these as their fallbacks.
 */
#pragma once

// One trading day's rows and contexts in the shapes the pre-market run hands to the report.

#include "premarket_report_support.h"

#include <halvorn/core/json.h>

#include <vector>

namespace report_test {

// Four rows: NVDA sits above PDH, AMD between PDL and PDC, QQQ just above PDL, and XYZ has no
// prior-day levels and null prices, which the key-levels table prints as em dashes with bias N/A.
// AMD lacks level_map and liq_notes, and QQQ lacks the upside fields. The percents follow from the
// prices: NVDA's gap is 184.05 / 178.9 − 1 ≈ +2.88%, and vs_pdh is 184.05 / 180.5 − 1 ≈ +1.97%.
inline std::vector<halvorn::Json> day_rows()
{
    return {
        json(R"j({"ticker":"NVDA","pdh":180.5,"pdl":176.2,"pdc":178.9,"pm_price":184.05,"pmh":184.6,"pml":179.1,
            "gap_pct":2.88,"vs_pdc":2.88,"vs_pdh":1.97,"vs_pdl":4.45,"bias":"BULLISH","notes":"PMH > PDH",
            "up_level":185.0,"up_label":"$185(5-lvl)","up_dist_pct":0.52,"dn_level":180.5,"dn_label":"PDH",
            "dn_dist_pct":-1.93,"overnight_h":183.2,"overnight_l":0.0,
            "level_map":"PDL:176.20 · PDC:178.90 · PDH:180.50 · ▶184.05 · $185:185.00","liq_notes":"Gap above PDH"})j"),
        json(R"j({"ticker":"AMD","pdh":160,"pdl":155.5,"pdc":158.2,"pm_price":157.63,"pmh":158.4,"pml":157.1,
            "gap_pct":-0.36,"vs_pdc":-0.36,"vs_pdh":-1.48,"vs_pdl":1.37,"bias":"BEARISH","notes":"",
            "up_level":158.2,"up_label":"PDC","up_dist_pct":0.36,"dn_level":155.5,"dn_label":"PDL","dn_dist_pct":-1.35,
            "overnight_h":158.9,"overnight_l":157.0})j"),
        json(R"j({"ticker":"QQQ","pdh":520.1,"pdl":515.0,"pdc":518.4,"pm_price":515.81,"pmh":518.0,"pml":515.5,
            "gap_pct":-0.5,"vs_pdc":-0.5,"vs_pdh":-0.82,"vs_pdl":0.16,"bias":"NEUTRAL","notes":"Testing PDL",
            "dn_level":515.0,"dn_label":"PDL","dn_dist_pct":-0.16,"level_map":"PDL:515.00 · ▶515.81 · PDC:518.40",
            "liq_notes":""})j"),
        json(R"j({"ticker":"XYZ","bias":"N/A","notes":"Prior-day levels unavailable","pm_price":null,"gap_pct":null})j"),
    };
}

// Keyed by ticker. Each reason is a pair of signed points and text. XYZ has no entry.
inline halvorn::Json day_bias_scores()
{
    return json(R"j({"NVDA":{"ticker_score":6,"ticker_bias":"BULLISH","reasons":[["+2","Price above PDH"],["+1","Gap up"]]},
        "AMD":{"ticker_score":-4,"ticker_bias":"BEARISH","reasons":[["-2","Below PDC"]]},
        "QQQ":{"ticker_score":1,"ticker_bias":"NEUTRAL","reasons":[]}})j");
}

// Each layer flag is 0 or 1, alignment is their sum, and alignment_str is that sum as text: AMD
// gives 1 + 0 + 0 = 1, "1/3". XYZ has no entry, so its row finds no alignment.
inline halvorn::Json day_alignments()
{
    return json(R"j({"NVDA":{"ticker":"NVDA","market_bias":"BULLISH","sector_bias":"LEADING","sector_name":"Semiconductors",
            "ticker_bias":"BULLISH","market_align":1,"sector_align":1,"ticker_align":1,"alignment":3,"alignment_str":"3/3"},
        "AMD":{"ticker":"AMD","market_bias":"BULLISH","sector_bias":"LAGGING","sector_name":"Semiconductors",
            "ticker_bias":"BEARISH","market_align":1,"sector_align":0,"ticker_align":0,"alignment":1,"alignment_str":"1/3"},
        "QQQ":{"ticker":"QQQ","market_bias":"BULLISH","sector_bias":"LEADING","sector_name":"Unknown",
            "ticker_bias":"NEUTRAL","market_align":1,"sector_align":1,"ticker_align":0,"alignment":2,"alignment_str":"2/3"}})j");
}

// Each entry is [ticker, number, detail]. Upside and downside numbers are scores, while closest
// numbers are percent distances, matching QQQ's vs_pdl of 0.16 and AMD's up_dist_pct of 0.36. AMD
// appears in both the upside and the downside lists.
inline halvorn::Json day_watchlist()
{
    return json(R"j({"upside":[["NVDA",7,"Above PDH · gap +2.9% · PMH > PDH"],["AMD",3,""]],
        "downside":[["AMD",4,"Below PDC"]],"closest":[["QQQ",0.16,"PDL 515.00 below"],["AMD",0.36,"PDC 158.20 above"]]})j");
}

// XLE's pdh of 0 is the value the candidates table prints as an em dash. XLK's empty notes leave
// its notes cell blank.
inline std::vector<halvorn::Json> day_sector_rows()
{
    return {
        json(R"j({"ticker":"XLE","bias":"BULLISH","gap_pct":1.234,"vs_pdh":-0.5,"pmh":88.1,"pdh":0,
            "notes":"Energy bid on crude · inventories Wednesday, watch 10:30"})j"),
        json(R"j({"ticker":"XLK","bias":"NEUTRAL","gap_pct":0.42,"vs_pdh":-0.21,"pmh":231.45,"pdh":231.9,"notes":""})j"),
    };
}

// A live-confirmed high-risk day with two events. Each caution_window is caution_start and
// caution_end joined by " - ". orb_window_clear false is the value that prints the overlap
// warning, and the empty thursday_claims_warning prints nothing.
inline halvorn::Json day_macro()
{
    return json(R"j({"date":"2026-12-14","is_generated":false,"max_risk_score":8,"day_risk_level":"HIGH_RISK_DAY",
        "confirmed_clean":false,"is_red_folder_labor_day":false,"red_folder_labor_block":[],
        "macro_source":"LIVE_CALENDAR","macro_source_status":"LIVE_OK","source_detail":"live calendar answered",
        "last_updated":"2026-12-14 06:00","thursday_claims_warning":"","has_events":true,"orb_window_clear":false,
        "events":[{"time_et":"08:30","name":"CPI (Consumer Price Index)","status":"UPCOMING","impact":"VERY_HIGH",
            "risk_score":8,"market_focus":"Core inflation month over month against the 0.3% consensus; a hot print lifts yields and weighs on growth names before the open.",
            "caution_window":"08:25 - 09:45","orb_note":"Let the opening range form after the release settles; do not trade the first print.",
            "is_premarket":true,"caution_start":"08:25","caution_end":"09:45"},
          {"time_et":"10:00","name":"Consumer Sentiment","status":"UPCOMING","impact":"MEDIUM","risk_score":4,
            "market_focus":"Inflation expectations","caution_window":"09:55 - 10:15","orb_note":"Expect a wick at 10:00.",
            "is_premarket":false,"caution_start":"09:55","caution_end":"10:15"}]})j");
}

// The watchlist results cover each group the earnings section sorts into: integer risks, an ETF at
// integer 0 (which risk_score_is_zero accepts), a null risk (which risk_score_missing accepts),
// and a 10 for a ticker reporting today. The sector alert lists the tickers it affects.
inline halvorn::Json day_earnings()
{
    return json(R"j({"trade_date":"2026-12-14","max_risk_score":8,"day_earnings_level":"HIGH_EARNINGS_RISK","error":null,
        "warnings":["Yahoo calendar missing for SMH"],"coverage_pct":91.7,
        "watchlist_results":{"NVDA":{"risk_score":8,"status":"REPORTS NEXT SESSION","next_date":"2026-12-15","next_timing":"AMC"},
            "AMD":{"risk_score":3,"status":"REPORTS THIS WEEK","next_date":"2026-12-17","next_timing":"BMO"},
            "QQQ":{"risk_score":0,"status":"ETF — NO EARNINGS"},"META":{"risk_score":null,"status":"EARNINGS DATA UNAVAILABLE"},
            "XYZ":{"risk_score":10,"status":"REPORTS TODAY"}},
        "sector_alerts":[{"name":"Micron Technology","symbol":"MU","status":"REPORTS NEXT SESSION","risk_score":6,
            "affects":["NVDA","AMD","SOXX"],"reason":"Memory demand read-through for semiconductors"}]})j");
}

// Futures are keyed by symbol: RTY is stale with an older data_date, NQ is fresh, ES carries only
// an error, and YM has no stale, data_date or error fields. The change is current − prior_close,
// so NQ gives 21543.257 − 21400 = 143.257, and 143.257 / 21400 ≈ 0.67%.
inline halvorn::Json day_futures()
{
    return json(R"j({"trade_date":"2026-12-14","risk_score":6,"risk_label":"MODERATE","regime":"Tech-led overnight bid",
        "stale":true,"futures":{"RTY":{"name":"Russell 2000 E-mini","current":2431.5,"prior_close":2440.0,"change":-8.5,
            "change_pct":-0.35,"stale":true,"data_date":"2026-12-11","error":null},
          "NQ":{"name":"Nasdaq-100 E-mini","current":21543.257,"prior_close":21400,"change":143.257,"change_pct":0.67,
            "stale":false,"data_date":"2026-12-14","error":null},
          "ES":{"name":"S&P 500 E-mini","error":"HTTP 502 from the quote service at 05:59 ET"},
          "YM":{"name":"Dow E-mini","current":44120.0,"prior_close":44000.0,"change":120.0,"change_pct":0.27}}})j");
}

// The true counts agree with the share: 301 / (301 + 246 + 4) = 301 / 551 ≈ 0.546. The index
// detail has four values above zero and two below, matching 4 / 6 ≈ 0.667. The sector detail has
// seven up and four down, matching 7 / 11 ≈ 0.636. Five sector_breadth entries give a strongest
// three and a weakest two.
inline halvorn::Json day_breadth()
{
    return json(R"j({"trade_date":"2026-12-14","risk_score":4,"breadth_ratio":1.4,"true_breadth_available":true,
        "breadth_source":"constituents","breadth_confidence":"High","error":null,"advancers":310,
        "true_advancing_pct":0.546,"true_advancing":301,"true_declining":246,"true_unchanged":4,
        "constituent_source":"polygon grouped daily","constituent_coverage_pct":97.6,"spx_advancing_pct":0.53,
        "ndx_advancing_pct":0.61,"pct_above_open":0.612,"pct_above_prior_close":0.574,"up_volume_pct":0.58,
        "down_volume_pct":0.42,"sector_breadth":{"Energy":{"pct":0.3},"Technology":{"pct":0.7},"Financials":{"pct":0.6},
            "Utilities":{"pct":0.4},"Health Care":{"pct":0.5}},
        "market_health_regime":"Broad Risk-On","breadth_warning":"","trading_note":"Breadth supports long ORB setups.",
        "note":"constituents via polygon; proxy layers via Yahoo",
        "index_layer":{"advancers":4,"decliners":2,"total_tracked":6,"advancing_pct":0.667,
            "detail":{"QQQ":1.2,"RSP":0.8,"SPY":0.6,"IWM":-0.3,"DIA":0.05,"MDY":-0.05}},
        "sector_layer":{"advancers":7,"decliners":4,"total_tracked":11,"advancing_pct":0.636,
            "detail":{"XLK":1.4,"XLC":0.9,"XLY":0.7,"XLF":0.5,"XLI":0.4,"XLB":0.2,"XLE":-0.8,"XLU":-0.4,"XLP":-0.2,"XLV":-0.1,"XLRE":0.1}}})j");
}

}
