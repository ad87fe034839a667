// The six official sources of Macro calendar refresh: the live reader of the Bureau of Labor
// Statistics schedule pages, the four sources served from their cache files, and the generated
// weekly claims.

#include <halvorn/data/macros/official.h>

#include <halvorn/core/text.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/http.h>

#include <fmt/format.h>

#include <chrono>

namespace halvorn {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Holds a release time read from a page: the hour in 24-hour form, the minutes kept as their
// two-digit text, and the position after the time where scanning resumes.
struct PageTime {
    int hour = 0; // 0-23
    std::string minutes;
    std::size_t end = 0; // just past the "m" / "M"
};

// "H:MM AM" or "HH:MM p.m." with the hour of `hour_length` digits starting at `at`.
std::optional<PageTime> read_time(std::string_view text, std::size_t at, std::size_t hour_length)
{
    // The hour digits must be followed by ':', two minute digits, optional blanks, then A or P in
    // either case, an optional '.', and 'm' or 'M'. So "p.m." is accepted, but "p. m." is not.
    if (text.size() < at + hour_length + 1)
        return std::nullopt;
    int hour = 0;
    for (std::size_t i = 0; i < hour_length; ++i) {
        if (!is_digit(text[at + i]))
            return std::nullopt;
        hour = hour * 10 + (text[at + i] - '0');
    }
    if (text[at + hour_length] != ':')
        return std::nullopt;
    TextCursor cursor { text, at + hour_length + 1 };
    auto minutes = take_two_digits(cursor);
    if (!minutes)
        return std::nullopt;
    std::size_t c = cursor.position;
    while (c < text.size() && is_blank(text[c]))
        ++c;
    if (c >= text.size())
        return std::nullopt;
    char const letter = text[c];
    if (letter != 'A' && letter != 'a' && letter != 'P' && letter != 'p')
        return std::nullopt;
    ++c;
    if (c < text.size() && text[c] == '.')
        ++c;
    if (c >= text.size() || (text[c] != 'm' && text[c] != 'M'))
        return std::nullopt;
    bool const afternoon = letter == 'P' || letter == 'p';
    // The 12-hour clock maps as hour % 12, plus 12 in the afternoon: "12:30 PM" gives 12, "12:15
    // AM" gives 0 and "2:00 p.m." gives 14.
    return PageTime { hour % 12 + (afternoon ? 12 : 0), std::move(*minutes), c + 1 };
}

// Holds a release as read from flattened page text; month, day and year are plain numbers, later
// zero-padded into an ISO date.
struct PageRelease {
    int month = 0;
    int day = 0;
    int year = 0;
    PageTime time;
};

// A release "Month[.] D, YYYY … H:MM AM" whose month word starts at `p`, or nothing.
std::optional<PageRelease> read_release(std::string_view text, std::size_t p)
{
    // The month word is a capital followed by lower-case letters, at least two letters in all,
    // with an optional '.' and then at least one blank. Next comes a one- or two-digit day with a
    // comma directly after it, then a four-digit year. The caller's loop keeps p inside the text,
    // which the first index relies on.
    std::size_t const n = text.size();
    if (!is_upper(text[p]))
        return std::nullopt;
    std::size_t c = p + 1;
    while (c < n && is_lower(text[c]))
        ++c;
    if (c - p < 2)
        return std::nullopt;
    std::string_view const word = text.substr(p, c - p);
    if (c < n && text[c] == '.')
        ++c;
    if (c >= n || !is_blank(text[c]))
        return std::nullopt;
    while (c < n && is_blank(text[c]))
        ++c;

    PageRelease release;
    if (c + 2 < n && is_digit(text[c]) && is_digit(text[c + 1]) && text[c + 2] == ',') {
        release.day = (text[c] - '0') * 10 + (text[c + 1] - '0');
        c += 3;
    } else if (c + 1 < n && is_digit(text[c]) && text[c + 1] == ',') {
        release.day = text[c] - '0';
        c += 2;
    } else {
        return std::nullopt;
    }
    while (c < n && is_blank(text[c]))
        ++c;
    if (c + 4 > n)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!is_digit(text[c + i]))
            return std::nullopt;
        release.year = release.year * 10 + (text[c + i] - '0');
    }
    c += 4;

    // Only the first digit near the year is tried: a release number before the time spoils it.
    std::size_t const limit = std::min(n, c + 40);
    std::size_t digit = c;
    while (digit < limit && !is_digit(text[digit]))
        ++digit;
    if (digit >= limit)
        return std::nullopt;
    // The two-digit hour is tried first; for "8:30" that attempt fails at the ':' and the
    // one-digit read then succeeds. For example, "June 5, <year> 8:30 AM" gives month 6, day 5 and
    // hour 8 with minutes "30".
    auto time = read_time(text, digit, 2);
    if (!time)
        time = read_time(text, digit, 1);
    if (!time)
        return std::nullopt;
    // A capitalised word that does not begin with a month abbreviation is rejected here, even when
    // a date and time follow it.
    auto const month = month_number(word);
    if (!month)
        return std::nullopt;
    release.month = *month;
    release.time = std::move(*time);
    return release;
}

}

// Script and style blocks are removed first, so their contents never reach the text. Each tag then
// becomes one space, keeping the words on either side apart, and a '<' met inside a tag adds one
// more space. Entities are decoded only after the tags are gone, so a decoded "<" cannot open a
// tag.
std::string flatten_schedule_page(std::string_view html)
{
    std::string const stripped = strip_html_element(strip_html_element(std::string(html), "script"), "style");
    std::string flat;
    flat.reserve(stripped.size());
    bool in_tag = false;
    for (char const c : stripped) {
        if (in_tag) {
            if (c == '<')
                flat += ' ';
            else if (c == '>')
                in_tag = false;
            continue;
        }
        if (c == '<') {
            flat += ' ';
            in_tag = true;
        } else {
            flat += c;
        }
    }
    replace_all(flat, "&amp;", "&");
    replace_all(flat, "&lt;", "<");
    replace_all(flat, "&gt;", ">");
    replace_all(flat, "&quot;", "\"");
    replace_all(flat, "&#39;", "'");
    replace_all(flat, "&nbsp;", "\u00A0");
    return flat;
}

