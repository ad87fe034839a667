/*
 * Tests the HTTP client and its helpers against a local fake server: error display texts, status
 * phrases, the ready-made client configurations, and the request and response shape. Failures
 * split two ways: a transport failure is an error result, while a failure while receiving the body
 * gives a response with body_error set. The tests also cover the size and idle bounds, redirects,
 * gzip, streaming and header hooks, sharing one client across threads, and the two URL encoders.
 * Each test builds its own FakeServer and client, and quick_client keeps timeouts short so stalled
 * cases end in under a second.
 */
#include <atomic>
#include <thread>
#include <halvorn/data/http.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/peak_memory.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using namespace std::chrono_literals;

namespace {

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MiB before reusing them, so
// the body's discarded buffers still count in its resident memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t ALLOCATOR_SLACK = std::size_t { 256 } << 20;
#else
// Without the sanitizer no slack is added, and the memory bound stays at its bare 320 MiB.
constexpr std::size_t ALLOCATOR_SLACK = 0;
#endif

// A browser user agent, a 500 ms connect timeout and, by default, an 800 ms whole-request timeout;
// value() assumes the build succeeds.
HttpClient quick_client(std::chrono::milliseconds timeout = 800ms)
{
    HttpClientConfig config;
    config.user_agent = BROWSER_USER_AGENT;
    config.connect_timeout = 500ms;
    config.timeout = timeout;
    return build_http_client(config).value();
}

}

TEST(DataError, DisplayTexts)
{
    EXPECT_EQ(describe_data_error(DataError::no_data()), "No data");
    EXPECT_EQ(describe_data_error(DataError::http(404)), "HTTP 404");
    EXPECT_EQ(describe_data_error(DataError::network("operation timed out")), "network: operation timed out");
    EXPECT_EQ(describe_data_error(DataError::parse("bad epoch 5")), "parse: bad epoch 5");
    EXPECT_EQ(describe_data_error(DataError::other("chart error")), "chart error");
    // An Other error with empty text displays as empty, with no prefix added.
    EXPECT_EQ(describe_data_error(DataError::other("")), "");
}

TEST(DataError, ShortTextKeepsSixtyCharacters)
{
    std::string const seventy(70, 'a');
    // Seventy letters are cut to the first sixty; sixty letters come back unchanged.
    EXPECT_EQ(short_error_text(DataError::other(seventy)), std::string(60, 'a'));
    std::string const sixty(60, 'b');
    EXPECT_EQ(short_error_text(DataError::other(sixty)), sixty);
    // "network: " (9) + 50 letters + an em dash + more: the dash is one character of the 60.
    std::string const with_dash = std::string(50, 'c') + "\u2014" + std::string(20, 'd');
    auto const cut = short_error_text(DataError::network(with_dash));
    EXPECT_EQ(cut, "network: " + std::string(50, 'c') + "\u2014");
    // The cut counts characters, not bytes. 9 + 50 + 1 gives 60 characters, and the em dash is
    // three bytes in UTF-8, so the string is 62 bytes long.
    EXPECT_EQ(cut.size(), 62u);
}

TEST(HttpStatusText, StandardPhraseOrUnknown)
{
    EXPECT_EQ(http_status_text(400), "400 Bad Request");
    EXPECT_EQ(http_status_text(401), "401 Unauthorized");
    EXPECT_EQ(http_status_text(429), "429 Too Many Requests");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    // A code with no standard phrase still keeps its number, followed by a placeholder phrase.
    EXPECT_EQ(http_status_text(499), "499 <unknown status code>");
}

