// The run's context files, byte for byte, and their saved lines.

#include "premarket_report_support.h"

#include <halvorn/pipeline/premarket/run/context_files.h>
#include <halvorn/pipeline/premarket/run/contexts.h>
#include <halvorn/pipeline/premarket/run/stages.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace halvorn {
namespace {

namespace fs = std::filesystem;
using report_test::json;

// Every saved CSV starts with BOM, and its header, like each row, ends in \r\n.
std::string const BOM = "\xEF\xBB\xBF";
std::string const MACRO_HEADER
    = "date,event_time_et,event_name,impact,risk_score,event_status,caution_window,"
      "market_focus,orb_note,day_risk_level,max_risk_score,orb_window_clear,"
      "orb_window_clear_status,macro_source,provider_status,last_updated\r\n";
std::string const EARNINGS_HEADER
    = "date,ticker,type,status,risk_score,fetch_ok,coverage_pct,day_earnings_level,"
      "next_date,next_timing,days_to,prev_date,days_since,affects\r\n";
std::string const FUTURES_HEADER = "date,contract,name,current,prior_close,change,change_pct,data_date,stale,"
                                   "regime,risk_score,risk_label\r\n";
std::string const VIX_HEADER
    = "date,data_date,stale,vix,prior_close,change,change_pct,vix_5d_avg,trend,risk_score,category\r\n";
// The macro text file frames its body above and below with this rule.
std::string const FILES_RULE(70, '=');
Date const JUNE_9 { date::year { 2026 }, date::June, date::day { 9 } };

// Reads in binary so the \r\n endings reach the comparison unchanged.
std::string file_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

using Saver = void (*)(ReportLines&, Json const&, fs::path const&);

struct Saved {
    ReportLines lines;
    std::string text;
};

// Saves into a fresh folder; the one line must name the expected file.
Saved save(Saver saver, Json const& context, std::string const& name, std::string const& label)
{
    testkit::TempDir dir;
    Saved saved;
    saver(saved.lines, context, dir.path());
    fs::path const path = dir.path() / name;
    EXPECT_EQ(saved.lines, ReportLines { label + path.string() });
    saved.text = file_text(path);
    return saved;
}

TEST(MacroContextCsv, EventRowsAndThePlaceholderRow)
{
    Json const macro = json(R"({"date": "2026-06-10", "day_risk_level": "HIGH_RISK_DAY", "max_risk_score": 7,
        "orb_window_clear": false, "orb_window_clear_status": "BLOCKED", "macro_source": "LOCAL_CALENDAR_FILE",
        "last_updated": "2026-06-09T08:00:00", "has_events": true, "events": [
          {"time_et": "08:30", "name": "CPI", "impact": "HIGH", "risk_score": 7, "status": "PENDING",
           "caution_window": "8:20 AM - 8:45 AM, premarket", "market_focus": "inflation", "orb_note": "wait"},
          {"time_et": 10, "name": "ISM", "impact": null, "risk_score": 7.0, "status": 5,
           "caution_window": "9:50 AM - 10:20 AM", "market_focus": ["a", "b"], "orb_note": true},
          "junk"]})");
    // Each event row ends with the day's fields: false prints as False, provider_status is
    // LOCAL_ONLY, and last_updated is copied as given.
    std::string const tail
        = ",HIGH_RISK_DAY,7,False,BLOCKED,LOCAL_CALENDAR_FILE,LOCAL_ONLY,2026-06-09T08:00:00\r\n";
    // Event cells copy values of the expected kind. A text time and the integer 10 print as
    // written, while a null impact, the float 7.0 risk and the numeric status 5 leave empty cells.
    // An array focus is written as its JSON text and true as True. A value holding a comma or
    // quotes is quoted, with inner quotes doubled. The non-object "junk" event still gives a row
    // holding only the date and the day's tail.
    EXPECT_EQ(save(save_macro_context_csv, macro, "macro_context_20260610.csv", "  Macro CSV saved: ").text,
        BOM + MACRO_HEADER
            + "2026-06-10,08:30,CPI,HIGH,7,PENDING,\"8:20 AM - 8:45 AM, premarket\",inflation,wait" + tail
            + "2026-06-10,10,ISM,,,,9:50 AM - 10:20 AM,\"[\"\"a\"\",\"\"b\"\"]\",True" + tail
            + "2026-06-10,,,,,,,," + tail);

