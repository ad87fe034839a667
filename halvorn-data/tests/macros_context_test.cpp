/*
 * Exercises the macro-calendar pipeline from end to end. It covers parsing and formatting release
 * times, and turning each event into caution windows, statuses and day-level risk flags. It also
 * covers mapping a chooser verdict onto a day source, and building the whole context from a
 * maintained calendar file plus environment switches. Most tests go through assemble, which wraps
 * a fixed LIVE_OK day source so that only events, clock and date vary. The build tests instead
 * write a calendar file into a temporary directory and read it through build_macro_context with a
 * manual clock. ScopedEnv holds MACRO_DISABLE_LIVE, MACRO_CALENDAR_URL and TZ for one scope, so
 * each test sees a known environment and leaves the process as it found it.
 */
#include <halvorn/data/macros/context.h>
#include <halvorn/data/macros/provider.h>
#include <halvorn/data/secret_env.h>

#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// All fixture dates fall in the same June, so day(5) is the Friday and day(4) the Thursday used
// throughout, and day(8) is the following Monday.
Date day(unsigned d)
{
    return Date { date::year { 2026 }, date::June, date::day { d } };
}

Date const FRIDAY = day(5);
Date const THURSDAY = day(4);

// Builds a New York wall-clock instant on FRIDAY, used as the now from which each event's status
// is derived.
NyDateTime at(int hour, int minute, int second = 0, std::int32_t nanos = 0)
{
    return ny_from_local(FRIDAY, hour, minute, second, nanos).value();
}

// A null before or after leaves that caution key out, so the defaults apply: 5 minutes before and
// 10 after, going by the 10:00 case giving 09:55-10:10. An explicit JSON null cannot be passed
// through this helper.
Json release(std::string time_et, Json before = nullptr, Json after = nullptr)
{
    Json event
        = { { "name", "Wholesale Inventories" }, { "time_et", std::move(time_et) }, { "risk_score", 2 } };
    if (!before.is_null())
        event["caution_before_min"] = std::move(before);
    if (!after.is_null())
        event["caution_after_min"] = std::move(after);
    return event;
}

// A source that passed every check (LIVE_OK with source_checked set), so assembly takes the events
// as given rather than substituting the unverified placeholder.
MacroDaySource live_day(std::vector<Json> events)
{
    MacroDaySource day;
    day.events = std::move(events);
    day.source = "LIVE_PROVIDER";
    day.source_status = "LIVE_OK";
    day.source_detail = "maintained file: us_economic_calendar.json";
    day.last_updated = "2026-06-04T10:05:06";
    day.source_checked = true;
    return day;
}

// With no now, assembly leaves each readable event's status null, so only tests that pass a time
// see UPCOMING, ACTIVE or RELEASED.
Json assemble(std::vector<Json> events, std::optional<NyDateTime> now = std::nullopt, Date date = FRIDAY)
{
    return assemble_macro_context(date, live_day(std::move(events)), now);
}

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value)
        : m_name(name)
    {
        // The old value is copied at once because the pointer from getenv may be invalidated by
        // the setenv below.
        if (char const* old = std::getenv(name))
            m_old = old;
        // A null value unsets the variable for the scope, which is how tests reach the "unset"
        // branches.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
        // tzset makes the C library reread TZ; without it, local-time conversions would keep using
        // the zone from before.
        if (m_name == "TZ")
            ::tzset();
    }
    ~ScopedEnv()
    {
        // Restores the prior state exactly: the saved text if there was one, otherwise the
        // variable is unset.
        m_old ? ::setenv(m_name.c_str(), m_old->c_str(), 1) : ::unsetenv(m_name.c_str());
        if (m_name == "TZ")
            ::tzset();
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}