TEST(HttpClients, ConfigurationsOfTheReadyMadeClients)
{
    EXPECT_EQ(std::string_view(BROWSER_USER_AGENT).size(), 107u);
    struct Case {
        DataResult<HttpClient> client;
        std::chrono::milliseconds timeout;
    };
    // The three browser clients share the user agent and the 10 s connect timeout and differ only
    // in the whole-request timeout: 20, 30 and 25 s.
    Case cases[] = { { browser_client(), 20s }, { breadth_browser_client(), 30s }, { review_browser_client(), 25s } };
    for (auto& c : cases) {
        ASSERT_TRUE(c.client);
        auto const& config = c.client->config();
        EXPECT_EQ(config.user_agent, std::string(BROWSER_USER_AGENT));
        EXPECT_EQ(config.connect_timeout, std::chrono::milliseconds(10s));
        EXPECT_EQ(config.timeout, c.timeout);
        EXPECT_TRUE(config.default_headers.empty());
    }
    auto probe = probe_http_client(12);
    ASSERT_TRUE(probe);
    // The probe client leaves the user agent and connect timeout unset; its argument is the
    // whole-request timeout in seconds.
    EXPECT_FALSE(probe->config().user_agent);
    EXPECT_FALSE(probe->config().connect_timeout);
    EXPECT_EQ(probe->config().timeout, std::chrono::milliseconds(12s));
}

TEST(HttpClients, BrowserClientSendsOneUserAgentAndProbeNone)
{
    FakeServer server;
    server.on("GET", "/ua", FakeResponse::text("ok"));
    auto browser = browser_client().value();
    auto probe = probe_http_client(20).value();
    ASSERT_TRUE(browser.get(server.url("/ua")));
    ASSERT_TRUE(probe.get(server.url("/ua")));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Counting the header rather than just reading it would catch a duplicate User-Agent; the
    // probe sends none at all.
    EXPECT_EQ(requests[0].header_count("User-Agent"), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), std::string(BROWSER_USER_AGENT));
    EXPECT_EQ(requests[1].header_count("User-Agent"), 0u);
}

TEST(HttpClients, ReturnsStatusHeadersAndBody)
{
    FakeServer server;
    auto answer = FakeResponse::text("{\"a\":1}", 201, "application/json");
    answer.headers.emplace_back("X-Marker", "seen");
    server.on("GET", "/thing", answer);
    auto response = quick_client().get(server.url("/thing?x=1&y=two"), { { "Accept", "application/json" } });
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_TRUE(response->success());
    // Header lookup ignores case: the header is set as X-Marker and found as x-marker.
    EXPECT_EQ(response->header("x-marker"), "seen");
    EXPECT_EQ(response->json().value(), nlohmann::json({ { "a", 1 } }));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/thing");
    // The query is recorded apart from the path, without the question mark.
    EXPECT_EQ(request.query, "x=1&y=two");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST(HttpClients, FaultsSplitIntoTransportAndBodyFailures)
{
    FakeServer server;
    std::string const body(4000, 'x');

    auto before_headers = FakeResponse::text(body);
    // A 3 s wait before the headers, against a 600 ms client timeout, fails the transfer itself,
    // so the result is an error.
    before_headers.delay_before_headers = 3s;
    server.on("GET", "/slow-headers", before_headers);

    auto mid_body = FakeResponse::text(body);
    mid_body.stall_mid_body = 3s;
    server.on("GET", "/slow-body", mid_body);

    auto cut = FakeResponse::text(body);
    cut.close_after_bytes = 100;
    server.on("GET", "/cut", cut);

    server.on("GET", "/not-json", FakeResponse::text("<html>busy</html>", 200, "text/html"));
    server.on("GET", "/truncated-json", FakeResponse::text("{\"results\": [1, 2", 200));

    auto client = quick_client(600ms);

    auto slow_headers = client.get(server.url("/slow-headers"));
    ASSERT_FALSE(slow_headers);
    // Searching for "imed out" matches the phrase whether or not it starts with a capital.
    EXPECT_NE(slow_headers.error().find("imed out"), std::string::npos) << slow_headers.error();

    auto slow_body = client.get(server.url("/slow-body"));
    // The headers arrived before the stall, so the result is a response. The failure sits in
    // body_error, and json() reports that same text.
    ASSERT_TRUE(slow_body) << slow_body.error();
    EXPECT_EQ(slow_body->status, 200);
    ASSERT_TRUE(slow_body->body_error);
    EXPECT_FALSE(slow_body->json());
    EXPECT_EQ(slow_body->json().error(), *slow_body->body_error);

    auto closed = client.get(server.url("/cut"));
    ASSERT_TRUE(closed) << closed.error();
    ASSERT_TRUE(closed->body_error);
    // A connection closed after 100 of 4000 bytes also leaves body_error set, and text() refuses
    // the partial body.
    EXPECT_FALSE(closed->text());

    // These bodies arrive whole but are not valid JSON, so body_error stays empty and only json()
    // fails.
    for (auto path : { "/not-json", "/truncated-json" }) {
        auto response = client.get(server.url(path));
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->body_error);
        EXPECT_FALSE(response->json()) << path;
    }
}

