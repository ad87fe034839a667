#include <halvorn/data/polygon.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <map>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::read_fixture;
using namespace std::chrono_literals;
using date::March;

namespace {

std::string const DATA = std::string(HALVORN_TEST_DATA) + "/polygon/";
constexpr char PREFIX[] = "/v2/aggs/grouped/locale/us/market/stocks/";

Date polygon_day(int d) { return date::year(2026) / March / d; }

std::string path_of(int d) { return PREFIX + date_iso(polygon_day(d)); }

PolygonClient client_for(FakeServer const& server, std::string key = "test-key")
{
    HttpClientConfig config;
    config.user_agent = BROWSER_USER_AGENT;
    config.connect_timeout = 500ms;
    config.timeout = 600ms;
    return { std::move(key), build_http_client(config).value(), server.base_url() };
}

FakeResponse found() { return FakeResponse::file(DATA + "grouped_2026-03-06.json"); }
FakeResponse empty() { return FakeResponse::file(DATA + "grouped_empty.json"); }

// The days requested, in order, as "MM-DD".
std::vector<std::string> asked(FakeServer const& server)
{
    std::vector<std::string> days;
    for (auto const& request : server.requests())
        days.push_back(request.path.substr(std::string_view(PREFIX).size() + 5));
    return days;
}

}

TEST(PolygonGroupedDay, SendsPathQueryAndUserAgent)
{
    FakeServer server;
    server.on("GET", path_of(6), found());
    auto day_rows = fetch_grouped_day(client_for(server, "k y&=1"), polygon_day(6));
    ASSERT_TRUE(day_rows) << day_rows.error();
    ASSERT_EQ(day_rows->size(), 3u);
    EXPECT_EQ((*day_rows)[0]["T"], "AAPL");
    EXPECT_EQ((*day_rows)[2], nlohmann::json::parse(read_fixture(DATA + "grouped_2026-03-06.json"))["results"][2]);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v2/aggs/grouped/locale/us/market/stocks/2026-03-06?adjusted=true&apiKey=k+y%26%3D1");
    EXPECT_EQ(request.header("User-Agent"), std::string(BROWSER_USER_AGENT));
}

TEST(PolygonGroupedDay, FailureTexts)
{
    FakeServer server;
    auto stall = found();
    stall.delay_before_headers = 3s;
    auto cut = found();
    cut.close_after_bytes = 30;
    struct Case {
        char const* name;
        FakeResponse answer;
        ErrorOr<std::size_t, std::string> expected; // row count or failure text
    };
    std::vector<Case> const cases = {
        { "rows", found(), 3u },
        { "no results member", empty(), 0u },
        { "results null", FakeResponse::json({ { "results", nullptr } }), 0u },
        { "results not an array", FakeResponse::json({ { "results", { { "T", "A" } } } }), 0u },
        { "document not an object", FakeResponse::json(nlohmann::json::array({ 1, 2 })), 0u },
        { "not JSON", FakeResponse::text("<html>gateway</html>", 200, "text/html"), fail("response was not JSON") },
        { "closed mid-body", cut, fail("response was not JSON") },
        { "403", FakeResponse::file(DATA + "not_authorized.json", 403),
            fail("not entitled (403) — this date is outside the plan's history") },
        { "429", FakeResponse::file(DATA + "rate_limited.json", 429),
            fail("rate limited (429) — Polygon free tier allows ~5 calls/min") },
        { "500", FakeResponse::status_only(500), fail("HTTP 500") },
        { "204", FakeResponse::status_only(204), fail("HTTP 204") },
        { "401", FakeResponse::status_only(401), fail("HTTP 401") },
    };
    auto polygon = client_for(server);
    for (auto const& c : cases) {
        server.on("GET", path_of(6), c.answer);
        auto got = fetch_grouped_day(polygon, polygon_day(6));
        if (c.expected) {
            ASSERT_TRUE(got) << c.name << ": " << got.error();
            EXPECT_EQ(got->size(), *c.expected) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), c.expected.error()) << c.name;
        }
    }
    server.on("GET", path_of(6), stall);
    auto timed_out = fetch_grouped_day(polygon, polygon_day(6));
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(timed_out.error().starts_with("RequestError: ")) << timed_out.error();
}