TEST(ReleaseTime, ReadableAndUnreadableTexts)
{
    struct Case {
        std::string text;
        std::optional<std::int32_t> seconds;
    };
    // Seconds after midnight: 8:30 is 8*3600+30*60 = 30600. 12:15 AM maps hour 12 to 0, giving
    // 900, while 12:00 PM stays 43200. Trailing seconds, even unreadable ones like ":xx", are
    // ignored, and a leading "+" or a space after the colon is accepted. A dot, a missing colon,
    // hour 24, minute 60, a trailing zone, an AM/PM hour outside 1-12, extra fields, a minus sign
    // or an overflowing hour each yield nullopt.
    std::vector<Case> const cases {
        { "8:30 a.m.", 30600 },
        { "08:30", 30600 },
        { " 8:30 AM ", 30600 },
        { "14:00", 50400 },
        { "2:00 pm", 50400 },
        { "12:15 AM", 900 },
        { "12:00 PM", 43200 },
        { "08:30:00", 30600 },
        { "08:30:xx", 30600 },
        { "+8: 30", 30600 },
        { "8.30", std::nullopt },
        { "830", std::nullopt },
        { "24:00", std::nullopt },
        { "9:60", std::nullopt },
        { "8:30 ET", std::nullopt },
        { "", std::nullopt },
        { "13:00 PM", std::nullopt },
        { "0:30 AM", std::nullopt },
        { "1:2:3:4", std::nullopt },
        { "-1:00", std::nullopt },
        { "99999999999999999999:00", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_release_time(c.text), c.seconds) << c.text;
    // Formatting drops the hour's leading zero and shows midnight as 12: 300 s is 0:05, shown as
    // 12:05 AM.
    EXPECT_EQ(format_release_time(35100), "9:45 AM");
    EXPECT_EQ(format_release_time(36000), "10:00 AM");
    EXPECT_EQ(format_release_time(59400), "4:30 PM");
    EXPECT_EQ(format_release_time(300), "12:05 AM");
    // Caution values are zero-padded 24-hour text (34800 s = 09:40:00), and an absent time becomes
    // JSON null rather than an empty string.
    EXPECT_EQ(caution_time_value(34800), Json("09:40:00"));
    EXPECT_EQ(caution_time_value(std::nullopt), Json(nullptr));
}

TEST(MacroContextAssembly, CautionWindowsNotesAndOrbVerdict)
{
    struct Case {
        Json event;
        Json start;
        Json end;
        std::string note;
        bool premarket;
        std::string verdict;
    };
    // The default window runs 5 minutes before to 10 after and is clamped to the 9:30-16:00
    // session, so 09:30 gives 09:30-09:40 and 15:55 with 5/10 ends at 16:00, not 16:05. Per these
    // cases, a window blocks when it ends after 09:40 and starts no later than 11:30; 09:30-09:40
    // and 11:31-11:46 stay CLEAR. A negative before moves the start past the release (10:05), and
    // counts far past a day reduce modulo 1440 minutes.
    std::vector<Case> const cases {
        { release("10:00"), "09:55:00", "10:10:00", "Avoid new entries 09:55 AM - 10:10 AM ET", false,
            "BLOCKED" },
        { release("09:30"), "09:30:00", "09:40:00", "Avoid new entries 09:30 AM - 09:40 AM ET", false,
            "CLEAR" },
        { release("09:40"), "09:35:00", "09:50:00", "Avoid new entries 09:35 AM - 09:50 AM ET", false,
            "BLOCKED" },
        { release("09:40", 0, 5), "09:40:00", "09:45:00", "Avoid new entries 09:40 AM - 09:45 AM ET", false,
            "BLOCKED" },
        { release("11:35"), "11:30:00", "11:45:00", "Avoid new entries 11:30 AM - 11:45 AM ET", false,
            "BLOCKED" },
        { release("11:36"), "11:31:00", "11:46:00", "Avoid new entries 11:31 AM - 11:46 AM ET", false,
            "CLEAR" },
        { release("15:55", 5, 10), "15:50:00", "16:00:00", "Avoid new entries 03:50 PM - 04:00 PM ET", false,
            "CLEAR" },
        { release("16:30"), nullptr, nullptr,
            "Release at 4:30 PM ET is OUTSIDE regular session hours (9:30 AM - 4:00 PM). No in-session "
            "caution window — "
            "check overnight/next-open exposure manually.",
            false, "CLEAR" },
        { release("08:30", 5, 0), nullptr, nullptr, "Pre-market release. Priced into opening gap.", true,
            "CLEAR" },
        { release("08:30"), "09:30:00", "09:40:00",
            "Pre-market release. Caution: new entries before 9:40 AM ET as market absorbs the data.", true,
            "CLEAR" },
        { release("08:30", 0, 20), "09:30:00", "09:50:00",
            "Pre-market release. Caution: new entries before 9:50 AM ET as market absorbs the data.", true,
            "BLOCKED" },
        { release("10:00", -5, 10), "10:05:00", "10:10:00", "Avoid new entries 10:05 AM - 10:10 AM ET", false,
            "BLOCKED" },
        { release("10:00", 5.0, "10"), "09:55:00", "10:10:00", "Avoid new entries 09:55 AM - 10:10 AM ET",
            false, "BLOCKED" },
        // Counts far beyond any real one wrap as times of day and overflow nothing.
        { release("10:00", 1440000000000000000LL, 1440000000000000010LL), "10:00:00", "10:10:00",
            "Avoid new entries 10:00 AM - 10:10 AM ET", false, "BLOCKED" },
        { release("12:00", INT64_MIN, INT64_MAX), nullptr, nullptr,
            "Release at 12:00 PM ET is OUTSIDE regular session hours (9:30 AM - 4:00 PM). No in-session "
            "caution window "
            "— check overnight/next-open exposure manually.",
            false, "CLEAR" },
        { release("TBD"), nullptr, nullptr,
            "Event time UNPARSEABLE — caution window UNKNOWN. Verify the release time manually.", false,
            "UNKNOWN" },
    };
    for (auto const& c : cases) {
        // Each case holds a single event, so the day verdict reflects that event alone.
        Json const context = assemble({ c.event });
        Json const& event = context["events"][0];
        SCOPED_TRACE(c.event.dump());
        EXPECT_EQ(event["caution_start"], c.start);
        EXPECT_EQ(event["caution_end"], c.end);
        EXPECT_EQ(event["caution_window"], c.note);
        EXPECT_EQ(event["is_premarket"], c.premarket);
        EXPECT_EQ(context["orb_window_clear_status"], c.verdict);
        // orb_window_clear is the tri-state form of the verdict: true for CLEAR, false for
        // BLOCKED, null for UNKNOWN.
        EXPECT_EQ(context["orb_window_clear"],
            c.verdict == "CLEAR"         ? Json(true)
                : c.verdict == "BLOCKED" ? Json(false)
                                         : Json());
    }
    // One blocking event outweighs an unreadable time, wherever it stands.
    EXPECT_EQ(assemble({ release("10:00"), release("TBD") })["orb_window_clear_status"], "BLOCKED");
    // Without a blocking event, any unreadable time makes the day UNKNOWN, even when the other
    // event lies outside the session.
    EXPECT_EQ(assemble({ release("TBD"), release("16:30") })["orb_window_clear_status"], "UNKNOWN");
}

TEST(MacroContextAssembly, EventObjectsStatusesAndOrder)
{
    // Events are sorted by parsed time, and an unreadable time sorts as 00:00:00, so TBD ends up
    // first. The clock is one nanosecond past 10:10:00, the end of the 10:00 event's window.
    Json const context = assemble(
        { release("10:00"), release("TBD"), release("8:30 a.m.", 0, 0), release("08:30") }, at(10, 10, 0, 1));
    // An unreadable row gets time_et of "UNPARSEABLE:" plus its original text, caution_known false
    // and status TIME_UNKNOWN. It also gains defaulted fields such as empty confidence and source
    // and a null impact.
    EXPECT_EQ(context["events"][0].dump(),
        R"j({"caution_end":null,"caution_known":false,"caution_start":null,"caution_window":"Event time UNPARSEABLE — )j"
        R"j(caution window UNKNOWN. Verify the release time manually.","confidence":"","event_family":"","impact":null,)j"
        R"j("is_premarket":false,"market_focus":null,"name":"Wholesale Inventories","orb_note":null,"risk_score":2,)j"
        R"j("source":"","status":"TIME_UNKNOWN","time_et":"UNPARSEABLE:TBD","time_obj":"00:00:00"})j");
    EXPECT_EQ(context["events"][1]["time_et"], "8:30 a.m."); // equal times keep their input order
    EXPECT_EQ(context["events"][1]["time_obj"], "08:30:00");
    EXPECT_EQ(context["events"][2]["caution_end"], "09:40:00");
    EXPECT_EQ(context["events"][3]["time_et"], "10:00");
    EXPECT_EQ(context["events"][3]["status"], "RELEASED"); // a fraction past the end
    EXPECT_EQ(context["events"][1]["status"], "RELEASED");

    struct Case {
        std::optional<NyDateTime> now;
        Json status;
    };
    // Window bounds are inclusive: 09:55:00 and 10:10:00 are ACTIVE, while one second earlier or
    // later is not. With no clock the status is null.
    std::vector<Case> const cases {
        { at(9, 54, 59), "UPCOMING" },
        { at(9, 55), "ACTIVE" },
        { at(10, 10), "ACTIVE" },
        { at(10, 10, 1), "RELEASED" },
        { std::nullopt, nullptr },
    };
    for (auto const& c : cases)
        EXPECT_EQ(assemble({ release("10:00") }, c.now)["events"][0]["status"], c.status);
    // The status reads the span before it is clamped to the session.
    EXPECT_EQ(assemble({ release("08:30", 5, 10) }, at(8, 26))["events"][0]["status"], "ACTIVE");
    // An unreadable time reports TIME_UNKNOWN even when no clock is given.
    EXPECT_EQ(assemble({ release("TBD") }, std::nullopt)["events"][0]["status"], "TIME_UNKNOWN");

    // A non-object row still yields an event, with empty time text and a null risk. On an object,
    // an empty event_family is filled from the name, a non-string source becomes empty, and a
    // numeric impact passes through.
    Json const odd = assemble({ Json("not an object"),
        { { "time_et", "10:00" }, { "name", "CPI" }, { "impact", 7 }, { "source", 3 },
            { "event_family", "" } } });
    EXPECT_EQ(odd["events"][0]["time_et"], "UNPARSEABLE:");
    EXPECT_EQ(odd["events"][0]["risk_score"], nullptr);
    EXPECT_EQ(odd["events"][1]["event_family"], "CPI");
    EXPECT_EQ(odd["events"][1]["impact"], 7);
    EXPECT_EQ(odd["events"][1]["source"], "");
}