TEST(HttpClients, DecodesGzipAndFollowsAtMostTenRedirects)
{
    FakeServer server;
    auto packed = FakeResponse::json({ { "ok", true } });
    packed.gzip = true;
    server.on("GET", "/packed", packed);
    // Hops 0 to 10 each redirect to the next one, eleven redirects in all, ending at /hop11.
    for (int i = 0; i < 11; ++i)
        server.on("GET", "/hop" + std::to_string(i), FakeResponse::redirect("/hop" + std::to_string(i + 1)));
    server.on("GET", "/hop11", FakeResponse::text("arrived"));

    auto client = quick_client();
    auto response = client.get(server.url("/packed"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->json().value(), nlohmann::json({ { "ok", true } }));

    // Starting from /hop1, ten redirects reach /hop11, which is within the limit.
    auto ten = client.get(server.url("/hop1"));
    ASSERT_TRUE(ten) << ten.error();
    EXPECT_EQ(ten->status, 200);
    EXPECT_EQ(ten->body, "arrived");

    server.clear_requests();
    auto eleven = client.get(server.url("/hop0"));
    EXPECT_FALSE(eleven);
    // From /hop0 the server sees the first request plus ten followed redirects, 11 requests in
    // all; the eleventh redirect, to /hop11, is never requested.
    EXPECT_EQ(server.request_count(), 11u);
}

TEST(HttpClients, AnEndlessBodyAndAGzipBombEndTooLargeWithMemoryBounded)
{
    FakeServer server;
    // Not a text type, so the server sends it as is rather than compressing it on the fly.
    auto endless = FakeResponse::text(std::string(64 * 1024, 'x'), 200, "application/octet-stream");
    // With endless set, the 64 KiB body keeps coming with no end, so only the size bound or the
    // timeout can stop it.
    endless.endless = true;
    server.on("GET", "/endless", endless);
    // About a megabyte on the wire, four times the bound once inflated.
    server.on("GET", "/bomb", FakeResponse::gzip_bomb(std::size_t { 256 } << 20));

    // A time-out long enough for 64 MiB over loopback in a sanitizer build on a busy machine.
    auto const client = quick_client(60s);
    for (auto path : { "/endless", "/bomb" }) {
        SCOPED_TRACE(path);
        // A fresh PeakMemory for each path gives each request its own baseline.
        testkit::PeakMemory const memory;
        ASSERT_TRUE(memory.started());
        auto const started = std::chrono::steady_clock::now();
        auto const response = client.get(server.url(path));
        auto const took = std::chrono::steady_clock::now() - started;
        std::size_t const peak_growth = memory.growth();

        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
        // Both paths stop at the default 64 MiB bound. The status is still 200 because the headers
        // came through, and the body is left empty rather than holding a partial copy.
        EXPECT_EQ(response->json().error(), "response too large: more than 64 MiB");
        EXPECT_EQ(response->text().error(), "response too large: more than 64 MiB");
        EXPECT_TRUE(response->body.empty());
        EXPECT_LT(took, 60s);
        // 64 MiB of body and its last doubling; without the bound it grows until the time-out.
        EXPECT_LT(peak_growth, (std::size_t { 320 } << 20) + ALLOCATOR_SLACK) << peak_growth;
    }
}

TEST(HttpClients, TheSizeBoundIsOneOptionForHeadersBodyAndStreams)
{
    FakeServer server;
    server.on("GET", "/exact", FakeResponse::text(std::string(4000, 'a')));
    server.on("GET", "/over", FakeResponse::text(std::string(4001, 'a')));
    auto packed = FakeResponse::text(std::string(4001, 'a'));
    packed.gzip = true;
    server.on("GET", "/packed-over", packed);
    auto many_headers = FakeResponse::text("small");
    for (int i = 0; i < 100; ++i)
        many_headers.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(50, 'h'));
    server.on("GET", "/headers", many_headers);
    server.on("GET", "/slow", FakeResponse::stream({ { 0ms, "first " }, { 2500ms, "second" } }));

    // The default bound is 64 << 20 bytes, which is 64 MiB.
    EXPECT_EQ(HttpClientConfig {}.max_response_bytes, std::size_t { 64 } << 20);
    HttpClientConfig config;
    config.timeout = 5s;
    // The idle bound shares the progress hook with the size bound; both stay in force.
    config.idle_timeout = 300ms;
    // With a bound of 4000, a 4000-byte body passes and 4001 bytes fail.
    config.max_response_bytes = 4000;
    auto const client = build_http_client(config).value();

    EXPECT_EQ(client.get(server.url("/exact")).value().text().value().size(), 4000u);
    // Gzip shrinks 4001 repeated letters far below 4000 bytes on the wire, yet /packed-over still
    // fails, so the bound applies to the decoded size.
    for (auto path : { "/over", "/packed-over" })
        EXPECT_EQ(client.get(server.url(path)).value().text().error(), "response too large: more than 4000 bytes") << path;

    // A hundred filler headers of about 60 bytes each add up to more than 6000 bytes, so the
    // request fails outright instead of giving a response.
    auto const headers = client.get(server.url("/headers"));
    ASSERT_FALSE(headers);
    EXPECT_EQ(headers.error(), "response too large: more than 4000 bytes");

    HttpRequest streamed;
    streamed.url = server.url("/over");
    std::size_t handed_over = 0;
    // With on_body_chunk set, the body goes to the callback instead of the response. The bound
    // still counts those bytes.
    streamed.on_body_chunk = [&](std::string_view chunk) {
        handed_over += chunk.size();
        return true;
    };
    auto const stream = client.send(streamed);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->body_error, "response too large: more than 4000 bytes");
    EXPECT_FALSE(stream->body_timed_out);
    // The count is checked with at most rather than equal, because the chunk that crosses the
    // bound may not be handed over.
    EXPECT_LE(handed_over, 4000u);

    // The second piece comes 2.5 s after the first, past the 300 ms idle bound. Only the first
    // piece is kept, and body_timed_out is set.
    auto const stalled = client.perform({ "GET", server.url("/slow") });
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->body, "first ");
    EXPECT_EQ(stalled->body_error, "no data received for 300 milliseconds");
    EXPECT_TRUE(stalled->body_timed_out);
}