// Tries a release at every position. After a match the scan jumps to the end of its time, so text
// already consumed is not read again; releases of other years are skipped but still jumped over.
// Each kept release becomes a CONFIRMED "bls" row: month 6, day 5, hour 8 and minutes "30" give
// date "<year>-06-05" and time "08:30".
std::vector<Json> parse_bls_schedule_rows(std::string_view flat_text, std::string_view event, std::int32_t year)
{
    std::vector<Json> rows;
    std::size_t p = 0;
    while (p < flat_text.size()) {
        auto const release = read_release(flat_text, p);
        if (!release) {
            ++p;
            continue;
        }
        if (release->year == year) {
            rows.push_back(official_event_json(
                fmt::format("{:04}-{:02}-{:02}", release->year, release->month, release->day),
                fmt::format("{:02}:{}", release->time.hour, release->time.minutes), event, "BLS", "bls",
                "CONFIRMED"));
        }
        p = release->time.end;
    }
    return rows;
}

// One client serves every page in BLS_RELEASE_PAGES, in order. The first page that fails to load,
// returns a non-success status, has an unreadable body or yields no rows fails the whole fetch, so
// a partial set of pages is never returned. A successful fetch declares the whole calendar year as
// its data window.
OfficialLiveFetch fetch_bls_schedule(std::string_view origin, std::int32_t year)
{
    HttpClientConfig config;
    config.user_agent = std::string(BLS_USER_AGENT);
    config.connect_timeout = std::chrono::seconds(12);
    config.timeout = std::chrono::seconds(12);
    auto client = build_http_client(std::move(config));
    if (!client)
        return fail(fmt::format("client: {}", client.error()));

    OfficialLiveRows live;
    for (auto const& page : BLS_RELEASE_PAGES) {
        std::string const url = std::string(origin) + std::string(page.path);
        auto response = client->get(url);
        if (!response)
            return fail(fmt::format("network: {}", response.error()));
        if (!response->success())
            return fail(fmt::format("HTTP {}", response->status));
        auto body = response->text();
        if (!body)
            return fail(fmt::format("body: {}", body.error()));
        auto rows = parse_bls_schedule_rows(flatten_schedule_page(*body), page.event, year);
        if (rows.empty())
            return fail(fmt::format("no rows parsed from {}", url));
        std::move(rows.begin(), rows.end(), std::back_inserter(live.rows));
    }
    live.data_window_start = fmt::format("{}-01-01", year);
    live.data_window_end = fmt::format("{}-12-31", year);
    live.provenance = std::string(BLS_PROVENANCE);
    return live;
}

// Walks the inclusive range one day at a time and, for each Thursday, emits two expected rows at
// 08:30: initial and continuing claims. A start after the end gives no rows. The Thursday falling
// on November 22-28 is Thanksgiving, so its release moves to the Wednesday before; a Thursday the
// 26th is listed on the 25th.
std::vector<Json> expected_claims_rows(Date start, Date end)
{
    std::vector<Json> rows;
    for (Date day = start; day <= end; day = add_days(day, 1)) {
        if (date::weekday(date::sys_days(day)) != date::Thursday)
            continue;
        unsigned const dom = static_cast<unsigned>(day.day());
        bool const thanksgiving_week = day.month() == date::November && dom >= 22 && dom <= 28;
        std::string const release = date_iso(thanksgiving_week ? add_days(day, -1) : day);
        for (std::string_view name : { "Initial Jobless Claims", "Continuing Claims" })
            rows.push_back(official_event_json(release, "08:30", name, "DOL/ETA", "dol", "EXPECTED_WEEKLY"));
    }
    return rows;
}

// Results always come in the order bls, bea, census, fed, ism, dol. Only bls has a live reader.
// The other four are handed a failed fetch, so they answer from their cache files or end as
// UNKNOWN. The dol entry is generated from the weekday rule for the given range, reports LIVE and
// touches no cache.
std::vector<OfficialSourceResult> refresh_official_sources(OfficialRefreshSettings const& settings,
    std::int32_t year, Date start, Date end, CalendarDateTime const& now)
{
    // settings.data_root points every cache read and write at another root; without it the default
    // data root is used.
    auto const root = settings.data_root.value_or(data_root());
    std::vector<OfficialSourceResult> results;
    results.push_back(
        official_rows_with_cache_under(root, "bls", fetch_bls_schedule(settings.bls_origin, year), year, now));
    for (std::string_view source : { "bea", "census", "fed", "ism" }) {
        std::string const not_implemented
            = fmt::format("NotImplemented: {} — this build has no live reader for it; it is served only from its "
                          "official cache file {}",
                source, official_cache_path_under(root, source).string());
        results.push_back(official_rows_with_cache_under(root, source, fail(not_implemented), year, now));
    }
    OfficialSourceResult dol;
    dol.source = "dol";
    dol.status = "LIVE";
    dol.detail = "DOL/ETA weekly UI cadence (Thursdays 08:30; Thanksgiving-week Wednesday) — entries labeled "
                 "EXPECTED_WEEKLY, not confirmed";
    dol.rows = expected_claims_rows(start, end);
    dol.data_window_start = date_iso(start);
    dol.data_window_end = date_iso(end);
    results.push_back(std::move(dol));
    return results;
}

}
