/*
 * Runs the real HTTP client against the fake server to check four things. A response sequence is
 * served in order and then repeats its last entry. An unmatched path gets 404 until an otherwise
 * handler is set. A handler receives the request's body and query. Every request is logged in
 * arrival order, and the log can be filtered by path and cleared.
 */
#include <halvorn/data/http.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::RecordedRequest;

TEST(FakeServer, SequencesFallbacksAndTheRequestLog)
{
    FakeServer server;
    server.on_sequence("GET", "/seq", { FakeResponse::status_only(429), FakeResponse::status_only(500), FakeResponse::text("ok") });
    server.on("PUT", "/echo", [](RecordedRequest const& request) { return FakeResponse::text(request.body + request.query); });
    auto client = build_http_client({}).value();

    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.push_back(client.get(server.url("/seq")).value().status);
    // The fourth call goes past the three-entry sequence, so it gets the last entry again, the
    // plain-text 200.
    EXPECT_EQ(statuses, std::vector<int>({ 429, 500, 200, 200 }));

    EXPECT_EQ(client.get(server.url("/nowhere")).value().status, 404);
    server.otherwise([](RecordedRequest const&) { return FakeResponse::text("caught", 418); });
    EXPECT_EQ(client.get(server.url("/nowhere")).value().status, 418);

    HttpRequest put;
    put.method = "PUT";
    put.url = server.url("/echo?q=1");
    put.body = "payload";
    put.headers = { { "X-One", "1" } };
    EXPECT_EQ(client.send(put).value().body, "payloadq=1");

    EXPECT_EQ(server.requests_to("/seq").size(), 4u);
    auto last = server.requests().back();
    EXPECT_EQ(last.method, "PUT");
    EXPECT_EQ(last.path, "/echo");
    EXPECT_EQ(last.target, "/echo?q=1");
    EXPECT_EQ(last.header("x-one"), "1");
    // Seven requests were made in all: four to the sequence, two to /nowhere and the PUT.
    EXPECT_EQ(server.request_count(), 7u);
    server.clear_requests();
    EXPECT_EQ(server.request_count(), 0u);
}