TEST(HttpClients, WithRedirectsOffA3xxIsTheAnswer)
{
    FakeServer server;
    auto hop = FakeResponse::redirect("/target");
    hop.headers.emplace_back("Set-Cookie", "A=1");
    server.on("GET", "/hop", hop);
    server.on("GET", "/target", FakeResponse::text("arrived"));

    HttpClientConfig config;
    config.timeout = 800ms;
    // With follow_redirects off, the 302 itself is the result, with its headers intact, and the
    // target is never requested.
    config.follow_redirects = false;
    auto client = build_http_client(config).value();
    auto response = client.get(server.url("/hop"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->header("set-cookie"), "A=1");
    EXPECT_EQ(response->header("location"), "/target");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClients, ErrorTextsNeverCarryTheUrl)
{
    // A port nothing listens on: bind one, then let it go.
    int port = 0;
    {
        FakeServer gone;
        // The server is destroyed at the end of the block, which leaves its port free and, as the
        // test relies on, unused.
        port = gone.port();
    }
    std::string const marker = "MARKERKEY123456";
    std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/v2/aggs?apiKey=" + marker;
    auto refused = quick_client().get(url);
    ASSERT_FALSE(refused);
    // Neither the key in the query nor the path may appear in the error text.
    EXPECT_EQ(refused.error().find(marker), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("/v2/aggs"), std::string::npos) << refused.error();

    // An unclosed bracket makes the URL unparsable, and that error text must omit the key as well.
    auto malformed = quick_client().get("http://[::1/x?apiKey=" + marker);
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().find(marker), std::string::npos) << malformed.error();

    // A file URL is refused, again without echoing the key.
    auto wrong_scheme = quick_client().get("file:///etc/passwd?apiKey=" + marker);
    ASSERT_FALSE(wrong_scheme);
    EXPECT_EQ(wrong_scheme.error().find(marker), std::string::npos) << wrong_scheme.error();
}

