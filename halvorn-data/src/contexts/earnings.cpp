/*
 * Builds a per-symbol earnings-risk context for a trading day, covering watchlist and bellwether
 * symbols. fetch_earnings_context opens one cookie-and-crumb session, queries each non-ETF
 * symbol's report times within a time budget and fills an EarningsCalendar. build_earnings_context
 * then turns that calendar into rows through build_earnings_row, where a symbol without an entry
 * reports as a failed fetch. It adds bellwether alerts, fetch coverage and an overall risk level.
 * Distances count weekdays only, and an after-close report is moved to the next weekday's session.
 */
#include <halvorn/data/contexts/earnings.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/http.h>

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

namespace {

// Share of non-ETF rows that must have fetched before the overall level and max risk are reported.
constexpr double COVERAGE_LIMIT = 0.8;

// c_encoding numbers Sunday 0 through Saturday 6, so 1 to 5 are Monday to Friday.
bool is_weekday(Date day)
{
    unsigned const wd = date::weekday { date::sys_days { day } }.c_encoding();
    return wd >= 1 && wd <= 5;
}

// Weekdays among the `count` consecutive days that start at `first`.
std::int64_t weekdays_from(Date first, std::int64_t count)
{
    // Each full week adds exactly five weekdays. The leftover days share weekdays with the first
    // days from first, so those are checked one by one. Example: starting Friday with count 3
    // gives no full week, then Friday counts and Saturday and Sunday do not, for a total of 1.
    std::int64_t total = 5 * (count / 7);
    date::sys_days day { first };
    for (std::int64_t i = 0; i < count % 7; ++i, day += date::days { 1 })
        if (is_weekday(Date { day }))
            ++total;
    return total;
}

// Always moves at least one day, so both Friday and Saturday give Monday.
Date next_weekday_after(Date day)
{
    Date next = add_days(day, 1);
    while (!is_weekday(next))
        next = add_days(next, 1);
    return next;
}

Json report_date_or_null(EarningsDate const* report)
{
    return report ? Json(date_iso(report->report_date)) : Json(nullptr);
}

// Row for cases with no dates to read: the six date fields are null and timing_unknown is false.
// The risk score and fetch flag come from the caller.
Json fixed_row(std::string_view symbol, Json risk_score, std::string_view status, bool fetch_ok)
{
    Json row = Json::object();
    row["symbol"] = symbol;
    for (char const* key : { "next_date", "next_timing", "days_to", "prev_date", "prev_timing", "days_since" })
        row[key] = nullptr;
    row["risk_score"] = std::move(risk_score);
    row["status"] = status;
    row["fetch_ok"] = fetch_ok;
    row["timing_unknown"] = false;
    return row;
}

// Rules are checked in order, so an upcoming report within five sessions beats a recent past one.
// days_to 0 with a report date before today means an earlier after-close report whose session is
// today. days_to 1 with today's date means an after-close report today. Past reports are named
// only up to five sessions back.
std::string status_text(EarningsDate const* next, std::int64_t days_to, EarningsDate const* prev,
    std::int64_t days_since, Date today)
{
    if (next && days_to == 0)
        return next->report_date >= today ? "REPORTS TODAY" : "REPORTED AFTER LAST CLOSE — GAPS TODAY";
    if (next && days_to == 1)
        return next->report_date == today ? "REPORTS AFTER TODAY'S CLOSE" : "REPORTS NEXT SESSION";
    if (next && days_to <= 5)
        return fmt::format("REPORTS IN {} SESSIONS", days_to);
    if (prev && days_since == 1)
        return "REPORTED LAST SESSION";
    if (prev && days_since < 6)
        return fmt::format("REPORTED {} SESSIONS AGO", days_since);
    if (next)
        return "NEXT: " + month_day_text(next->report_date);
    return "DATE UNKNOWN";
}

// Gives null when the parent is null or the member is missing or not an array, so lookups can be
// chained without checks.
Json const* member_array(Json const* parent, std::string_view key)
{
    auto const* member = parent ? json_member(*parent, key) : nullptr;
    return member && member->is_array() ? member : nullptr;
}

// The calendar query of one symbol: its 25 latest events, latest start first.
Json calendar_query(std::string_view symbol)
{
    // A single ticker-equals condition wrapped in an and-clause. The field list names the columns
    // that the response rows carry.
    Json condition = Json::object();
    condition["operands"] = Json::array({ "ticker", symbol });
    condition["operator"] = "eq";
    Json query = Json::object();
    query["operands"] = Json::array({ std::move(condition) });
    query["operator"] = "and";

    Json body = Json::object();
    body["entityIdType"] = "earnings";
    body["includeFields"] = Json::array({ "ticker", "companyshortname", "startdatetime", "startdatetimetype",
        "epsestimate", "epsactual", "epssurprisepct" });
    body["offset"] = 0;
    body["query"] = std::move(query);
    body["size"] = 25;
    body["sortField"] = "startdatetime";
    body["sortType"] = "DESC";
    return body;
}

struct YahooSession {
    std::string cookie;
    std::string crumb;
};

bool cookie_header_value_ok(std::string_view value)
{
    // Only tab and printable ASCII pass, so a header value with control or non-ASCII bytes is
    // dropped rather than copied into the Cookie header.
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// The session cookie and crumb, or nothing. Neither token goes into any text this module makes.
std::optional<YahooSession> open_yahoo_session(HttpClient const& client, EarningsFetchSettings const& settings)
{
    auto cookie_answer = client.get(settings.cookie_origin + "/");
    // Only a response is required here, not a success status, since the cookies come from its
    // headers.
    if (!cookie_answer)
        return std::nullopt;
    std::string cookie;
    // Each set-cookie value is cut at its first ';' to keep only name=value, and the pieces are
    // joined with "; ". Example: "A=1; Path=/" and "B=2; Secure" give "A=1; B=2".
    for (auto const& [name, value] : cookie_answer->headers) {
        if (name != "set-cookie" || !cookie_header_value_ok(value))
            continue;
        if (!cookie.empty())
            cookie += "; ";
        cookie += std::string_view(value).substr(0, value.find(';'));
    }
    if (cookie.empty())
        return std::nullopt;

    auto crumb_answer = client.get(settings.query_origin + "/v1/test/getcrumb", { { "Cookie", cookie } });
    if (!crumb_answer)
        return std::nullopt;
    auto body = crumb_answer->text();
    if (!body)
        return std::nullopt;
    // A trimmed body that is empty or contains '{' is taken as an error document, not a crumb.
    std::string crumb(trim(*body));
    if (crumb.empty() || crumb.find('{') != std::string::npos)
        return std::nullopt;
    return YahooSession { std::move(cookie), std::move(crumb) };
}

std::optional<std::vector<EarningsDate>> fetch_symbol_calendar(HttpClient const& client, YahooSession const& session,
    std::string const& url, std::string_view symbol)
{
    // A transport failure, a non-success status or an unparseable body gives nothing, which the
    // caller treats as a failed fetch. The stable sort keeps calendar order among equal dates.
    auto answer = client.post_json(url, { { "Cookie", session.cookie } }, calendar_query(symbol));
    if (!answer || !answer->success())
        return std::nullopt;
    auto document = answer->json();
    if (!document)
        return std::nullopt;
    auto dates = earnings_dates_from_calendar(*document);
    if (dates)
        std::ranges::stable_sort(*dates, [](EarningsDate const& a, EarningsDate const& b) {
            return compare_earnings_dates(a.report_date, b.report_date);
        });
    return dates;
}

}

bool is_earnings_etf(std::string_view symbol)
{
    return std::ranges::find(EARNINGS_ETFS, symbol) != EARNINGS_ETFS.end();
}

// A start exactly at midnight is treated as unknown timing and left empty. Before noon is BMO and
// noon onward is AMC. AMC moves the session to the next weekday: a Thursday 16:05 report trades
// Friday, and a Friday one trades Monday.
EarningsDate earnings_date_at(NyDateTime const& start)
{
    EarningsDate report;
    report.report_date = start.local_date();
    auto const time_of_day = start.time_of_day_ns();
    if (time_of_day == std::chrono::nanoseconds::zero())
        report.timing = "";
    else
        report.timing = time_of_day < std::chrono::hours(12) ? "BMO" : "AMC";
    report.session_date = report.timing == "AMC" ? next_weekday_after(report.report_date) : report.report_date;
    return report;
}

// nullopt means the response could not be read: an error object, or a missing result, documents,
// columns or rows. An empty vector means it was read but held no documents. Only the first
// document is used. The startdatetime column is found by id, and index k is read from each row.
// Rows that are too short, not strings or not RFC 3339 are skipped.
std::optional<std::vector<EarningsDate>> earnings_dates_from_calendar(Json const& document)
{
    auto const* finance = json_member(document, "finance");
    auto const* error = finance ? json_member(*finance, "error") : nullptr;
    if (error && error->is_object())
        return std::nullopt;
    auto const* result = member_array(finance, "result");
    if (!result || result->empty() || (*result)[0].is_null())
        return std::nullopt;
    auto const* documents = member_array(&(*result)[0], "documents");
    if (!documents)
        return std::nullopt;
    std::vector<EarningsDate> dates;
    if (documents->empty())
        return dates;

    Json const& first = (*documents)[0];
    auto const* columns = member_array(&first, "columns");
    if (!columns)
        return std::nullopt;
    auto const column = std::ranges::find_if(*columns, [](Json const& c) { return get_str(c, "id") == "startdatetime"; });
    if (column == columns->end())
        return std::nullopt;
    auto const k = static_cast<std::size_t>(column - columns->begin());
    auto const* rows = member_array(&first, "rows");
    if (!rows)
        return std::nullopt;

    for (Json const& row : *rows) {
        if (!row.is_array() || row.size() <= k || !row[k].is_string())
            continue;
        if (auto start = parse_rfc3339(row[k].get_ref<std::string const&>()))
            dates.push_back(earnings_date_at(*start));
    }
    return dates;
}

// Counts the weekdays in [from, to), so Friday to Monday gives 1. A negative span counts the
// weekdays in (to, from] and negates them, so Monday back to the previous Friday gives -1.
std::int64_t weekdays_between(Date from, Date to)
{
    auto const span = (date::sys_days { to } - date::sys_days { from }).count();
    if (span >= 0)
        return weekdays_from(from, span);
    return -weekdays_from(add_days(to, 1), -span);
}

Json build_earnings_row(std::string_view symbol, Date today, std::optional<std::span<const EarningsDate>> dates)
{
    // ETFs never fail and score 0. A symbol without calendar dates gets a null score and fetch_ok
    // false.
    if (is_earnings_etf(symbol))
        return fixed_row(symbol, 0, "ETF — NO EARNINGS", true);
    if (!dates)
        return fixed_row(symbol, nullptr, "EARNINGS DATA UNAVAILABLE", false);

    EarningsDate const* next = nullptr;
    EarningsDate const* prev = nullptr;
    // next is the first date in the given order whose session is today or later, and prev is the
    // last one before today. Which report each picks therefore depends on how the dates are
    // sorted.
    for (EarningsDate const& report : *dates) {
        if (report.session_date >= today) {
            if (!next)
                next = &report;
        } else {
            prev = &report;
        }
    }
    std::int64_t const days_to = next ? weekdays_between(today, next->session_date) : 0;
    std::int64_t const days_since = prev ? weekdays_between(prev->session_date, today) : 0;

    // An upcoming report scores 10 for today, 8 for one session away, 4 up to three and 2 up to
    // five. A past report scores 6 for one session ago, 4 up to three and 2 up to five. The row
    // keeps the larger, so reporting next session (8) outranks having reported last session (6).
    int next_risk = 0;
    if (next)
        next_risk = days_to == 0 ? 10 : days_to == 1 ? 8 : days_to <= 3 ? 4 : days_to <= 5 ? 2 : 0;
    int prev_risk = 0;
    if (prev)
        prev_risk = days_since == 1 ? 6 : days_since <= 3 ? 4 : days_since <= 5 ? 2 : 0;

    // The report whose timing matters is the next one when it is within five sessions, otherwise
    // the previous one.
    EarningsDate const* subject = next && days_to < 6 ? next : prev;
    bool const timing_unknown = subject && subject->timing.empty();
    std::string status = status_text(next, days_to, prev, days_since, today);
    if (timing_unknown && status != "DATE UNKNOWN")
        status += " (BMO/AMC unknown)";

    Json row = Json::object();
    row["symbol"] = symbol;
    row["next_date"] = report_date_or_null(next);
    row["next_timing"] = next ? Json(next->timing) : Json(nullptr);
    row["days_to"] = next ? Json(days_to) : Json(nullptr);
    row["prev_date"] = report_date_or_null(prev);
    row["prev_timing"] = prev ? Json(prev->timing) : Json(nullptr);
    row["days_since"] = prev ? Json(days_since) : Json(nullptr);
    row["risk_score"] = std::max(next_risk, prev_risk);
    row["status"] = std::move(status);
    row["fetch_ok"] = true;
    row["timing_unknown"] = timing_unknown;
    return row;
}

// A missing or non-boolean fetch_ok counts as failed.
bool row_fetch_failed(EarningsRowEntry const& entry)
{
    return get_bool(entry.second, "fetch_ok") != true;
}

Json build_earnings_context(std::span<const std::string_view> watchlist, Date today, EarningsCalendar const& calendar)
{
    auto row_for = [&](std::string_view symbol) {
        auto found = calendar.find(symbol);
        if (found == calendar.end())
            return build_earnings_row(symbol, today, std::nullopt);
        return build_earnings_row(symbol, today, std::span<const EarningsDate>(found->second));
    };

    // rows holds every built row, so a symbol that is both on the watchlist and a bellwether is
    // counted once per appearance.
    std::vector<EarningsRowEntry> rows;
    Json watchlist_results = Json::object();
    for (std::string_view symbol : watchlist) {
        Json row = row_for(symbol);
        watchlist_results[std::string(symbol)] = row;
        rows.emplace_back(std::string(symbol), std::move(row));
    }

    std::vector<Json> alerts;
    for (auto const& bellwether : EARNINGS_BELLWETHERS) {
        Json row = row_for(bellwether.symbol);
        // A bellwether alerts only with a risk of at least 1, and a failed row's null score reads
        // as 0. affects keeps only the listed symbols that are on the watchlist.
        if (get_i64(row, "risk_score").value_or(0) >= 1) {
            Json affects = Json::array();
            for (std::string_view symbol : bellwether.affects())
                if (std::ranges::find(watchlist, symbol) != watchlist.end())
                    affects.push_back(symbol);
            Json alert = Json::object();
            alert["symbol"] = bellwether.symbol;
            alert["name"] = bellwether.name;
            alert["affects"] = std::move(affects);
            alert["reason"] = bellwether.reason;
            alert["status"] = row["status"];
            alert["risk_score"] = row["risk_score"];
            alert["days_to"] = row["days_to"];
            alert["days_since"] = row["days_since"];
            alerts.push_back(std::move(alert));
        }
        rows.emplace_back(std::string(bellwether.symbol), std::move(row));
    }
    sort_sector_alerts_by_risk(alerts);

    Json failed_symbols = Json::array();
    std::int64_t fetch_total = 0;
    std::int64_t fetch_ok_count = 0;
    std::optional<std::int64_t> max_risk;
    for (auto const& entry : rows) {
        bool const failed = row_fetch_failed(entry);
        if (failed)
            failed_symbols.push_back(entry.first);
        // ETF rows are left out of both coverage counts, but their 0 score still enters max_risk.
        // Failed rows have no score and leave max_risk unchanged.
        if (!is_earnings_etf(entry.first)) {
            ++fetch_total;
            if (!failed)
                ++fetch_ok_count;
        }
        if (auto risk = get_i64(entry.second, "risk_score"))
            max_risk = std::max(max_risk.value_or(*risk), *risk);
    }
    // With no non-ETF symbols, coverage is 0, which reports the data as unavailable.
    double const coverage = fetch_total == 0 ? 0.0 : static_cast<double>(fetch_ok_count) / static_cast<double>(fetch_total);

    Json context = Json::object();
    context["trade_date"] = date_iso(today);
    context["watchlist_results"] = std::move(watchlist_results);
    context["sector_alerts"] = std::move(alerts);
    // Example: 7 of 10 fetched gives 0.7, below 0.8. The level is then unavailable and the error
    // reads 70% (7/10 ...) below 80%.
    if (coverage < COVERAGE_LIMIT || !max_risk) {
        context["day_earnings_level"] = "EARNINGS_DATA_UNAVAILABLE";
        context["max_risk_score"] = nullptr;
        context["error"] = fmt::format(
            "Earnings coverage {}% ({}/{} earnings-reporting tickers) below {}% — earnings risk UNKNOWN.",
            fixed_text(coverage * 100.0, 0), fetch_ok_count, fetch_total, fixed_text(COVERAGE_LIMIT * 100.0, 0));
    } else {
        std::int64_t const max = *max_risk;
        // Levels follow the row scores: 8 or more means reporting today or next session, and 6
        // means reported last session. 4 and the lowest level, reached by a score of 2, cover
        // wider windows.
        context["day_earnings_level"] = max >= 8 ? "HIGH_EARNINGS_RISK"
            : max >= 6                           ? "ELEVATED_EARNINGS_RISK"
            : max >= 4                           ? "MODERATE_EARNINGS_RISK"
            : max >= 1                           ? "LOW_EARNINGS_RISK"
                                                 : "NO_EARNINGS_RISK";
        context["max_risk_score"] = max;
        context["error"] = nullptr;
    }
    context["coverage_pct"] = round_to(coverage * 100.0, 1);
    context["fetch_ok_count"] = fetch_ok_count;
    context["fetch_total"] = fetch_total;
    std::size_t const failed_count = failed_symbols.size();
    Json warnings = Json::array();
    if (failed_count > 0) {
        // The array holds only the symbol strings, which are read back to join them, as in "No
        // earnings data for 2 ticker(s): X, Y".
        std::vector<std::string> names = failed_symbols.get<std::vector<std::string>>();
        warnings.push_back(fmt::format("No earnings data for {} ticker(s): {}", failed_count, fmt::join(names, ", ")));
    }
    context["failed_symbols"] = std::move(failed_symbols);
    context["warnings"] = std::move(warnings);
    return context;
}

DataResult<Json> fetch_earnings_context(std::span<const std::string_view> watchlist, Date trade_date,
    EarningsFetchSettings const& settings)
{
    // Redirects are off and timeouts are fixed. Failing to build the client is the only case that
    // returns an error; later failures show up as failed rows instead.
    HttpClientConfig config;
    config.user_agent = BROWSER_USER_AGENT;
    config.connect_timeout = std::chrono::seconds(10);
    config.timeout = std::chrono::seconds(20);
    config.follow_redirects = false;
    auto client = build_http_client(std::move(config));
    if (!client)
        return fail(DataError::network(std::move(client).error()));

    // The deadline is set before the session request, so opening the session spends from the
    // budget. Once past it, each remaining symbol is treated as failed without a request.
    auto const deadline = settings.monotonic_now() + EARNINGS_FETCH_BUDGET;
    auto const session = open_yahoo_session(*client, settings);

    std::vector<std::string_view> symbols(watchlist.begin(), watchlist.end());
    for (auto const& bellwether : EARNINGS_BELLWETHERS)
        symbols.push_back(bellwether.symbol);

    EarningsCalendar calendar;
    std::string url;
    // Without a session no symbol is queried, so every non-ETF row reports as failed. The crumb is
    // form-encoded into the query string.
    if (session)
        url = settings.query_origin + "/v1/finance/visualization?crumb=" + form_urlencode_component(session->crumb);
    for (std::string_view symbol : symbols) {
        if (is_earnings_etf(symbol) || !session)
            continue;
        auto dates = settings.monotonic_now() > deadline ? std::nullopt
                                                          : fetch_symbol_calendar(*client, *session, url, symbol);
        // A symbol can appear twice, once from the watchlist and once as a bellwether. A later
        // failure erases an earlier stored result, so the last attempt decides.
        if (dates)
            calendar.insert_or_assign(std::string(symbol), std::move(*dates));
        else if (auto found = calendar.find(symbol); found != calendar.end())
            calendar.erase(found);
    }
    return build_earnings_context(watchlist, trade_date, calendar);
}

}