TEST(MacroContextAssembly, DayLevelsAndRedFolder)
{
    struct Case {
        Json risk;
        std::string level;
        std::int64_t max;
    };
    // Levels follow the maximum risk score: exactly 0 is NO_MAJOR_EVENT, while -2 and 1-3 are low,
    // 4-6 medium, 7-8 high, and 9 or more major. A floating 9.0 or a missing score counts as 0, so
    // only integer scores raise the level.
    std::vector<Case> const cases {
        { 0, "NO_MAJOR_EVENT", 0 },
        { 3, "LOW_RISK_DAY", 3 },
        { -2, "LOW_RISK_DAY", -2 },
        { 4, "MEDIUM_RISK_DAY", 4 },
        { 6, "MEDIUM_RISK_DAY", 6 },
        { 7, "HIGH_RISK_DAY", 7 },
        { 8, "HIGH_RISK_DAY", 8 },
        { 9, "MAJOR_EVENT_DAY", 9 },
        { 9.0, "NO_MAJOR_EVENT", 0 },
        { nullptr, "NO_MAJOR_EVENT", 0 },
    };
    for (auto const& c : cases) {
        Json event = release("14:00");
        // The key is removed first so the null case tests a missing score rather than a JSON null.
        event.erase("risk_score");
        if (!c.risk.is_null())
            event["risk_score"] = c.risk;
        Json const context = assemble({ event });
        EXPECT_EQ(context["day_risk_level"], c.level) << c.risk;
        EXPECT_EQ(context["max_risk_score"], c.max) << c.risk;
        EXPECT_EQ(context["has_high_risk"], c.max >= 7) << c.risk;
        EXPECT_TRUE(context["has_events"]);
    }

    auto labor = [](std::string name, std::string time, int risk) {
        return Json { { "name", std::move(name) }, { "time_et", std::move(time) }, { "risk_score", risk } };
    };
    // Payrolls together with claims, both at 08:30, make a red-folder labor day. The top score is
    // lifted from the inputs' 8 to 9, but a score already above 9 is kept, as the 10 below shows.
    Json const red
        = assemble({ labor("Non-Farm Payrolls", "08:30", 8), labor("Initial Jobless Claims", "08:30", 4),
            labor("Unemployment Rate", "8:30", 8), labor("CPI", "08:30", 5) });
    EXPECT_EQ(red["day_risk_level"], "RED_FOLDER_LABOR_DAY");
    EXPECT_TRUE(red["is_red_folder_labor_day"]);
    EXPECT_TRUE(red["has_nfp"]);
    EXPECT_EQ(red["max_risk_score"], 9);
    // Only the payrolls and claims rows written "08:30" land in the block; the CPI row does not.
    ASSERT_EQ(red["red_folder_labor_block"].size(), 2u);
    EXPECT_EQ(red["red_folder_labor_block"][0], red["events"][0]); // the "8:30" payroll row is left out
    EXPECT_EQ(red["red_folder_labor_block"][1]["name"], "Initial Jobless Claims");
    EXPECT_EQ(assemble({ labor("Non-Farm Payrolls", "08:30", 10) })["max_risk_score"], 10);
    // CPI alone, even at 9, is no labor day: has_nfp is false and the block is empty.
    Json const quiet = assemble({ labor("CPI", "08:30", 9) });
    EXPECT_FALSE(quiet["has_nfp"]);
    EXPECT_EQ(quiet["red_folder_labor_block"], Json::array());
    EXPECT_EQ(day_risk_advice("LOW_RISK_DAY"), "Low macro risk. Normal trading conditions expected.");
    // Advice lookup is case-sensitive and returns empty text for an unknown level.
    EXPECT_EQ(day_risk_advice("low_risk_day"), "");
}