    // No events flag: one placeholder row, whatever the list holds; not an object: the defaults.
    EXPECT_EQ(
        save(save_macro_context_csv, json(R"({"date": "2026-06-10", "has_events": false, "max_risk_score": 9,
        "orb_window_clear": true, "events": [{"name": "CPI"}]})"),
            "macro_context_20260610.csv", "  Macro CSV saved: ")
            .text,
        BOM + MACRO_HEADER
            + "2026-06-10,,No events scheduled,,0,,,,,,0,True,CLEAR,LOCAL_CALENDAR,LOCAL_ONLY,static\r\n");
    // With no date, the file name keeps only the prefix, and the placeholder row's date and
    // window-clear cells are empty. The placeholder's other fields are fixed: risk 0, CLEAR,
    // LOCAL_CALENDAR, LOCAL_ONLY and static.
    EXPECT_EQ(save(save_macro_context_csv, json("null"), "macro_context_.csv", "  Macro CSV saved: ").text,
        BOM + MACRO_HEADER + ",,No events scheduled,,0,,,,,,0,,CLEAR,LOCAL_CALENDAR,LOCAL_ONLY,static\r\n");
    // A date that would climb out of the output folder names nothing but the prefix.
    EXPECT_EQ(save(save_macro_context_csv, json(R"({"date": "../../etc/x", "has_events": true})"),
                  "macro_context_.csv", "  Macro CSV saved: ")
                  .text,
        BOM + MACRO_HEADER);
    // With the events flag set, an empty list or an events object gives no rows at all, not even
    // the placeholder.
    for (char const* context : { R"({"date": "2026-06-10", "has_events": true, "events": []})",
             R"({"date": "2026-06-10", "has_events": true, "events": {"a": 1}})" })
        EXPECT_EQ(
            save(save_macro_context_csv, json(context), "macro_context_20260610.csv", "  Macro CSV saved: ")
                .text,
            BOM + MACRO_HEADER);
}

TEST(MacroContextText, EventsNoEventsAndAnUnreadableDate)
{
    Json const macro = json(R"({"date": "2026-06-10", "day_risk_level": "HIGH_RISK_DAY", "max_risk_score": 7,
        "orb_window_clear": true, "has_events": true, "events": [
          {"time_et": "08:30", "name": "CPI", "impact": "HIGH", "risk_score": 7, "caution_window": "8:20 AM - 8:45 AM",
           "market_focus": "inflation", "orb_note": "wait"},
          {"time_et": "8:30 AM ET", "name": "Auction"},
          {"time_et": "00:15", "name": "Late", "impact": 3}]})");
    // A time in HH:MM form becomes a 12-hour ET time, so 00:15 gives 12:15 AM; other text is kept
    // and gets " ET" appended. Missing fields print None, so an impact of 3 with no risk shows
    // None/10. The HIGH_RISK_DAY advice closes the body with no line ending after it.
    EXPECT_EQ(save(save_macro_context_text, macro, "macro_context_20260610.txt", "  Macro TXT saved: ").text,
        "MACRO CONTEXT -- Wednesday, June 10 2026\r\n" + FILES_RULE
            + "\r\nDay Risk Level:  HIGH_RISK_DAY  (7/10)\r\nORB Window Clear: YES\r\n\r\n"
              "8:30 AM ET  |  CPI\r\n  Impact:    HIGH  (Risk 7/10)\r\n  Caution:   8:20 AM - 8:45 AM\r\n"
              "  Focus:     inflation\r\n  ORB note:  wait\r\n\r\n"
              "8:30 AM ET ET  |  Auction\r\n  Impact:    None  (Risk None/10)\r\n  Caution:   None\r\n"
              "  Focus:     None\r\n  ORB note:  None\r\n\r\n"
              "12:15 AM ET  |  Late\r\n  Impact:    3  (Risk None/10)\r\n  Caution:   None\r\n"
              "  Focus:     None\r\n  ORB note:  None\r\n\r\n"
            + FILES_RULE + "\r\nHigh macro risk. Be selective. Reduce size near event windows.");

    // Not an object: the earliest date's title, no advice, so the body ends after the rule.
    EXPECT_EQ(save(save_macro_context_text, json("null"), "macro_context_.txt", "  Macro TXT saved: ").text,
        "MACRO CONTEXT -- Thursday, January 01 -262143\r\n" + FILES_RULE
            + "\r\nDay Risk Level:    (None/10)\r\nORB Window Clear: UNKNOWN -- event caution window could "
              "not be "
              "computed\r\n\r\nNo scheduled macro events for this date.\r\n"
            + FILES_RULE + "\r\n");
    // A date in another form names the file with its text; a false window and an unlisted level.
    EXPECT_EQ(
        save(save_macro_context_text, json(R"({"date": "June 10", "has_events": true, "orb_window_clear": 0,
        "day_risk_level": "high_risk_day", "max_risk_score": 2})"),
            "macro_context_June 10.txt", "  Macro TXT saved: ")
            .text,
        "MACRO CONTEXT -- Thursday, January 01 -262143\r\n" + FILES_RULE
            + "\r\nDay Risk Level:  high_risk_day  (2/10)\r\nORB Window Clear: NO -- event overlaps "
              "9:45-11:30\r\n\r\n"
            + FILES_RULE + "\r\n");
}