TEST(HttpClients, PostsFormsAndJson)
{
    FakeServer server;
    server.on("POST", "/token", FakeResponse::json({ { "access_token", "t" } }));
    auto client = quick_client();
    auto response = client.post_form(server.url("/token"), { { "Authorization", "Basic abc" } },
        { { "grant_type", "refresh_token" }, { "refresh_token", "a b+c/d~*" } });
    ASSERT_TRUE(response);
    ASSERT_TRUE(client.post_json(server.url("/token"), {}, { { "k", "v" } }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("Authorization"), "Basic abc");
    // Form encoding turns space into +, and + / ~ into percent escapes, while * is kept.
    EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=a+b%2Bc%2Fd%7E*");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, "{\"k\":\"v\"}");
}

TEST(HttpClients, StreamsTheBodyAndStopsWhenAsked)
{
    FakeServer server;
    std::string const long_body(200000, 'z');
    server.on("POST", "/stream", FakeResponse::text(long_body));
    auto client = quick_client(5s);

    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/stream");
    // The server must receive the 5000-byte upload whole and with no Expect header.
    request.body = std::string(5000, 'b');
    std::size_t seen = 0;
    request.on_body_chunk = [&](std::string_view chunk) {
        seen += chunk.size();
        return true;
    };
    auto whole = client.send(request);
    ASSERT_TRUE(whole);
    EXPECT_EQ(seen, long_body.size());
    // The streamed body went only to the callback, so the response body stays empty.
    EXPECT_TRUE(whole->body.empty());
    EXPECT_FALSE(whole->cancelled);
    EXPECT_EQ(server.requests().at(0).body.size(), 5000u);
    EXPECT_EQ(server.requests().at(0).header_count("Expect"), 0u);

    // Returning false from the callback stops the transfer: cancelled is set and body_error is
    // filled.
    request.on_body_chunk = [](std::string_view) { return false; };
    auto stopped = client.send(request);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_TRUE(stopped->body_error);
}

TEST(HttpClients, ManyThreadsShareOneClient)
{
    FakeServer server;
    server.on("GET", "/q", FakeResponse::text("fine"));
    auto client = quick_client(5s);
    std::vector<std::thread> threads;
    std::atomic<int> ok { 0 };
    // Sixteen threads send five requests each on the same client, so 80 successes are expected.
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 5; ++j)
                if (auto r = client.get(server.url("/q")); r && r->body == "fine")
                    ++ok;
                else
                    ADD_FAILURE() << (r ? r->body + " " + r->body_error.value_or("") : r.error());
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 80);
}