TEST(MacroContextAssembly, ThursdayCheckAndSourceFlags)
{
    std::string const warning
        = "Thursday macro sanity check: Initial Jobless Claims missing — verify calendar source.";
    // confirmed_clean is passed through to the output, but it does not make the context complete
    // on a Thursday that lacks Initial Jobless Claims.
    MacroDaySource confirmed = live_day({ release("10:00") });
    confirmed.confirmed_clean = true;
    Json const missing = assemble_macro_context(THURSDAY, confirmed, std::nullopt);
    EXPECT_EQ(missing["thursday_claims_warning"], warning);
    EXPECT_FALSE(missing["macro_context_complete"]);
    EXPECT_TRUE(missing["confirmed_clean"]);

    Json const with_claims
        = assemble({ release("10:00"), { { "name", "Initial Jobless Claims" }, { "time_et", "08:30" } } },
            std::nullopt, THURSDAY);
    EXPECT_EQ(with_claims["thursday_claims_warning"], "");
    EXPECT_TRUE(with_claims["macro_context_complete"]);
    EXPECT_TRUE(with_claims["has_real_events"]);

    // The Thursday check fires even with no events at all, while the day itself stays clear and
    // free of intraday risk.
    Json const quiet_thursday = assemble({}, std::nullopt, THURSDAY);
    EXPECT_EQ(quiet_thursday["day_risk_level"], "NO_MAJOR_EVENT");
    EXPECT_EQ(quiet_thursday["orb_window_clear_status"], "CLEAR");
    EXPECT_EQ(quiet_thursday["thursday_claims_warning"], warning);
    EXPECT_FALSE(quiet_thursday["has_intraday_risk"]);

    // A generated placeholder source counts as checked, yet its rows are flagged generated rather
    // than real, and the context is not complete.
    MacroDaySource generated = live_day({ release("10:00") });
    generated.source = "LOCAL_ROLLING_CALENDAR";
    generated.source_status = "GENERATED_PLACEHOLDER";
    Json const placeholder_rows = assemble_macro_context(FRIDAY, generated, std::nullopt);
    EXPECT_TRUE(placeholder_rows["is_generated"]);
    EXPECT_TRUE(placeholder_rows["has_generated_events"]);
    EXPECT_FALSE(placeholder_rows["has_real_events"]);
    EXPECT_FALSE(placeholder_rows["macro_context_complete"]);
}