TEST(SectorPremarketCsv, RowsInFetchOrderAndThePath)
{
    // XLE and SMH get sector labels and SPY gets none. Numbers print with at least one decimal, so
    // 250 becomes 250.0, while the text "252" leaves pdh empty. A missing or non-text bias prints
    // N/A, and notes given as an array are written as JSON text.
    std::vector<Json> const rows {
        json(
            R"({"ticker": "XLE", "pm_price": 250, "pmh": 251.5, "pml": 249, "pdh": 252, "pdl": 247.25, "pdc": 248,
            "gap_pct": 0.62, "vs_pdh": -0.79, "vs_pdc": 0.81, "bias": "BULLISH", "regime_wind": "Tailwind",
            "notes": "gap up, \"firm\"", "liq_notes": "PDH 252.00", "up_level": 252, "up_label": "PDH",
            "dn_level": 249, "dn_label": "PML"})"),
        json(R"({"ticker": "SPY", "pm_price": null, "pdh": "252", "notes": ["a", "b"], "liq_notes": null})"),
        json(R"({"ticker": "SMH", "bias": 3, "fetch_ok": false})"),
    };
    testkit::TempDir dir;
    PremarketRunState state;
    // This folder does not exist yet; the save creates it.
    state.out_dir = dir.path() / "output";
    state.trade_date = JUNE_9;
    state.sector_rows = rows;
    // The save records the written path in state.sector_csv_path and its one line in
    // state.report_lines.
    save_sector_premarket_csv(state);
    fs::path const path = state.out_dir / "sector_premarket_20260609.csv";
    EXPECT_EQ(state.sector_csv_path, path);
    EXPECT_EQ(state.report_lines, ReportLines { "  ✅ Saved sector premarket: " + path.string() });
    EXPECT_EQ(file_text(path),
        BOM
            + "ticker,sector_label,pm_price,pmh,pml,pdh,pdl,pdc,gap_pct,vs_pdh,vs_pdc,bias,regime_wind,notes,"
              "liq_notes,"
              "up_level,up_label,dn_level,dn_label\r\n"
              "XLE,Energy,250.0,251.5,249.0,252.0,247.25,248.0,0.62,-0.79,0.81,BULLISH,,\"gap up, "
              "\"\"firm\"\"\","
              "PDH 252.00,252.0,PDH,249.0,PML\r\n"
              "SPY,,,,,,,,,,,N/A,,\"[\"\"a\"\",\"\"b\"\"]\",,,,,\r\n"
              "SMH,Semiconductors,,,,,,,,,,N/A,,,,,,,\r\n");

    // No rows: no file, no line, no path.
    PremarketRunState empty;
    // With no sector rows, nothing is written and the folder is not created.
    empty.out_dir = dir.path() / "empty";
    empty.trade_date = JUNE_9;
    save_sector_premarket_csv(empty);
    EXPECT_FALSE(empty.sector_csv_path);
    EXPECT_TRUE(empty.report_lines.empty());
    EXPECT_FALSE(fs::exists(empty.out_dir));
}

