#include <halvorn/data/macros/provider.h>

namespace halvorn {

// The calendar the day context falls back on when the live path is off or no file answers. Its
// rows are complete events and are used as they stand.
std::string_view const EMBEDDED_MACRO_CALENDAR_TEXT = R"json({
"2026-06-01": [
{"time_et":"10:00","name":"ISM Manufacturing PMI","impact":"MEDIUM","risk_score":4,"market_focus":"Manufacturing activity. A surprise print — especially on prices-paid sub-index — can move rates-sensitive names and set the tone for the first half of the session.","orb_note":"10:00 AM release lands inside your trading window (9:45-11:30). If you have an open ORB entry before 10:00, be aware of the binary risk. Prefer entries that trigger AFTER 10:05 on this day.","caution_before_min":5,"caution_after_min":10}
],
"2026-06-02": [
{"time_et":"10:00","name":"JOLTS Job Openings","impact":"HIGH","risk_score":7,"market_focus":"Labor market tightness. The Fed watches JOLTS for signs that the jobs-to-workers ratio is cooling. A hot number reinforces higher-for-longer; a soft number raises rate-cut hopes. QQQ, IWM, and rate-sensitive tech names react most.","orb_note":"JOLTS at 10:00 AM is a direct conflict with the 9:45-11:30 trading window. ORB entries before 10:00 carry binary risk. Consider waiting for the 10:05 candle before entering. Watch for failed ORH/ORL breaks that resolve post-release.","caution_before_min":5,"caution_after_min":10}
],
"2026-06-03": [
{"time_et":"14:00","name":"Fed Beige Book","impact":"MEDIUM","risk_score":5,"market_focus":"Regional economic narrative from the 12 Fed districts. Not a hard data release — qualitative language around inflation, labor, and activity. A 'hot' Beige Book resets rate-cut timing expectations in the afternoon.","orb_note":"2:00 PM release is well outside the 9:45-11:30 ORB window. Morning ORB trades are unlikely to be directly affected. If holding into afternoon, be aware of possible 2 PM volatility.","caution_before_min":5,"caution_after_min":10}
],
"2026-06-04": [
{"time_et":"08:30","name":"Initial Jobless Claims","impact":"MEDIUM","risk_score":3,"market_focus":"Weekly leading indicator of labor market health. Usually a minor mover but can amplify if consensus is widely missed — especially the week before NFP.","orb_note":"8:30 AM release is pre-market. Expect the data to be largely priced into the open. The ORB will form AFTER the initial reaction. A wide gap or volatile open suggests waiting for the first 15-minute range to establish cleanly.","caution_before_min":0,"caution_after_min":20},
{"time_et":"08:30","name":"Productivity / Unit Labor Costs","impact":"MEDIUM","risk_score":3,"market_focus":"Productivity and unit labor costs feed directly into the Fed's inflation models. Unit labor costs above expectations are inflationary — bearish for rates-sensitive growth names.","orb_note":"Same 8:30 pre-market window as Claims. Both releases price in before the open. Risk is already reflected in the gap.","caution_before_min":0,"caution_after_min":15}
],
"2026-06-05": [
{"time_et":"08:30","name":"Non-Farm Payrolls","impact":"VERY_HIGH","risk_score":10,"market_focus":"The single largest scheduled macro release of any month. NFP moves everything: equities, bonds, dollar, commodities. The headline number, unemployment rate, and average hourly earnings are all released simultaneously. Any of the three can independently move markets. Consensus beats or misses by even 20-30k jobs can trigger 1-2% index moves.","orb_note":"NFP Friday is the highest-risk trading day of the month. Pre-market will price in the initial reaction. The opening range may be unusually wide — this inflates your stop and reduces ORB efficiency. A wide OR (>1.5x average) should be skipped per the OR width filter. If trading: wait for the ORB to form AFTER 9:30, let the range establish, and confirm direction before entering. Reduce size if trading at all.","caution_before_min":0,"caution_after_min":30},
{"time_et":"08:30","name":"Unemployment Rate","impact":"VERY_HIGH","risk_score":10,"market_focus":"Headline unemployment rate. Released with NFP. A surprise tick up or down in the rate can dominate the NFP narrative — particularly now that the Fed is watching for labor market softening.","orb_note":"Same NFP window. See Non-Farm Payrolls note above.","caution_before_min":0,"caution_after_min":0},
{"time_et":"08:30","name":"Average Hourly Earnings","impact":"VERY_HIGH","risk_score":10,"market_focus":"The wage-inflation component of NFP. High AHE = wage inflation = Fed stays higher for longer. This sub-component can flip the market's reaction to an otherwise in-line NFP headline.","orb_note":"Same NFP window. See Non-Farm Payrolls note above.","caution_before_min":0,"caution_after_min":0}
],
"2026-06-10": [
{"time_et":"08:30","name":"CPI (Consumer Price Index)","impact":"VERY_HIGH","risk_score":8,"market_focus":"Headline and core CPI YoY/MoM. Fed reaction function. Hotter-than-expected = risk-off spike; cooler = risk-on rally. Watch QQQ and TLT for rate-sensitivity reaction.","orb_note":"CPI day. Expect wider ORB and elevated fakeout risk. Wait for 15-minute ORB to form fully. Require VWAP + 5M confirmation candle. No chasing the first move.","caution_before_min":10,"caution_after_min":25}
],
"2026-06-11": [
{"time_et":"08:30","name":"PPI (Producer Price Index)","impact":"HIGH","risk_score":6,"market_focus":"Producer prices — leading indicator for future CPI. Less market-moving than CPI but still a Fed input. Watch if PPI confirms or contradicts prior day CPI read.","orb_note":"PPI day (day after CPI). Elevated caution if PPI diverges from CPI. Wait for ORB to fully form. VWAP hold required before acting.","caution_before_min":5,"caution_after_min":15}
]
})json";

}