TEST(MacroContextAssembly, UnverifiedDayCarriesThePlaceholder)
{
    // With source_checked left false and a FAILED status, assembly emits one placeholder row of
    // risk 5. The result is SOURCE_UNVERIFIED, an UNKNOWN verdict and a null status, even though a
    // clock is passed.
    MacroDaySource day;
    day.source = "LOCAL_CALENDAR";
    day.source_status = "FAILED";
    day.source_detail = "live failed";
    day.last_updated = "static";
    EXPECT_EQ(assemble_macro_context(THURSDAY, day, at(9, 0)).dump(),
        R"j({"confirmed_clean":false,"date":"2026-06-04","date_str":"2026-06-04","day_risk_level":"SOURCE_UNVERIFIED",)j"
        R"j("events":[{"caution_end":null,"caution_known":false,"caution_start":null,"caution_window":"Source unverified )j"
        R"j(— confirm events manually.","event_family":"","impact":"UNKNOWN","is_premarket":false,"market_focus":"No )j"
        R"j(confirmed macro calendar for this date. Treat the session as elevated-uncertainty until verified — a )j"
        R"j(red-folder event may be unscheduled here.","name":"UNKNOWN — macro source unverified","orb_note":"Verify )j"
        R"j(CPI/PPI/FOMC/NFP/Jobless Claims manually before trading. Do NOT assume a clean macro day.","risk_score":5,)j"
        R"j("status":null,"time_et":"","time_obj":"00:00:00"}],"has_events":true,"has_generated_events":false,)j"
        R"j("has_high_risk":false,"has_intraday_risk":true,"has_nfp":false,"has_real_events":false,"is_generated":false,)j"
        R"j("is_red_folder_labor_day":false,"is_unverified":true,"last_updated":"static","macro_context_complete":false,)j"
        R"j("macro_source":"LOCAL_CALENDAR","macro_source_status":"FAILED","max_risk_score":5,"orb_window_clear":null,)j"
        R"j("orb_window_clear_status":"UNKNOWN","provider_status":"FAILED","red_folder_labor_block":[],)j"
        R"j("source_checked":false,"source_detail":"live failed","source_verified":false,"thursday_claims_warning":)j"
        R"j("Thursday macro sanity check: Initial Jobless Claims missing — verify calendar source."})j");
}