TEST(EarningsContextCsv, WatchlistRowsInSymbolOrderThenAlerts)
{
    // Watchlist rows come out QQQ, IWM, AMD, in descending symbol order, and GOOG, whose status is
    // CLEAR, gives no row. Sector alerts follow in list order.
    Json const earnings
        = json(R"({"trade_date": "2026-06-10", "coverage_pct": 100, "day_earnings_level": "WATCH",
        "watchlist_results": {
          "AMD": {"status": "EARNINGS_SOON", "risk_score": 6, "fetch_ok": true, "next_date": "2026-06-12",
                  "next_timing": "AMC", "days_to": 2, "prev_date": "2026-03-10", "days_since": 92},
          "GOOG": {"status": "CLEAR"},
          "IWM": null,
          "QQQ": {"status": "ETF", "risk_score": 6.0, "fetch_ok": null, "next_date": 5, "next_timing": 1.5}},
        "sector_alerts": [
          {"symbol": "AVGO", "status": null, "risk_score": 6, "days_to": 2, "affects": ["NVDA", "AMD"]},
          {"symbol": 3, "status": 3, "risk_score": "6", "days_since": 1, "affects": "NVDA"},
          null,
          {"symbol": "MU", "affects": ["", "AMD"]}]})");
    // Coverage 100 prints as 100.0; the trailing comma opens the next_date cell.
    std::string const context = ",100.0,WATCH,";
    // Integer scores print, while 6.0 and the text "6" leave risk empty. A null or missing
    // fetch_ok is False on watchlist rows, but every alert row shows True. A null entry or alert
    // still gives a row. A list of affects is joined with ", " inside quotes, empty entries
    // included, while a plain text affects is left empty. A numeric symbol or alert status prints
    // its digits.
    EXPECT_EQ(
        save(save_earnings_context_csv, earnings, "earnings_context_20260610.csv", "  Earnings CSV: ").text,
        BOM + EARNINGS_HEADER + "2026-06-10,QQQ,watchlist,ETF,,False" + context + ",1.5,,,,\r\n"
            + "2026-06-10,IWM,watchlist,,,False" + context + ",,,,,\r\n"
            + "2026-06-10,AMD,watchlist,EARNINGS_SOON,6,True" + context
            + "2026-06-12,AMC,2,2026-03-10,92,\r\n" + "2026-06-10,AVGO,sector_tracker,,6,True" + context
            + ",,2,,,\"NVDA, AMD\"\r\n" + "2026-06-10,3,sector_tracker,3,,True" + context + ",,,,1,\r\n"
            + "2026-06-10,,sector_tracker,,,True" + context + ",,,,,\r\n"
            + "2026-06-10,MU,sector_tracker,,,True" + context + ",,,,,\", AMD\"\r\n");

    // The fallback context, like a non-object, gives only the header.
    EXPECT_EQ(save(save_earnings_context_csv, earnings_fallback_context(JUNE_9),
                  "earnings_context_20260609.csv", "  Earnings CSV: ")
                  .text,
        BOM + EARNINGS_HEADER);
    EXPECT_EQ(save(save_earnings_context_csv, json("[]"), "earnings_context_.csv", "  Earnings CSV: ").text,
        BOM + EARNINGS_HEADER);
}

TEST(FuturesContextCsv, TableContractsFirstThenTheRestByName)
{
    Json const futures = json(R"({"trade_date": "2026-06-10", "regime": "Risk-on overnight", "risk_score": 5,
        "risk_label": "LOW", "futures": {
          "ES": {"name": "S&P 500 E-mini", "current": 5400.25, "prior_close": 5380, "change": 20.25,
                 "change_pct": 0.376, "data_date": "2026-06-10", "stale": false, "symbol": "ES=F"},
          "YM": null,
          "NQ": {"name": "Nasdaq-100 E-mini", "current": 21500, "prior_close": null, "stale": true},
          "CL": {"name": "Crude", "stale": "true"}}})");
    std::string const context = ",Risk-on overnight,5,LOW\r\n";
    // NQ and ES come first, in that order, then CL and YM by key. current 21500 prints as 21500.0.
    // Only a true stale prints True, so the text "true" gives False. A null contract still gives a
    // row carrying its key.
    EXPECT_EQ(save(save_futures_context_csv, futures, "futures_context_20260610.csv", "  Futures CSV: ").text,
        BOM + FUTURES_HEADER + "2026-06-10,NQ,Nasdaq-100 E-mini,21500.0,,,,,True" + context
            + "2026-06-10,ES,S&P 500 E-mini,5400.25,5380.0,20.25,0.376,2026-06-10,False" + context
            + "2026-06-10,CL,Crude,,,,,,False" + context + "2026-06-10,YM,,,,,,,False" + context);

    Json fractional = futures;
    fractional["risk_score"] = 5.5;
    fractional["futures"] = json(R"({"RTY": {}})");
    // A fractional risk score leaves its cell empty while regime and label still print, and an
    // empty contract object gives a row of blanks.
    EXPECT_EQ(
        save(save_futures_context_csv, fractional, "futures_context_20260610.csv", "  Futures CSV: ").text,
        BOM + FUTURES_HEADER + "2026-06-10,RTY,,,,,,,False,Risk-on overnight,,LOW\r\n");
    EXPECT_EQ(save(save_futures_context_csv, futures_fallback_context(JUNE_9), "futures_context_20260609.csv",
                  "  Futures CSV: ")
                  .text,
        BOM + FUTURES_HEADER);
    EXPECT_EQ(save(save_futures_context_csv, json("7"), "futures_context_.csv", "  Futures CSV: ").text,
        BOM + FUTURES_HEADER);
}