TEST(UrlEncoding, FormAndPercentEncoders)
{
    EXPECT_EQ(form_urlencode_component("https://127.0.0.1"), "https%3A%2F%2F127.0.0.1");
    // Form encoding keeps letters, digits and * - . _, turns space into +, and encodes ~ as %7E
    // and é as its two UTF-8 bytes.
    EXPECT_EQ(form_urlencode_component("a b*-._~é"), "a+b*-._%7E%C3%A9");
    EXPECT_EQ(form_urlencode({ { "adjusted", "true" }, { "apiKey", "k&y=1" } }), "adjusted=true&apiKey=k%26y%3D1");
    // percent_encode differs from form encoding: space becomes %20 and ~ is kept, while ? # % and
    // / are escaped.
    EXPECT_EQ(percent_encode("a b/~-._é?#%"), "a%20b%2F~-._%C3%A9%3F%23%25");
    EXPECT_EQ(percent_encode("BRK.B"), "BRK.B");
    // A dot in a symbol is kept and ^ is escaped.
    EXPECT_EQ(percent_encode("^VIX"), "%5EVIX");
}

TEST(HttpClients, TimeOutsAreToldApartFromOtherFailures)
{
    FakeServer server;
    auto silent = FakeResponse::text("late");
    silent.delay_before_headers = 3s;
    server.on("GET", "/silent", silent);
    auto slow = FakeResponse::stream({ { 0ms, "first " }, { 2500ms, "second" } });
    server.on("GET", "/slow", slow);
    server.on("GET", "/quick", FakeResponse::stream({ { 0ms, "a" }, { 100ms, "b" }, { 100ms, "c" } }));

    // The whole-request bound.
    auto whole = quick_client(400ms).perform({ "GET", server.url("/silent") });
    ASSERT_FALSE(whole);
    EXPECT_TRUE(whole.error().timed_out) << whole.error().text;

    HttpClientConfig config;
    // Only the idle bound is set. It also applies before the headers: a silent server gives a
    // failure with timed_out true and the 300 ms text.
    config.idle_timeout = 300ms;
    auto idle = build_http_client(config).value();
    auto before_headers = idle.perform({ "GET", server.url("/silent") });
    ASSERT_FALSE(before_headers);
    EXPECT_EQ(before_headers.error(), (HttpFailure { "no data received for 300 milliseconds", true }));

    auto mid_body = idle.perform({ "GET", server.url("/slow") });
    ASSERT_TRUE(mid_body);
    EXPECT_EQ(mid_body->body, "first ");
    EXPECT_EQ(mid_body->body_error, "no data received for 300 milliseconds");
    EXPECT_TRUE(mid_body->body_timed_out);

    // Pieces that keep coming within the bound never stall, however long the whole takes.
    auto steady = idle.perform({ "GET", server.url("/quick") });
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->body, "abc");
    EXPECT_FALSE(steady->body_error);

    // Port 1 is expected to refuse the connection, and a refusal is not a timeout.
    auto refused = quick_client().perform({ "GET", "http://127.0.0.1:1/x" });
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().timed_out) << refused.error().text;
}

TEST(HttpClients, TheHeadersHookSeesTheStatusAndMayStop)
{
    FakeServer server;
    server.on("GET", "/refused", FakeResponse::text(std::string(100000, 'x'), 401));
    server.on("GET", "/fine", FakeResponse::text("body"));
    std::vector<std::uint16_t> seen;
    HttpRequest request { "GET", server.url("/refused") };
    request.on_headers = [&](std::uint16_t status) {
        seen.push_back(status);
        // The hook lets the transfer go on only for status 200.
        return status == 200;
    };
    auto stopped = quick_client().perform(request);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 401);
    EXPECT_TRUE(stopped->cancelled);
    // Stopping at the 401 cancels before the 100000-byte body is read, so the status is kept and
    // the body stays empty.
    EXPECT_TRUE(stopped->body.empty());

    request.url = server.url("/fine");
    auto fine = quick_client().perform(request);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->body, "body");
    EXPECT_FALSE(fine->cancelled);
    // The hook ran once for each response and saw each status in order.
    EXPECT_EQ(seen, (std::vector<std::uint16_t> { 401, 200 }));
}