TEST(MacroDaySourceMapping, ChooserVerdicts)
{
    auto mapped = [](Json chosen, std::string_view date = "2026-06-05") {
        return macro_day_source_from_choice(chosen, date);
    };
    // LIVE_OK maps to LIVE_PROVIDER and fills a missing source_detail with "live", but keeps an
    // explicit empty one. confirmed_clean is set only for a JSON true; the number 1 leaves it
    // false.
    MacroDaySource const live = mapped(
        { { "source_status", "LIVE_OK" }, { "events", Json::array({ 1 }) }, { "confirmed_clean", true } });
    EXPECT_EQ(live.source, "LIVE_PROVIDER");
    EXPECT_EQ(live.source_detail, "live");
    EXPECT_EQ(live.last_updated, "");
    EXPECT_TRUE(live.source_checked);
    EXPECT_TRUE(live.confirmed_clean);
    EXPECT_EQ(live.events.size(), 1u);
    EXPECT_EQ(mapped({ { "source_status", "LIVE_OK" }, { "source_detail", "" } }).source_detail, "");
    EXPECT_FALSE(mapped({ { "source_status", "LIVE_OK" }, { "confirmed_clean", 1 } }).confirmed_clean);

    // A stale calendar keeps its last_updated but is marked unchecked and never confirmed clean,
    // so assembling it yields SOURCE_UNVERIFIED.
    MacroDaySource const stale = mapped({ { "source_status", "STALE_CALENDAR" }, { "events", Json::array() },
        { "confirmed_clean", true }, { "last_updated", "2026-05-20T08:00:00" } });
    EXPECT_EQ(stale.source, "MAINTAINED_FILE_STALE");
    EXPECT_EQ(stale.source_detail, "maintained calendar is stale — re-refresh");
    EXPECT_EQ(stale.last_updated, "2026-05-20T08:00:00");
    EXPECT_FALSE(stale.source_checked);
    EXPECT_FALSE(stale.confirmed_clean);
    EXPECT_EQ(assemble_macro_context(FRIDAY, stale, std::nullopt)["day_risk_level"], "SOURCE_UNVERIFIED");

    MacroDaySource const generated = mapped({ { "source_status", "GENERATED_PLACEHOLDER" } });
    EXPECT_EQ(generated.source, "LOCAL_ROLLING_CALENDAR");
    EXPECT_EQ(generated.source_detail, "generated placeholder — verify manually");
    EXPECT_TRUE(generated.source_checked);

    // Anything else falls back on the compiled-in calendar; the verdict's own events are dropped.
    MacroDaySource const fallback = mapped({ { "source_status", "LIVE_FAILED_FALLBACK_LOCAL" },
        { "events", Json::array({ 1, 2, 3, 4 }) }, { "source_detail", "no valid cache" } });
    EXPECT_EQ(fallback.source, "LOCAL_CALENDAR");
    EXPECT_EQ(fallback.source_status, "LIVE_FAILED_FALLBACK_LOCAL");
    EXPECT_EQ(fallback.source_detail, "no valid cache");
    EXPECT_EQ(fallback.last_updated, "static");
    ASSERT_EQ(fallback.events.size(), 3u);
    EXPECT_EQ(fallback.events[0]["name"], "Non-Farm Payrolls");
    // Status matching is case-sensitive, so "live_ok" falls through. On a Monday with no
    // compiled-in rows, the fallback becomes FAILED with detail "live failed" and no events.
    MacroDaySource const failed = mapped({ { "source_status", "live_ok" } }, "2026-06-08");
    EXPECT_EQ(failed.source_status, "FAILED");
    EXPECT_EQ(failed.source_detail, "live failed");
    EXPECT_TRUE(failed.events.empty());
    // A non-string status also falls back, and on Friday the compiled-in rows keep the status at
    // LIVE_FAILED_FALLBACK_LOCAL.
    EXPECT_EQ(mapped({ { "source_status", 5 } }).source_status, "LIVE_FAILED_FALLBACK_LOCAL");
}