TEST(VixContextCsv, OneRowWhateverTheContext)
{
    struct Case {
        Json context;
        char const* name;
        std::string row;
    };
    // Each context gives exactly one row. The fallback supplies its trade date, a score of 5 and
    // UNAVAILABLE. Only a true stale prints True. A numeric trend prints its digits, while the
    // score 3.0 and a null category leave cells empty. The array context gives an empty file-name
    // stamp and blank cells apart from False.
    Case const cases[] {
        { json(
              R"({"trade_date": "2026-06-10", "data_date": "2026-06-09", "stale": true, "vix": 18, "prior_close": 17.45,
            "change": 0.55, "change_pct": 3.15, "vix_5d_avg": 16.2, "trend": "rising", "risk_score": 3,
            "category": "NORMAL"})"),
            "vix_context_20260610.csv",
            "2026-06-10,2026-06-09,True,18.0,17.45,0.55,3.15,16.2,rising,3,NORMAL" },
        { vix_fallback_context(JUNE_9), "vix_context_20260609.csv", "2026-06-09,,False,,,,,,,5,UNAVAILABLE" },
        { json(
              R"({"trade_date": "2026-06-10", "stale": "true", "trend": 2, "risk_score": 3.0, "category": null})"),
            "vix_context_20260610.csv", "2026-06-10,,False,,,,,,2,," },
        { json("[1]"), "vix_context_.csv", ",,False,,,,,,,," },
    };
    for (auto const& c : cases)
        EXPECT_EQ(save(save_vix_context_csv, c.context, c.name, "  VIX CSV: ").text,
            BOM + VIX_HEADER + c.row + "\r\n");
}

TEST(ContextFiles, AFailedWriteAddsNoLineAndTheBreadthFileStillGoesOut)
{
    testkit::TempDir dir;
    fs::path const blocked = dir.path() / "output";
    // A plain file stands where the output folder should be, so no saver can create the folder:
    // each adds no line, and the sector save returns false.
    std::ofstream(blocked) << "a file where the folder should be";
    Json const macro = json(R"({"date": "2026-06-09", "has_events": false})");
    ReportLines lines;
    save_macro_context_csv(lines, macro, blocked);
    save_macro_context_text(lines, macro, blocked);
    EXPECT_FALSE(save_sector_premarket_csv(
        lines, std::vector<Json> { json(R"({"ticker": "XLK"})") }, JUNE_9, blocked));
    save_earnings_context_csv(lines, earnings_fallback_context(JUNE_9), blocked);
    save_futures_context_csv(lines, futures_fallback_context(JUNE_9), blocked);
    save_vix_context_csv(lines, vix_fallback_context(JUNE_9), blocked);
    BreadthSnapshot snapshot;
    // A default snapshot with only the trade date set is enough for the breadth file.
    snapshot.trade_date = JUNE_9;
    save_breadth_file(lines, snapshot, blocked);
    EXPECT_TRUE(lines.empty());

    // After a failed VIX file the breadth file is still written.
    save_vix_context_csv(lines, json(R"({"trade_date": "2026-06-09"})"), blocked);
    // A separate, writable folder lets the breadth file go out after the failed VIX save, so only
    // the breadth line is added.
    save_breadth_file(lines, snapshot, dir.path() / "elsewhere");
    fs::path const breadth = dir.path() / "elsewhere" / "breadth_context_20260609.csv";
    EXPECT_EQ(lines, ReportLines { "  Market Health CSV: " + breadth.string() });
    EXPECT_TRUE(fs::is_regular_file(breadth));
}

}
}