TEST(PolygonGroupedDaily, WalkBackMakesExactlyTheRequestsInOrder)
{
    struct Case {
        char const* name;
        int requested;
        std::map<int, FakeResponse> answers; // by day of March; anything else answers 404
        std::vector<std::string> asked;
        std::optional<int> session;
        std::string error;
    };
    std::vector<Case> const cases = {
        { "Monday with bars", 9, { { 9, found() } }, { "03-09" }, 9, "" },
        { "Monday not complete yet", 9, { { 9, empty() }, { 6, found() } }, { "03-09", "03-06" }, 6, "" },
        { "Saturday", 7, { { 6, found() } }, { "03-06" }, 6, "" },
        { "Sunday", 8, { { 6, found() } }, { "03-06" }, 6, "" },
        { "rate limited stops at once", 11, { { 11, FakeResponse::file(DATA + "rate_limited.json", 429) } },
            { "03-11" }, std::nullopt, "rate limited (429) — Polygon free tier allows ~5 calls/min" },
        { "403 everywhere", 13,
            { { 13, FakeResponse::status_only(403) }, { 12, FakeResponse::status_only(403) },
                { 11, FakeResponse::status_only(403) }, { 10, FakeResponse::status_only(403) },
                { 9, FakeResponse::status_only(403) } },
            { "03-13", "03-12", "03-11", "03-10", "03-09" }, std::nullopt,
            "not entitled (403) — this date is outside the plan's history" },
        { "empty answers clear an earlier failure", 11,
            { { 11, FakeResponse::status_only(500) }, { 10, empty() }, { 9, empty() }, { 6, empty() } },
            { "03-11", "03-10", "03-09", "03-06" }, std::nullopt, "no completed session found in the walk-back window" },
        { "a later failure replaces an earlier empty answer", 11,
            { { 11, empty() }, { 10, empty() }, { 9, empty() }, { 6, FakeResponse::text("oops", 200) } },
            { "03-11", "03-10", "03-09", "03-06" }, std::nullopt, "response was not JSON" },
        { "non-JSON day lets the walk go on", 10, { { 10, FakeResponse::text("oops", 200) }, { 9, found() } },
            { "03-10", "03-09" }, 9, "" },
        { "204 is a failure, not an empty day", 9, { { 9, FakeResponse::status_only(204) } },
            { "03-09", "03-06", "03-05", "03-04" }, std::nullopt, "HTTP 404" },
    };
    for (auto const& c : cases) {
        FakeServer server;
        for (auto const& [d, answer] : c.answers)
            server.on("GET", path_of(d), answer);
        auto result = fetch_polygon_grouped_daily(client_for(server), polygon_day(c.requested));
        EXPECT_EQ(asked(server), c.asked) << c.name;
        if (c.session) {
            EXPECT_EQ(result.session, polygon_day(*c.session)) << c.name;
            EXPECT_EQ(result.results.size(), 3u) << c.name;
            EXPECT_EQ(result.error, "") << c.name;
        } else {
            EXPECT_FALSE(result.session) << c.name;
            EXPECT_TRUE(result.results.empty()) << c.name;
            EXPECT_EQ(result.error, c.error) << c.name;
        }
    }
}

TEST(PolygonGroupedDaily, NoTextEverCarriesTheKey)
{
    std::string const marker = "MARKERKEY-0123456789";
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    HttpClientConfig config;
    config.connect_timeout = 500ms;
    config.timeout = 600ms;
    PolygonClient polygon { marker, build_http_client(config).value(), "http://127.0.0.1:" + std::to_string(port) };
    auto result = fetch_polygon_grouped_daily(polygon, polygon_day(11));
    EXPECT_TRUE(result.error.starts_with("RequestError: ")) << result.error;
    EXPECT_EQ(result.error.find(marker), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("apiKey"), std::string::npos) << result.error;

    FakeServer server;
    auto stall = found();
    stall.stall_mid_body = 3s;
    server.on("GET", path_of(11), stall);
    polygon.base_url = server.base_url();
    auto day_rows = fetch_grouped_day(polygon, polygon_day(11));
    ASSERT_FALSE(day_rows);
    EXPECT_EQ(day_rows.error(), "response was not JSON");
}

TEST(PolygonGroupedDaily, SessionNote)
{
    EXPECT_EQ(polygon_session_note(polygon_day(6), polygon_day(9)),
        "Polygon reports the last COMPLETED session 2026-03-06 (requested 2026-03-09); grouped daily has no "
        "in-progress bar.");
}