namespace {

// Owns a temporary calendar root; paths is initialised from dir, which the member order constructs
// first. The clock is fixed at 09:00 New York time on FRIDAY, so file ages are measured against
// that rather than real time.
struct CalendarRoot {
    TempDir dir;
    MacroCalendarPaths paths = macro_calendar_paths_under(dir.path());
    ManualClock clock { *ny_from_local(FRIDAY, 9, 0) };

    // Overwrites the maintained calendar file, creating its directory on first use.
    void maintained(Json const& document) const
    {
        fs::create_directories(paths.maintained.parent_path());
        std::ofstream(paths.maintained) << document.dump();
    }
    // Every build uses 09:00 on FRIDAY as now, whatever date is requested.
    Json build(Date date) const { return build_macro_context(paths, date, at(9, 0), clock); }
};

}

TEST(BuildMacroContext, LiveSwitchValues)
{
    CalendarRoot root;
    // The maintained file lists the Friday and the next Monday with no events, so a LIVE_OK result
    // shows up as NO_MAJOR_EVENT.
    root.maintained({ { "_meta", { { "refreshed_at", "2026-06-04T09:00:00" } } },
        { "2026-06-05", Json::array() }, { "2026-06-08", Json::array() } });
    // Leaving the URL unset keeps the live path reading the maintained file.
    ScopedEnv url("MACRO_CALENDAR_URL", nullptr);
    // After trimming, "1", "true" and "TRUE" disable the live path. "True", "yes", "0", empty and
    // unset below do not, so matching is not case-insensitive.
    for (char const* off : { "1", "true", "TRUE", " true " }) {
        ScopedEnv env("MACRO_DISABLE_LIVE", off);
        Json const listed = root.build(FRIDAY);
        EXPECT_EQ(listed["macro_source"], "LOCAL_CALENDAR") << off;
        EXPECT_EQ(listed["macro_source_status"], "LOCAL_ONLY");
        EXPECT_EQ(listed["source_detail"], "live disabled via MACRO_DISABLE_LIVE");
        EXPECT_EQ(listed["last_updated"], "static");
        // When disabled, the compiled-in calendar is used: three Friday events forming a
        // red-folder day. The Monday, absent from that calendar, is unverified even though the
        // maintained file lists it.
        EXPECT_EQ(listed["events"].size(), 3u);
        EXPECT_EQ(listed["day_risk_level"], "RED_FOLDER_LABOR_DAY");
        Json const unlisted = root.build(day(8));
        EXPECT_EQ(unlisted["macro_source_status"], "LOCAL_ONLY");
        EXPECT_EQ(unlisted["day_risk_level"], "SOURCE_UNVERIFIED");
        EXPECT_TRUE(unlisted["is_unverified"]);
    }
    for (char const* on : { "True", "yes", "0", "", static_cast<char const*>(nullptr) }) {
        ScopedEnv env("MACRO_DISABLE_LIVE", on);
        Json const context = root.build(FRIDAY);
        EXPECT_EQ(context["macro_source_status"], "LIVE_OK") << (on ? on : "unset");
        EXPECT_EQ(context["macro_source"], "LIVE_PROVIDER");
        EXPECT_EQ(context["source_detail"], "maintained file: us_economic_calendar.json");
        EXPECT_EQ(context["day_risk_level"], "NO_MAJOR_EVENT");
    }
}

TEST(BuildMacroContext, LiveUrlFlagAndCompiledInFallback)
{
    CalendarRoot root;
    root.maintained(
        { { "_meta", { { "refreshed_at", "2026-06-04T09:00:00" } } }, { "2026-06-05", Json::array() } });
    ScopedEnv live("MACRO_DISABLE_LIVE", nullptr);
    {
        // Any non-blank URL, even padded with spaces, sends the build down the unsupported network
        // path. That path fails, no cache is found, and the compiled-in calendar is used despite a
        // valid maintained file.
        ScopedEnv url("MACRO_CALENDAR_URL", " https://calendar.invalid/feed ");
        Json const context = root.build(FRIDAY);
        EXPECT_EQ(context["macro_source"], "LOCAL_CALENDAR");
        EXPECT_EQ(context["macro_source_status"], "LIVE_FAILED_FALLBACK_LOCAL");
        EXPECT_EQ(context["source_detail"],
            "live failed (network calendar fetch not ported in the Korvane rebuild (MACRO_CALENDAR_URL is "
            "set but "
            "unsupported)); no valid cache");
        EXPECT_EQ(context["events"][0]["name"], "Non-Farm Payrolls");
        EXPECT_EQ(context["last_updated"], "static");
    }
    {
        // A blank URL counts as unset, so the maintained file is read again.
        ScopedEnv url("MACRO_CALENDAR_URL", "   ");
        EXPECT_EQ(root.build(FRIDAY)["macro_source_status"], "LIVE_OK");
        // The secret overlay is consulted for the URL as well. It is cleared before any check
        // runs, so later builds see no URL.
        SECRET_ENV_OVERLAY.replace({ { "MACRO_CALENDAR_URL", "https://calendar.invalid/feed" } });
        Json const context = root.build(FRIDAY);
        SECRET_ENV_OVERLAY.replace({});
        EXPECT_EQ(context["macro_source_status"], "LIVE_FAILED_FALLBACK_LOCAL");
    }
    ScopedEnv url("MACRO_CALENDAR_URL", nullptr);
    // The Monday is neither in the maintained file nor compiled in, so the result is FAILED with
    // the unverified placeholder.
    Json const failed = root.build(day(8));
    EXPECT_EQ(failed["macro_source_status"], "FAILED");
    EXPECT_EQ(failed["source_detail"],
        "live failed (no live URL configured (MACRO_CALENDAR_URL unset)); no valid cache");
    EXPECT_TRUE(failed["is_unverified"]);
    EXPECT_EQ(failed["events"][0]["name"], "UNKNOWN — macro source unverified");
    // A Wednesday present only in the compiled-in calendar falls back to it, and its CPI row gives
    // a pre-market note ending at 9:55.
    Json const compiled = root.build(day(10));
    EXPECT_EQ(compiled["macro_source_status"], "LIVE_FAILED_FALLBACK_LOCAL");
    EXPECT_EQ(compiled["events"][0]["name"], "CPI (Consumer Price Index)");
    EXPECT_EQ(compiled["events"][0]["caution_window"],
        "Pre-market release. Caution: new entries before 9:55 AM ET as market absorbs the data.");
}

TEST(BuildMacroContext, AgesAreNewYorkTimeWhateverTheMachineZone)
{
    ScopedEnv live("MACRO_DISABLE_LIVE", nullptr);
    ScopedEnv url("MACRO_CALENDAR_URL", nullptr);
    ScopedEnv zone("TZ", "Pacific/Kiritimati"); // UTC+14, 18 hours ahead of New York in June
    // The zone is changed before any build, so a conversion that used the machine zone would
    // produce different wall times.
    CalendarRoot root;
    // 7 days 20 hours before 09:00 on Friday 5 June, New York wall clock.
    root.maintained(
        { { "_meta", { { "refreshed_at", "2026-05-28T13:00:00" } } }, { "2026-06-05", Json::array() } });
    timespec const modified[2] { { 1780581906, 0 }, { 1780581906, 0 } }; // 2026-06-04 14:05:06 UTC
    // Pinning the modification time makes last_updated deterministic. It is shown as New York wall
    // time, four hours behind UTC in June, not in the machine zone and not taken from
    // refreshed_at.
    ASSERT_EQ(::utimensat(AT_FDCWD, root.paths.maintained.c_str(), modified, 0), 0);
    Json const fresh = root.build(FRIDAY);
    EXPECT_EQ(fresh["macro_source_status"], "LIVE_OK");
    EXPECT_EQ(fresh["last_updated"], "2026-06-04T10:05:06");

    // This stamp is eight whole days before 09:00 Friday and is judged stale, while 7 days 20
    // hours was still fresh.
    root.maintained(
        { { "_meta", { { "refreshed_at", "2026-05-28T09:00:00" } } }, { "2026-06-05", Json::array() } });
    EXPECT_EQ(root.build(FRIDAY)["macro_source_status"], "STALE_CALENDAR");
}

TEST(TradingWeekDates, WeekdaysStepBackWeekendsLookAhead)
{
    struct Case {
        Date date;
        Date monday;
    };
    // Weekdays map to their own week's Monday, and Saturday and Sunday look ahead to the next one.
    // The last case, a Wednesday at the start of the next month, steps back across the month
    // boundary.
    Case const cases[] {
        { day(8), day(8) }, // Monday
        { day(10), day(8) }, // Wednesday
        { day(12), day(8) }, // Friday
        { day(13), day(15) }, // Saturday: the coming week
        { day(14), day(15) }, // Sunday
        { Date { date::year { 2026 }, date::July, date::day { 1 } }, Date { date::year { 2026 }, date::June, date::day { 29 } } },
    };
    for (auto const& c : cases) {
        auto const week = trading_week_dates(c.date);
        // All five weekdays are checked as consecutive days counted from the expected Monday.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(week[static_cast<std::size_t>(i)], add_days(c.monday, i)) << date_iso(c.date);
    }
}
